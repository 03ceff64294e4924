// The terminal back end in a pseudo-terminal: it paints the screen, shows a
// message while the terminal is too small and repaints when it is enlarged,
// and gives the terminal back exactly as it found it on a normal end, on
// SIGTERM and on a crash signal.
#include "platform/console/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/files/process.h"

namespace dovrel {
namespace {

// A child process on a pseudo-terminal, running the terminal back end.
class PtyChild {
public:
    // body runs in the child after the parent's "go"; its return is the exit code.
    template <class Body>
    PtyChild(int rows, int cols, Body body) {
        struct winsize ws = {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            // Wait for the parent to note the terminal's settings first.
            const char ready[] = "READY\n";
            (void)!write(1, ready, sizeof ready - 1);
            char c;
            (void)!read(0, &c, 1);
            int code = 1;
            try {
                code = body();
            } catch (...) {
                code = 99;
            }
            _exit(code);
        }
    }
    ~PtyChild() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool ok() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }

    // Reads output until `what` has appeared (true) or the time is up.
    bool waitFor(const std::string& what, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out_.find(what, seen_) == std::string::npos) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) return false;
            struct pollfd p = {master_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            out_.append(buf, static_cast<size_t>(n));
        }
        seen_ = out_.find(what, seen_) + what.size();
        return true;
    }
    void send(const std::string& s) { (void)!write(master_, s.data(), s.size()); }
    struct termios modes() const {
        struct termios t;
        tcgetattr(master_, &t);
        return t;
    }
    void resize(int rows, int cols) {
        struct winsize ws = {};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(master_, TIOCSWINSZ, &ws);
        kill(pid_, SIGWINCH);
    }
    void signal(int sig) { kill(pid_, sig); }
    // Waits for the child to end, draining its output; returns the wait status.
    int finish() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            int status;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                drain();
                return status;
            }
            drain();
            usleep(5000);
        }
        return -1;
    }
    const std::string& output() const { return out_; }
    std::string since(size_t from) const { return out_.substr(std::min(from, out_.size())); }
    size_t mark() const { return out_.size(); }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string out_;
    size_t seen_ = 0;

    void drain(int ms = 0) {
        struct pollfd p = {master_, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buf[4096];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out_.append(buf, static_cast<size_t>(n));
            ms = 0;
        }
    }
};

bool sameModes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Paints a frame and a greeting, then waits for keys until "q".
int paintAndWait() {
    auto term = startTerminal();
    SETCOLOR("W+/B");
    DISPBOX(2, 2, 6, 30, kFrameDouble);
    SETPOS(4, 5);
    DISPOUT("Hello \x82t\xE9");  // code page 437 bytes: e-acute, Greek small theta
    SETCURSOR(kCursorNone);
    for (;;) {
        int k = INKEY(0);
        if (k == 'q') break;
        SETPOS(5, 5);
        DISPOUT("key " + std::to_string(k) + ".");
    }
    return 0;
}

TEST(Terminal, PaintsAndGivesTheTerminalBack) {
    PtyChild child(25, 80, paintAndWait);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitFor("READY"));
    struct termios before = child.modes();
    child.send("\n");
    ASSERT_TRUE(child.waitFor("Hello étΘ")) << child.output();
    EXPECT_NE(child.output().find("╔"), std::string::npos);
    EXPECT_NE(child.output().find("\033[?1002h"), std::string::npos);  // mouse reporting on
    EXPECT_NE(child.output().find("\033[?2004h"), std::string::npos);  // bracketed paste on
    EXPECT_FALSE(sameModes(before, child.modes()));                    // raw mode while running
    child.send("x");
    EXPECT_TRUE(child.waitFor("key 120.")) << child.output();
    child.send("q");
    int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(sameModes(before, child.modes()));
    std::string out = child.output();
    EXPECT_NE(out.rfind("\033[?1002l"), std::string::npos);         // mouse reporting off
    EXPECT_GT(out.rfind("\033[?2004l"), out.rfind("\033[?2004h"));  // bracketed paste off
    EXPECT_GT(out.rfind("\033[?1049l"), out.rfind("Hello"));        // the main screen again
}

// Paints the greeting, then on "b" works for a second and a half without
// reading a key, showing its progress the way a long command does; "q" ends.
int paintThenWork() {
    auto term = startTerminal();
    SETPOS(4, 5);
    DISPOUT("Hello there");
    for (;;) {
        const int k = INKEY(0);
        if (k == 'q') break;
        if (k != 'b') continue;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
            SETPOS(10, 5);
            DISPOUT("step " + std::to_string(step) + "   ");
            presentIfResized();
            usleep(1000);
        }
        SETPOS(10, 5);
        DISPOUT("done.        ");
    }
    return 0;
}

