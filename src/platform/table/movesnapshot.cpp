// The move snapshot's number and the work left for its end.
#include "platform/table/movesnapshot.h"

#include "platform/files/error.h"

#include <utility>
#include <vector>

namespace dovrel {
namespace {

struct SnapshotState {
    uint64_t last = 0;  // the number of the latest snapshot
    uint64_t current = 0;
    int depth = 0;
    std::vector<std::pair<const void*, std::function<void()>>> atEnd;
};

SnapshotState& snapshots() {
    static SnapshotState s;
    return s;
}

}  // namespace

MoveSnapshot::MoveSnapshot() {
    // Whatever asks the user something (any error raised), nothing a
    // snapshot holds stays held while the question waits.
    static const bool hooked = (setBeforeErrorBlock([] { MoveSnapshot::letGo(); }), true);
    (void)hooked;
    SnapshotState& s = snapshots();
    if (s.depth++ == 0) s.current = ++s.last;
}

MoveSnapshot::~MoveSnapshot() {
    SnapshotState& s = snapshots();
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

uint64_t MoveSnapshot::current() { return snapshots().current; }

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
