// The mouse driver routines over the console's mouse state, and QelMouse.
#include "screen/qelmouse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/devices.h"
#include "screen/kwait.h"

namespace dovrel {

namespace {

constexpr int kUnitsPerCell = 8;
constexpr double kHeldWaitSeconds = 0.02;

bool noMouseSetting() {
    const char* v = std::getenv("DOVREL_NOMOUSE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// Takes what the back end has; a key typed while a button is held is
// discarded, so that the mouse reports behind it come through.
void pollHeld() {
    pollInput();
    for (int i = 0; i < 4096 && mouseState().buttons != 0 && NEXTKEY() != 0; ++i) {
        clearTypeahead();
        pollInput();
    }
}

bool isBlockChar(uint8_t c) { return c == 0xB0 || c == 0xB1 || c == 0xB2 || c == 0xDB; }

int numberOrZero(const Value& v) {
    if (!v.isNum() || !std::isfinite(v.n) || std::fabs(v.n) > 1e9) return 0;
    return static_cast<int>(v.n);
}

}  // namespace

// ---- driver routines -------------------------------------------------------

int M_FUNC0() { return (!noMouseSetting() && mouseState().present) ? -1 : 0; }

int M_FUNC3B() {
    pollHeld();
    return mouseState().buttons & 7;
}

int M_FUNC3X() { return mouseState().col * kUnitsPerCell; }
int M_FUNC3Y() { return mouseState().row * kUnitsPerCell; }

void M_FUNC4(int y, int x) { setMousePos(y / kUnitsPerCell, x / kUnitsPerCell); }
void M_FUNC4(const Value& y, const Value& x) { M_FUNC4(numberOrZero(y), numberOrZero(x)); }

// ---- QelMouse ---------------------------------------------------------------

QelMouse::QelMouse() : isMouse_(M_FUNC0() == -1) {}

void QelMouse::mCursor(bool show) {
    if (!isMouse_) return;
    if (show && !Visible_) {
        Visible_ = true;
        if (!videoScreen().inside(Row_, Column_)) return;  // off the screen: nothing to draw
        drawnRow_ = Row_;
        drawnCol_ = Column_;
        mAttr_ = GETATTR(Row_, Column_);
        mChar_ = DGETCHAR(Row_, Column_);
        if (!mChar_.empty() && isBlockChar(static_cast<uint8_t>(mChar_[0]))) PUTCHAR(Row_, Column_, uint8_t{11});
        SETATTR(Row_, Column_, Row_, Column_, REVERSE(mAttr_));
    } else if (!show && Visible_) {
        Visible_ = false;
        if (drawnRow_ < 0) return;
        PUTCHAR(drawnRow_, drawnCol_, mChar_);
        SETATTR(drawnRow_, drawnCol_, drawnRow_, drawnCol_, mAttr_);
        drawnRow_ = drawnCol_ = -1;
    }
}

void QelMouse::Activate(bool flag) {
    if (flag) {
        Update();
        Show();
    } else {
        Hide();
        isMouse_ = false;
    }
}

void QelMouse::Show() { mCursor(true); }
void QelMouse::Hide() { mCursor(false); }

void QelMouse::Update() {
    const int oldRow = Row_, oldCol = Column_;
    if (isMouse_) {
        if (Button_ != 0 && mouseState().buttons != 0 && !mouseState().pressPending) {
            // Held since the last poll: wait a moment for the mouse to move,
            // presenting the screen and keeping the clock going, instead of
            // spinning. A key that came after the button went up is kept.
            const int last = LASTKEY();
            const int k = INKEY(kHeldWaitSeconds);
            setLastKey(last);
            if (k != 0 && mouseState().buttons == 0) pushKey(k);
        }
        pollHeld();
        const MouseState& m = mouseState();
        if (m.pressPending) {
            // A press since the last poll counts even when the button is
            // already up again: the click is reported where it was made.
            Row_ = m.pressRow;
            Column_ = m.pressCol;
            Button_ = m.pressButtons & 7;
            takeMousePress();
        } else {
            // Position and buttons of the same poll (M_FUNC3Y, M_FUNC3X and
            // M_FUNC3B without polling again in between).
            Row_ = M_FUNC3Y() / kUnitsPerCell;
            Column_ = M_FUNC3X() / kUnitsPerCell;
            Button_ = m.buttons & 7;
        }
        if (Button_ != 0) {
            clearTypeahead();
            Ascii_ = 0;
        }
        if (Visible_ && (Row_ != oldRow || Column_ != oldCol)) {
            // The pointer follows the mouse: the old cell back, the new drawn.
            mCursor(false);
            mCursor(true);
        }
    }
    if (Button_ == 0) Ascii_ = QEL_K_WAIT();
}

void QelMouse::MouseRead() {
    Show();
    for (;;) {
        Update();
        if (Ascii_ != 0 || Button_ != 0) break;
        // Wait for the next event, presenting the screen and keeping the
        // clock going; the pointer is redrawn where the mouse went.
        Backend* b = currentBackend();
        if (b == nullptr || b->inputExhausted()) {
            Hide();
            waitKeyOrButton(0);  // ends the run the console's way when input is used up
            Show();
        } else {
            waitKeyOrButton(0.05);
        }
    }
    if (Button_ != 0) PAUSE(Delay);
    Hide();
}

void QelMouse::GoTo(int row, int column) {
    const bool wasVisible = Visible_;
    Hide();
    if (isMouse_) {
        // The driver's range is the screen: rows and columns wrap at its size.
        const int rows = MAXROW() + 1, cols = MAXCOL() + 1;
        M_FUNC4(((row % rows + rows) % rows) * kUnitsPerCell, ((column % cols + cols) % cols) * kUnitsPerCell);
        Row_ = row;
        Column_ = column;
    }
    if (wasVisible) Show();
}

bool QelMouse::ButtonHold(int n) { return isMouse_ && M_FUNC3B() == n; }

void QelMouse::ClearButtons() {
    Button_ = 0;
    Ascii_ = 0;
}

// ---- the object of the run --------------------------------------------------

namespace {
std::shared_ptr<QelMouse>& theMouse() {
    static std::shared_ptr<QelMouse> m;
    return m;
}
}  // namespace

QelMouse& MOUSESYS() {
    auto& m = theMouse();
    if (!m) m = std::make_shared<QelMouse>();
    return *m;
}

QelMouse& MOUSESYS(std::shared_ptr<QelMouse> mouse) {
    auto& m = theMouse();
    m = mouse ? std::move(mouse) : std::make_shared<QelMouse>();
    return *m;
}

}  // namespace dovrel
