// A test double for a file system that does not share byte-range locks
// between processes (as a network mount with local locking only): loaded
// with LD_PRELOAD, it grants every lock request without taking anything
// and reports every range free, so each process believes it holds what it
// asked for. Every other fcntl request goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

namespace {

using FcntlFn = int (*)(int, int, ...);

int pretend(const char* name, int fd, int cmd, void* arg) {
    switch (cmd) {
        case F_SETLK:
        case F_SETLKW:
        case F_OFD_SETLK:
        case F_OFD_SETLKW: return 0;
        case F_GETLK:
        case F_OFD_GETLK: static_cast<struct flock*>(arg)->l_type = F_UNLCK; return 0;
        default: {
            static FcntlFn real = reinterpret_cast<FcntlFn>(dlsym(RTLD_NEXT, name));
            return real(fd, cmd, arg);
        }
    }
}

}  // namespace

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return pretend("fcntl", fd, cmd, arg);
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return pretend("fcntl64", fd, cmd, arg);
}
