// `dovrel --lock-selftest DIR`: whether a folder, usually on a shared
// drive, gives Dovrel what safe shared use needs. Two processes started
// here open a scratch table in DIR through the table engine, exactly as two
// users would, and this process has them take turns: each lock one takes
// must be refused to the other at once, must be granted to the other as
// soon as it is released, and a record written under the lock by one must
// be what the other reads after taking the lock.
//
// Only the scratch table (dovrel-lock-selftest-PID.dbf) is made, and it is
// removed at the end; nothing else in DIR is opened or changed.
#include "batch/batchlocktest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "batch/batchimpl.h"
#include "platform/files/error.h"
#include "platform/files/mounts.h"
#include "platform/table/locks.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/value.h"

namespace dovrel {

namespace fs = std::filesystem;

namespace {

// How long a helper process may take over one step before it is taken
// for hung (the file system may be slow; a step is a few system calls).
constexpr int kAnswerTimeoutMs = 30000;
constexpr int kFieldLength = 12;

// One helper process: it reads one request a line and answers one line,
// "ok[ text]" when the request succeeded and "no" when it was refused.
//   open / excl / close   shared open, exclusive open, close the table
//   rlock / flock / unlock   record 1, the whole table, release all
//   hold / free           the append lock byte, through its own descriptor
//   append                add a record (then release it)
//   write TEXT / read     record 1's field under its record lock
void helperLoop(const std::string& table, int in, int out) {
    std::FILE* rd = fdopen(in, "r");
    std::FILE* wr = fdopen(out, "w");
    if (!rd || !wr) _exit(1);
    int holdFd = -1;
    char line[256];
    while (std::fgets(line, sizeof line, rd)) {
        std::string req(line);
        if (!req.empty() && req.back() == '\n') req.pop_back();
        std::string answer = "no";
        try {
            NETERR(false);
            if (req == "open" || req == "excl") {
                if (DBUSEAREA(false, "", table, "", req == "open", false) && !NETERR() && !ALIAS().empty())
                    answer = "ok";
            } else if (req == "close") {
                DBCLOSEARE();
                answer = "ok";
            } else if (req == "rlock") {
                DBGOTO(1);
                if (RLOCK()) answer = "ok";
            } else if (req == "flock") {
                if (FLOCK()) answer = "ok";
            } else if (req == "unlock") {
                DBUNLOCK();
                answer = "ok";
            } else if (req == "hold") {
                holdFd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
                if (holdFd >= 0 && tablelock::tryLock(holdFd, tablelock::kLockBase, 1, true)) answer = "ok";
            } else if (req == "free") {
                if (holdFd >= 0) ::close(holdFd);
                holdFd = -1;
                answer = "ok";
            } else if (req == "append") {
                DBAPPEND();
                if (!NETERR()) answer = "ok";
                DBUNLOCK();
            } else if (req.rfind("write ", 0) == 0) {
                DBGOTO(1);
                if (RLOCK()) {
                    FIELDPUT(1, Value::chr(req.substr(6)));
                    DBCOMMIT();
                    DBUNLOCK();
                    answer = "ok";
                }
            } else if (req == "read") {
                DBGOTO(1);
                if (RLOCK()) {
                    std::string text = FIELDGET(1).s;
                    while (!text.empty() && text.back() == ' ') text.pop_back();
                    answer = "ok " + text;
                    DBUNLOCK();
                }
            }
        } catch (const Break&) {
            answer = "no";
        }
        std::fprintf(wr, "%s\n", answer.c_str());
        std::fflush(wr);
    }
    _exit(0);
}

class Helper {
public:
    bool start(const std::string& table) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0) return false;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            helperLoop(table, toChild[0], fromChild[1]);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
        return true;
    }
    ~Helper() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }
    // Sends one request; the answer's line, or "" when the helper did not
    // answer in time or has gone.
    std::string ask(const std::string& request) {
        const std::string msg = request + "\n";
        if (to_ < 0 || ::write(to_, msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) return "";
        std::string got;
        for (;;) {
            struct pollfd p = {from_, POLLIN, 0};
            int r = poll(&p, 1, kAnswerTimeoutMs);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return "";
            char c;
            ssize_t n = ::read(from_, &c, 1);
            if (n <= 0) return "";
            if (c == '\n') return got;
            got += c;
        }
    }
    bool ok(const std::string& request) { return ask(request).rfind("ok", 0) == 0; }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

struct Report {
    std::FILE* out;
    bool allHeld = true;
    void line(bool held, const std::string& what, const std::string& why) {
        if (held)
            std::fprintf(out, "ok      %s\n", what.c_str());
        else
            std::fprintf(out, "FAILED  %s: %s\n", what.c_str(), why.c_str());
        std::fflush(out);
        allHeld = allHeld && held;
    }
};

// Runs the checks with helpers a and b, both with the table open shared.
void runChecks(Helper& a, Helper& b, Report& report) {
    {
        const char* what = "record lock excludes the other process and is seen at once";
        if (!a.ok("rlock"))
            report.line(false, what, "the first process could not lock record 1");
        else if (b.ok("rlock"))
            report.line(false, what, "the second process locked record 1 while the first held it");
        else if (!a.ok("unlock") || !b.ok("rlock"))
            report.line(false, what, "the second process was refused record 1 after the first released it");
        else
            report.line(true, what, "");
        a.ask("unlock");
        b.ask("unlock");
    }
    {
        const char* what = "file lock excludes the other process and is seen at once";
        if (!a.ok("flock"))
            report.line(false, what, "the first process could not lock the table");
        else if (b.ok("flock"))
            report.line(false, what, "the second process locked the table while the first held it");
        else if (b.ok("rlock"))
            report.line(false, what, "the second process locked a record while the first held the table");
        else if (!a.ok("unlock") || !b.ok("flock"))
            report.line(false, what, "the second process was refused the table after the first released it");
        else
            report.line(true, what, "");
        a.ask("unlock");
        b.ask("unlock");
    }
    {
        const char* what = "append lock excludes the other process and is seen at once";
        if (!a.ok("hold"))
            report.line(false, what, "the first process could not take the append lock");
        else if (b.ok("append"))
            report.line(false, what, "the second process added a record while the first held the append lock");
        else if (!a.ok("free") || !b.ok("append"))
            report.line(false, what,
                        "the second process could not add a record after the append lock was released");
        else
            report.line(true, what, "");
        a.ask("free");
    }
    {
        const char* what = "a record written by one process is read by the other after the lock";
        const std::string first = "first" + std::to_string(getpid() % 10000000);
        const std::string second = "second" + std::to_string(getpid() % 1000000);
        std::string readB, readA;
        if (!a.ok("write " + first))
            report.line(false, what, "the first process could not write record 1");
        else if ((readB = b.ask("read")) != "ok " + first)
            report.line(false, what,
                        "the second process read \"" + (readB.size() > 3 ? readB.substr(3) : std::string()) +
                            "\" instead of \"" + first + "\"");
        else if (!b.ok("write " + second))
            report.line(false, what, "the second process could not write record 1");
        else if ((readA = a.ask("read")) != "ok " + second)
            report.line(false, what,
                        "the first process read \"" + (readA.size() > 3 ? readA.substr(3) : std::string()) +
                            "\" instead of \"" + second + "\"");
        else
            report.line(true, what, "");
    }
    {
        const char* what = "exclusive open excludes the other process and is seen at once";
        b.ask("close");
        if (b.ok("excl"))
            report.line(false, what,
                        "the second process opened the table exclusively while the first had it open");
        else if (!a.ok("close") || !a.ok("excl"))
            report.line(false, what, "the first process could not open the table exclusively");
        else if (b.ok("open"))
            report.line(false, what, "the second process opened the table while the first had it exclusively");
        else if (!a.ok("close") || !b.ok("open"))
            report.line(false, what, "the second process could not open the table after the first closed it");
        else
            report.line(true, what, "");
    }
}

}  // namespace

