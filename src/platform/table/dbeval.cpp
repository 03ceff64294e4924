// DBEVAL and DBLOCATE: walks over the records a FOR / WHILE / NEXT /
// record / REST scope selects, in the controlling order.
//
// Scope rules: a record number alone selects that one record. Otherwise the
// walk starts at the current record when a WHILE block, a NEXT count or REST
// is given, else at the first record; it ends at the end of the table, at the
// first record where WHILE is false, or after NEXT records; FOR picks the
// records acted on. A block's result counts as true only when it is the
// logical true.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files/error.h"

#include "platform/table/movesnapshot.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tableerror.h"
#include "platform/table/workarea.h"

namespace dovrel {

namespace {

bool truth(const std::shared_ptr<CodeBlock>& b) {
    if (!b) return true;
    Value v = b->eval({});
    return v.isLogic() && v.l;
}

// Calls visit for each record of the scope until it returns false.
// Returns false when the area is not in use.
template <typename Visit>
bool walk(const char* op, const std::shared_ptr<CodeBlock>& whileBlock, std::optional<long> next,
          std::optional<uint32_t> record, bool rest, Visit visit) {
    WorkArea& a = currentArea();
    if (!a.used()) {
        tableerror::raise(
            tableerror::failure(EG_NOTABLE, tableerror::kSubNoTable, "work area not in use").operation(op));
        return false;
    }
    if (record) {
        a.goTo(*record);
        if (!a.eof()) visit();
        return true;
    }
    // One run of reads: in shared use the index is held a few milliseconds
    // at a time, not taken and given back at every record.
    MoveSnapshot run(MoveSnapshot::kRunHoldNs);
    if (!whileBlock && !next && !rest) a.goTop();
    long count = 0;
    while (!a.eof()) {
        if (next && count >= *next) break;
        if (whileBlock && !truth(whileBlock)) break;
        if (!visit()) return true;
        ++count;
        a.skip(1);
    }
    return true;
}

}  // namespace

void DBEVAL(const std::shared_ptr<CodeBlock>& block, const std::shared_ptr<CodeBlock>& forBlock,
            const std::shared_ptr<CodeBlock>& whileBlock, std::optional<long> next, std::optional<uint32_t> record,
            bool rest) {
    walk("DBEVAL", whileBlock, next, record, rest, [&]() {
        if (truth(forBlock) && block) block->eval({});
        return true;
    });
}

bool DBLOCATE(const std::shared_ptr<CodeBlock>& forBlock, const std::shared_ptr<CodeBlock>& whileBlock,
              std::optional<long> next, std::optional<uint32_t> record, bool rest) {
    bool found = false;
    bool used = walk("__DBLOCATE", whileBlock, next, record, rest, [&]() {
        found = truth(forBlock);
        return !found;
    });
    if (used) currentArea().setFound(found);
    return found;
}

namespace {

// Thrown by the error block DBLOCANY installs while it tests records in
// file order: the test is abandoned before anyone is told of the error.
struct FileOrderFailed {};

// Puts the error block and the controlling order back however the
// file-order test ends.
class FileOrderTest {
public:
    explicit FileOrderTest(WorkArea& a) : area_(a), focus_(a.focus()) {
        saved_ = ERRORBLOCK([](ErrorObject&) -> ErrorAnswer { throw FileOrderFailed{}; });
        area_.setFocus(0);
    }
    ~FileOrderTest() {
        area_.setFocus(focus_);
        ERRORBLOCK(std::move(saved_));
    }
    FileOrderTest(const FileOrderTest&) = delete;
    FileOrderTest& operator=(const FileOrderTest&) = delete;

private:
    WorkArea& area_;
    int focus_;
    ErrorBlock saved_;
};

// The pointer on the phantom record, as a walk that ran off the end leaves it.
void endOfFile(WorkArea& a) {
    a.goTo(0);
    a.setBof(false);
}

}  // namespace

bool DBLOCANY(const std::shared_ptr<CodeBlock>& forBlock, const std::function<bool()>& stop) {
    WorkArea& a = currentArea();
    const auto asWhile = [&] { return blockOf([&] { return Value::logic(!(stop && stop())); }); };
    IndexOrder* o = a.used() ? a.controllingOrder() : nullptr;
    // Natural order is already read in blocks; a change waiting to be
    // written is written by the plain walk's first step, as it always was.
    if (!o || a.eof() || a.changePending()) return DBLOCATE(forBlock, asWhile(), std::nullopt, std::nullopt, true);

    const uint32_t start = a.recno();
    MoveSnapshot run(MoveSnapshot::kRunHoldNs);
    // No index is held while the table is read.
    MoveSnapshot::letGo();
    std::vector<uint32_t> matches;  // ascending: the scan goes in file order
    bool stopped = false;
    try {
        FileOrderTest test(a);
        a.goTop();
        while (!a.eof()) {
            if (stop && stop()) {
                stopped = true;
                break;
            }
            if (truth(forBlock)) matches.push_back(a.recno());
            a.skip(1);
        }
    } catch (const FileOrderFailed&) {
        // Met again, and told, where the walk in index order meets it.
        a.goTo(start);
        return DBLOCATE(forBlock, asWhile(), std::nullopt, std::nullopt, true);
    }
    if (stopped) {
        a.goTo(start);
        a.setFound(false);
        return false;
    }
    if (matches.empty()) {
        endOfFile(a);
        a.setFound(false);
        return false;
    }
    const auto matched = [&](uint32_t r) { return std::binary_search(matches.begin(), matches.end(), r); };
    // The walk in index order, reading only the records that matched: the
    // record it starts on is tested as it stands, every later one is
    // reached through its entry, and an entry whose key its record no
    // longer has is passed over, as a step in index order passes it. Each
    // match is read again and tested afresh, so a record another user
    // changed since the scan is judged as it now is.
    a.goTo(start);
    bool found = !a.eof() && matched(start) && truth(forBlock);
    uint32_t r = start;
    while (!found) {
        r = o->next(r);
        if (r == 0) break;
        if (!matched(r)) continue;
        a.goTo(r);
        if (a.eof()) break;
        if (!o->entryMatches(r)) continue;
        found = truth(forBlock);
    }
    if (!found) endOfFile(a);
    a.setFound(found);
    return found;
}

}  // namespace dovrel
