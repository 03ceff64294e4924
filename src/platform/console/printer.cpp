// The printer side of console output: the print file (setting 24) and the
// spooler job, and the printer head's position. Output failures are raised as
// error objects at the place they happen; a failed write never reports
// success.
//
// The spooler runs in a process group of its own. The program never waits
// on it blindly: a write into a full pipe and the wait for its exit both
// look at the keyboard every few milliseconds, show what they wait for on
// the bottom row after a second, and Esc ends the job: SIGTERM to the
// group, then SIGKILL on a second Esc or kTermGraceMs later. The listing
// is then broken off with PrintCancelled.
#include "platform/console/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/color.h"
#include "platform/console/internal.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/files/error.h"
#include "platform/files/paths.h"

extern char** environ;

namespace dovrel {

namespace {

// Raises an error about output and loops while the handler asks to retry.
// Returns true when the operation should be tried again.
bool raiseOutput(int gencode, int err, const std::string& file, const char* desc, bool canRetry) {
    ErrorObject e = termError(gencode, desc)
                        .operation("SET")
                        .file(file)
                        .os(osCodeFromErrno(err))
                        .canRetry(canRetry)
                        .canDefault();
    ErrorAnswer a = raiseError(e);
    return a.kind == ErrorAnswer::Retry;
}

// ---- the print file -------------------------------------------------------

struct PrintFile {
    int fd = -1;
    std::string path;
    std::string pending;  // written at 16 K, on close and when printing ends

    void flush() {
        size_t done = 0;
        while (done < pending.size()) {
            ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            int err = n < 0 ? errno : ENOSPC;
            pending.erase(0, done);
            done = 0;
            bool retry;
            try {
                retry = raiseOutput(EG_WRITE, err, path, "Write error", true);
            } catch (...) {
                pending.clear();  // abandoned: the output is given up, not written twice
                throw;
            }
            if (!retry) {
                pending.clear();
                return;
            }
        }
        pending.clear();
    }

    // Closes without writing what is pending and without raising anything:
    // for a reset, which must not ask the user about output given up.
    void discard() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        pending.clear();
        path.clear();
    }

    void write(std::string_view bytes) {
        pending.append(bytes);
        if (pending.size() >= 16384) flush();
    }

    void close() {
        if (fd < 0) return;
        try {
            flush();
        } catch (...) {
            ::close(fd);
            fd = -1;
            path.clear();
            throw;
        }
        int r = ::close(fd);
        int err = errno;
        fd = -1;
        std::string was = std::move(path);
        path.clear();
        if (r != 0 && err != EINTR) raiseOutput(EG_WRITE, err, was, "Write error", false);
    }
};

PrintFile& printFile() {
    static PrintFile p;
    return p;
}

// ---- the spooler job ------------------------------------------------------

// How long an ended job may take to go after SIGTERM before SIGKILL, and
// after SIGKILL before it is left to itself.
constexpr int64_t kTermGraceMs = 2000;
constexpr int64_t kKillWaitMs = 2000;
// A wait shows what it waits for after this long; keys typed ahead of it
// are kept (only an Esc in front acts) until kKeysAfterMs.
constexpr int64_t kWaitNoticeMs = 1000;
constexpr int64_t kKeysAfterMs = 500;

int64_t realMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The bottom row while the program waits for the spooler: saved when the
// first text is shown, given back when the wait ends.
class WaitNotice {
public:
    ~WaitNotice() {
        if (shown_) RESTSCREEN(row_, 0, row_, MAXCOL(), saved_);
        presentScreen();
    }
    void show(const std::string& text) {
        if (!shown_) {
            row_ = MAXROW();
            saved_ = SAVESCREEN(row_, 0, row_, MAXCOL());
            shown_ = true;
        }
        CellScreen& scr = videoScreen();
        const uint8_t attr = enhancedAttr();
        scr.fill(row_, 0, row_, MAXCOL(), ' ', attr);
        scr.write(row_, 1, text, attr);
    }

private:
    bool shown_ = false;
    int row_ = 0;
    std::string saved_;
};

// The wait of the program on a spooler: the keyboard is read while it
// lasts, and Esc escalates from a request to stop to killing the group.
class SpoolerWait {
public:
    explicit SpoolerWait(pid_t group, bool readKeys = true) : group_(group), readKeys_(readKeys) {}