int batchLockSelftest(const std::vector<std::string>& args, const BatchStreams& io) {
    batch::Session session(io);
    if (args.size() != 1)
        return session.fail(kBatchUsage, "--lock-selftest needs one folder: --lock-selftest DIR");
    std::error_code ec;
    const fs::path dir = args[0];
    if (!fs::is_directory(dir, ec))
        return session.fail(kBatchIoFailure, visibleControls(args[0]) + ": not a folder");
    const std::string table = (dir / ("dovrel-lock-selftest-" + std::to_string(getpid()) + ".dbf")).string();
    if (fs::exists(fs::symlink_status(table, ec)))
        return session.fail(kBatchIoFailure, visibleControls(table) + ": already exists; remove it first");

    // The scratch table: one record, written and closed before the helpers
    // start, so that they inherit none of this process's descriptors.
    bool made = false;
    try {
        made = DBCREATE(table, std::vector<FieldSpec>{{"VALUE", 'C', kFieldLength, 0}}) &&
               DBUSEAREA(false, "", table, "", false, false) && !ALIAS().empty();
        if (made) {
            DBAPPEND();
            made = !NETERR();
            DBCOMMIT();
        }
        DBCLOSEARE();
    } catch (const Break&) {
        made = false;
    }
    if (!made) {
        fs::remove(table, ec);
        return session.failFromError(table, "the scratch table could not be made");
    }

    Report report{io.out};
    // What the mount promises; two processes of this computer share locks
    // even where the mount keeps them from other computers, so a risky
    // option is a failed check of its own.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const MountFacts mount = mountFactsOf(dirFd);
        ::close(dirFd);
        std::fprintf(io.out, "        file system: %s%s%s\n", fileSystemName(mount.kind),
                     mount.mountPoint.empty() ? "" : ", mounted at ", visibleControls(mount.mountPoint).c_str());
        if (!mount.riskyOption.empty())
            report.line(false, "the mount's options let locks and writes reach the other computers",
                        "mounted with " + mount.riskyOption + ": " + mount.risk);
    }
    {
        Helper a, b;
        if (!a.start(table) || !b.start(table)) {
            fs::remove(table, ec);
            return session.fail(kBatchIoFailure, "the two test processes could not be started");
        }
        const bool aOpen = a.ok("open");
        const bool bOpen = aOpen && b.ok("open");
        if (!aOpen || !bOpen)
            report.line(false, "both processes open the table shared",
                        aOpen ? "the second process could not open it" : "the first process could not open it");
        else
            runChecks(a, b, report);
        a.ask("close");
        b.ask("close");
    }
    fs::remove(table, ec);
    if (ec) std::fprintf(io.err, "dovrel: %s: could not be removed\n", visibleControls(table).c_str());
    if (!report.allHeld) {
        std::fprintf(io.err, "dovrel: %s: not safe for tables shared between users (see the lines above)\n",
                     visibleControls(dir.string()).c_str());
        return kBatchDamaged;
    }
    return kBatchOk;
}

}  // namespace dovrel
