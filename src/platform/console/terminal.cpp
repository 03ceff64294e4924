// The terminal back end: ncursesw presents the cell screen (only changed
// cells, code page 437 turned into Unicode glyphs, attributes into the
// sixteen colours with bright backgrounds), and input is read as raw bytes
// from the terminal and handed to the key decoder.
//
// Guarantees: the terminal is given back as it was found (modes, cursor,
// colours, main screen, mouse and keyboard reporting and bracketed paste off) on a normal end,
// on SIGINT, SIGTERM and SIGHUP, and on a crash signal, after which the
// signal is raised again. A terminal smaller than the screen mode shows a
// message instead of a garbled screen until it is enlarged. After a resize
// (SIGWINCH, noted by the handler and acted on at the next presentation)
// the size is read anew and the screen repainted whole: the terminal is
// cleared and every cell sent, never a difference against the picture
// curses kept, which the resized terminal no longer shows. A byte without
// a glyph is never sent to the terminal raw.
#include "platform/console/backend.h"
#include "platform/console/codepage.h"
#include "platform/console/clock.h"
#include "platform/console/input.h"
#include "platform/console/screen.h"
#include "platform/console/terminal.h"
#include "platform/files/process.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Curses last, and its macros that would rewrite ordinary names undone.
#define NCURSES_WIDECHAR 1
#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <ncurses.h>
#undef clear
#undef erase
#undef move
#undef refresh
#undef scroll
#undef timeout

