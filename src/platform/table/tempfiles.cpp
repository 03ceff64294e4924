// Temporary files beside the files they replace (see tempfiles.h).
//
// Redo record (text, one line each):
//   "dovrel redo 1"
//   NEW "\t" TARGET          once per file, in rename order: a file in the
//                             record's folder by its bare name (so that a
//                             copy of the folder finishes its own change),
//                             any other by its absolute path
//   "end" " " COUNT " " HASH  the number of files and the FNV-1a hash (8 hex
//                             digits) of every byte before this line
// It is written under a temporary name, synced, and renamed to
// "TABLE.dovrel-redo", so it exists only whole.
#include "platform/table/tempfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/table/locks.h"
#include "platform/table/rawio.h"

namespace dovrel::tempfiles {

namespace {

constexpr const char* kMark = ".dovrel-";
constexpr const char* kRedo = ".dovrel-redo";
constexpr const char* kRedoFirst = "dovrel redo 1\n";
// A name taken by a sweep between its making and its lock is made anew this
// often before the failure is reported.
constexpr int kMakeTries = 100;

// "/a/b.dbf" gives "/a" and "b.dbf"; "b.dbf" gives "." and "/b.dbf" gives "/".
void splitPath(const std::string& path, std::string& dir, std::string& base) {
    size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its folder made absolute (the file itself need not exist).
std::string absolutePath(const std::string& path) {
    std::string dir, base;
    splitPath(path, dir, base);
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return path;
    std::string d = real;
    return (d == "/" ? d : d + "/") + base;
}

// True for a name our makeBeside gives: NAME + ".dovrel-" + six letters or digits.
bool oursByName(const std::string& n) {
    const size_t mark = std::strlen(kMark);
    if (n.size() < mark + 7) return false;
    const size_t at = n.size() - 6 - mark;
    if (n.compare(at, mark, kMark) != 0) return false;
    for (size_t i = n.size() - 6; i < n.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

uint32_t fnv(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

void syncFolder(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

bool writeWhole(int fd, const std::string& s) { return rawio::pwriteAll(fd, s.data(), s.size(), 0); }

// A rename or an unlink that failed is tried twice more at once: a change
// that has committed is better finished now than at the next open.
constexpr int kStepTries = 3;
bool renameTried(const std::string& from, const std::string& to) {
    for (int i = 0; i < kStepTries; ++i)
        if (rawio::writeStep() && ::rename(from.c_str(), to.c_str()) == 0) return true;
    return false;
}
bool unlinkTried(const std::string& f) {
    for (int i = 0; i < kStepTries; ++i)
        if (rawio::writeStep() && (::unlink(f.c_str()) == 0 || errno == ENOENT)) return true;
    return false;
}

struct RedoEntry {
    std::string from, to;
};

// Reads a redo record; false when it is not whole or not ours.
bool readRedo(int fd, std::vector<RedoEntry>& out) {
    std::string text;
    char buf[4096];
    for (uint64_t off = 0;;) {
        ssize_t got = ::pread(fd, buf, sizeof buf, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        text.append(buf, static_cast<size_t>(got));
        off += static_cast<uint64_t>(got);
        if (text.size() > (1u << 20)) return false;
    }
    if (text.compare(0, std::strlen(kRedoFirst), kRedoFirst) != 0) return false;
    const size_t endAt = text.rfind("end ");
    if (endAt == std::string::npos || text.empty() || text.back() != '\n') return false;
    unsigned long count = 0;
    unsigned int hash = 0;
    if (std::sscanf(text.c_str() + endAt, "end %lu %8x\n", &count, &hash) != 2) return false;
    if (fnv(text.substr(0, endAt)) != hash) return false;
    out.clear();
    size_t at = std::strlen(kRedoFirst);
    while (at < endAt) {
        size_t nl = text.find('\n', at), tab = text.find('\t', at);
        if (nl == std::string::npos || nl > endAt || tab == std::string::npos || tab > nl) return false;
        out.push_back({text.substr(at, tab - at), text.substr(tab + 1, nl - tab - 1)});
        at = nl + 1;
    }
    return out.size() == count;
}

// True when `from` is a file of our naming made beside `to`, in the same
// folder, both named by a bare name or both by an absolute path: the one
// kind of rename a redo record may ask for.
bool renameAllowed(const RedoEntry& e) {
    if (e.from.size() != e.to.size() + std::strlen(kMark) + 6) return false;
    if (e.from.compare(0, e.to.size(), e.to) != 0 || e.to.empty()) return false;
    const bool bare = e.to.find('/') == std::string::npos;
    if (!bare && e.to[0] != '/') return false;
    if (bare && (e.to == "." || e.to == "..")) return false;
    std::string dir, base;
    splitPath(e.from, dir, base);
    return oursByName(base);
}

// An entry's name as a path: a bare name is in the record's folder.
std::string entryPath(const std::string& dir, const std::string& name) {
    return name.find('/') == std::string::npos ? dir + "/" + name : name;
}

// Opens a file of our naming when its owner has gone: a plain file whose
// owner's lock is free (taken now by the returned descriptor, -1 otherwise).
int openUnowned(const std::string& f) {
    int fd = ::open(f.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st, named;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, true) || ::lstat(f.c_str(), &named) != 0 ||
        named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The files the redo records of a folder still need.
std::set<std::string> neededByRedo(const std::string& dir, const std::vector<std::string>& names) {
    std::set<std::string> needed;
    const std::string suffix = kRedo;
    for (const std::string& n : names) {
        if (n.size() <= suffix.size() || n.compare(n.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        int fd = ::open((dir + "/" + n).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        std::vector<RedoEntry> entries;
        if (readRedo(fd, entries))
            for (const RedoEntry& e : entries) {
                std::string d, b;
                splitPath(e.from, d, b);
                needed.insert(b);
            }
        ::close(fd);
    }
    return needed;
}

std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

// The unowned files of our naming in dir; remove deletes them as found.
std::vector<std::string> sweep(const std::string& path, bool remove) {
    std::string dir, base;
    splitPath(path, dir, base);
    const std::vector<std::string> names = folderNames(dir);
    const std::set<std::string> needed = neededByRedo(dir, names);
    std::vector<std::string> found;
    for (const std::string& n : names) {
        if (!oursByName(n) || needed.count(n)) continue;
        const std::string f = dir + "/" + n;
        int fd = openUnowned(f);
        if (fd < 0) continue;
        found.push_back(f);
        if (remove) ::unlink(f.c_str());
        ::close(fd);
    }
    return found;
}

}  // namespace

int makeBeside(const std::string& path, std::string& tmpName) {
    for (int tries = 0;; ++tries) {
        std::string name = path + kMark + "XXXXXX";
        std::vector<char> tmpl(name.begin(), name.end());
        tmpl.push_back('\0');
        if (!rawio::writeStep()) return -1;
        int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        tmpName = tmpl.data();
        if (!tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, true)) {
            int err = errno;
            ::close(fd);
            tmpName.clear();
            // A sweep holds it and is removing it: make another.
            if ((err == EAGAIN || err == EACCES) && tries < kMakeTries) continue;
            errno = err;
            return -1;
        }
        // A sweep may have removed the name before the lock was taken.
        struct stat st, named;
        if (::fstat(fd, &st) != 0 || ::lstat(tmpName.c_str(), &named) != 0 || st.st_ino != named.st_ino ||
            st.st_dev != named.st_dev) {
            int err = errno ? errno : EEXIST;
            ::close(fd);
            tmpName.clear();
            if (tries < kMakeTries) continue;
            errno = err;
            return -1;
        }
        if (::stat(path.c_str(), &st) == 0) {
            (void)!::fchmod(fd, st.st_mode & 07777);  // best effort: keep mode and owner
            (void)!::fchown(fd, st.st_uid, st.st_gid);
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            (void)!::fchmod(fd, 0666 & ~mask);
        }
        return fd;
    }
}

bool install(int fd, const std::string& tmpName, const std::string& path) {
    if (::fsync(fd) != 0) return false;
    if (!rawio::writeStep()) return false;
    if (::rename(tmpName.c_str(), path.c_str()) != 0) return false;
    // The rename itself lasts once the folder is synced; a failure here
    // leaves the new file in place all the same.
    std::string dir, base;
    splitPath(path, dir, base);
    syncFolder(dir);
    return true;
}

bool installAll(const std::vector<TempFile*>& files, const std::string& tablePath) {
    std::vector<TempFile*> renamed;
    for (TempFile* f : files)
        if (f && !f->installed_ && f->fd_ >= 0) renamed.push_back(f);
    // Every new file is whole on the disk before any takes its name.
    for (TempFile* f : renamed)
        if (::fsync(f->fd_) != 0) return false;
    if (renamed.size() == 1) return renamed[0]->install();
    if (renamed.empty()) return true;
    std::string text = kRedoFirst;
    std::string dir, base;
    splitPath(absolutePath(tablePath), dir, base);
    // A file beside the table by its bare name, any other by its full path.
    auto named = [&](const std::string& p) {
        std::string a = absolutePath(p), d, b;
        splitPath(a, d, b);
        return d == dir ? b : a;
    };
    for (TempFile* f : renamed) text += named(f->name_) + "\t" + named(f->path_) + "\n";
    char end[64];
    std::snprintf(end, sizeof end, "end %zu %08X\n", renamed.size(), fnv(text));
    text += end;
    TempFile record;
    const std::string redo = redoName(tablePath);
    if (!record.make(tablePath) || !writeWhole(record.fd_, text) || ::fsync(record.fd_) != 0) return false;
    if (!rawio::writeStep() || ::rename(record.name_.c_str(), redo.c_str()) != 0) return false;
    record.name_.clear();  // it is the redo record now, removed below
    syncFolder(dir);
    // Committed: from here the files take their names, now or at the next
    // exclusive open.
    std::set<std::string> folders{dir};
    bool ok = true;
    for (TempFile* f : renamed) {
        if (!renameTried(f->name_, f->path_)) {
            ok = false;
            break;
        }
        f->name_.clear();
        f->installed_ = true;
        std::string d, b;
        splitPath(f->path_, d, b);
        folders.insert(d);
    }
    if (!ok) {
        int err = errno;
        if (!renamed.front()->installed_) {
            // Nothing took its name: the change is given up, the new files
            // go with their owners, and the record with them (a record left
            // behind names files that are gone, which the next open drops).
            unlinkTried(redo);
        } else {
            // The files not yet renamed are kept for the next exclusive open.
            for (TempFile* f : renamed) f->name_.clear();
        }
        errno = err;
        return false;
    }
    for (const std::string& d : folders) syncFolder(d);
    // A record left behind names only files that have their names: the next
    // open finds nothing to do and removes it.
    unlinkTried(redo);
    syncFolder(dir);
    return true;
}

void discard(int fd, const std::string& tmpName) {
    if (!tmpName.empty()) ::unlink(tmpName.c_str());
    if (fd >= 0) ::close(fd);
}

bool replaceable(const std::string& path) {
    struct stat st;
    // lstat looks at a symbolic link itself, so a link is refused instead of followed.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

void removeLeftovers(const std::string& path) {
    std::string dir, base;
    splitPath(path, dir, base);
    const std::string ours = base + kMark, older = base + ".packing";
    const std::vector<std::string> names = folderNames(dir);
    const std::set<std::string> needed = neededByRedo(dir, names);
    for (const std::string& n : names) {
        bool mine =
            (n.size() == ours.size() + 6 && n.compare(0, ours.size(), ours) == 0 && oursByName(n)) || n == older;
        if (!mine || needed.count(n)) continue;
        const std::string f = dir + "/" + n;
        int fd = openUnowned(f);
        if (fd < 0) continue;
        ::unlink(f.c_str());
        ::close(fd);
    }
}

void removeLeftoversInFolder(const std::string& path) { sweep(path, true); }

std::vector<std::string> leftoversInFolder(const std::string& path) { return sweep(path, false); }

std::string redoName(const std::string& tablePath) { return tablePath + kRedo; }

bool interrupted(const std::string& tablePath) {
    struct stat st;
    return ::lstat(redoName(tablePath).c_str(), &st) == 0;
}

Redo finishInterrupted(const std::string& tablePath) {
    const std::string redo = redoName(tablePath);
    int fd = ::open(redo.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Redo::None;
    struct stat st;
    // A record whose writer still holds it is still being carried out.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, true)) {
        ::close(fd);
        return Redo::None;
    }
    std::vector<RedoEntry> entries;
    const bool whole = readRedo(fd, entries);
    bool allowed = whole;
    for (const RedoEntry& e : entries) allowed = allowed && renameAllowed(e);
    std::string dir, base;
    splitPath(tablePath, dir, base);
    if (!allowed) {
        // Not a record of ours: nothing it names is renamed.
        if (rawio::writeStep()) ::unlink(redo.c_str());
        ::close(fd);
        syncFolder(dir);
        return Redo::None;
    }
    std::set<std::string> folders{dir};
    // The table comes first in the record and is renamed last here: until
    // then the old table, which this open holds, keeps others out, and once
    // the new one has its name everything it needs is in place.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::string from = entryPath(dir, it->from), to = entryPath(dir, it->to);
        struct stat fs;
        if (::lstat(from.c_str(), &fs) != 0) continue;  // it took its name before the crash
        int nf = openUnowned(from);
        if (nf < 0) continue;  // not a plain file, or in use: left alone
        const bool ok = renameTried(from, to);
        int err = errno;
        ::close(nf);
        if (!ok) {
            ::close(fd);
            errno = err;
            return Redo::Failed;
        }
        std::string d, b;
        splitPath(to, d, b);
        folders.insert(d);
    }
    for (const std::string& d : folders) syncFolder(d);
    const bool removed = unlinkTried(redo);
    int err = errno;
    ::close(fd);
    syncFolder(dir);
    errno = err;
    return removed ? Redo::Finished : Redo::Failed;
}

}  // namespace dovrel::tempfiles
