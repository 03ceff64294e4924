// The one error block and the errno-to-DOS-code mapping.
#include "platform/files/error.h"

#include <cerrno>

namespace dovrel {

namespace {
ErrorBlock& block() {
    static ErrorBlock b;
    return b;
}
}  // namespace

int osCodeFromErrno(int err) {
    switch (err) {
        case 0: return 0;
        case ENOENT: return kOsFileNotFound;
        case ENOTDIR: return kOsPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kOsAccessDenied;
        case EAGAIN:
        case EBUSY: return kOsSharingViolation;
        case ENOLCK: return kOsLockViolation;
        case ENOSPC:
        case EDQUOT: return kOsDiskFull;
        case EMFILE:
        case ENFILE: return 4;   // too many open files
        case EBADF: return 6;    // invalid handle
        case ENOMEM: return 8;   // insufficient memory
        case EEXIST: return 80;  // file exists
        case EIO: return 29;     // write fault
        default: return 31;      // general failure
    }
}

ErrorBlock ERRORBLOCK() { return block(); }

ErrorBlock ERRORBLOCK(ErrorBlock b) {
    ErrorBlock old = std::move(block());
    block() = std::move(b);
    return old;
}

namespace {
std::function<void()>& beforeBlock() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

std::function<void()> setBeforeErrorBlock(std::function<void()> hook) {
    std::function<void()> old = std::move(beforeBlock());
    beforeBlock() = std::move(hook);
    return old;
}

ErrorAnswer raiseError(ErrorObject& err) {
    ErrorBlock b = block();  // a copy: the block may replace itself
    if (!b) return ErrorAnswer::byDefault();
    if (beforeBlock()) beforeBlock()();
    ErrorAnswer a = b(err);
    if (a.kind == ErrorAnswer::Retry) {
        if (err.CANRETRY) {
            ++err.TRIES;
            return a;
        }
        if (err.CANDEFAULT) return ErrorAnswer::byDefault();
        throw Break{err};
    }
    // Default (even where CANDEFAULT is false) means "give up": the caller
    // takes its failure path. A Value answer is the operation's result.
    return a;
}

namespace {

MadeError makeError(const char* subsystem, int gencode, std::string description) {
    MadeError e;
    e.GENCODE = gencode;
    e.SUBSYSTEM = subsystem;
    e.DESCRIPTIO = std::move(description);
    return e;
}

}  // namespace

MadeError baseError(int gencode, std::string description) {
    return makeError("BASE", gencode, std::move(description));
}
MadeError dbfntxError(int gencode, std::string description) {
    return makeError("DBFNTX", gencode, std::move(description));
}
MadeError termError(int gencode, std::string description) {
    return makeError("TERM", gencode, std::move(description));
}

}  // namespace dovrel