    // One slice of the wait (a few milliseconds): the pipe (when fd >= 0,
    // for room to write) and the keyboard. Returns true when the pipe has
    // room. Esc asks the group to end (cancelled() is then true).
    bool slice(int fd) {
        struct pollfd p = {fd, POLLOUT, 0};
        const int r = ::poll(&p, fd >= 0 ? 1 : 0, 5);
        if (fd >= 0 && r > 0) return true;
        const int64_t now = realMs();
        if (readKeys_) {
            const int64_t waited = now - start_;
            if (waited >= kWaitNoticeMs && !cancelled())
                notice_.show("Waiting for the printer command ... Esc cancels the listing");
            if (waited < kKeysAfterMs) {
                // A spooler that is only slow to end: keys typed ahead stay
                // for what comes next, an Esc in front of them acts.
                if (NEXTKEY() == kKeyEsc) {
                    INKEY();
                    escape();
                }
            } else if (INKEY(0.02) == kKeyEsc) {
                // A short wait for a key: presents the screen and keeps the
                // clock going; other keys are dropped, as a listing drops them.
                escape();
            }
        }
        if (termAt_ >= 0 && killAt_ < 0 && now - termAt_ >= kTermGraceMs) kill();
        return false;
    }
    // Ends the group: SIGTERM now (and SIGCONT, for a stopped member).
    void terminate() {
        if (termAt_ >= 0) return;
        ::kill(-group_, SIGTERM);
        ::kill(-group_, SIGCONT);
        termAt_ = realMs();
        if (readKeys_) notice_.show("Stopping the printer command ... Esc again ends it at once");
    }
    void kill() {
        if (killAt_ >= 0) return;
        ::kill(-group_, SIGKILL);
        killAt_ = realMs();
    }
    bool cancelled() const { return termAt_ >= 0; }
    // Waits for the spooler process itself to end (with the keyboard read,
    // and SIGKILL after the grace once terminated); returns its wait status,
    // or -1 when it would not go even after SIGKILL (it is left then).
    int reap() {
        for (;;) {
            int status = 0;
            const pid_t r = ::waitpid(group_, &status, WNOHANG);
            if (r == group_) return status;
            if (r < 0 && errno != EINTR) return -1;
            if (killAt_ >= 0 && realMs() - killAt_ >= kKillWaitMs) return -1;
            slice(-1);
        }
    }

private:
    void escape() {
        if (!cancelled())
            terminate();
        else
            kill();
    }
    pid_t group_;
    bool readKeys_;
    int64_t start_ = realMs();
    int64_t termAt_ = -1, killAt_ = -1;
    WaitNotice notice_;
};

struct Spooler {
    pid_t pid = -1;
    int fd = -1;

    static std::vector<std::string> command() {
        std::vector<std::string> words;
        const char* env = std::getenv("DOVREL_PRINTER");
        std::string s = env ? env : "";
        size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            size_t j = i;
            while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
            if (j > i) words.push_back(s.substr(i, j - i));
            i = j;
        }
        if (words.empty()) words.push_back("lp");
        return words;
    }

    // Starts the job in a process group of its own; false (with errno)
    // when the spooler cannot be run.
    bool start() {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return false;
        // The program's end of the pipe never blocks: a full pipe is waited
        // on with the keyboard read (SpoolerWait).
        ::fcntl(p[1], F_SETFL, ::fcntl(p[1], F_GETFL) | O_NONBLOCK);
        std::vector<std::string> words = command();
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[0], 0);
        // The spooler's chatter ("request id is ...") must not reach the screen.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        pid_t child;
        int rc = posix_spawnp(&child, argv[0], &fa, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        ::close(p[0]);
        if (rc != 0) {
            ::close(p[1]);
            errno = rc;
            return false;
        }
        pid = child;
        fd = p[1];
        return true;
    }

