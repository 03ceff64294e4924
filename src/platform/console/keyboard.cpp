// The keyboard buffer, key bindings, wait tickers, the mouse state and the
// wait loop that every read for input goes through. A wait presents the
// screen before it starts, runs the tickers at least every 50 ms of the
// console clock, and never waits without limit when no input can come.
#include "platform/console/keyboard.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <utility>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/internal.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/process.h"

namespace dovrel {

namespace {

// Keys the back end may deliver ahead of the program; beyond this a key is
// refused with the bell (a runaway paste cannot eat memory).
constexpr size_t kTypeaheadLimit = 4096;
constexpr int64_t kTickMs = 50;

struct KeyboardState {
    std::deque<int> typeahead;
    int lastKey = 0;
    std::map<int, KeyBlock> bindings;
    bool cancel = true;
    std::map<int, std::function<void()>> tickers;
    int nextTicker = 1;
    int64_t lastTick = -1;
    MouseState mouse;
    bool mouseDisabled = false;
    // escapePending: calls since the clock was last read, and when the
    // terminal was last looked at (-1: never).
    unsigned escapeCalls = 0;
    int64_t escapeLooked = -1;
    // The texts of the kKeyPaste codes in the type-ahead, in their order,
    // and the one INKEY gave last.
    std::deque<std::vector<int>> pastes;
    std::vector<int> lastPaste;
    int pasteTargets = 0;  // open PasteTargets
    std::function<void()> pasteRefused;
};

KeyboardState& st() {
    static KeyboardState s;
    return s;
}

void handleEvent(const InputEvent& ev) {
    KeyboardState& s = st();
    switch (ev.kind) {
        case InputEvent::Kind::Key:
            if (s.cancel && ev.key == kKeyAlt('C')) {
                std::string where = PROCNAME(0);
                std::string msg = "Cancelled at user request";
                if (!where.empty()) msg += " in " + where + " (" + std::to_string(PROCLINE(0)) + ")";
                throw QuitRequest{1, msg};
            }
            if (s.typeahead.size() >= kTypeaheadLimit) {
                bell();
                return;
            }
            s.typeahead.push_back(ev.key);
            break;
        case InputEvent::Kind::Paste:
            if (s.typeahead.size() >= kTypeaheadLimit) {
                bell();
                return;
            }
            s.typeahead.push_back(kKeyPaste);
            s.pastes.push_back(ev.text);
            break;
        case InputEvent::Kind::Mouse: {
            if (s.mouseDisabled) return;
            MouseState& m = s.mouse;
            int pressed = ev.buttons & ~m.buttons;
            m.row = std::clamp(ev.row, 0, MAXROW());
            m.col = std::clamp(ev.col, 0, MAXCOL());
            m.buttons = ev.buttons;
            if (pressed) {
                m.pressPending = true;
                m.pressRow = m.row;
                m.pressCol = m.col;
                m.pressButtons = ev.buttons;
                ++m.pressCount;
            }
            break;
        }
        case InputEvent::Kind::Resize:
        case InputEvent::Kind::None: break;
    }
}

void runTickers() {
    KeyboardState& s = st();
    s.lastTick = consoleClock().nowMs();
    // A copy: a ticker may add or remove tickers.
    auto tickers = s.tickers;
    for (auto& [id, fn] : tickers)
        if (fn) fn();
}

// Drops the pastes at the front of the type-ahead while no entry takes
// them, telling the refusal handler of each; true when one was dropped.
bool dropRefusedPastes() {
    KeyboardState& s = st();
    bool dropped = false;
    while (s.pasteTargets == 0 && !s.typeahead.empty() && s.typeahead.front() == kKeyPaste) {
        s.typeahead.pop_front();
        if (!s.pastes.empty()) s.pastes.pop_front();
        dropped = true;
        // A copy: the handler may replace itself.
        const std::function<void()> told = s.pasteRefused;
        if (told)
            told();
        else
            bell();
    }
    return dropped;
}

bool hasKey() {
    dropRefusedPastes();
    return !st().typeahead.empty();
}

bool hasKeyOrButton() {
    const KeyboardState& s = st();
    return hasKey() || s.mouse.buttons != 0 || s.mouse.pressPending;
}

// Waits until ready() holds or timeoutMs passes (-1: no limit). Every wait
// runs the tickers and presents the screen first, even when input is
// already there.
template <class Ready>
bool waitFor(Ready ready, int64_t timeoutMs) {
    Clock& clock = consoleClock();
    runTickers();
    presentScreen();
    int64_t start = clock.nowMs();
    // A wait that would end past the clock's last count ends there, so that
    // neither the end nor the clock passes what an int64_t holds.
    constexpr int64_t kLastCount = std::numeric_limits<int64_t>::max();
    if (start > 0 && timeoutMs > kLastCount - start) timeoutMs = kLastCount - start;
    for (;;) {
        pollInput();
        if (ready()) return true;
        int64_t now = clock.nowMs();
        if (timeoutMs >= 0 && now - start >= timeoutMs) return false;
        Backend* b = currentBackend();
        if (timeoutMs < 0) {
            if (!b) throw NoInputError();
            if (b->inputExhausted()) throw ScriptEnded();
        }
        int64_t slice = std::max<int64_t>(1, kTickMs - (now - st().lastTick));
        if (timeoutMs >= 0) slice = std::min(slice, timeoutMs - (now - start));
        if (b) {
            InputEvent ev;
            if (b->poll(ev, slice)) handleEvent(ev);
        } else {
            // Without an input device no key can come during the wait: the
            // rest of it is slept at once.
            clock.sleepMs(timeoutMs >= 0 ? timeoutMs - (now - start) : slice);
        }
        if (clock.nowMs() - st().lastTick >= kTickMs) {
            runTickers();
            presentScreen();
        }
    }
}

int take() {
    KeyboardState& s = st();
    if (!hasKey()) return 0;
    int k = s.typeahead.front();
    s.typeahead.pop_front();
    if (k == kKeyPaste) {
        s.lastPaste.clear();
        if (!s.pastes.empty()) {
            s.lastPaste = std::move(s.pastes.front());
            s.pastes.pop_front();
        }
    }
    s.lastKey = k;
    return k;
}

}  // namespace

void pollInput() {
    Backend* b = currentBackend();
    if (!b) return;
    KeyboardState& s = st();
    // Keys are taken from the back end one at a time, when the buffer is
    // empty, so that input keeps its order against mouse presses and the
    // type-ahead set by KEYBOARD comes first. A press ends the poll so that
    // a reader sees it before whatever came after it.
    for (int i = 0; i < 4096; ++i) {
        if (!s.typeahead.empty()) return;
        InputEvent ev;
        if (!b->poll(ev, 0)) return;
        bool press = ev.kind == InputEvent::Kind::Mouse && (ev.buttons & ~s.mouse.buttons) != 0;
        handleEvent(ev);
        if (press) return;
    }
}

std::vector<int> takeTypeahead() {
    KeyboardState& s = st();
    std::vector<int> keys(s.typeahead.begin(), s.typeahead.end());
    s.typeahead.clear();
    return keys;
}

void putBackTypeahead(const std::vector<int>& keys) {
    KeyboardState& s = st();
    s.typeahead.insert(s.typeahead.begin(), keys.begin(), keys.end());
}

int INKEY() {
    pollInput();
    return take();
}

int inkeySettled() {
    const int key = INKEY();
    if (key != 0) return key;
    Backend* b = currentBackend();
    const int64_t due = b ? b->heldKeyDueMs() : -1;
    if (due < 0) return 0;
    const int64_t left = due - consoleClock().nowMs();
    // A wait of at least a millisecond, so that the poll that delivers it
    // runs at or after its time.
    return INKEY(static_cast<double>(std::max<int64_t>(left, 1)) / 1000.0);
}

int INKEY(double seconds) {
    if (!(seconds >= 0)) return INKEY();  // negative, or not a number: one look
    // A wait longer than a millisecond count can hold is one without limit.
    int64_t timeout = seconds == 0 || seconds >= 9e15 ? -1 : static_cast<int64_t>(seconds * 1000 + 0.5);
    if (seconds > 0 && timeout == 0) timeout = 1;
    if (!waitFor(hasKey, timeout)) return 0;
    return take();
}

int NEXTKEY() {
    // A paste dropped at the front lets the next event in.
    for (int i = 0; i < 64; ++i) {
        pollInput();
        if (!dropRefusedPastes()) break;
    }
    return st().typeahead.empty() ? 0 : st().typeahead.front();
}

int LASTKEY() { return st().lastKey; }
void setLastKey(int key) { st().lastKey = key; }

void KEYBOARD(std::string_view text) {
    auto& q = st().typeahead;
    q.clear();
    st().pastes.clear();
    for (unsigned char c : text) q.push_back(c);
}

void pushKeys(std::initializer_list<int> keys) {
    for (int k : keys) st().typeahead.push_back(k);
}

void pushKey(int key) { st().typeahead.push_back(key); }

void clearTypeahead() {
    st().typeahead.clear();
    st().pastes.clear();
}

void discardTypeahead() {
    KeyboardState& s = st();
    if (Backend* b = currentBackend()) {
        // Bounded: a terminal flooded with input cannot hold the question off.
        for (int i = 0; i < 100000; ++i) {
            InputEvent ev;
            if (!b->poll(ev, 0)) break;
            if (ev.kind == InputEvent::Kind::Paste) continue;
            if (ev.kind == InputEvent::Kind::Key && !(s.cancel && ev.key == kKeyAlt('C'))) continue;
            handleEvent(ev);  // the mouse state, the flags, the break key
        }
    }
    s.typeahead.clear();
    s.pastes.clear();
    s.lastPaste.clear();
    s.mouse.pressPending = false;
}

PasteTarget::PasteTarget() { ++st().pasteTargets; }
PasteTarget::~PasteTarget() {
    if (st().pasteTargets > 0) --st().pasteTargets;  // a console reset meanwhile set it to 0
}

std::vector<int> takePastedText() { return std::exchange(st().lastPaste, {}); }

void setPasteRefusedHandler(std::function<void()> handler) { st().pasteRefused = std::move(handler); }

KeyBlock SETKEY(int key) {
    auto it = st().bindings.find(key);
    return it == st().bindings.end() ? KeyBlock() : it->second;
}

KeyBlock SETKEY(int key, KeyBlock block) {
    KeyBlock old = SETKEY(key);
    if (block)
        st().bindings[key] = std::move(block);
    else
        st().bindings.erase(key);
    return old;
}

bool runSetKey(int key, const std::string& proc, int line, const std::string& var) {
    KeyBlock b = SETKEY(key);  // a copy: the block may rebind its own key
    if (!b) return false;
    b(proc, line, var);
    return true;
}

bool SETCANCEL() { return st().cancel; }

bool SETCANCEL(bool on) {
    bool old = st().cancel;
    st().cancel = on;
    return old;
}

int addWaitTicker(std::function<void()> ticker) {
    int id = st().nextTicker++;
    st().tickers[id] = std::move(ticker);
    return id;
}

void removeWaitTicker(int id) { st().tickers.erase(id); }

const MouseState& mouseState() {
    KeyboardState& s = st();
    Backend* b = currentBackend();
    s.mouse.present = b && b->hasMouse() && !s.mouseDisabled;
    return s.mouse;
}

bool takeMousePress() {
    bool had = st().mouse.pressPending;
    st().mouse.pressPending = false;
    return had;
}

void setMousePos(int row, int col) {
    st().mouse.row = std::clamp(row, 0, MAXROW());
    st().mouse.col = std::clamp(col, 0, MAXCOL());
}

void disableMouse() {
    st().mouseDisabled = true;
    st().mouse = MouseState{};
}

unsigned keyboardFlags() {
    Backend* b = currentBackend();
    return b ? b->keyboardFlags() : 0;
}

bool escapePending() {
    KeyboardState& s = st();
    presentIfResized();  // the loop's progress line, after a resize
    if (s.typeahead.empty()) {
        // Between looks at the terminal only a counter moves.
        if (s.escapeCalls++ % kEscapeLookCalls != 0) return false;
        // A test clock does not move while a loop runs: every look is due.
        Clock& clock = consoleClock();
        const int64_t now = clock.nowMs();
        if (!clock.simulated() && s.escapeLooked >= 0 && now >= s.escapeLooked &&
            now - s.escapeLooked < kEscapeLookMs)
            return false;
        s.escapeLooked = now;
        pollInput();
        if (s.typeahead.empty()) return false;
    }
    return take() == kKeyEsc;
}

bool waitKeyOrButton(double seconds) {
    int64_t timeout = seconds > 0 ? std::max<int64_t>(1, static_cast<int64_t>(seconds * 1000 + 0.5)) : -1;
    return waitFor(hasKeyOrButton, timeout);
}

namespace console_detail {
void resetKeyboardState() { st() = KeyboardState{}; }
}  // namespace console_detail

}  // namespace dovrel
