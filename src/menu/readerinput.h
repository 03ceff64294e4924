// The event source shared by the standard readers of the menu bar and of the
// pull-down menus. It guarantees that the key or click the mouse's
// activation already took is the first event and is not lost, that a hot
// letter's Enter comes before anything read anew, and it tells an event
// read anew (a key, a button press) from a left button still held down, so
// that dragging moves a highlight without choosing.
#pragma once

#include <functional>

#include "screen/qelmouse.h"

namespace dovrel {

class ReaderInput {
public:
    // Activates the mouse as the reader asks (mouseActive) and keeps what
    // that first poll took.
    ReaderInput(QelMouse& mouse, bool mouseActive);

    // Reads the next event into key and button (0 where there is none).
    // Returns false while the right button alone is held: there is nothing
    // to act on and the reader's turn starts again. beforeWait runs just
    // before the reader waits for a fresh event.
    bool next(int& key, int& button, const std::function<void()>& beforeWait = {});

    // The last event was read anew, not a button still held.
    bool fresh() const { return fresh_; }

    // The next event is Enter: a hot letter chose a prompt.
    void enterNext() { pendingEnter_ = true; }

private:
    QelMouse& mouse_;
    int queued_ = 0;
    bool queuedClick_ = false;
    bool pendingEnter_ = false;
    bool fresh_ = false;
};

}  // namespace dovrel
