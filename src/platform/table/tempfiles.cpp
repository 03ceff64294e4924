// Temporary files beside the files they replace (see tempfiles.h).
#include "platform/table/tempfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/table/locks.h"
#include "platform/table/rawio.h"

namespace dovrel::tempfiles {

namespace {

constexpr const char* kMark = ".dovrel-";

void splitPath(const std::string& path, std::string& dir, std::string& base) {
    size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int makeBeside(const std::string& path, std::string& tmpName) {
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
        ::unlink(tmpName.c_str());
        tmpName.clear();
        errno = err;
        return -1;
    }
    struct stat st;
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

bool install(int fd, const std::string& tmpName, const std::string& path) {
    if (::fsync(fd) != 0) return false;
    if (!rawio::writeStep()) return false;
    if (::rename(tmpName.c_str(), path.c_str()) != 0) return false;
    // The rename itself lasts once the folder is synced; a failure here
    // leaves the new file in place all the same.
    std::string dir, base;
    splitPath(path, dir, base);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void discard(int fd, const std::string& tmpName) {
    if (!tmpName.empty()) ::unlink(tmpName.c_str());
    if (fd >= 0) ::close(fd);
}

bool replaceable(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

void removeLeftovers(const std::string& path) {
    std::string dir, base;
    splitPath(path, dir, base);
    const std::string ours = base + kMark, older = base + ".packing";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        bool mine = (n.size() == ours.size() + 6 && n.compare(0, ours.size(), ours) == 0) || n == older;
        if (mine) found.push_back(dir + "/" + n);
    }
    ::closedir(d);
    for (const std::string& f : found) {
        int fd = ::open(f.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // Only a plain file whose owner has gone (its lock is free).
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            tablelock::tryLock(fd, tablelock::kOpenModeByte, 1, true))
            ::unlink(f.c_str());
        ::close(fd);
    }
}

}  // namespace dovrel::tempfiles
