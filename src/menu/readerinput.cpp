// The menu readers' event source: queued first events, the pending Enter,
// then the mouse and keyboard with held buttons told from fresh ones.
#include "menu/readerinput.h"

#include "platform/console/keys.h"

namespace dovrel {

ReaderInput::ReaderInput(QelMouse& mouse, bool mouseActive) : mouse_(mouse) {
    mouse_.Activate(mouseActive);
    // Activating the mouse polls it and the keyboard once: a key or a click
    // it took is the first event. (A button still held is seen by the first
    // turn's hold test instead.)
    if (mouseActive) {
        if (mouse_.Button() == 0)
            queued_ = mouse_.Ascii();
        else
            queuedClick_ = !mouse_.ButtonHold(mouse_.Button());
    }
}

bool ReaderInput::next(int& key, int& button, const std::function<void()>& beforeWait) {
    key = 0;
    button = 0;
    if (pendingEnter_ || queued_ != 0) {
        key = pendingEnter_ ? kKeyEnter : queued_;
        pendingEnter_ = false;
        queued_ = 0;
        fresh_ = true;
        return true;
    }
    if (queuedClick_) {
        queuedClick_ = false;
        button = mouse_.Button();
        fresh_ = true;
        return true;
    }
    if (mouse_.ButtonHold(1)) {
        mouse_.Show();
        mouse_.Update();
        fresh_ = false;
    } else if (mouse_.ButtonHold(2)) {
        mouse_.Show();
        mouse_.Update();
        return false;
    } else {
        mouse_.Hide();
        if (beforeWait) beforeWait();
        mouse_.MouseRead();
        fresh_ = true;
    }
    key = mouse_.Ascii();
    button = mouse_.Button();
    return true;
}

}  // namespace dovrel
