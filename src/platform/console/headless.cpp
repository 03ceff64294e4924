// The back-end registry, the headless back end that tests script, and the
// console-wide reset. The headless back end never blocks: a wait on it
// advances the console clock instead of sleeping.
#include <algorithm>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/color.h"
#include "platform/console/internal.h"
#include "platform/console/keys.h"
#include "platform/console/settings.h"

namespace dovrel {

namespace {
// The slot is a function-local static handed out by reference, so reads and writes share one
// pointer that exists from first use, even during static initialisation.
Backend*& runningBackend() {
    static Backend* b = nullptr;
    return b;
}
}  // namespace

Backend* currentBackend() { return runningBackend(); }

// The registry keeps a bare pointer and owns nothing: the back end must outlive its registration.
// The old pointer is returned so that the caller can put it back.
Backend* setCurrentBackend(Backend* backend) {
    Backend* old = runningBackend();
    runningBackend() = backend;
    return old;
}

// ---- script ---------------------------------------------------------------

void HeadlessBackend::key(int code, unsigned flags) {
    Step s;
    s.ev.kind = InputEvent::Kind::Key;
    s.ev.key = code;
    s.ev.flags = flags | scriptFlags_;
    script_.push_back(s);
}

// The text is fed at time 0 and read as of 1,000,000 ms, past both the Esc delay and the paste
// idle limit, so a trailing Esc or an unclosed paste is resolved at once. Mouse and flag-only
// events are dropped, and keys carry the script's flags, not the decoder's.
void HeadlessBackend::typed(std::string_view utf8) {
    KeyDecoder decoder;
    decoder.feed(utf8, 0);
    InputEvent ev;
    while (decoder.next(ev, 1'000'000)) {
        if (ev.kind == InputEvent::Kind::Key) {
            key(ev.key);
        } else if (ev.kind == InputEvent::Kind::Paste) {
            Step s;
            s.ev = ev;
            s.ev.flags = scriptFlags_;
            script_.push_back(std::move(s));
        }
    }
}

void HeadlessBackend::paste(std::string_view utf8) { typed("\x1b[200~" + std::string(utf8) + "\x1b[201~"); }

void HeadlessBackend::keys(std::string_view text) {
    for (unsigned char c : text) key(c);
}

void HeadlessBackend::mouse(int row, int col, int buttons) {
    Step s;
    s.ev.kind = InputEvent::Kind::Mouse;
    s.ev.row = row;
    s.ev.col = col;
    s.ev.buttons = buttons;
    s.ev.flags = scriptFlags_;
    script_.push_back(s);
}

// The release matters: a press is recognised by a button bit that was clear before, so a second
// click without it would not count.
void HeadlessBackend::click(int row, int col, int button) {
    mouse(row, col, button);
    mouse(row, col, 0);
}

// New flags stamp the steps queued from here on, while the None step changes the reported flags
// when playback reaches this point. Steps already queued keep theirs.
void HeadlessBackend::setFlags(unsigned flags) {
    scriptFlags_ = flags;
    Step s;
    s.ev.kind = InputEvent::Kind::None;
    s.ev.flags = flags;
    script_.push_back(s);
}

void HeadlessBackend::pause(int64_t ms) {
    // A step with no pause would reach poll's delivery code as an empty event.
    if (ms <= 0) return;
    Step s;
    s.pauseMs = ms;
    script_.push_back(s);
}

void HeadlessBackend::loneEsc() {
    key(kKeyEsc);
    script_.back().held = true;
}

bool HeadlessBackend::poll(InputEvent& ev, int64_t timeoutMs) {
    Clock& clock = consoleClock();
    while (!script_.empty()) {
        Step& s = script_.front();
        // The delay starts at the first poll that sees the key, even one with timeout 0. First
        // seen at 1000 ms, it is due at 1025: a poll of 10 ms sleeps 10 and fails, and a following
        // one of 50 sleeps 15 and delivers it.
        if (s.held) {
            // Read now, delivered once the Esc delay has passed.
            if (s.dueMs < 0) s.dueMs = clock.nowMs() + KeyDecoder::kEscDelayMs;
            const int64_t left = s.dueMs - clock.nowMs();
            if (left > 0) {
                if (timeoutMs <= 0) return false;
                const int64_t used = std::min(left, timeoutMs);
                clock.sleepMs(used);
                timeoutMs -= used;
                if (used < left) return false;
            }
            s.held = false;
        }
        // A pause may span several polls. With 120 ms and timeouts of 50, two polls fail, leaving
        // 70 and then 20; the third sleeps 20 and goes on to the next step with 30 ms left. A zero
        // timeout never gets past a pause.
        if (s.pauseMs > 0) {
            if (timeoutMs <= 0) return false;
            int64_t used = std::min(s.pauseMs, timeoutMs);
            clock.sleepMs(used);
            s.pauseMs -= used;
            timeoutMs -= used;
            if (s.pauseMs > 0) return false;
            script_.pop_front();
            continue;
        }
        ev = s.ev;
        // Flags change on delivery, not on queuing, so they stay in step with the events.
        flags_ = ev.flags;
        script_.pop_front();
        return true;
    }
    // What is left of the timeout must pass on the clock, or a timed wait would never see its end.
    clock.sleepMs(timeoutMs);
    return false;
}

// ---- presentation ---------------------------------------------------------

void HeadlessBackend::present(CellScreen& screen) {
    rows_ = screen.rows();
    cols_ = screen.cols();
    shown_ = screen.cells();
    curRow_ = screen.cursorRow();
    curCol_ = screen.cursorCol();
    curShape_ = screen.cursorShape();
    screen.clearDirty();
    ++presents_;
}

void HeadlessBackend::modeChanged(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    shown_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), Cell{});
}

