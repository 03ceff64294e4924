// The way out of the interactive program: after Quit the terminal is given
// back before the error text is written, and the exit status is 1. Run in a
// forked child, as the real program would end.
#include "shell/program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/backend.h"
#include "platform/console/keys.h"
#include "platform/files/error.h"
#include "platform/files/process.h"

namespace dovrel {
namespace {

// Stands for the terminal: giving it back leaves a mark on the error output.
class MarkingTerminal : public TerminalSession {
public:
    ~MarkingTerminal() override { restore(); }
    void restore() override {
        if (restored_) return;
        restored_ = true;
        OUTERR("<terminal given back>");
    }

private:
    bool restored_ = false;
};

struct ChildResult {
    int status = -1;
    std::string err;
};

// Runs body as the program inside a child process on the headless screen,
// with keys typed, and collects its exit status and error output.
ChildResult runChild(const std::function<void()>& body, const std::vector<int>& keys) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        auto session = startHeadless(25);
        for (int k : keys) session->backend().key(k);
        int rc = runInteractive(body, [] { return std::unique_ptr<TerminalSession>(new MarkingTerminal); });
        _exit(rc);
    }
    close(fds[1]);
    ChildResult r;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    return r;
}

TEST(Program, QuitGivesTheTerminalBackThenWritesTheMessage) {
    ChildResult r = runChild(
        [] {
            ProcGuard outer("G_PRINTFIL", 7);
            ProcGuard inner("PRINTLINE", 0);
            ErrorObject e;
            e.GENCODE = EG_WRITE;
            e.OSCODE = kOsDiskFull;
            e.SUBSYSTEM = "TERM";
            e.SUBCODE = 2;
            e.DESCRIPTIO = "Write error";
            e.FILENAME = "out.txt";
            raiseError(e);
            ERRORLEVEL(0);  // not reached: Quit ends the program
        },
        {kKeyEsc, kKeyEnter});  // Esc asks again; Enter takes Quit, the only choice
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "<terminal given back>"
              "\r\nError TERM/2  Write error: out.txt (DOS Error 112) "
              "\r\nCalled from PRINTLINE(0)  \r\nCalled from G_PRINTFIL(7)  \n");
}

TEST(Program, NormalEndKeepsTheExitStatusAndWritesNothing) {
    ChildResult r = runChild([] { ERRORLEVEL(0); }, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "<terminal given back>");
}

TEST(Program, AbandonedOperationOutsideRecoveryPointsEndsCleanly) {
    ChildResult r = runChild(
        [] {
            ErrorObject e;
            e.GENCODE = EG_CORRUPTION;
            e.SUBSYSTEM = "DBFNTX";
            e.SUBCODE = 1012;
            e.DESCRIPTIO = "Corruption detected";
            e.FILENAME = "CUST.DBF";
            raiseError(e);
        },
        {'x'});  // the key that closes the "Unable to Open File" popup
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "<terminal given back>\r\nError DBFNTX/1012  Corruption detected: CUST.DBF\n");
}

TEST(Program, TerminalThatCannotStartIsReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        bool ran = false;
        int rc =
            runInteractive([&] { ran = true; },
                           []() -> std::unique_ptr<TerminalSession> { throw TerminalError("not a terminal"); });
        _exit(ran ? 99 : rc);
    }
    close(fds[1]);
    std::string err;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    ASSERT_TRUE(WIFEXITED(ws));
    EXPECT_EQ(WEXITSTATUS(ws), 1);
    EXPECT_EQ(err, "dovrel: not a terminal\n");
}

}  // namespace
}  // namespace dovrel
