// The table engine's tick for long work: index builds (every key added and
// every key written), and so the rebuilds of Pack, Zap and Insert, call
// tableWorkTick() as they go, so that the program can keep its screen
// current meanwhile (a resized terminal repainted at once) without the
// engine knowing of screens.
#pragma once

#include <functional>

namespace dovrel {

// Calls of tableWorkTick() between two calls of the ticker.
inline constexpr unsigned kWorkTickCalls = 4096;

// Installs the ticker (an empty one removes it). It must not touch a table
// or raise: it runs in the middle of the engine's work.
void setTableWorkTicker(std::function<void()> ticker);
// Counts one step of long work; every kWorkTickCalls-th step calls the
// ticker. Without one it costs a counter.
void tableWorkTick();

}  // namespace dovrel
