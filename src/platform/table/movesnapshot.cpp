// The move snapshot's number and the work left for its end.
#include "platform/table/movesnapshot.h"

#include "platform/files/error.h"

#include <time.h>

#include <utility>
#include <vector>

namespace dovrel {
namespace {

struct SnapshotState {
    uint64_t last = 0;  // the number of the latest snapshot
    uint64_t current = 0;
    int depth = 0;
    int64_t limit = 0;    // the hold limit in force (0: none)
    int64_t started = 0;  // when the current number was given (with a limit)
    int countdown = 0;    // calls of current() until the clock is read again
    std::vector<std::pair<const void*, std::function<void()>>> atEnd;
};

SnapshotState& snapshots() {
    static SnapshotState s;
    return s;
}

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The clock is read on every 16th question only: each is a step of some
// microseconds at most, so a renewal comes well within the limit's margin.
constexpr int kClockEvery = 16;

}  // namespace

MoveSnapshot::MoveSnapshot(int64_t holdLimitNs) : MoveSnapshot() {
    SnapshotState& s = snapshots();
    outerLimit_ = s.limit;
    if (holdLimitNs > 0 && (s.limit == 0 || holdLimitNs < s.limit)) {
        s.limit = holdLimitNs;
        s.started = monotonicNs();
        s.countdown = kClockEvery;
    }
}

MoveSnapshot::MoveSnapshot() {
    // Whatever asks the user something (any error raised), nothing a
    // snapshot holds stays held while the question waits.
    static const bool hooked = (setBeforeErrorBlock([] { MoveSnapshot::letGo(); }), true);
    (void)hooked;
    SnapshotState& s = snapshots();
    outerLimit_ = s.limit;
    if (s.depth++ == 0) s.current = ++s.last;
}

MoveSnapshot::~MoveSnapshot() {
    SnapshotState& s = snapshots();
    s.limit = outerLimit_;
    if (--s.depth != 0) return;
    s.current = 0;
    letGo();
}

void MoveSnapshot::letGo() {
    // Each entry is taken out before it runs, so one that ends another's
    // hold (or adds an entry) finds the list as it is.
    SnapshotState& s = snapshots();
    while (!s.atEnd.empty()) {
        std::function<void()> fn = std::move(s.atEnd.back().second);
        s.atEnd.pop_back();
        fn();
    }
}

uint64_t MoveSnapshot::current() {
    SnapshotState& s = snapshots();
    if (s.limit != 0 && s.current != 0 && --s.countdown <= 0) {
        s.countdown = kClockEvery;
        int64_t now = monotonicNs();
        if (now - s.started >= s.limit) {
            s.current = ++s.last;
            s.started = now;
        }
    }
    return s.current;
}

void MoveSnapshot::atEnd(const void* owner, std::function<void()> fn) {
    SnapshotState& s = snapshots();
    if (s.current == 0) {
        fn();
        return;
    }
    for (auto& e : s.atEnd)
        if (e.first == owner) {
            e.second = std::move(fn);
            return;
        }
    s.atEnd.emplace_back(owner, std::move(fn));
}

void MoveSnapshot::forget(const void* owner) {
    auto& list = snapshots().atEnd;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].first == owner) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

}  // namespace dovrel
