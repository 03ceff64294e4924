// NTX orders of a work area: key evaluation, navigation and upkeep over
// NtxFile, with every failure handed to the error block (see ntxorder.h).
#include "platform/table/ntxorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/files/text.h"
#include "platform/table/ntxbuilder.h"
#include "platform/table/movesnapshot.h"
#include "platform/table/ntxkey.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tempfiles.h"
#include "platform/table/workarea.h"

namespace dovrel {

namespace {

// Subsystem codes of the index driver, by generic code.
int subCodeFor(int gen) {
    switch (gen) {
        case EG_OPEN: return 1001;
        case EG_CREATE: return 1004;
        case EG_READ: return 1010;
        case EG_WRITE: return 1011;
        case EG_CORRUPTION: return 1012;
        case EG_DATATYPE: return 1020;
        case EG_READONLY: return 1025;
        case EG_LIMIT: return 1026;
        default: return 1000 + gen;
    }
}

// Hands a failure of the file layer to the error block; true means retry.
bool report(NtxFailure& f, const char* operation) {
    if (f.error.OPERATION.empty()) f.error.OPERATION = operation;
    if (!f.error.SUBCODE) f.error.SUBCODE = subCodeFor(f.error.GENCODE);
    ErrorAnswer a = raiseError(f.error);
    return a.kind == ErrorAnswer::Retry && f.error.CANRETRY;
}

template <class Fn, class R>
R guarded(const char* operation, R failValue, Fn&& fn) {
    for (;;) {
        try {
            return fn();
        } catch (NtxFailure& f) {
            if (report(f, operation)) continue;
            return failValue;
        }
    }
}

// Natural record order for a scan of the table, the focus restored after.
class FocusGuard {
public:
    explicit FocusGuard(WorkArea& area) : area_(area), focus_(area.focus()) { area.setFocus(0); }
    ~FocusGuard() { area_.setFocus(focus_); }

private:
    WorkArea& area_;
    int focus_;
};

// The field a key expression names when it is nothing but a field
// reference of this area (NAME, ALIAS->NAME, FIELD->NAME, _FIELD->NAME).
int plainField(WorkArea& area, const std::string& text) {
    std::string t = trimBlanks(text);
    size_t arrow = t.find("->");
    if (arrow != std::string::npos) {
        std::string prefix = upperCase(trimBlanks(t.substr(0, arrow)));
        if (prefix != "FIELD" && prefix != "_FIELD" && prefix != upperCase(area.alias())) return 0;
        t = trimBlanks(t.substr(arrow + 2));
    }
    if (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return 0;
    for (char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return 0;
    int pos = area.fieldPos(t);
    if (pos <= 0) return 0;
    char type = area.fields()[pos - 1].type;
    return (type == 'C' || type == 'N' || type == 'D' || type == 'L') ? pos : 0;
}

NtxFailure keyFailure(int gen, const std::string& file, const std::string& what) {
    return NtxFailure{dbfntxError(gen, what).file(file).canDefault()};
}

}  // namespace

NtxOrder::NtxOrder(WorkArea& area, std::unique_ptr<NtxFile> file) : area_(area), file_(std::move(file)) {}

NtxOrder::~NtxOrder() = default;

bool NtxOrder::bindKey(const std::string& text, std::shared_ptr<CodeBlock> block, const std::string& path) {
    fieldPos_ = block ? 0 : plainField(area_, text);
    block_ = std::move(block);
    if (fieldPos_ == 0 && !block_) {
        const KeyCompiler& compile = keyCompiler();
        if (!compile) throw keyFailure(EG_NOFUNC, path, "Key expression cannot be evaluated: " + text);
        AreaSelection selection(area_.number());  // the key is compiled against its own table
        block_ = compile(text, area_.number(), path);
        if (!block_) return false;  // the compiler raised the error
    }
    return true;
}

Value NtxOrder::keyValue() {
    if (fieldPos_ > 0) return area_.fieldGet(fieldPos_);
    AreaSelection selection(area_.number());  // for the key evaluation
    return block_->eval({});
}

void NtxOrder::keyInto(std::string& k, uint16_t size, uint16_t dec) {
    if (fieldPos_ > 0) {
        const FieldDesc& d = area_.fields()[fieldPos_ - 1];
        if (d.type == 'C' && type_ == 'C') {
            k.assign(area_.record() + d.offset, std::min<size_t>(d.len, size));
            k.resize(size, ' ');
            return;
        }
    }
    k = ntxEncodeKey(keyValue(), type_, size, dec);
}

std::string NtxOrder::currentKey() {
    std::string k;
    keyInto(k, file_->header().keySize, file_->header().keyDec);
    return k;
}

namespace {
// The open-time look (fitCheck): entries of the root page and of each end
// of the tree, and the table's last records. An index is found not to fit
// when at least two of the sampled entries, and at least half of them, are
// not their records' keys (another table's index); when at least two of the
// sampled entries are under keys their records no longer have and those
// records have no entry under their keys (a crash leaves such an entry only
// beside the record's own, and one record in the middle of another user's
// change is one); or when at least two of the last three records (or every
// one of a smaller table) have no entry.
constexpr size_t kSampleEach = 6;
constexpr uint32_t kLastRecords = 3;
constexpr size_t kMostEqualSteps = 64;

// The index file and its table as they stand: file, size and time of
// change of each, and the table's count.
std::string fitIdentity(const std::string& index, WorkArea& area) {
    std::string id;
    for (const std::string& f : {index, area.path()}) {
        struct stat st;
        if (::stat(f.c_str(), &st) != 0) return "";
        id += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) +
              ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    return id + std::to_string(area.lastRec());
}

std::string withCommas(uint32_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
    return s;
}
}  // namespace

std::unique_ptr<NtxOrder> NtxOrder::open(WorkArea& area, const std::string& path) {
    return guarded("ORDLISTADD", std::unique_ptr<NtxOrder>(), [&]() -> std::unique_ptr<NtxOrder> {
        // With the table alone, what killed rebuilds left beside the index can go.
        if (!area.shared() && !area.readOnly()) tempfiles::removeLeftovers(path);
        auto file = NtxFile::open(path, area.shared(), area.readOnly());
        std::unique_ptr<NtxOrder> o(new NtxOrder(area, std::move(file)));
        const NtxHeader& h = o->file_->header();
        if (!o->bindKey(h.keyExpr, nullptr, path)) return nullptr;
        Value v = o->keyValue();
        char t = v.type == VType::Memo ? 0 : ntxKeyTypeOf(v);
        if (t == 0) throw keyFailure(EG_DATATYPE, path, "Key expression is not of an index type: " + h.keyExpr);
        o->type_ = t;
        // A pending change would be written by the look's moves before this
        // order could take its entry: the look waits for another open.
        if (!area.changePending()) {
            const std::string why = o->fitCheck();
            if (!why.empty()) noteOutOfStep(*o, area.number(), why, fitIdentity(path, area));
        }
        return o;
    });
}

std::string NtxOrder::fitCheck() {
    const uint32_t count = area_.lastRec();
    const uint32_t keep = area_.recno();
    const bool bof = area_.bof(), eof = area_.eof(), found = area_.found();
    const uint16_t size = file_->header().keySize, dec = file_->header().keyDec;
    size_t looked = 0, wrong = 0, lost = 0;
    uint32_t lastLooked = 0;
    std::vector<uint32_t> missing;
    try {
        std::vector<NtxEntry> entries;
        file_->sample(kSampleEach, entries);
        std::vector<uint32_t> seen;
        std::string k;
        for (const NtxEntry& e : entries) {
            if (std::find(seen.begin(), seen.end(), e.recno) != seen.end()) continue;
            seen.push_back(e.recno);
            ++looked;
            if (e.recno == 0 || e.recno > count) {
                ++wrong;
                continue;
            }
            area_.goTo(e.recno);
            if (area_.atPhantom()) continue;  // the record could not be read: the look cannot tell
            keyInto(k, size, dec);
            if (k == e.key) continue;
            ++wrong;
            // A crash leaves such an entry beside the record's own; a change
            // made without the index leaves the record without one.
            if (file_->hasEntry(k, e.recno, kMostEqualSteps) == NtxFile::Presence::Missing) ++lost;
        }
        // An index that does not hold every record by its nature (a unique or
        // conditional one) may lack the last ones.
        if (file_->maintainable()) {
            for (uint32_t r = count; r >= 1 && lastLooked < kLastRecords; --r) {
                area_.goTo(r);
                if (area_.atPhantom()) break;
                ++lastLooked;
                keyInto(k, size, dec);
                if (file_->hasEntry(k, r, kMostEqualSteps) == NtxFile::Presence::Missing) missing.push_back(r);
            }
        }
    } catch (const NtxFailure&) {
        // Damage is told by whatever reads the damaged page, and by --verify.
        looked = wrong = lost = lastLooked = 0;
        missing.clear();
    }
    area_.goTo(keep);
    area_.setBof(bof);
    area_.setEof(eof);
    area_.setFound(found);
    if (wrong >= 2 && 2 * wrong >= looked)
        return "its keys are not the keys of the table's records (" + std::to_string(wrong) + " of " +
               std::to_string(looked) + " entries looked at): it may be another table's index";
    if (lost >= 2)
        return "records are not in it under their keys (" + std::to_string(lost) + " of " +
               std::to_string(looked) +
               " entries looked at are under keys their records no longer have): records were changed while it "
               "was "
               "closed";
    if (!missing.empty() && (missing.size() >= 2 || missing.size() == lastLooked)) {
        std::string which;
        for (size_t i = 0; i < missing.size(); ++i)
            which += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + withCommas(missing[i]);
        return "the table's last records are not in it under their keys (record" +
               std::string(missing.size() > 1 ? "s " : " ") + which + " of " + withCommas(count) +
               "): records were added or changed while it was closed";
    }
    return "";
}

void NtxOrder::scanKeys(NtxBuilder& builder, uint16_t size, uint16_t dec, const NtxProgress& progress) {
    FocusGuard natural(area_);
    uint64_t records = area_.lastRec();
    builder.reserve(records);
    const uint64_t step = records / 100 + 1;
    uint64_t done = 0;
    std::string k;
    for (area_.goTo(1); !area_.atPhantom(); area_.skip(1)) {
        keyInto(k, size, dec);
        builder.add(k.data(), area_.recno());
        if (progress && ++done % step == 0) progress(done, 2 * records);
    }
}

std::unique_ptr<NtxOrder> NtxOrder::create(WorkArea& area, const std::string& path, const std::string& keyText,
                                           std::shared_ptr<CodeBlock> block, const NtxProgress& progress) {
    return guarded("ORDCREATE", std::unique_ptr<NtxOrder>(), [&]() -> std::unique_ptr<NtxOrder> {
        if (keyText.size() > 250) throw keyFailure(EG_CREATE, path, "Key expression longer than 250 characters");
        // Key type and size come from the first record (the blank record of
        // an empty table).
        if (!area.shared() && !area.readOnly()) tempfiles::removeLeftovers(path);
        try {
            NtxFile::checkReplaceable(path, keyText);  // before the scan, which may be long
        } catch (NtxFailure& f) {
            f.error.CANDEFAULT = true;  // nothing was written: the user gives the creation up
            throw;
        }
        area.goTo(1);
        std::unique_ptr<NtxOrder> o(new NtxOrder(area, nullptr));
        if (!o->bindKey(keyText, block, path)) return nullptr;
        Value v = o->keyValue();
        char t = v.type == VType::Memo ? 0 : ntxKeyTypeOf(v);
        if (t == 0) throw keyFailure(EG_DATATYPE, path, "Key expression is not of an index type: " + keyText);
        o->type_ = t;
        uint16_t dec = 0;
        uint16_t size = ntxKeySizeOf(v, dec);
        uint64_t records = area.lastRec();
        NtxBuilder builder(size, path);
        o->scanKeys(builder, size, dec, progress);
        builder.sort();
        NtxProgress writing;
        if (progress) writing = [&](uint64_t d, uint64_t) { progress(records + d, 2 * records); };
        try {
            o->file_ = NtxFile::create(path, keyText, dec, builder, area.shared(), writing);
        } catch (NtxFailure& f) {
            // A file that could not be written (a folder without write
            // permission, a full disk) changed nothing: the user may try
            // again or give the creation up and go on working.
            f.error.CANDEFAULT = true;
            if (f.error.OSCODE != 0) f.error.CANRETRY = true;
            throw;
        }
        return o;
    });
}

std::string NtxOrder::bagName() const { return file_->path(); }
std::string NtxOrder::keyText() const { return file_->header().keyExpr; }

uint32_t NtxOrder::visible(uint32_t r, bool forward) {
    // Entries of records the table does not have (an index out of step with
    // its table) are passed over, so that every other record stays reachable.
    // A record past the count as last read may be another user's new one.
    while (r != 0 && r > area_.lastRec() && r > area_.lastRecForMove())
        r = forward ? file_->next() : file_->prev();
    return r;
}

uint32_t NtxOrder::first() {
    strayRec_ = 0;
    return guarded("DBGOTOP", uint32_t{0}, [&] { return visible(file_->first(), true); });
}

uint32_t NtxOrder::last() {
    strayRec_ = 0;
    return guarded("DBGOBOTTOM", uint32_t{0}, [&] { return visible(file_->last(), false); });
}

bool NtxOrder::keyToStepFrom(uint32_t from, uint32_t strayRec, std::string& key) {
    for (auto& n : noted_)
        if (n.recno == from) return key = n.old, true;
    if (strayRec == from && strayRec != 0) return key = strayKey_, true;
    if (area_.recno() != from || area_.atPhantom()) return false;
    key = currentKey();
    return true;
}

uint32_t NtxOrder::next(uint32_t from) {
    const uint32_t stray = std::exchange(strayRec_, 0);
    return guarded("DBSKIP", uint32_t{0}, [&] {
        return visible(file_->step(from, true, [&](std::string& key) { return keyToStepFrom(from, stray, key); }),
                       true);
    });
}

uint32_t NtxOrder::prev(uint32_t from) {
    const uint32_t stray = std::exchange(strayRec_, 0);
    return guarded("DBSKIP", uint32_t{0}, [&] {
        return visible(file_->step(from, false, [&](std::string& key) { return keyToStepFrom(from, stray, key); }),
                       false);
    });
}

void NtxOrder::upcoming(bool forward, size_t max, std::vector<uint32_t>& out) {
    out.clear();
    guarded("DBSKIP", 0, [&] {
        file_->peek(forward, max, out);
        return 0;
    });
}

uint32_t NtxOrder::seek(const Value& key, bool& found) {
    found = false;
    const NtxHeader& h = file_->header();
    bool ok = false;
    std::string sought = ntxSeekKey(key, type_, h.keySize, h.keyDec, ok);
    if (!ok) {
        NtxFailure f = keyFailure(EG_DATATYPE, file_->path(), "Seek value does not match the index key type");
        report(f, "DBSEEK");
        return 0;
    }
    return guarded("DBSEEK", uint32_t{0}, [&] {
        bool exact = false;
        strayRec_ = 0;
        uint32_t r = visible(file_->seek(sought, exact), true);
        // An entry whose key its record no longer has (left by a crash or
        // by a program that changed the record without the index) is passed
        // over, so the seek lands on a record that has the key it found.
        if (r != 0) {
            area_.goTo(r);
            if (!area_.atPhantom() && !entryMatches(r)) area_.passOverStale(*this, r, true);
        }
        // The key the seek landed on, as the seek read it (no second lock).
        std::string k;
        if (r != 0 && !file_->cursorEntry(r, k)) k = file_->cursorKey();
        exact =
            r != 0 && ntxCompareSought(reinterpret_cast<const unsigned char*>(k.data()), h.keySize, sought) == 0;
        found = exact;
        return r;
    });
}

bool NtxOrder::entryMatches(uint32_t recno) {
    strayRec_ = 0;
    bool on = guarded("DBSKIP", false, [&] { return file_->cursorEntry(recno, strayKey_); });
    if (!on) return true;
    keyInto(scratch_, file_->header().keySize, file_->header().keyDec);
    if (strayKey_ == scratch_) return true;
    strayRec_ = recno;
    return false;
}

void NtxOrder::beforeChange(uint32_t recno) {
    for (auto& n : noted_)
        if (n.recno == recno) return;
    noted_.push_back({recno, currentKey(), std::string(), false});
}

bool NtxOrder::beforeWrite(uint32_t recno) {
    auto it = std::find_if(noted_.begin(), noted_.end(), [&](auto& e) { return e.recno == recno; });
    if (it == noted_.end()) return true;
    it->now = currentKey();
    if (it->now == it->old) return true;
    // The entry under the new key goes in before the record is written. A
    // failed insert may still have reached the file (a failure after the
    // page that takes the entry was written), so writeFailed takes it back
    // either way.
    it->added = true;
    return guarded("DBCOMMIT", false, [&] {
        file_->insert(it->now, recno);
        return true;
    });
}

bool NtxOrder::afterWrite(uint32_t recno) {
    lastWritten_.reset();
    auto it = std::find_if(noted_.begin(), noted_.end(), [&](auto& e) { return e.recno == recno; });
    if (it != noted_.end()) {
        if (it->now.empty()) it->now = currentKey();
        if (it->old == it->now) {
            noted_.erase(it);
            return true;
        }
        bool done = guarded("DBCOMMIT", false, [&] {
            if (!it->added) {
                // The entry could not be added before the write: add it now.
                file_->insert(it->now, recno);
                it->added = true;
            }
            if (!file_->remove(it->old, recno)) file_->removeRecno(recno, it->now);
            return true;
        });
        // Kept for undoWrite, also after a failure (whose removal may have
        // reached the file all the same).
        lastWritten_ = std::move(*it);
        noted_.erase(it);
        return done;
    }
    // No key was noted: find the entry by number.
    std::string now = currentKey();
    return guarded("DBCOMMIT", false, [&] {
        if (file_->locateRecno(recno)) {
            if (file_->cursorKey() == now) return true;
            file_->insert(now, recno);
            file_->removeRecno(recno, now);
            return true;
        }
        file_->insert(now, recno);
        return true;
    });
}

void NtxOrder::writeFailed(uint32_t recno) {
    auto it = std::find_if(noted_.begin(), noted_.end(), [&](auto& e) { return e.recno == recno; });
    if (it == noted_.end()) return;
    Noted n = std::move(*it);
    noted_.erase(it);
    if (!n.added) return;
    // The record keeps its old key: take back the entry added for the new
    // one (quietly: the failure was told).
    try {
        file_->remove(n.now, recno);
    } catch (NtxFailure&) {
    }
}

void NtxOrder::undoWrite(uint32_t recno) {
    if (!lastWritten_ || lastWritten_->recno != recno) return;
    Noted n = std::move(*lastWritten_);
    lastWritten_.reset();
    // The record has its old bytes again: its old entry goes back in first
    // (unless it is still there), then the new one goes.
    try {
        if (!file_->locate(n.old, recno)) file_->insert(n.old, recno);
        file_->remove(n.now, recno);
    } catch (NtxFailure&) {
    }
}

bool NtxOrder::appended(uint32_t recno) {
    std::string key = currentKey();
    return guarded("DBAPPEND", false, [&] {
        file_->insert(key, recno);
        return true;
    });
}

void NtxOrder::takeBackAppended(uint32_t recno) {
    std::string key = currentKey();
    try {
        file_->remove(key, recno);
    } catch (NtxFailure&) {
    }
}

bool NtxOrder::rebuildFrom(const NtxProgress& progress) {
    noted_.clear();
    return guarded("ORDLISTREB", false, [&] {
        const NtxHeader& h = file_->header();
        NtxBuilder builder(h.keySize, file_->path());
        uint64_t records = area_.lastRec();
        scanKeys(builder, h.keySize, h.keyDec, progress);
        builder.sort();
        NtxProgress writing;
        if (progress) writing = [&](uint64_t d, uint64_t) { progress(records + d, 2 * records); };
        file_->rewrite(builder, writing);
        return true;
    });
}

void NtxOrder::rebuild() { rebuildFrom({}); }

// A rebuild fed record by record during a pack (see order.h).
class NtxOrder::Rebuild : public IndexOrder::PendingRebuild {
public:
    explicit Rebuild(NtxOrder& o) : o_(o), builder_(o.file_->header().keySize, o.file_->path()) {}
    bool add(uint32_t recno) override {
        const NtxHeader& h = o_.file_->header();
        o_.keyInto(key_, h.keySize, h.keyDec);
        builder_.add(key_.data(), recno);
        return true;
    }
    bool finish() override {
        return guarded("__DBPACK", false, [&] {
            const NtxHeader& h = o_.file_->header();
            builder_.sort();
            tmp_.drop();
            NtxFile::buildBeside(tmp_, o_.file_->path(), h.keyExpr, h.keyDec, h.unique != 0, builder_, {});
            return true;
        });
    }
    bool install() override {
        return guarded("__DBPACK", false, [&] {
            o_.noted_.clear();
            o_.file_->adopt(NtxFile::fromBuilt(tmp_, o_.area_.shared()));
            return true;
        });
    }

    tempfiles::TempFile* file() override { return &tmp_; }

private:
    NtxOrder& o_;
    NtxBuilder builder_;
    tempfiles::TempFile tmp_;
    std::string key_;
};

std::unique_ptr<IndexOrder::PendingRebuild> NtxOrder::startRebuild() {
    if (file_->readOnly()) return nullptr;
    return std::make_unique<Rebuild>(*this);
}

void NtxOrder::cleared() {
    noted_.clear();
    guarded("__DBZAP", 0, [&] {
        file_->clear();
        return 0;
    });
}

namespace {

// An order-free digest of (key, record) pairs: two sums of independent
// 64-bit mixes, so that the table's pairs and the index's can be compared
// without holding either.
struct PairDigest {
    uint64_t a = 0, b = 0, n = 0;
    static uint64_t mix(uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void add(std::string_view key, uint32_t recno) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char c : key) h = (h ^ c) * 0x100000001B3ull;
        a += mix(h ^ (static_cast<uint64_t>(recno) << 32 | recno));
        b += mix(h + 0x9E3779B97F4A7C15ull * (recno + 1ull));
        ++n;
    }
    bool operator==(const PairDigest&) const = default;
};

}  // namespace

std::vector<std::string> NtxOrder::verify() {
    // Memory stays small at any size: the tree's entries are streamed and
    // compared with the table through an order-free digest of its (key,
    // record) pairs plus one bit per record; only when the digests differ
    // is the table read again, record by record, to name the wrong keys.
    uint32_t keep = area_.recno();
    bool wasPhantom = area_.atPhantom();
    uint32_t count = area_.lastRec();
    const uint16_t size = file_->header().keySize, dec = file_->header().keyDec;
    PairDigest table, index;
    {
        FocusGuard natural(area_);
        MoveSnapshot run(MoveSnapshot::kRunHoldNs);
        std::string k;
        for (area_.goTo(1); !area_.atPhantom(); area_.skip(1)) {
            if (area_.recno() > count) break;
            keyInto(k, size, dec);
            table.add(k, area_.recno());
        }
    }

    std::vector<std::string> problems, found;  // the tree's own, the entries'
    std::vector<bool> seen(size_t{count} + 1, false);
    const size_t kMaxEach = 20;
    size_t outside = 0, twice = 0, wrong = 0, missing = 0;
    char msg[200];
    try {
        problems = file_->check([&](std::string_view key, uint32_t recno) {
            if (recno == 0 || recno > count) {
                if (++outside <= kMaxEach) {
                    std::snprintf(msg, sizeof msg, "the index holds record %u, which the table does not have",
                                  recno);
                    found.push_back(msg);
                }
                return;
            }
            if (seen[recno]) {
                if (++twice <= kMaxEach) {
                    std::snprintf(msg, sizeof msg, "record %u is in the index more than once", recno);
                    found.push_back(msg);
                }
                return;
            }
            seen[recno] = true;
            index.add(key, recno);
        });
    } catch (NtxFailure& f) {
        problems.push_back(f.error.DESCRIPTIO.value_or("the index cannot be read"));
        area_.goTo(wasPhantom ? count + 1 : keep);
        return problems;
    }
    problems.insert(problems.end(), found.begin(), found.end());
    if (!(index == table)) {
        // Some key differs from its record's (or records are missing): walk
        // the index once more, reading each entry's record.
        FocusGuard natural(area_);
        std::vector<bool> again(size_t{count} + 1, false);
        std::string expected;
        try {
            file_->check([&](std::string_view key, uint32_t recno) {
                if (recno == 0 || recno > count || again[recno]) return;
                again[recno] = true;
                area_.goTo(recno);
                if (area_.atPhantom()) return;
                keyInto(expected, size, dec);
                if (key != expected && ++wrong <= kMaxEach) {
                    std::snprintf(msg, sizeof msg, "record %u has key \"%s\" in the index but \"%s\" in the table",
                                  recno, std::string(key).c_str(), expected.c_str());
                    problems.push_back(msg);
                }
            });
        } catch (NtxFailure& f) {
            problems.push_back(f.error.DESCRIPTIO.value_or("the index cannot be read"));
        }
    }
    for (uint32_t r = 1; r <= count; ++r) {
        if (!seen[r]) {
            // A missing record's pair is in the table's digest only.
            if (++missing <= kMaxEach) {
                std::snprintf(msg, sizeof msg, "record %u is missing from the index", r);
                problems.push_back(msg);
            }
        }
    }
    area_.goTo(wasPhantom ? count + 1 : keep);
    struct {
        size_t n;
        const char* what;
    } totals[] = {{outside, "entries of records the table does not have"},
                  {twice, "records indexed more than once"},
                  {wrong, "keys that differ from their records"},
                  {missing, "records missing from the index"}};
    for (auto& t : totals) {
        if (t.n > kMaxEach) {
            std::snprintf(msg, sizeof msg, "%zu %s in all", t.n, t.what);
            problems.push_back(msg);
        }
    }
    return problems;
}

}  // namespace dovrel
