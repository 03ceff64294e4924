// The table engine's tick for long work.
#include "platform/table/worktick.h"

#include <utility>

namespace dovrel {

namespace {

struct WorkTick {
    std::function<void()> ticker;
    unsigned calls = 0;  // steps since the ticker was last called
};

WorkTick& state() {
    static WorkTick w;
    return w;
}

}  // namespace

void setTableWorkTicker(std::function<void()> ticker) { state().ticker = std::move(ticker); }

void tableWorkTick(unsigned steps) {
    WorkTick& w = state();
    w.calls += steps;
    if (w.calls < kWorkTickCalls) return;
    w.calls = 0;
    if (w.ticker) w.ticker();
}

}  // namespace dovrel
