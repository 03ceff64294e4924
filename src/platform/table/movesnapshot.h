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
class MoveSnapshot {
public:
    MoveSnapshot();
    ~MoveSnapshot();
    MoveSnapshot(const MoveSnapshot&) = delete;
    MoveSnapshot& operator=(const MoveSnapshot&) = delete;

    // The snapshot in force (0 when none); a new snapshot has a new number.
    static uint64_t current();
    // Runs fn when the snapshot in force ends (at once when there is none).
    // One entry per owner; forget drops the owner's entry unrun.
    static void atEnd(const void* owner, std::function<void()> fn);
    static void forget(const void* owner);
    // Runs what waits for the snapshot's end now (every index hold is given
    // back), the snapshot staying in force: called before a question is put
    // to the user, so that no lock is held while the program waits.
    static void letGo();
};

}  // namespace dovrel
