// A saved screen rectangle that is put back however its owner ends: a
// dialog's box disappears on a normal return, on Esc and when an error
// unwinds through it.
#pragma once

#include <string>

#include "platform/console/screen.h"

namespace dovrel {

class SavedRegion {
public:
    SavedRegion(int top, int left, int bottom, int right)
        : top_(top), left_(left), bottom_(bottom), right_(right), saved_(SAVESCREEN(top, left, bottom, right)) {}
    ~SavedRegion() {
        if (!kept_) RESTSCREEN(top_, left_, bottom_, right_, saved_);
    }
    SavedRegion(const SavedRegion&) = delete;
    SavedRegion& operator=(const SavedRegion&) = delete;

    // Puts the saved cells back now (they are put back again at the end).
    void restore() const { RESTSCREEN(top_, left_, bottom_, right_, saved_); }
    // Leaves what is drawn when the owner ends.
    void keep() { kept_ = true; }

private:
    int top_, left_, bottom_, right_;
    std::string saved_;
    bool kept_ = false;
};

}  // namespace dovrel
