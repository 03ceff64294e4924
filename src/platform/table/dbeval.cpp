// DBEVAL and DBLOCATE: walks over the records a FOR / WHILE / NEXT /
// record / REST scope selects, in the controlling order.
//
// Scope rules: a record number alone selects that one record. Otherwise the
// walk starts at the current record when a WHILE block, a NEXT count or REST
// is given, else at the first record; it ends at the end of the table, at the
// first record where WHILE is false, or after NEXT records; FOR picks the
// records acted on. A block's result counts as true only when it is the
// logical true.
#include <optional>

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

}  // namespace dovrel
