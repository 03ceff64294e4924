// The table engine's tick for long work: index builds (every key added and
// every key written, so also the rebuilds of Pack, Zap and Insert) and the
// record copies of Pack, Zap and Insert (every block of records) call
// tableWorkTick() as they go, so that the program can keep its screen
// current meanwhile (a resized terminal repainted at once) without the
// engine knowing of screens.
#pragma once

#include <functional>

namespace dovrel {

// Steps counted between two calls of the ticker.
inline constexpr unsigned kWorkTickCalls = 4096;

// Installs the ticker (an empty one removes it). It must not touch a table
// or raise: it runs in the middle of the engine's work.
void setTableWorkTicker(std::function<void()> ticker);
// Counts steps of long work (one key, or a block of n records); once
// kWorkTickCalls steps have been counted since the ticker was last called,
// it is called (once, however many steps this call counts). Without a
// ticker it costs a counter.
void tableWorkTick(unsigned steps = 1);

}  // namespace dovrel