// Reads the live screen, which may be ahead of what was last presented; shownCell reads the
// presented copy.
Cell HeadlessBackend::cell(int row, int col) const { return videoScreen().at(row, col); }

std::string HeadlessBackend::rowText(int row) const { return rowText(row, 0, videoScreen().cols() - 1); }

std::string HeadlessBackend::rowText(int row, int fromCol, int toCol) const {
    std::string out;
    // Columns are clamped to the screen, and a reversed range gives an empty text; the row is
    // passed on as it is.
    for (int c = std::max(fromCol, 0); c <= std::min(toCol, videoScreen().cols() - 1); ++c)
        appendCellUtf8(out, videoScreen().at(row, c));
    return out;
}

std::string HeadlessBackend::screenText() const {
    std::string out;
    for (int r = 0; r < videoScreen().rows(); ++r) {
        if (r) out += '\n';
        out += rowText(r);
    }
    return out;
}

std::string HeadlessBackend::attrRow(int row, std::initializer_list<std::pair<uint8_t, char>> legend) const {
    std::string out;
    for (int c = 0; c < videoScreen().cols(); ++c) {
        uint8_t a = videoScreen().at(row, c).attr;
        char letter = '?';
        for (auto& [attr, l] : legend)
            if (attr == a) letter = l;
        out += letter;
    }
    return out;
}

int HeadlessBackend::cursorRow() const { return videoScreen().cursorRow(); }
int HeadlessBackend::cursorCol() const { return videoScreen().cursorCol(); }
int HeadlessBackend::cursorShape() const { return videoScreen().cursorShape(); }

Cell HeadlessBackend::shownCell(int row, int col) const {
    // Also covers the time before the first present, when there are no cells to index.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_ || shown_.empty()) return Cell{};
    return shown_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
}

std::string HeadlessBackend::shownRowText(int row) const {
    std::string out;
    for (int c = 0; c < cols_; ++c) appendCellUtf8(out, shownCell(row, c));
    return out;
}

// ---- sessions ---------------------------------------------------------------

void resetConsole(int rows) {
    console_detail::resetSettingsState();
    console_detail::resetColorState();
    console_detail::resetKeyboardState();
    console_detail::resetScreenState(rows);
}

HeadlessSession::HeadlessSession(int rows, bool color, bool mouse)
    : backend_(color, mouse), clock_(std::make_unique<ManualClock>()) {
    // Back end and clock go in before the reset, so anything it asks of them reaches this
    // session's own.
    prevBackend_ = setCurrentBackend(&backend_);
    prevClock_ = setConsoleClock(clock_.get());
    resetConsole(rows);
}

HeadlessSession::~HeadlessSession() {
    // The reset runs while this session's back end and clock are still installed; both are then
    // unhooked before the members they point to are destroyed. Only those two pointers are
    // restored, not the earlier console state, so nested sessions must end in reverse order.
    resetConsole(25);
    setConsoleClock(prevClock_);
    setCurrentBackend(prevBackend_);
}

void HeadlessSession::presentNow() { backend_.present(videoScreen()); }

std::unique_ptr<HeadlessSession> startHeadless(int rows, bool color, bool mouse) {
    return std::make_unique<HeadlessSession>(rows, color, mouse);
}

}  // namespace dovrel
