// Open-file-description byte-range locks (see locks.h).
#include "platform/table/locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dovrel::tablelock {

namespace {
// On failure errno stays as fcntl left it; lockWithin reads it to tell a busy range from a real
// error.
bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;  // required for OFD locks
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}
}  // namespace

// A read lock needs fd open for reading, a write lock needs it open for writing; otherwise fcntl
// fails with EBADF.
bool tryLock(int fd, off_t start, off_t length, bool exclusive) {
    return setLock(fd, exclusive ? F_WRLCK : F_RDLCK, start, length);
}

void unlock(int fd, off_t start, off_t length) { setLock(fd, F_UNLCK, start, length); }

bool holdsAny(int fd, off_t start, off_t length) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool lockWithin(int fd, off_t start, off_t length, int millis, bool exclusive) {
    struct timespec begin;
    clock_gettime(CLOCK_MONOTONIC, &begin);
    long pauseNs = 50'000;
    for (;;) {
        if (tryLock(fd, start, length, exclusive)) return true;
        // Either code means a conflicting lock; other errors would not pass by waiting.
        if (errno != EAGAIN && errno != EACCES) return false;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waitedMs = (now.tv_sec - begin.tv_sec) * 1000LL + (now.tv_nsec - begin.tv_nsec) / 1'000'000;
        // Tested after an attempt, so millis of 0 still tries once.
        if (waitedMs >= millis) {
            errno = EAGAIN;
            return false;
        }
        struct timespec ts = {0, pauseNs};
        nanosleep(&ts, nullptr);
        // Doubling ends once the pause reaches 5 ms: 3.2 ms still becomes 6.4 ms, which then
        // stays.
        if (pauseNs < 5'000'000) pauseNs *= 2;
    }
}

std::optional<LockLine> parseLockLine(std::string_view line) {
    if (line.rfind("lock:", 0) == 0) line.remove_prefix(5);
    std::istringstream in{std::string(line)};
    std::string id, kind, mode, access, device, start, end;
    long pid = 0;
    if (!(in >> id >> kind) || kind == "->") return std::nullopt;
    if (!(in >> mode >> access >> pid >> device >> start >> end)) return std::nullopt;
    LockLine l;
    l.kind = kind;
    l.write = access == "WRITE";
    l.pid = pid;
    unsigned long long ino = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &l.major, &l.minor, &ino) != 3) return std::nullopt;
    l.inode = ino;
    char* stop = nullptr;
    l.start = std::strtoull(start.c_str(), &stop, 10);
    if (*stop) return std::nullopt;
    if (end == "EOF") {
        l.end = ~0ULL;
    } else {
        l.end = std::strtoull(end.c_str(), &stop, 10);
        if (*stop) return std::nullopt;
    }
    return l;
}

namespace {

std::string programOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Whether the lock is on the file and the range [first, last] and conflicts
// with a lock of that kind.
bool refuses(const LockLine& l, const struct stat& st, unsigned long long first, unsigned long long last,
             bool exclusive) {
    return l.major == major(st.st_dev) && l.minor == minor(st.st_dev) && l.inode == st.st_ino && l.start <= last &&
           l.end >= first && (exclusive || l.write);
}

// The process of this computer with an open of the file whose open-file-
// description lock `want` is; nullopt when none can be looked into. The
// asking descriptor `self` of this process is passed over: its own locks
// never refuse it.
std::optional<LockHolder> ofdHolder(const struct stat& st, const LockLine& want, int self) {
    const long me = static_cast<long>(getpid());
    DIR* procs = opendir("/proc");
    if (!procs) return std::nullopt;
    std::optional<LockHolder> found;
    while (!found) {
        struct dirent* p = readdir(procs);
        if (!p) break;
        char* stop = nullptr;
        const long pid = std::strtol(p->d_name, &stop, 10);
        if (pid <= 0 || *stop) continue;
        const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;  // another user's process, or gone
        while (struct dirent* f = readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            if (pid == me && std::atoi(f->d_name) == self) continue;
            struct stat target;
            if (::stat((fdDir + "/" + f->d_name).c_str(), &target) != 0 || target.st_dev != st.st_dev ||
                target.st_ino != st.st_ino)
                continue;
            std::ifstream info(std::string("/proc/") + p->d_name + "/fdinfo/" + f->d_name);
            std::string line;
            while (std::getline(info, line)) {
                auto l = parseLockLine(line);
                if (l && l->kind == want.kind && l->write == want.write && l->inode == want.inode &&
                    l->start == want.start && l->end == want.end) {
                    found = LockHolder{static_cast<pid_t>(pid), programOf(static_cast<pid_t>(pid))};
                    break;
                }
            }
            if (found) break;
        }
        closedir(fds);
    }
    closedir(procs);
    return found;
}

}  // namespace

std::optional<LockHolder> holderOf(int fd, off_t start, off_t length, bool exclusive) {
    struct flock fl = {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return std::nullopt;
    // A classic lock names its process (on this computer; a network file
    // system may report a process of the server or none).
    if (fl.l_pid > 0) {
        const std::string program = programOf(fl.l_pid);
        if (program.empty()) return std::nullopt;
        return LockHolder{fl.l_pid, program};
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return std::nullopt;
    const unsigned long long first = static_cast<unsigned long long>(fl.l_start);
    const unsigned long long last = fl.l_len == 0 ? ~0ULL : first + static_cast<unsigned long long>(fl.l_len) - 1;
    // The lock as this computer's kernel lists it; a lock taken on another
    // computer is not listed.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        auto l = parseLockLine(line);
        if (!l || l->kind != "OFDLCK" || !refuses(*l, st, first, last, exclusive)) continue;
        if (auto holder = ofdHolder(st, *l, fd)) return holder;
    }
    return std::nullopt;
}

std::optional<LockHolder> openHolderOf(const std::string& path, bool exclusive) {
    // Only open-file-description locks are held by this program, so closing
    // this descriptor drops none of its own.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto holder = holderOf(fd, kOpenModeByte, 1, exclusive);
    ::close(fd);
    return holder;
}

}  // namespace dovrel::tablelock