// A resize while a long command runs is repainted at once and whole: the
// terminal is cleared and the unchanged greeting sent again (not only the
// cells that changed since the last picture), before the work ends.
TEST(Terminal, AResizeDuringLongWorkRepaintsTheWholeScreenAtOnce) {
    PtyChild child(25, 80, paintThenWork);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitFor("READY"));
    child.send("\n");
    ASSERT_TRUE(child.waitFor("Hello there")) << child.output();
    child.send("b");
    usleep(200000);
    const size_t mark = child.mark();
    child.resize(30, 100);
    ASSERT_TRUE(child.waitFor("done.")) << child.output();
    const std::string after = child.since(mark);
    const size_t cleared = after.find("\033[2J");
    ASSERT_NE(cleared, std::string::npos) << "no clear after the resize";
    const size_t hello = after.find("Hello there", cleared);
    ASSERT_NE(hello, std::string::npos) << "the unchanged text was not sent again";
    EXPECT_NE(after.find("step", hello), std::string::npos) << "the progress line was not repainted meanwhile";
    EXPECT_LT(hello, after.find("done.")) << "repainted only once the work ended";
    child.send("q");
    const int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Terminal, ExtendedKeyboardProtocolWhenTheTerminalAnswersForIt) {
    PtyChild child(25, 80, paintAndWait);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitFor("READY"));
    child.send("\n");
    ASSERT_TRUE(child.waitFor("\033[?u\033[c"));
    // The answers, with a key typed in between: the key must not be lost.
    child.send("\033[?0ux\033[?62;22c");
    ASSERT_TRUE(child.waitFor("\033[>31u")) << child.output();
    EXPECT_TRUE(child.waitFor("key 120.")) << child.output();
    child.send("q");
    int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(child.output().rfind("\033[<u"), std::string::npos);
}

TEST(Terminal, SignalsGiveTheTerminalBackAndStillEndTheProgram) {
    for (int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT}) {
        PtyChild child(25, 80, paintAndWait);
        ASSERT_TRUE(child.ok());
        ASSERT_TRUE(child.waitFor("READY"));
        struct termios before = child.modes();
        child.send("\n");
        ASSERT_TRUE(child.waitFor("Hello")) << sig;
        size_t mark = child.mark();
        child.signal(sig);
        int status = child.finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << sig << " status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(sameModes(before, child.modes())) << sig;
        std::string after = child.since(mark);
        EXPECT_NE(after.find("\033[?1002l"), std::string::npos) << sig;
        EXPECT_NE(after.find("\033[?2004l"), std::string::npos) << sig;
        EXPECT_NE(after.find("\033[?1049l"), std::string::npos) << sig;
    }
}

TEST(Terminal, ExitWithoutUnwindingStillGivesTheTerminalBack) {
    PtyChild child(25, 80, [] {
        auto term = startTerminal();
        DISPOUT("Leaving");
        presentScreen();
        std::exit(3);  // no destructor runs
        return 0;
    });
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitFor("READY"));
    struct termios before = child.modes();
    child.send("\n");
    int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(sameModes(before, child.modes()));
    EXPECT_GT(child.output().rfind("\033[?1049l"), child.output().rfind("Leaving"));
    EXPECT_GT(child.output().rfind("\033[?2004l"), child.output().rfind("Leaving"));
}

TEST(Terminal, TooSmallShowsAMessageUntilEnlarged) {
    PtyChild child(20, 60, paintAndWait);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitFor("READY"));
    child.send("\n");
    ASSERT_TRUE(child.waitFor("Please enlarge")) << child.output();
    EXPECT_EQ(child.output().find("Hello"), std::string::npos);
    child.resize(30, 100);
    EXPECT_TRUE(child.waitFor("Hello")) << child.output();
    child.send("q");
    int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Terminal, CtrlCLeavesOnlyWhileTheTerminalIsTooSmall) {
    // At full size Ctrl-C is a key like any other.
    {
        PtyChild child(25, 80, paintAndWait);
        ASSERT_TRUE(child.ok());
        ASSERT_TRUE(child.waitFor("READY"));
        child.send("\n");
        ASSERT_TRUE(child.waitFor("Hello")) << child.output();
        child.send("\x03");
        EXPECT_TRUE(child.waitFor("key 3.")) << child.output();
        child.send("q");
        int status = child.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Too small (a terminal that may never grow): the message says how to
    // leave, and Ctrl-C ends the program with the terminal given back.
    PtyChild child(20, 60, paintAndWait);
    ASSERT_TRUE(child.ok());
    ASSERT_TRUE(child.waitFor("READY"));
    struct termios before = child.modes();
    child.send("\n");
    ASSERT_TRUE(child.waitFor("Ctrl-C to leave")) << child.output();
    // A Ctrl-C byte inside pasted text is text: the program goes on.
    child.send("\033[200~a\003b\033[201~");
    usleep(200000);
    int pasted;
    EXPECT_EQ(waitpid(child.pid(), &pasted, WNOHANG), 0);
    size_t mark = child.mark();
    child.send("\x03");
    int status = child.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(sameModes(before, child.modes()));
    EXPECT_NE(child.since(mark).find("\033[?1049l"), std::string::npos);
}

TEST(Terminal, RefusesWhenNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        try {
            auto t = startTerminal();
            _exit(1);
        } catch (const TerminalError&) {
            _exit(0);
        }
    }
    int status;
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace dovrel
