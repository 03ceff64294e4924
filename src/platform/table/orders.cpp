// The index functions over the selected area's order list, and DBSEEK.
#include "platform/table/orders.h"

#include <algorithm>

#include <cstdio>

#include "platform/files/paths.h"
#include "platform/files/text.h"
#include "platform/table/ntxorder.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

namespace dovrel {

namespace {

// The holder is a function-local static, built on first use, so setOrderProgress can be called at
// any point of start-up. Until then it holds an empty NtxProgress, and builds are handed that.
NtxProgress& progressSlot() {
    static NtxProgress p;
    return p;
}

// The subcode follows from the generic code: 24 becomes 1024. Errors can be defaulted here; a
// caller that supports Retry sets CANRETRY itself, as ORDLISTADD does.
ErrorObject orderError(int gen, const std::string& file, const std::string& what, const char* op) {
    return dbfntxError(gen, what).operation(op).file(file).subcode(1000 + gen).canDefault();
}

// The selected area when it holds a table; raises "no table" otherwise.
WorkArea* usedArea(const char* op) {
    // The error block's answer is ignored: with no table there is nothing to retry, so callers get
    // nullptr and must return their own failure value.
    WorkArea& a = currentArea();
    if (a.used()) return &a;
    ErrorObject e = orderError(EG_NOTABLE, "", "Workarea not in use", op);
    raiseError(e);
    return nullptr;
}

// Order numbers count from 1 and 0 stands for the controlling order. With three orders, 3 gives
// orders()[2] and 4 gives nullptr; 0 can give nullptr too, when no order controls.
IndexOrder* orderAt(WorkArea& a, int n) {
    if (n == 0) return a.controllingOrder();
    if (n < 1 || n > static_cast<int>(a.orders().size())) return nullptr;
    return a.orders()[n - 1].get();
}

}  // namespace

void setOrderProgress(NtxProgress progress) { progressSlot() = std::move(progress); }

bool ORDCREATE(const std::string& bag, const std::string& /*tag*/, const std::string& keyText,
               const std::shared_ptr<CodeBlock>& keyBlock, bool unique) {
    WorkArea* a = usedArea("ORDCREATE");
    if (!a) return false;
    if (unique) {
        // Only indexes that can be kept up to date key by key are made.
        ErrorObject e = orderError(EG_UNSUPPORTED, bag, "Unique indexes are not supported", "ORDCREATE");
        raiseError(e);
        return false;
    }
    std::string name = trimBlanks(bag);
    std::string text = trimBlanks(keyText);
    if (name.empty() || text.empty()) {
        ErrorObject e =
            orderError(EG_ARG, name, name.empty() ? "No index file name" : "No key expression", "ORDCREATE");
        raiseError(e);
        return false;
    }
    // Pending changes are written while the old orders are still in the list, so those indexes get
    // their upkeep before they are closed, and the scan for the new one reads current records.
    a->commit();
    // Creating an index closes the area's other indexes.
    a->orders().clear();
    // The old focus would point into the emptied list. If the build then fails, the area is left
    // without orders, in natural order.
    a->setFocus(0);
    std::string path = newFilePath(name, ".NTX");
    auto order = NtxOrder::create(*a, path, text, keyBlock, progressSlot());
    if (!order) {
        a->goTop();
        return false;
    }
    a->orders().push_back(std::move(order));
    a->setFocus(1);
    a->goTop();
    return true;
}

// A blank name gives false without raising anything; other failures go through the error block
// first. The loop goes round again only on Retry, and then resolves the name afresh, so a file
// supplied meanwhile is found.
bool ORDLISTADD(const std::string& bag) {
    std::string name = trimBlanks(bag);
    if (name.empty()) return false;
    WorkArea* a = usedArea("ORDLISTADD");
    if (!a) return false;
    for (;;) {
        std::string path = resolvePath(name);
        // The name is tried as written first: CUST is looked for as CUST, then as CUST.NTX, while
        // CUST.IDX is never given a second extension.
        if (path.empty() && pathExt(name).empty()) path = resolvePath(withDefaultExt(name, ".NTX"));
        if (path.empty()) {
            ErrorObject e = orderError(EG_OPEN, name, "Open error", "ORDLISTADD");
            e.OSCODE = kOsFileNotFound;
            e.CANRETRY = true;
            if (raiseError(e).kind == ErrorAnswer::Retry) continue;
            return false;
        }
        for (auto& o : a->orders()) {
            auto* n = dynamic_cast<NtxOrder*>(o.get());
            if (n && n->file().sameFile(path)) {
                // Two orders on one file would each insert every change into it.
                ErrorObject e =
                    orderError(EG_OPEN, path, "Index file is already open in this work area", "ORDLISTADD");
                raiseError(e);
                return false;
            }
        }
        auto order = NtxOrder::open(*a, path);
        if (!order) return false;
        // Noted before the push, because only the first order added takes control; a later one
        // leaves the focus where it was.
        bool firstOne = a->orders().empty();
        a->orders().push_back(std::move(order));
        if (firstOne) a->setFocus(1);
        return true;
    }
}

void ORDLISTCLE() {
    WorkArea& a = currentArea();
    if (!a.used()) return;
    a.commit();
    a.orders().clear();
    a.setFocus(0);
}

bool ORDLISTREB() {
    WorkArea* a = usedArea("ORDLISTREB");
    if (!a) return false;
    a->commit();
    bool ok = true;
    for (auto& o : a->orders()) {
        // The rebuild stands left of && so that it runs for each NTX order even after an earlier
        // one failed; the result is still false if one of them did.
        if (auto* n = dynamic_cast<NtxOrder*>(o.get())) ok = n->rebuildFrom(progressSlot()) && ok;
    }
    a->goTop();
    return ok;
}

int ORDSETFOCU() {
    WorkArea& a = currentArea();
    return a.used() ? a.focus() : 0;
}

// Returns the focus from before the change, so a caller can put it back later: with focus 2,
// ORDSETFOCU(0) returns 2.
int ORDSETFOCU(int n) {
    WorkArea& a = currentArea();
    if (!a.used()) return 0;
    int old = a.focus();
    a.setFocus(n);
    return old;
}

std::string ORDKEY(int n) {
    WorkArea& a = currentArea();
    if (!a.used()) return std::string();
    IndexOrder* o = orderAt(a, n);
    return o ? o->keyText() : std::string();
}

std::string ORDBAGNAME(int n) {
    WorkArea& a = currentArea();
    if (!a.used()) return std::string();
    IndexOrder* o = orderAt(a, n);
    return o ? o->bagName() : std::string();
}

std::string ORDBAGEXT() { return ".NTX"; }

bool DBSEEK(const Value& key, bool softSeek) {
    WorkArea* a = usedArea("DBSEEK");
    if (!a) return false;
    IndexOrder* o = a->controllingOrder();
    if (!o) {
        ErrorObject e = orderError(EG_NOORDER, a->path(), "Workarea not indexed", "DBSEEK");
        raiseError(e);
        return false;
    }
    a->commit();
    bool found = false;
    uint32_t r = o->seek(key, found);
    // With keys ADAMS and CLARK, seeking BAKER yields CLARK's record with found false. A soft seek
    // stays on CLARK and still returns false; otherwise the area moves past the last record.
    if (r != 0 && (found || softSeek)) {
        a->goTo(r);
        if (a->atPhantom()) found = false;  // the entry names a record the table lacks
    } else {
        a->goTo(a->lastRec() + 1);
        a->setBof(false);
    }
    a->setFound(found);
    return found;
}

std::vector<std::string> verifyOrder(WorkArea& area, int n) {
    // Here 0 does not mean the controlling order. A bad number is reported as a problem, since an
    // empty list would read as a sound index.
    if (n < 1 || n > static_cast<int>(area.orders().size())) return {"there is no such order"};
    auto* o = dynamic_cast<NtxOrder*>(area.orders()[n - 1].get());
    if (!o) return {"the order is not an NTX index"};
    return o->verify();
}

std::vector<std::string> verifyOrders(WorkArea& area) {
    std::vector<std::string> all;
    for (int n = 1; n <= static_cast<int>(area.orders().size()); ++n)
        for (auto& p : verifyOrder(area, n)) all.push_back(area.orders()[n - 1]->bagName() + ": " + p);
    return all;
}

// Works in an area of its own and turns raised errors into sentences, so the caller gets a list
// instead of error dialogs. The selected area and error block are put back at the end.
std::vector<std::string> verifyIndexFile(const std::string& table, const std::string& index) {
    std::vector<std::string> problems;
    int selected = SELECT();
    ErrorBlock previous = ERRORBLOCK([&](ErrorObject& e) {
        // The name at fault (a field the key needs, a file) is part of the
        // problem; the same problem met again (the key is tried for each
        // record looked at) is told once.
        std::string text = e.DESCRIPTIO.value_or("error");
        if (!e.FILENAME.empty())
            text += " (" + e.FILENAME + ")";
        else if (!e.OPERATION.empty())
            text += ": " + e.OPERATION;
        char code[48];
        std::snprintf(code, sizeof code, " [%s %d]", e.SUBSYSTEM.value_or("").c_str(), e.GENCODE);
        text += code;
        if (std::find(problems.begin(), problems.end(), text) == problems.end())
            problems.push_back(std::move(text));
        // Taking the default lets the failing step return its failure value, so the check goes on
        // and can gather further problems.
        return ErrorAnswer::byDefault();
    });
    int area = 0;
    try {
        if (DBUSEAREA(true, "", table, "", true, true)) {
            area = SELECT();
            if (ORDLISTADD(index)) {
                auto more = verifyOrder(currentArea(), 1);
                problems.insert(problems.end(), more.begin(), more.end());
            } else if (problems.empty()) {
                // Added only when the error block recorded nothing, as with a blank index name,
                // which ORDLISTADD turns down silently.
                problems.push_back("the index cannot be opened: " + index);
            }
        } else if (problems.empty()) {
            problems.push_back("the table cannot be opened: " + table);
        }
    } catch (const Break& b) {
        problems.push_back(b.error.DESCRIPTIO.value_or("the check was abandoned"));
    }
    // area stays 0 until the table has opened, so only an area opened here is closed. It is
    // selected first because DBCLOSEARE takes no area number.
    if (area) {
        DBSELECTAR(area);
        DBCLOSEARE();
    }
    // The temporary block refers to the local problems list, so it must be gone before this
    // function returns. Restoring it after the close means errors raised while closing are still
    // collected.
    ERRORBLOCK(previous);
    DBSELECTAR(selected);
    return problems;
}

}  // namespace dovrel
