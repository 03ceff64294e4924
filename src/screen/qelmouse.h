// The mouse: the driver-level routines and the one QelMouse object of the run.
//
// The driver routines answer in the units of a PC mouse driver (8 per text
// cell) from the mouse state the console keeps from the terminal's reports.
// QelMouse polls them, draws its own pointer into the cell screen (the cell
// under it in reversed colours, byte 11 over the shade and block
// characters of the scroll bars) and merges mouse and keyboard into one
// read. Guarantees: the pointer is never left drawn when MouseRead returns;
// Show and Hide may be called any number of times and always put the cell
// back exactly; with no mouse (a terminal without reports, or the
// environment setting DOVREL_NOMOUSE=1) isMouse is false, nothing is drawn
// and every read is a key read.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/console/input.h"  // the button bits kMouseLeft, kMouseRight
#include "platform/console/screen.h"
#include "platform/value/value.h"

namespace dovrel {

// ---- driver routines -------------------------------------------------------

// -1 when a mouse is there (the terminal reports it and DOVREL_NOMOUSE is
// not 1), else 0.
int M_FUNC0();
// Buttons held now: bit 0 left, bit 1 right, bit 2 middle.
int M_FUNC3B();
// Pointer position in driver units: column × 8 and row × 8.
int M_FUNC3X();
int M_FUNC3Y();
// Moves the pointer to driver position (y, x); an argument that is absent
// or not a number counts as 0.
void M_FUNC4(int y = 0, int x = 0);
void M_FUNC4(const Value& y, const Value& x = Value());

// ---- the mouse object -------------------------------------------------------

class QelMouse {
public:
    // `new`: every variable at its initial value; isMouse is the driver's
    // answer (M_FUNC0() == -1). The pointer starts hidden.
    QelMouse();
    virtual ~QelMouse() = default;
    QelMouse(const QelMouse&) = delete;
    QelMouse& operator=(const QelMouse&) = delete;

    // ---- exported, read-only outside the class ----
    // A mouse is there and in use.
    bool isMouse() const { return isMouse_; }
    // Pointer cell.
    int Column() const { return Column_; }
    int Row() const { return Row_; }
    // Buttons of the last poll: 0 none, 1 left, 2 right, 3 both, bit 2 middle.
    int Button() const { return Button_; }
    // The pointer is drawn on the screen.
    bool Visible() const { return Visible_; }
    // Key code of the last poll; 0 when none, or when a button was down.
    int Ascii() const { return Ascii_; }

    // ---- exported ----
    // Pause in seconds after a button press ends MouseRead.
    double Delay = 0.1;

    // With flag true: one Update, then Show. With false: the mouse is out
    // of use for the rest of the run (isMouse false; nothing sets it back).
    virtual void Activate(bool flag = true);
    // Shows the pointer, polls until a key comes or a button is down, waits
    // Delay seconds when a button ended the wait, hides the pointer. A key
    // typed while a button is held is discarded. The screen is presented and
    // the clock keeps running while it waits.
    virtual void MouseRead();
    // Draws the pointer (nothing when already drawn or without a mouse).
    virtual void Show();
    // Removes the pointer, putting the cell back (nothing when not drawn).
    virtual void Hide();
    // Moves the pointer to (row, column) (row mod 25, column mod 80 for the
    // driver); redrawn there when it was drawn.
    virtual void GoTo(int row, int column);
    // True when the buttons held right now are exactly n (false without a
    // mouse): ButtonHold(1) only while the left button alone is held.
    virtual bool ButtonHold(int n);
    // Button and Ascii set to 0.
    virtual void ClearButtons();
    // One poll of mouse and keyboard: position and buttons from the driver
    // (a button press since the last poll counts as down even when already
    // released, so a quick click is never lost); with a button down the
    // type-ahead is emptied and Ascii is 0, otherwise Ascii is one look at
    // the keyboard (QEL_K_WAIT without a time-out: a key, 5001 for a lone
    // Alt, or 0). A drawn pointer follows a moved mouse.
    virtual void Update();

protected:
    // Draws (show true) or removes the pointer; nothing without a mouse.
    void mCursor(bool show);

private:
    int mAttr_ = 0;                      // attribute of the cell under the drawn pointer
    std::string mChar_;                  // its character
    int drawnRow_ = -1, drawnCol_ = -1;  // the cell drawn over; -1 when none
    bool isMouse_ = false;
    int Column_ = 0;
    int Row_ = 0;
    int Button_ = 0;
    bool Visible_ = false;
    int Ascii_ = 0;
};

// The mouse object of the run: created with `new` on the first call. A call
// with an object replaces the stored one and returns it.
QelMouse& MOUSESYS();
QelMouse& MOUSESYS(std::shared_ptr<QelMouse> mouse);

// The whole screen borrowed by a modal display (a box over the desktop, a
// dialog that redraws the screen): saved on construction and put back on
// every way out, the pointer taken off the screen first so it leaves no
// cell of the display behind. show() puts the saved screen back and keeps
// guarding, for redrawing over it.
class ModalScreen {
public:
    ModalScreen() = default;
    ~ModalScreen() { MOUSESYS().Hide(); }  // before the region is put back
    ModalScreen(const ModalScreen&) = delete;
    ModalScreen& operator=(const ModalScreen&) = delete;
    void show() const { screen_.show(); }

private:
    ScreenRegion screen_;
};

}  // namespace dovrel