namespace dovrel {

namespace {

// ---- what the signal handlers need, kept where they may reach it ----------

struct termios gOriginal;
bool gHaveOriginal = false;
char gRestoreSeq[512];
size_t gRestoreLen = 0;
std::atomic<bool> gActive{false};
int gWakeWrite = -1;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;

void writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Async-signal-safe: only write() and tcsetattr().
void restoreFromSignal() {
    if (!gActive.exchange(false)) return;
    writeAll(STDOUT_FILENO, gRestoreSeq, gRestoreLen);
    if (gHaveOriginal) tcsetattr(STDIN_FILENO, TCSANOW, &gOriginal);
}

void onFatal(int sig) {
    int saved = errno;
    restoreFromSignal();
    errno = saved;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A program that calls exit() without unwinding still gives the terminal back.
void restoreAtExit() { restoreFromSignal(); }

void onWinch(int) {
    int saved = errno;
    gResized = 1;
    if (gWakeWrite >= 0) {
        char b = 'w';
        (void)::write(gWakeWrite, &b, 1);
    }
    errno = saved;
}

void onCont(int) {
    int saved = errno;
    gContinued = 1;
    if (gWakeWrite >= 0) {
        char b = 'c';
        (void)::write(gWakeWrite, &b, 1);
    }
    errno = saved;
}

void onTstp(int) {
    int saved = errno;
    // Give the terminal back while stopped; SIGCONT takes it again.
    restoreFromSignal();
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    errno = saved;
}

const int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// CGA colour numbers (B 1, G 2, R 4) to curses colour numbers (R 1, G 2, B 4).
constexpr short kCgaToCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string tiString(const char* cap) {
    char* s = tigetstr(const_cast<char*>(cap));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

bool envFlagOff(const char* name) {
    const char* v = std::getenv(name);
    return v && (std::strcmp(v, "0") == 0 || strcasecmp(v, "off") == 0 || strcasecmp(v, "no") == 0);
}

// Ctrl-C among the bytes read: the control byte, or the extended keyboard
// protocol's report of c with Ctrl (a press or a repeat).
bool isCtrlC(std::string_view bytes) {
    return bytes.find('\x03') != std::string_view::npos || bytes.find("\x1b[99;5u") != std::string_view::npos ||
           bytes.find("\x1b[99;5:1u") != std::string_view::npos ||
           bytes.find("\x1b[99;5:2u") != std::string_view::npos;
}

// ASCII stand-ins for glyphs when the terminal's character set is not UTF-8.
char asciiFor(char32_t u) {
    if (u < 0x7F) return static_cast<char>(u);
    if (u >= 0x2500 && u <= 0x257F) {
        if (u == 0x2500 || u == 0x2550) return '-';
        if (u == 0x2502 || u == 0x2551) return '|';
        return '+';
    }
    if (u >= 0x2591 && u <= 0x2593) return '#';
    if (u == 0x2588 || (u >= 0x2580 && u <= 0x259F)) return '#';
    if (u == 0x25BA || u == 0x2192) return '>';
    if (u == 0x25C4 || u == 0x2190) return '<';
    if (u == 0x2191 || u == 0x25B2) return '^';
    if (u == 0x2193 || u == 0x25BC) return 'v';
    if (u == 0x00A0) return ' ';
    return '?';
}

class TerminalBackend final : public Backend, public TerminalSession {
public:
    TerminalBackend();
    ~TerminalBackend() override;

    void present(CellScreen& screen) override;
    bool poll(InputEvent& ev, int64_t timeoutMs) override;
    bool hasMouse() const override { return mouse_; }
    bool isColor() const override { return colorMode_ != Mono; }
    void modeChanged(int rows, int cols) override;
    bool resizePending() const override { return gResized || gContinued; }
    void bell() override;
    unsigned keyboardFlags() const override { return decoder_.flags(); }
    // A paste's end is not waited for: only an Esc delay counts.
    int64_t heldKeyDueMs() const override { return decoder_.inPaste() ? -1 : decoder_.deadline(); }
    void restore() override;

private:
    enum ColorMode { Mono, Eight, Sixteen };

    SCREEN* scr_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    KeyDecoder decoder_;
    int wake_[2] = {-1, -1};
    bool mouse_ = false;
    bool kitty_ = false;
    bool utf8_ = true;
    bool restored_ = false;
    bool tooSmall_ = false;
    bool needFull_ = true;
    ColorMode colorMode_ = Mono;
    bool pairDone_[257] = {};
    Backend* prevBackend_ = nullptr;
    struct sigaction oldActions_[NSIG];
    bool haveOld_[NSIG] = {};

    void setRawMode();
    void enterModes();
    void leaveModesSeq(std::string& seq) const;
    void detectKeyboardProtocol();
    void installSignals();
    void removeSignals();
    void handleWake();
    void checkSize();
    void showTooSmall(int termRows, int termCols);
    attr_t cellAttrs(uint8_t attr, short& pair);
};

TerminalBackend::TerminalBackend() {
    if (gActive) throw TerminalError("the terminal is already in use");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw TerminalError("standard input and output must be a terminal");
    if (tcgetattr(STDIN_FILENO, &gOriginal) != 0) throw TerminalError("cannot read the terminal's settings");
    gHaveOriginal = true;

    // Only the character type follows the user's locale: numbers and dates
    // keep the C conventions that the tables are written in.
    setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    utf8_ = cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
    if (!utf8_ && setlocale(LC_CTYPE, "C.UTF-8")) {
        // The terminal may still not be UTF-8; ASCII stand-ins are used then.
        const char* env = std::getenv("LANG");
        const char* lc = std::getenv("LC_ALL");
        bool userUtf8 = (env && strcasestr(env, "utf")) || (lc && strcasestr(lc, "utf"));
        utf8_ = userUtf8;
    }

    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw TerminalError("cannot create the wake-up pipe");
    int inFd = ::dup(STDIN_FILENO);
    int outFd = ::dup(STDOUT_FILENO);
    in_ = inFd >= 0 ? ::fdopen(inFd, "r") : nullptr;
    out_ = outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
    if (!in_ || !out_) {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw TerminalError("cannot open the terminal");
    }
    // The dispositions as they were before curses installs its own, so that
    // giving the terminal back puts these back.
    for (int sig = 1; sig < NSIG; ++sig) haveOld_[sig] = sigaction(sig, nullptr, &oldActions_[sig]) == 0;
    scr_ = newterm(nullptr, out_, in_);
    if (!scr_) {
        std::fclose(in_);
        std::fclose(out_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        tcsetattr(STDIN_FILENO, TCSANOW, &gOriginal);
        throw TerminalError("this terminal type is not known (check TERM)");
    }
    set_term(scr_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);

    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 257) {
            colorMode_ = Sixteen;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
            // 8 x 8 pairs with pair 0 fixed: pair 0 is made light grey on
            // black, the one pair the numbering below maps to it.
            colorMode_ = Eight;
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        }
    }

    std::string term = std::getenv("TERM") ? std::getenv("TERM") : "";
    bool mouseTerm = !tiString("kmous").empty() || term.find("xterm") != std::string::npos ||
                     term.find("screen") != std::string::npos || term.find("tmux") != std::string::npos ||
                     term.find("rxvt") != std::string::npos;
    mouse_ = mouseTerm && term != "linux" && !envFlagOff("DOVREL_MOUSE");

    setRawMode();
    if (term != "linux" && term != "dumb" && !envFlagOff("DOVREL_KITTY_KEYS")) detectKeyboardProtocol();

    std::string seq;
    leaveModesSeq(seq);
    gRestoreLen = std::min(seq.size(), sizeof gRestoreSeq);
    std::memcpy(gRestoreSeq, seq.data(), gRestoreLen);

    gWakeWrite = wake_[1];
    gActive = true;
    static bool atExitHooked = false;
    if (!atExitHooked) atExitHooked = std::atexit(restoreAtExit) == 0;
    installSignals();
    enterModes();
    prevBackend_ = setCurrentBackend(this);
    checkSize();
}

TerminalBackend::~TerminalBackend() {
    restore();
    if (currentBackend() == this) setCurrentBackend(prevBackend_);
}

void TerminalBackend::setRawMode() {
    struct termios t = gOriginal;
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void TerminalBackend::enterModes() {
    // Bracketed paste: pasted text comes marked, so that it is never taken
    // for keys (terminals without it, the Linux console, ignore the request).
    std::string s = "\033[?2004h";
    if (mouse_) s += "\033[?1002h\033[?1006h";
    if (kitty_) s += "\033[>31u";  // all keys as escapes, with event types, shifted keys and their text
    std::fflush(out_);
    writeAll(STDOUT_FILENO, s.data(), s.size());
}

// What gives the terminal back: reporting off, colours and cursor normal,
// the main screen again.
void TerminalBackend::leaveModesSeq(std::string& seq) const {
    if (kitty_) seq += "\033[<u";
    if (mouse_) seq += "\033[?1006l\033[?1002l";
    seq += "\033[?2004l";
    seq += "\033[0m";
    std::string cnorm = tiString("cnorm");
    seq += cnorm.empty() ? "\033[?25h" : cnorm;
    seq += tiString("rmcup");
}

// Asks whether the terminal speaks the extended keyboard protocol (it then
// answers the "CSI ? u" query before the device-attributes answer every
// terminal gives). Keys typed meanwhile go to the decoder.
void TerminalBackend::detectKeyboardProtocol() {
    static const char query[] = "\033[?u\033[c";
    writeAll(STDOUT_FILENO, query, sizeof query - 1);
    std::string got;
    int64_t start = SystemClock().nowMs();
    bool done = false;
    while (!done) {
        int64_t left = 300 - (SystemClock().nowMs() - start);
        if (left <= 0) break;
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[256];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // The device-attributes answer: ESC [ ? digits ; ... c
        size_t da = got.find("\033[?");
        while (da != std::string::npos) {
            size_t k = da + 3;
            while (k < got.size() && ((got[k] >= '0' && got[k] <= '9') || got[k] == ';')) ++k;
            if (k < got.size() && got[k] == 'c') {
                done = true;
                break;
            }
            da = got.find("\033[?", da + 1);
        }
    }
    // Take the answers out; whatever is left was typed.
    std::string rest;
    size_t i = 0;
    while (i < got.size()) {
        if (got.compare(i, 3, "\033[?") == 0) {
            size_t k = i + 3;
            while (k < got.size() && ((got[k] >= '0' && got[k] <= '9') || got[k] == ';')) ++k;
            if (k < got.size() && (got[k] == 'u' || got[k] == 'c')) {
                if (got[k] == 'u') kitty_ = true;
                i = k + 1;
                continue;
            }
        }
        rest += got[i++];
    }
    if (!rest.empty()) decoder_.feed(rest, consoleClock().nowMs());
}

void TerminalBackend::installSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    auto install = [&](int sig, void (*fn)(int), int flags) {
        sa.sa_handler = fn;
        sa.sa_flags = flags;
        sigaction(sig, &sa, nullptr);
    };
    for (int sig : kFatalSignals) install(sig, onFatal, SA_RESETHAND);
    install(SIGWINCH, onWinch, SA_RESTART);
    install(SIGCONT, onCont, SA_RESTART);
    install(SIGTSTP, onTstp, SA_RESTART);
}

void TerminalBackend::removeSignals() {
    const int ours[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,  SIGSEGV, SIGABRT,
                        SIGBUS, SIGFPE,  SIGILL, SIGWINCH, SIGCONT, SIGTSTP};
    for (int sig : ours)
        if (haveOld_[sig]) sigaction(sig, &oldActions_[sig], nullptr);
}

void TerminalBackend::restore() {
    if (restored_) return;
    restored_ = true;
    gWakeWrite = -1;
    bool wasActive = gActive.exchange(false);
    if (wasActive) {
        std::string s;
        if (kitty_) s += "\033[<u";
        if (mouse_) s += "\033[?1006l\033[?1002l";
        s += "\033[?2004l";
        std::fflush(out_);
        writeAll(STDOUT_FILENO, s.data(), s.size());
    }
    set_term(scr_);
    endwin();
    std::fflush(out_);
    delscreen(scr_);
    scr_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    out_ = in_ = nullptr;
    if (gHaveOriginal) tcsetattr(STDIN_FILENO, TCSANOW, &gOriginal);
    removeSignals();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

attr_t TerminalBackend::cellAttrs(uint8_t attr, short& pair) {
    int fg = attr & 15, bg = (attr >> 4) & 15;
    pair = 0;
    // With blinking on, bit 7 blinks instead of brightening the background.
    attr_t blink = A_NORMAL;
    if (SETBLINK() && (bg & 8)) {
        bg &= 7;
        blink = A_BLINK;
    }
    switch (colorMode_) {
        case Sixteen: {
            int idx = bg * 16 + fg + 1;
            if (!pairDone_[idx]) {
                init_pair(static_cast<short>(idx), static_cast<short>(kCgaToCurses[fg & 7] + (fg & 8)),
                          static_cast<short>(kCgaToCurses[bg & 7] + (bg & 8)));
                pairDone_[idx] = true;
            }
            pair = static_cast<short>(idx);
            return blink;
        }
        case Eight: {
            // Bright foregrounds as bold; a bright background cannot be shown.
            // Light grey on black is pair 0, the others 1..63.
            int idx = (bg & 7) * 8 + (7 - (fg & 7));
            if (idx != 0 && !pairDone_[idx]) {
                init_pair(static_cast<short>(idx), kCgaToCurses[fg & 7], kCgaToCurses[bg & 7]);
                pairDone_[idx] = true;
            }
            pair = static_cast<short>(idx);
            return ((fg & 8) ? A_BOLD : A_NORMAL) | blink;
        }
        case Mono:
        default: {
            attr_t a = A_NORMAL;
            if ((bg & 7) != 0) a |= A_REVERSE;
            if (fg & 8) a |= A_BOLD;
            if ((bg & 7) == 0 && (fg & 7) == 1) a |= A_UNDERLINE;
            return a | blink;
        }
    }
}

void TerminalBackend::present(CellScreen& screen) {
    if (restored_) return;
    set_term(scr_);
    if (gResized || gContinued) handleWake();
    if (tooSmall_) return;
    if (needFull_) {
        // A whole repaint: the terminal cleared and every cell sent again.
        // After a resize the terminal's picture is not what curses last
        // sent (a terminal crops, reflows or scrolls it), so a difference
        // against that stale picture would leave it garbled for good.
        werase(stdscr);
        clearok(curscr, TRUE);
        screen.markAllDirty();
        needFull_ = false;
    }
    for (int r = 0; r < screen.rows(); ++r) {
        int first, last;
        if (!screen.rowDirty(r, first, last)) continue;
        for (int c = first; c <= last; ++c) {
            Cell cell = screen.at(r, c);
            short pair;
            attr_t a = cellAttrs(cell.attr, pair);
            char32_t u = cellGlyph(cell.ch, cell.tag);
            wchar_t w[2] = {static_cast<wchar_t>(utf8_ ? u : static_cast<char32_t>(asciiFor(u))), 0};
            cchar_t cc;
            setcchar(&cc, w, a, pair, nullptr);
            mvadd_wch(r, c, &cc);
        }
    }
    screen.clearDirty();
    int shape = screen.cursorShape();
    int row = screen.cursorRow(), col = std::min(screen.cursorCol(), screen.cols() - 1);
    if (shape == kCursorNone || row < 0 || row >= screen.rows()) {
        curs_set(0);
    } else {
        curs_set(shape >= kCursorHalf ? 2 : 1);
        wmove(stdscr, row, col);
    }
    wrefresh(stdscr);
}

void TerminalBackend::modeChanged(int, int) {
    needFull_ = true;
    checkSize();
}

void TerminalBackend::bell() {
    if (restored_) return;
    set_term(scr_);
    beep();
}

void TerminalBackend::showTooSmall(int termRows, int termCols) {
    werase(stdscr);
    clearok(curscr, TRUE);  // the resized terminal's picture is not curses' one
    char msg[160];
    std::snprintf(msg, sizeof msg,
                  "The terminal is %d x %d. Please enlarge it to at least %d x %d, or press Ctrl-C to leave.",
                  termCols, termRows, videoScreen().cols(), videoScreen().rows());
    // Wrapped over the rows there are, so that it can be read in any size.
    int len = static_cast<int>(std::strlen(msg));
    int w = std::max(1, termCols);
    for (int r = 0, i = 0; r < termRows && i < len; ++r, i += w) mvaddnstr(r, 0, msg + i, std::min(w, len - i));
    curs_set(0);
    wrefresh(stdscr);
}

void TerminalBackend::checkSize() {
    if (restored_) return;
    struct winsize ws;
    int tr = LINES, tc = COLS;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        tr = ws.ws_row;
        tc = ws.ws_col;
    }
    if (tr != LINES || tc != COLS) resize_term(tr, tc);
    bool small = tr < videoScreen().rows() || tc < videoScreen().cols();
    if (small) {
        tooSmall_ = true;
        showTooSmall(tr, tc);
        return;
    }
    if (tooSmall_) {
        tooSmall_ = false;
        needFull_ = true;
    }
}

void TerminalBackend::handleWake() {
    char buf[64];
    while (::read(wake_[0], buf, sizeof buf) > 0) {
    }
    if (gContinued) {
        gContinued = 0;
        // Back from a stop: take the terminal again as it was taken at start.
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onTstp;
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &sa, nullptr);
        std::string smcup = tiString("smcup");
        writeAll(STDOUT_FILENO, smcup.data(), smcup.size());
        setRawMode();
        enterModes();
        gActive = true;
        clearok(stdscr, TRUE);
        needFull_ = true;
    }
    if (gResized) {
        gResized = 0;
        needFull_ = true;
    }
    checkSize();
}

bool TerminalBackend::poll(InputEvent& ev, int64_t timeoutMs) {
    if (restored_) return false;
    set_term(scr_);
    Clock& clock = consoleClock();
    int64_t start = clock.nowMs();
    for (;;) {
        int64_t now = clock.nowMs();
        if (decoder_.next(ev, now)) return true;
        if (gResized || gContinued) {
            handleWake();
            present(videoScreen());
            ev = InputEvent{};
            ev.kind = InputEvent::Kind::Resize;
            return true;
        }
        int64_t wait = std::max<int64_t>(0, start + timeoutMs - now);
        int64_t dl = decoder_.deadline();
        if (dl >= 0) wait = std::min(wait, std::max<int64_t>(0, dl - now));
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int r = ::poll(fds, 2, static_cast<int>(std::min<int64_t>(wait, 1000000)));
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // The terminal went away: nobody is left to read from.
                throw QuitRequest{1, "The terminal was closed."};
            }
            if (n > 0) {
                const std::string_view bytes(buf, static_cast<size_t>(n));
                // While only the enlarge message shows (a terminal that
                // cannot grow, such as the Linux console, would keep it for
                // ever), Ctrl-C leaves as SIGINT does: the terminal given
                // back, the program ended.
                // A Ctrl-C byte inside pasted text is text, not the key.
                if (tooSmall_ && !decoder_.inPaste() && bytes.find("\033[200~") == std::string_view::npos &&
                    isCtrlC(bytes))
                    ::raise(SIGINT);
                decoder_.feed(bytes, clock.nowMs());
            }
        }
        if (decoder_.next(ev, clock.nowMs())) return true;
        // Time is up; a sequence still incomplete is resolved by a later poll.
        if (clock.nowMs() - start >= timeoutMs) return false;
    }
}

}  // namespace

std::unique_ptr<TerminalSession> startTerminal() { return std::make_unique<TerminalBackend>(); }

}  // namespace dovrel
