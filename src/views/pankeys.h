// The keys of a view that pans sideways, dispatched in one place for every
// such view: Left and Right move the view by its step, Ctrl-Home goes back
// to its left end and Ctrl-End to its right end. The view's own Left, Right,
// PanHome and PanEnd do the moving.
#pragma once

#include "platform/console/keys.h"

namespace dovrel {

// Runs the pan of key on view; false when key is not a pan key.
template <class View>
bool panKeys(View& view, int key) {
    switch (key) {
        case kKeyLeft: view.Left(); return true;
        case kKeyRight: view.Right(); return true;
        case kKeyCtrlHome: view.PanHome(); return true;
        case kKeyCtrlEnd: view.PanEnd(); return true;
        default: return false;
    }
}

}  // namespace dovrel
