// MoveSnapshot: the span of one key's movement and redraw over shared
// tables, within which what the files say of themselves is asked once.
#pragma once

#include <cstdint>
#include <functional>

namespace dovrel {

// Within its lifetime, moving the record pointer reads each shared table's
// record count from its header at most once, and an index read in it stays
// locked (so its pages stay as they were) until the snapshot ends, so that
// the many steps of one key's movement and redraw see the table as it was
// when the key was taken instead of asking the file again at every step.
// Records are still read as the moves reach them. Only for moving and
// reading: appends and other writes always read the count anew and end an
// index's hold before they change it. Snapshots nest; the outermost counts.
//
// A long run of reads (an export, a check, a search through the table) takes
// a snapshot with a hold limit: the snapshot then renews itself once it is
// older than the limit (a new number: counts are read again, each index's
// hold is given back at its next step and taken anew, after any other user
// waiting for the index had it), so that another user's change waits no
// longer than the limit and shows in the run from then on. Nested, the
// smallest limit in force holds.
class MoveSnapshot {
public:
    // How long a run of reads holds a shared index at most.
    static constexpr int64_t kRunHoldNs = 4'000'000;

    MoveSnapshot();
    explicit MoveSnapshot(int64_t holdLimitNs);
    ~MoveSnapshot();
    MoveSnapshot(const MoveSnapshot&) = delete;
    MoveSnapshot& operator=(const MoveSnapshot&) = delete;

    // The snapshot in force (0 when none); a new snapshot has a new number,
    // and so has one renewed after its hold limit.
    static uint64_t current();
    // Runs fn when the snapshot in force ends (at once when there is none).
    // One entry per owner; forget drops the owner's entry unrun.
    static void atEnd(const void* owner, std::function<void()> fn);
    static void forget(const void* owner);
    // Runs what waits for the snapshot's end now (every index hold is given
    // back), the snapshot staying in force: called before a question is put
    // to the user, so that no lock is held while the program waits.
    static void letGo();

private:
    int64_t outerLimit_ = 0;  // the limit in force before this snapshot
};

}  // namespace dovrel
