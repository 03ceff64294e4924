// QEL_K_WAIT: the one key reader of the menus and the mouse, which also
// reports a lone press and release of the Alt key.
//
// Guarantees: a lone Alt press gives 5001 (kKeyAltAlone) only after Alt is
// released; an Alt combination gives its own key code; the routine never
// returns while Alt is still held.
#pragma once

#include <optional>

namespace dovrel {

// seconds absent or negative: one poll, no wait (0 when nothing is there);
// 0: wait until a key or a lone Alt; positive: wait up to that many seconds.
// Returns the key code, 5001 for a lone Alt, or 0.
int QEL_K_WAIT(std::optional<double> seconds = std::nullopt);

}  // namespace dovrel
