// The index functions of the work areas, spelled as the xBase family spells
// them, over the selected area's order list (entry 1 controls unless focus
// is moved), and the checker the tests and the batch command line use.
//
// Failures go to the error block (subsystem "DBFNTX"): a missing index file
// 21 with OS code 2, a damaged one 32, a key expression that does not
// evaluate to C, N, D or L 33, no table 35, seeking without an order 36.
#pragma once

#include <string>
#include <vector>

#include "platform/table/ntxfile.h"
#include "platform/value/value.h"

namespace dovrel {

class WorkArea;

// Creates an index of the selected area's table in bag (".NTX" added when
// the name has none) on keyText, evaluated by keyBlock when given, replacing
// any file of that name; the tag and unique arguments are accepted for the
// family's signature (NTX has one order per file; a unique index is refused
// with error 30, since only indexes kept up to date key by key are made). Afterwards the new index is the area's only order and controls,
// and the pointer is on the first record in its order. False after a
// failure (raised).
bool ORDCREATE(const std::string& bag, const std::string& tag, const std::string& keyText,
               const std::shared_ptr<CodeBlock>& keyBlock = nullptr, bool unique = false);
// Adds an existing index file to the order list; an empty name adds nothing.
// The first order added controls. The pointer does not move. False after a
// failure (raised) or for an empty name; a file already open in the area is
// refused (21), since two orders on one file would each index every change.
bool ORDLISTADD(const std::string& bag);
// Closes every order of the selected area: natural order.
void ORDLISTCLE();
// Rebuilds every open order from its own key expression, then goes to the
// first record. False when one of them failed (raised).
bool ORDLISTREB();
// The controlling order's position (0 = natural order); with n, makes order
// n control (0 or out of range: natural order) and returns the previous one.
int ORDSETFOCU();
int ORDSETFOCU(int n);
// The key expression of order n of the selected area (0 = the controlling
// one); "" when there is no such order.
std::string ORDKEY(int n = 0);
// The index file of order n (0 = the controlling one); "" when none.
std::string ORDBAGNAME(int n = 0);
// The default index file extension.
std::string ORDBAGEXT();

// Progress of index building (keys read, then keys written: total is twice
// the record count), for the commands that show it. Empty to stop.
void setOrderProgress(NtxProgress progress);

// Checks order n (1-based) of area against its table; an empty list means
// sound. See NtxOrder::verify.
std::vector<std::string> verifyOrder(WorkArea& area, int n);
// Checks every order of area; each problem is prefixed with its index
// file's name and ": ". Empty means all are sound.
std::vector<std::string> verifyOrders(WorkArea& area);

// Checks index file `index` against table `table` on their own: opens the
// table read-only in a free area, the index as its order, checks, closes
// both and gives the selected area back. Errors on the way (missing or
// damaged files) are not shown to the user's error block: they become the
// problem list. Empty means sound.
std::vector<std::string> verifyIndexFile(const std::string& table, const std::string& index);

}  // namespace dovrel
