// The table engine's tick for long work.
#include "platform/table/worktick.h"

#include <utility>

namespace dovrel {

namespace {

struct WorkTick {
    std::function<void()> ticker;
    unsigned calls = 0;
};

WorkTick& state() {
    static WorkTick w;
    return w;
}

}  // namespace

void setTableWorkTicker(std::function<void()> ticker) { state().ticker = std::move(ticker); }

void tableWorkTick() {
    WorkTick& w = state();
    if (++w.calls % kWorkTickCalls != 0 || !w.ticker) return;
    w.ticker();
}

}  // namespace dovrel
