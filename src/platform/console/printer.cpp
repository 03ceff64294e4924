// The printer side of console output: the print file (setting 24) and the
// spooler job, and the printer head's position. Output failures are raised as
// error objects at the place they happen; a failed write never reports
// success.
#include "platform/console/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/internal.h"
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

    // Starts the job; false (with errno) when the spooler cannot be run.
    bool start() {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return false;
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
        pid_t child;
        int rc = posix_spawnp(&child, argv[0], &fa, nullptr, argv.data(), environ);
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

    // Writes all bytes; false (with errno) when the spooler stopped taking them.
    bool put(std::string_view bytes) {
        // A spooler that went away must give EPIPE here, not kill the program.
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &old);
        bool ok = true;
        int err = 0;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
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
        errno = err;
        return ok;
    }

    // Ends the job; false when the spooler reported a failure.
    bool finish() {
        if (pid < 0) return true;
        ::close(fd);
        fd = -1;
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        pid = -1;
        return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Ends the job without a verdict; with cancel the spooler is stopped so
    // that the partial job is not printed.
    void abandon(bool cancel = false) {
        if (pid < 0) return;
        if (cancel) ::kill(pid, SIGTERM);
        ::close(fd);
        fd = -1;
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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
    spooler().abandon(true);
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
