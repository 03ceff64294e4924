// Plain file services by handle and directory listings. Handles are the
// descriptors this module opened; a handle it did not open is refused, so a
// stray number can never close or read someone else's descriptor.
#include "platform/files/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/files/error.h"
#include "platform/files/paths.h"

namespace dovrel {

namespace {

// The last result code, in DOS numbering, that FERROR hands out. Open, read, write, seek and close
// each overwrite it, with 0 on success, so a caller must ask before the next such call. DIRECTORY,
// FILE and CURDIR leave it alone.
int& lastError() {
    static int e = 0;
    return e;
}
// openResolved adds a descriptor here, known checks it and FCLOSE removes it.
std::set<int>& openHandles() {
    static std::set<int> h;
    return h;
}

// Takes an errno value, not a DOS code: passing 6 would be looked up as ENXIO and stored as 31.
// That is why codes 6 and 12 are stored directly elsewhere.
void setErr(int err) { lastError() = osCodeFromErrno(err); }

bool known(int handle) {
    if (openHandles().count(handle)) return true;
    lastError() = 6;  // invalid handle
    return false;
}

int openResolved(std::string_view name, int flags, mode_t perm) {
    // A file to be created need not exist yet, so its path comes from a different lookup than that
    // of an existing file.
    std::string path = (flags & O_CREAT) ? newFilePath(name) : resolvePath(name);
    if (path.empty()) {
        setErr(ENOENT);
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        setErr(errno);
        return -1;
    }
    struct stat st;
    // Linux lets a directory be opened read-only, so it has to be turned away after the open; the
    // caller sees code 5, access denied.
    if (!(flags & O_CREAT) && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        setErr(EACCES);
        return -1;
    }
    openHandles().insert(fd);
    lastError() = 0;
    return fd;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// With "a*c" against "abcc", the star first takes nothing, then "b", then "bc" as each mismatch
// moves mark on by one, until the final "c" ends both strings.
bool globNoCase(std::string_view p, std::string_view n) {
    // Iterative matcher with one back-track point for the last "*".
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// f must be an upper-case letter; the sum gives its lower-case twin, so 'D' also accepts 'd'.
bool hasFlag(std::string_view attrs, char f) {
    for (char c : attrs)
        if (c == f || c == f - 'A' + 'a') return true;
    return false;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    if (globNoCase(pattern, name)) return true;
    // "x.*" also matches "x": a name without an extension has an empty one.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return globNoCase(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

int FOPEN(std::string_view name, int mode) {
    // Only the low two bits choose the access, so mode 66 opens like mode 2; higher bits are
    // ignored.
    int access = mode & 3;
    int flags = access == kFoWrite ? O_WRONLY : access == kFoReadWrite ? O_RDWR : O_RDONLY;
    if (access == 3) {
        lastError() = 12;  // invalid access code
        return -1;
    }
    return openResolved(name, flags, 0);
}

// An existing file is emptied. The process umask still reduces the 0666 permissions.
int FCREATE(std::string_view name) { return openResolved(name, O_RDWR | O_CREAT | O_TRUNC, 0666); }

// A short result means end of file when FERROR is 0, and a read error otherwise; bytes read before
// the error stay in buffer. A count of 100000 asks for 65536 bytes first, then at most 34464.
int64_t FREAD(int handle, std::string& buffer, int64_t count) {
    buffer.clear();
    if (!known(handle)) return 0;
    lastError() = 0;
    // Grows with the data actually read, so a wild count cannot allocate.
    char chunk[65536];
    while (count > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(count, sizeof chunk));
        ssize_t got = ::read(handle, chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            setErr(errno);
            break;
        }
        if (got == 0) break;
        buffer.append(chunk, static_cast<size_t>(got));
        count -= got;
    }
    return static_cast<int64_t>(buffer.size());
}

int64_t FWRITE(int handle, std::string_view text) {
    if (!known(handle)) return 0;
    lastError() = 0;
    size_t done = 0;
    // write may accept only part of the text, so the loop goes on from done. On failure the result
    // is the number of bytes already written.
    while (done < text.size()) {
        ssize_t put = ::write(handle, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            setErr(errno);
            break;
        }
        // Without this exit a write that makes no progress would loop forever; it is reported as
        // disk full, 112.
        if (put == 0) {
            setErr(ENOSPC);
            break;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}

int64_t FSEEK(int handle, int64_t offset, int origin) {
    if (!known(handle)) return 0;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        setErr(errno);
        // A failed seek leaves the position unchanged, so the caller gets the current one, or 0 if
        // even that cannot be read, as on a pipe.
        off_t cur = ::lseek(handle, 0, SEEK_CUR);
        return cur < 0 ? 0 : cur;
    }
    lastError() = 0;
    return pos;
}

bool FCLOSE(int handle) {
    if (!known(handle)) return false;
    // Forgotten before the close, because the system may give the same number to a later open. On
    // Linux the descriptor is gone even after EINTR, which therefore counts as success.
    openHandles().erase(handle);
    if (::close(handle) != 0 && errno != EINTR) {
        setErr(errno);
        return false;
    }
    lastError() = 0;
    return true;
}

int FERROR() { return lastError(); }

std::vector<DirEntry> DIRECTORY(std::string_view pattern, std::string_view attrs) {
    std::string norm = normalizeSeparators(pattern);
    std::string dir = pathDir(norm);
    std::string last = pathName(norm);
    // A pattern without a name part lists the whole directory.
    if (last.empty()) last = "*";
    std::string realDir = ".";
    if (!dir.empty()) {
        realDir = resolvePath(dir);
        if (realDir.empty()) return {};
    }
    bool wantDirs = hasFlag(attrs, 'D');
    bool wantHidden = hasFlag(attrs, 'H');
    // A name asked for exactly (no wildcard) is found even when it is hidden.
    bool literal = !hasWildcard(last);
    bool atRoot = false;
    {
        char buf[4096];
        std::string probe = realDir;
        if (::realpath(probe.c_str(), buf)) atRoot = std::strcmp(buf, "/") == 0;
    }

    std::vector<DirEntry> out;
    DIR* d = ::opendir(realDir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        bool dots = name == "." || name == "..";
        if (dots && (atRoot || !wantDirs)) continue;
        if (!wildcardMatch(last, name)) continue;
        bool hidden = !dots && name[0] == '.';
        // Hidden names also appear when the pattern itself starts with a dot, as in ".b*".
        if (hidden && !wantHidden && !literal && last[0] != '.') continue;
        std::string full = realDir == "/" ? "/" + name : realDir + "/" + name;
        struct stat st;
        // A link whose target is missing fails stat, so lstat describes the link itself.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        bool isDir = S_ISDIR(st.st_mode);
        if (isDir && !wantDirs) continue;
        DirEntry de;
        de.name = name;
        de.size = isDir ? 0 : static_cast<int64_t>(st.st_size);
        struct tm tmv;
        time_t t = st.st_mtime;
        localtime_r(&t, &tmv);
        de.year = tmv.tm_year + 1900;
        de.month = tmv.tm_mon + 1;
        de.day = tmv.tm_mday;
        char tbuf[16];
        std::snprintf(tbuf, sizeof tbuf, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
        de.time = tbuf;
        if (isDir) de.attr += 'D';
        if (hidden) de.attr += 'H';
        if (::access(full.c_str(), W_OK) != 0) de.attr += 'R';
        out.push_back(std::move(de));
    }
    ::closedir(d);
    // readdir promises no order; this one is bytewise, so "Z" comes before "a".
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

bool FILE(std::string_view pattern) {
    std::string norm = normalizeSeparators(pattern);
    if (norm.empty()) return false;
    if (!hasWildcard(pathName(norm))) {
        std::string p = resolvePath(norm);
        struct stat st;
        return !p.empty() && ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }
    // Empty attributes keep directories out, so a wildcard matching only directories yields false.
    return !DIRECTORY(norm, "").empty();
}

std::string CURDIR() {
    std::string cwd;
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        // Only a too-small buffer is worth another try; doubling ends once 2 MiB has failed.
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    cwd = buf.data();
    // The leading slash is dropped: "/home/u" becomes "home/u", and the root gives the same empty
    // string as a failure.
    size_t i = 0;
    while (i < cwd.size() && cwd[i] == '/') ++i;
    return cwd.substr(i);
}

}  // namespace dovrel
