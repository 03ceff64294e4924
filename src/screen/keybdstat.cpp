// KEYBD_STAT over the console's keyboard flags word.
#include "screen/keybdstat.h"

#include <cmath>

#include "platform/console/keyboard.h"

namespace dovrel {

// Both overloads end in one shift and mask of the flags word.
int KEYBD_STAT(int n) {
    if (n == -1) return -1;
    if (n < 0 || n > 15) return 0;
    return static_cast<int>((keyboardFlags() >> n) & 1u);
}

int KEYBD_STAT(const Value& n) {
    if (!n.isNum() || !std::isfinite(n.n)) return KEYBD_STAT(0);
    const double v = std::trunc(n.n);
    // Checked after truncation and before the cast: 15.9 reads bit 15, and huge values never reach
    // int.
    if (v < -1 || v > 15) return 0;
    return KEYBD_STAT(static_cast<int>(v));
}

}  // namespace dovrel