    // Writes all bytes; false (with errno) when the spooler stopped taking
    // them. A full pipe is waited on with the keyboard read; Esc there ends
    // the job and throws PrintCancelled.
    bool put(std::string_view bytes) {
        // A spooler that went away must give EPIPE here, not kill the program.
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &old);
        bool ok = true;
        int err = 0;
        size_t done = 0;
        std::optional<SpoolerWait> wait;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait) wait.emplace(pid);
                while (!wait->slice(fd) && !wait->cancelled()) {
                }
                if (wait->cancelled()) break;
            } else {
                ok = false;
                err = n < 0 ? errno : EIO;
                break;
            }
        }
        if (!ok && err == EPIPE) {
            struct timespec zero = {0, 0};
            sigtimedwait(&block, nullptr, &zero);  // take the pending SIGPIPE
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (wait && wait->cancelled()) {
            endCancelled(*wait);
            throw PrintCancelled{};
        }
        errno = err;
        return ok;
    }

    // Ends the job; false when the spooler reported a failure. Esc while
    // the spooler has not ended yet stops it and throws PrintCancelled.
    bool finish() {
        if (pid < 0) return true;
        ::close(fd);
        fd = -1;
        SpoolerWait wait(pid);
        const int status = wait.reap();
        pid = -1;
        if (wait.cancelled()) throw PrintCancelled{};
        return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Ends the job without a verdict; with cancel the spooler is stopped so
    // that the partial job is not printed. With readKeys the wait for it
    // to go reads the keyboard (Esc kills it at once); without, it is only
    // bounded.
    void abandon(bool cancel = false, bool readKeys = true) {
        if (pid < 0) return;
        ::close(fd);
        fd = -1;
        SpoolerWait wait(pid, readKeys);
        if (cancel) wait.terminate();
        // A spooler that took its input's end but goes on running is asked
        // to stop once the grace has passed as well.
        for (int64_t start = realMs(); !wait.cancelled() && realMs() - start < kTermGraceMs;) {
            int status;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            wait.slice(-1);
        }
        wait.terminate();
        wait.reap();
        pid = -1;
    }

private:
    void endCancelled(SpoolerWait& wait) {
        ::close(fd);
        fd = -1;
        wait.reap();
        pid = -1;
    }
};

Spooler& spooler() {
    static Spooler s;
    return s;
}

int& prow() {
    static int r = 0;
    return r;
}
int& pcol() {
    static int c = 0;
    return c;
}

void spoolWrite(std::string_view bytes) {
    Spooler& sp = spooler();
    for (;;) {
        if (sp.pid < 0 && !sp.start()) {
            if (raiseOutput(EG_PRINT, errno, "PRN", "Printer error", true)) continue;
            return;
        }
        if (sp.put(bytes)) return;
        int err = errno;
        sp.abandon();
        if (!raiseOutput(EG_PRINT, err, "PRN", "Printer error", true)) return;
    }
}

void endSpoolJob() {
    Spooler& sp = spooler();
    if (sp.pid < 0) return;
    if (!sp.finish()) raiseOutput(EG_PRINT, EIO, "PRN", "Printer error", false);
}

// Opens the print file; returns false when the caller gave up on it.
bool openFile(const std::string& typed, bool additive) {
    std::string path = newFilePath(typed, ".prn");
    for (;;) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (additive ? O_APPEND : O_TRUNC), 0666);
        if (fd >= 0) {
            printFile().fd = fd;
            printFile().path = path;
            return true;
        }
        if (!raiseOutput(EG_CREATE, errno, path, "Create error", true)) return false;
    }
}

}  // namespace

void flushPrinter() {
    if (printFile().fd >= 0) printFile().flush();
    endSpoolJob();
}

void cancelPrinter() { spooler().abandon(true); }

// ---- printer-side output ----------------------------------------------------

namespace console_detail {

bool openPrintFile(const std::string& typed, bool additive) { return openFile(typed, additive); }
void closePrintFile() { printFile().close(); }
void flushPrintFile() {
    if (printFile().fd >= 0) printFile().flush();
}
void finishSpool() { endSpoolJob(); }
void homePrinter() { prow() = pcol() = 0; }
void resetPrinter() {
    printFile().discard();
    spooler().abandon(true, false);
    homePrinter();
}

void printerWrite(std::string_view bytes) {
    // The head's position follows the bytes; only control bytes move it
    // other than one column on.
    int row = prow(), col = pcol();
    for (unsigned char c : bytes) {
        if (c > '\r') {
            ++col;
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            ++row;
        } else if (c == '\f') {
            row = col = 0;
        } else {
            ++col;
        }
    }
    prow() = row;
    pcol() = col;
    if (printFile().fd >= 0)
        printFile().write(bytes);
    else
        spoolWrite(bytes);
}

void printerPos(int row, int col) {
    std::string out;
    int r = prow(), c = pcol();
    if (row < r) {
        out += '\f';
        r = c = 0;
    }
    for (; r < row; ++r) {
        out += "\r\n";
        c = 0;
    }
    if (col < c) {
        out += '\r';
        c = 0;
    }
    if (col > c) out.append(static_cast<size_t>(col - c), ' ');
    if (!out.empty()) printerWrite(out);
}

int printerRow() { return prow(); }
int printerCol() { return pcol(); }

}  // namespace console_detail

}  // namespace dovrel
