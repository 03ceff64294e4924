// Work areas and the xBase-named functions over the selected area (see
// workarea.h). The record buffer of an open area is allocated once at open,
// so its address stays fixed until close.
#include "platform/files/text.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/files/process.h"
#include "platform/files/paths.h"
#include "platform/table/dbf.h"
#include "platform/table/dbt.h"
#include "platform/table/fieldcodec.h"
#include "platform/table/locks.h"
#include "platform/table/tableerror.h"
#include "platform/table/tablepath.h"
#include "platform/table/tempfiles.h"
#include "platform/files/onexit.h"
#include "platform/value/convert.h"

namespace dovrel {

using namespace tableerror;

struct WorkArea::Impl {
    std::unique_ptr<DbfFile> dbf;
    std::unique_ptr<DbtFile> dbt;
    std::string memoPath;
    std::vector<char> rec;             // the current record's bytes
    std::vector<char> blank;           // a blank record
    bool phantom = true;               // positioned after the last record
    bool dirty = false;                // rec differs from the file
    bool noted = false;                // the orders were told of the change
    std::vector<char> before;          // the record's bytes when the orders were told (to write back)
    std::map<int, std::string> memos;  // memo texts stored but not yet written, by field index
    std::vector<uint32_t> locks;       // record locks held
    bool flocked = false;              // the file lock is held
    // An appended record not yet in the file: its number (0 = none), and
    // whether the append lock is kept for it until it is written.
    uint32_t pendingAppend = 0;
    bool appendLocked = false;
    bool memoMissing = false;        // memo fields, but no memo file: opened read-only without memos
    std::vector<std::string> notes;  // what the open found that the user should be told
    MountFacts mount;                // the file system holding the table
};

namespace {

// How long DBAPPEND waits for another writer's append lock before the
// refusal goes to the error block.
constexpr int kAppendWaitMs = 1000;

// The areas live until the process ends; at exit every open table is closed
// (writing pending changes) by a handler that raises no error objects, since
// the error block may already be gone by then.
void closeAllAtExit();

std::array<std::unique_ptr<WorkArea>, kMaxAreas + 1>& areas() {
    static auto* a = [] {
        std::atexit(closeAllAtExit);
        return new std::array<std::unique_ptr<WorkArea>, kMaxAreas + 1>();
    }();
    return *a;
}

void closeAllAtExit() {
    tableerror::quiet(true);
    for (auto& a : areas()) {
        if (!a) continue;
        try {
            a->close();
        } catch (...) {
        }
    }
}
int g_selected = 1;
WorkArea* g_current = nullptr;  // the selected area's object, once looked up

void selectArea(int n) {
    g_selected = n;
    g_current = nullptr;
}
bool g_netErr = false;
bool g_openRefusedByOthers = false;  // the last DBUSEAREA met another user's hold

const std::vector<FieldDesc>& noFields() {
    static const std::vector<FieldDesc> none;
    return none;
}
const std::string& noText() {
    static const std::string none;
    return none;
}

// Selects an area for the span of an order hook or a block, then selects
// the previous one again.
struct SelectGuard {
    int prev;
    explicit SelectGuard(int n) : prev(g_selected) { selectArea(n); }
    ~SelectGuard() { selectArea(prev); }
};

void noTable(const char* op) { raise(failure(EG_NOTABLE, kSubNoTable, "work area not in use").operation(op)); }

}  // namespace

WorkArea::WorkArea(int number) : number_(number) {}

WorkArea::~WorkArea() {
    try {
        close();
    } catch (...) {
        // An error block that breaks out while a table is closed at exit has
        // nowhere to go; the file is closed regardless.
    }
}

bool WorkArea::used() const { return impl_ && impl_->dbf; }
bool WorkArea::changePending() const { return used() && impl_->dirty; }
const std::string& WorkArea::path() const { return used() ? impl_->dbf->path() : noText(); }
const std::string& WorkArea::memoPath() const { return used() ? impl_->memoPath : noText(); }
bool WorkArea::shared() const { return used() && impl_->dbf->shared(); }
bool WorkArea::readOnly() const { return used() && impl_->dbf->readOnly(); }
uint8_t WorkArea::languageDriver() const { return used() ? impl_->dbf->languageDriver() : 0; }
std::string WorkArea::readOnlyWhy() const { return readOnly() ? impl_->dbf->readOnlyWhy() : ""; }
bool WorkArea::memoMissing() const { return used() && impl_->memoMissing; }
uint32_t WorkArea::headerCount() const { return used() ? impl_->dbf->headerCount() : 0; }
uint32_t WorkArea::recordsInFile() const { return used() ? impl_->dbf->recordsInFile() : 0; }
const std::vector<std::string>& WorkArea::openNotes() const {
    static const std::vector<std::string> none;
    return used() ? impl_->notes : none;
}
const MountFacts& WorkArea::mount() const {
    static const MountFacts none;
    return used() ? impl_->mount : none;
}
std::optional<tablelock::LockHolder> WorkArea::lockHolder(off_t start, off_t length) const {
    if (!used()) return std::nullopt;
    return tablelock::holderOf(impl_->dbf->fd(), start, length, true);
}
const std::vector<FieldDesc>& WorkArea::fields() const { return used() ? impl_->dbf->fields() : noFields(); }
uint32_t WorkArea::recordLength() const { return used() ? impl_->dbf->recordLength() : 1; }

const char* WorkArea::record() const {
    static const char blankRecord[1] = {' '};
    return used() ? impl_->rec.data() : blankRecord;
}

int WorkArea::fieldPos(std::string_view name) const {
    std::string n = upperCase(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    const auto& f = fields();
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name == n) return static_cast<int>(i) + 1;
    return 0;
}

int WorkArea::fieldPosOf(const FieldSpec& spec) const {
    const auto& f = fields();
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].name == spec.name && f[i].type == spec.type && static_cast<int>(f[i].len) == spec.len &&
            f[i].dec == spec.dec)
            return static_cast<int>(i) + 1;
    return fieldPos(spec.name);
}

bool WorkArea::nameShared(std::string_view name) const {
    const int first = fieldPos(name);
    if (first == 0) return false;
    const auto& f = fields();
    for (size_t i = static_cast<size_t>(first); i < f.size(); ++i)
        if (f[i].name == f[static_cast<size_t>(first - 1)].name) return true;
    return false;
}

std::vector<FieldSpec> WorkArea::structure() const {
    std::vector<FieldSpec> s;
    for (const FieldDesc& f : fields()) s.push_back({f.name, f.type, static_cast<int>(f.len), f.dec});
    return s;
}

uint32_t WorkArea::lastRec() {
    if (!used()) return 0;
    return std::max(impl_->dbf->count(), impl_->pendingAppend);
}
uint32_t WorkArea::lastRecForMove() {
    if (!used()) return 0;
    uint32_t n = shared() ? impl_->dbf->countForMove(MoveSnapshot::current()) : impl_->dbf->count();
    return std::max(n, impl_->pendingAppend);
}
bool WorkArea::deleted() const { return used() && !impl_->phantom && impl_->rec[0] == '*'; }
bool WorkArea::atPhantom() const { return !used() || impl_->phantom; }

IndexOrder* WorkArea::controllingOrder() {
    if (focus_ < 1 || focus_ > static_cast<int>(orders_.size())) return nullptr;
    return orders_[focus_ - 1].get();
}

void WorkArea::setFocus(int n) { focus_ = (n >= 1 && n <= static_cast<int>(orders_.size())) ? n : 0; }

// ---- opening and closing ----

bool WorkArea::open(const std::string& file, const std::string& alias, bool shared, bool readOnly) {
    close();
    std::string path;
    for (;;) {
        path = tablepath::findTable(file);
        if (!path.empty()) break;
        const bool directory = tablepath::namesDirectory(file);
        if (raise(failure(EG_OPEN, kSubOpen, directory ? "a directory, not a table" : "file not found")
                      .file(directory ? file : tablepath::newTable(file))
                      .os(kOsFileNotFound)
                      .operation("open")
                      .canRetry()))
            continue;
        return false;
    }
    bool refused = false;
    auto dbf = DbfFile::open(path, shared, readOnly, refused);
    g_openRefusedByOthers = !dbf && refused;
    if (!dbf) return false;
    auto impl = std::make_unique<Impl>();
    if (dbf->memoKind() != MemoKind::None) {
        for (;;) {
            bool exists = false;
            impl->memoPath = tablepath::memoFor(path, exists, dbf->memoKind() == MemoKind::Fpt ? ".FPT" : ".DBT");
            if (exists) break;
            // The table is still read: its other fields are all there. It
            // is never written without its memos (a change would leave
            // memo pointers to a file that is gone), so it is read-only.
            if (!dbf->shared() && !readOnly) {
                raise(
                    failure(EG_READONLY, kSubReadOnly, "its memo file " + pathName(impl->memoPath) + " is missing")
                        .file(path)
                        .operation("open"));
                return false;
            }
            impl->memoMissing = true;
            impl->notes.push_back("memo file " + pathName(impl->memoPath) + " is missing: memo fields are empty");
            dbf->makeReadOnly("its memo file " + pathName(impl->memoPath) + " is missing");
            impl->memoPath.clear();
            break;
        }
        if (!impl->memoMissing) {
            if (!dbf->shared() && !dbf->readOnly()) tempfiles::removeLeftovers(impl->memoPath);
            // dBASE IV memo files are read, never written; nor is the memo
            // file of a table that may not be written.
            impl->dbt = DbtFile::open(impl->memoPath, dbf->memoKind(),
                                      dbf->readOnly() || dbf->memoKind() != MemoKind::Dbt3);
            if (!impl->dbt) return false;
        }
    }
    if (!dbf->settleCounts(kAppendWaitMs))
        impl->notes.push_back("the header counts " + std::to_string(dbf->headerCount()) +
                              " records, the file holds " + std::to_string(dbf->recordsInFile()) + "; " +
                              std::to_string(dbf->count()) + " are shown");
    impl->mount = mountFactsOf(dbf->fd());
    impl->rec.assign(dbf->recordLength(), ' ');
    impl->blank.assign(dbf->recordLength(), ' ');
    impl->dbf = std::move(dbf);
    impl_ = std::move(impl);
    alias_ = alias.empty() ? tablepath::aliasFor(path) : upperCase(alias);
    static uint64_t opens = 0;
    openSerial_ = ++opens;
    goTop();
    return true;
}

void WorkArea::close() {
    if (!impl_) return;
    auto finish = onExit([this] {
        orders_.clear();
        focus_ = 0;
        impl_.reset();  // closing the files releases every lock held through them
        alias_.clear();
        recno_ = 0;
        bof_ = false;
        eof_ = true;
        found_ = false;
    });
    if (used()) flushPending();
}

// ---- reading ----

Value WorkArea::fieldGet(int pos) {
    const auto& f = fields();
    if (pos < 1 || pos > static_cast<int>(f.size())) return Value::nil();
    const FieldDesc& d = f[pos - 1];
    const char* p = impl_->rec.data() + d.offset;
    switch (d.type) {
        case 'C': return Value::chr(std::string(p, d.len));
        case 'N': return fieldcodec::decodeNumber(p, d.len, d.dec);
        case 'D': return fieldcodec::decodeDate(p);
        case 'L': return fieldcodec::decodeLogical(*p);
        case 'M': {
            auto it = impl_->memos.find(pos - 1);
            if (it != impl_->memos.end()) return Value::memo(it->second);
            uint32_t block = fieldcodec::decodeBlock(p, d.len);
            return Value::memo(impl_->dbt && block ? impl_->dbt->read(block) : std::string());
        }
        default: return Value::nil();
    }
}

// ---- changing ----

bool WorkArea::mayChange(const char* op) {
    if (!used()) {
        noTable(op);
        return false;
    }
    if (impl_->dbf->readOnly()) {
        raise(failure(EG_READONLY, kSubReadOnly, impl_->dbf->readOnlyWhy()).file(path()).operation(op));
        return false;
    }
    if (impl_->phantom) return false;  // nothing to change after the last record
    if (shared() && !impl_->flocked &&
        std::find(impl_->locks.begin(), impl_->locks.end(), recno_) == impl_->locks.end()) {
        raise(failure(EG_UNLOCKED, kSubUnlocked, "record is not locked").file(path()).operation(op));
        return false;
    }
    return true;
}

void WorkArea::beginChange() {
    if (impl_->noted) return;
    impl_->noted = true;
    // A record being appended has no entries yet: they go in with it.
    if (orders_.empty() || impl_->pendingAppend == recno_) return;
    impl_->before = impl_->rec;
    SelectGuard sel(number_);
    for (auto& o : orders_) o->beforeChange(recno_);
}

const FieldDesc* WorkArea::fieldToChange(int pos) {
    const auto& f = fields();
    if (!used()) {
        noTable("FIELDPUT");
        return nullptr;
    }
    if (pos < 1 || pos > static_cast<int>(f.size())) {
        raise(failure(EG_ARG, kSubArg, "no such field").file(path()).operation("FIELDPUT"));
        return nullptr;
    }
    if (!mayChange("FIELDPUT")) return nullptr;
    return &f[static_cast<size_t>(pos - 1)];
}

Value WorkArea::fieldPut(int pos, const Value& v) {
    const FieldDesc* field = fieldToChange(pos);
    if (!field) return v;
    const FieldDesc& d = *field;
    auto wrongType = [&]() {
        raise(failure(EG_DATATYPE, kSubDataType, "value of the wrong type for field " + d.name)
                  .file(path())
                  .operation("FIELDPUT"));
        return v;
    };
    const char* now = impl_->rec.data() + d.offset;
    std::string bytes(d.len, ' ');
    switch (d.type) {
        case 'C':
            if (!v.isChar()) return wrongType();
            std::memcpy(bytes.data(), v.s.data(), std::min<size_t>(v.s.size(), d.len));
            break;
        case 'N': {
            if (!v.isNum()) return wrongType();
            NumericRead how;
            if (decodeNumericField(now, d.len, &how) == v.n && how == NumericRead::Number) return v;
            if (!fieldcodec::encodeNumber(v.n, d.len, d.dec, bytes.data())) {
                raise(failure(EG_DATAWIDTH, kSubDataWidth, "number does not fit field " + d.name)
                          .file(path())
                          .operation("FIELDPUT"));
                return v;
            }
            break;
        }
        case 'D':
            if (!v.isDate()) return wrongType();
            fieldcodec::encodeDate(v.date, bytes.data());
            break;
        case 'L':
            if (!v.isLogic()) return wrongType();
            if (std::strchr(v.l ? "TtYy" : "FfNn", *now) && *now) return v;
            bytes[0] = v.l ? 'T' : 'F';
            break;
        case 'M': {
            if (!v.isChar()) return wrongType();
            if (!impl_->dbt || impl_->dbt->kind() != MemoKind::Dbt3) {
                raise(failure(EG_READONLY, kSubReadOnly, "memos of this table cannot be written")
                          .file(memoPath())
                          .operation("FIELDPUT"));
                return v;
            }
            if (v.s.find('\x1a') != std::string::npos) {
                raise(failure(EG_DATATYPE, kSubDataType, "memo text cannot hold the byte 0x1A")
                          .file(memoPath())
                          .operation("FIELDPUT"));
                return v;
            }
            beginChange();
            impl_->memos[pos - 1] = v.s;
            impl_->dirty = true;
            return v;
        }
        default: return wrongType();
    }
    if (std::memcmp(now, bytes.data(), d.len) == 0) return v;  // nothing changes
    beginChange();
    std::memcpy(impl_->rec.data() + d.offset, bytes.data(), d.len);
    impl_->dirty = true;
    return v;
}

std::string_view WorkArea::fieldBytes(int pos) const {
    const auto& f = fields();
    if (pos < 1 || pos > static_cast<int>(f.size())) return {};
    const FieldDesc& d = f[static_cast<size_t>(pos - 1)];
    return std::string_view(impl_->rec.data() + d.offset, d.len);
}

bool WorkArea::fieldPutBytes(int pos, std::string_view bytes) {
    const FieldDesc* field = fieldToChange(pos);
    if (!field) return false;
    const FieldDesc& d = *field;
    if (d.type == 'M' || bytes.size() != d.len) {
        raise(failure(EG_DATATYPE, kSubDataType, "bytes of the wrong kind for field " + d.name)
                  .file(path())
                  .operation("FIELDPUT"));
        return false;
    }
    char* at = impl_->rec.data() + d.offset;
    if (std::memcmp(at, bytes.data(), d.len) == 0) return true;
    beginChange();
    std::memcpy(at, bytes.data(), d.len);
    impl_->dirty = true;
    return true;
}

void WorkArea::markDeleted(bool del) {
    if (!mayChange(del ? "DBDELETE" : "DBRECALL")) return;
    if ((impl_->rec[0] == '*') == del) return;
    beginChange();
    impl_->rec[0] = del ? '*' : ' ';
    impl_->dirty = true;
}

// A change is written whole or not at all: the memos first (a memo that
// cannot be stored leaves the record as it was), then, for each index, the
// entry under the record's new key, then the record, then the removal of
// the entries under its old keys. An appended record is written, then its
// entries, and only then does the header count it. When any of these
// writes fails, the steps already made are taken back (the new entries
// removed, the old record written back, the uncounted record cut off), so
// the table and every index are as they were; memo blocks written for the
// change stay unused in the memo file.
void WorkArea::flushPending() {
    if (!used() || !impl_->dirty) return;
    Impl& m = *impl_;
    const auto& f = fields();
    const uint32_t n = recno_;
    const bool appending = m.pendingAppend != 0 && m.pendingAppend == n;
    const bool noted = m.noted && !appending && !orders_.empty();
    m.dirty = false;
    m.noted = false;
    std::vector<std::pair<int, uint32_t>> blocks;
    bool memosStored = true;
    for (auto& [idx, text] : m.memos) {
        uint32_t block = 0;
        if (!text.empty() && (block = m.dbt->write(text)) == 0) {
            memosStored = false;
            break;
        }
        blocks.push_back({idx, block});
    }
    m.memos.clear();
    // The change is not made: the orders forget it, the buffer shows the file.
    auto giveUp = [&] {
        m.dbf->read(n, m.rec.data(), DbfFile::Read::Fresh);
        if (noted) {
            SelectGuard sel(number_);
            for (auto& o : orders_) o->writeFailed(n);
        }
    };
    if (!memosStored) {
        // The stored memos stay unused in the memo file; nothing else changes.
        if (appending) {
            dropAppend();
            return;
        }
        giveUp();
        return;
    }
    for (auto& [idx, block] : blocks) fieldcodec::encodeBlock(block, f[idx].len, m.rec.data() + f[idx].offset);
    if (appending) {
        finishAppend();
        return;
    }
    if (noted) {
        SelectGuard sel(number_);
        for (auto& o : orders_)
            if (!o->beforeWrite(n)) {
                giveUp();  // takes back the entries added so far
                return;
            }
    }
    if (!m.dbf->write(n, m.rec.data())) {
        giveUp();
        return;
    }
    if (!noted) return;
    SelectGuard sel(number_);
    for (size_t i = 0; i < orders_.size(); ++i) {
        if (orders_[i]->afterWrite(n)) continue;
        // An old entry could not be removed: the record gets its old bytes
        // back, the orders already done their old entries, the others lose
        // their new ones. A record that cannot be written back keeps its new
        // bytes and every index its new entry (with an extra old one).
        std::vector<char> now = m.rec;
        std::memcpy(m.rec.data(), m.before.data(), m.rec.size());
        if (m.before.size() != m.rec.size() || !m.dbf->writeBack(n, m.rec.data())) {
            m.rec = now;
            for (size_t j = i + 1; j < orders_.size(); ++j) orders_[j]->afterWrite(n);
            return;
        }
        for (size_t j = 0; j <= i; ++j) orders_[j]->undoWrite(n);
        for (size_t j = i + 1; j < orders_.size(); ++j) orders_[j]->writeFailed(n);
        return;
    }
}

void WorkArea::finishAppend() {
    Impl& m = *impl_;
    const uint32_t n = m.pendingAppend;
    // The append lock goes however this ends, also when an error block
    // breaks out of an index update.
    auto release = onExit([this] { releaseAppendLock(); });
    if (!m.dbf->writeAppended(n, m.rec.data())) {
        dropAppend();
        return;
    }
    size_t entered = 0;
    {
        SelectGuard sel(number_);
        // An unfinished append of this number may have left entries under
        // its own record's keys: they go before the new record's go in, so
        // that no index holds this record twice.
        std::string left;
        if (!orders_.empty() && m.dbf->overwrittenRecord(left) && left.size() == m.rec.size()) {
            std::swap_ranges(m.rec.begin(), m.rec.end(), left.begin());
            for (auto& o : orders_) o->takeBackAppended(n);
            std::swap_ranges(m.rec.begin(), m.rec.end(), left.begin());
        }
        while (entered < orders_.size() && orders_[entered]->appended(n)) ++entered;
    }
    if (entered == orders_.size() && m.dbf->countAppended(n)) {
        m.pendingAppend = 0;
        return;
    }
    // An index or the count could not be written: the record is not
    // counted, so its entries and its bytes are taken back.
    {
        SelectGuard sel(number_);
        // (The order that failed too: its entry may have reached the file.)
        for (size_t i = 0; i < entered + 1 && i < orders_.size(); ++i) orders_[i]->takeBackAppended(n);
    }
    m.dbf->unwriteAppended(n);
    dropAppend();
}

void WorkArea::releaseAppendLock() {
    Impl& m = *impl_;
    if (m.appendLocked) tablelock::unlock(m.dbf->fd(), tablelock::kLockBase, 1);
    m.appendLocked = false;
}

void WorkArea::dropAppend() {
    Impl& m = *impl_;
    const uint32_t n = m.pendingAppend;
    m.pendingAppend = 0;
    m.memos.clear();
    m.dirty = false;
    m.noted = false;
    if (shared() && !m.flocked && std::find(m.locks.begin(), m.locks.end(), n) != m.locks.end()) {
        tablelock::unlock(m.dbf->fd(), tablelock::kLockBase + n, 1);
        std::erase(m.locks, n);
    }
    releaseAppendLock();
    setPhantom();
}

void WorkArea::commit() {
    if (!used()) return;
    flushPending();
}

// ---- movement ----

void WorkArea::setPhantom() {
    Impl& m = *impl_;
    m.phantom = true;
    std::memcpy(m.rec.data(), m.blank.data(), m.rec.size());
    recno_ = m.dbf->count() + 1;
    eof_ = true;
}

bool WorkArea::load(uint32_t n, int how) {
    Impl& m = *impl_;
    auto mode = static_cast<DbfFile::Read>(how);
    uint32_t cnt = m.dbf->count();
    if (n > cnt && shared()) cnt = m.dbf->countForMove(MoveSnapshot::current());  // others may have appended
    if (n >= 1 && n <= cnt && m.dbf->read(n, m.rec.data(), mode)) {
        m.phantom = false;
        recno_ = n;
        eof_ = false;
        return true;
    }
    setPhantom();
    return false;
}

void WorkArea::goTop() {
    if (!used()) return;
    flushPending();
    found_ = false;
    bof_ = eof_ = false;
    uint32_t first = 1;
    if (IndexOrder* o = controllingOrder()) {
        first = o->first();
    } else if (shared() && impl_->dbf->count(false) == 0) {
        // Others only ever add records to a table shared with them, so the
        // first record stays where it is; only an empty table is asked again.
        impl_->dbf->countForMove(MoveSnapshot::current());
    }
    // In index order the next records lie anywhere in the file: one record is read, not a block.
    if (first == 0 ||
        !landOn(controllingOrder(), first, true,
                static_cast<int>(controllingOrder() ? DbfFile::Read::Random : DbfFile::Read::Forward))) {
        setPhantom();
        bof_ = true;
    }
}

void WorkArea::goBottom() {
    if (!used()) return;
    flushPending();
    found_ = false;
    bof_ = eof_ = false;
    uint32_t last;
    if (IndexOrder* o = controllingOrder())
        last = o->last();
    else
        last = impl_->dbf->countForMove(MoveSnapshot::current());
    if (last == 0 ||
        !landOn(controllingOrder(), last, false,
                static_cast<int>(controllingOrder() ? DbfFile::Read::Random : DbfFile::Read::Backward))) {
        setPhantom();
        bof_ = true;
    }
}

void WorkArea::goTo(uint32_t n) {
    if (!used()) return;
    flushPending();
    found_ = false;
    bof_ = eof_ = false;
    if (!load(n, static_cast<int>(DbfFile::Read::Random))) bof_ = true;
}

void WorkArea::skip(long n) {
    Impl* m = impl_.get();
    if (!m || !m->dbf) return;
    found_ = false;
    // The common step of a scan: the next record in natural order, already
    // in the read-ahead buffer, with nothing to write first.
    if (n == 1 && focus_ == 0 && !m->dirty && !m->phantom && m->dbf->readBuffered(recno_ + 1, m->rec.data())) {
        ++recno_;
        bof_ = eof_ = false;
        return;
    }
    flushPending();
    moveBy(n);
    if (impl_->phantom && impl_->dbf->count() == 0) bof_ = eof_ = true;  // an empty table is at both ends
}

bool WorkArea::landOn(IndexOrder* o, uint32_t& r, bool forward, int how) {
    if (r == 0 || !load(r, how)) return false;
    // An index entry whose key its record no longer has (left by a crash,
    // or by a program that changed the record without the index) is passed
    // over: the record is found under its real key.
    return !o || o->entryMatches(r) || passOverStale(*o, r, forward);
}

namespace {
// Reading ahead in a pass over stale entries begins once it has passed
// more than a crash leaves (an entry or two), and reads twice as many
// records each time, up to kMostAhead (or what the table file reads ahead
// at most): a pass that ends reads at most about as many records beyond
// its end as it passed.
constexpr uint64_t kAheadAfter = 4;
constexpr size_t kFirstAhead = 16;
constexpr size_t kMostAhead = 2048;

std::vector<OutOfStep>& outOfStepFound() {
    static std::vector<OutOfStep> found;
    return found;
}
}  // namespace

std::vector<std::string>& outOfStepIdentities() {
    static std::vector<std::string> told;
    return told;
}

void noteOutOfStep(IndexOrder& o, int area, const std::string& why, const std::string& identity) {
    if (o.outOfStepTold) return;
    o.outOfStepTold = true;
    o.outOfStepWhy = why;
    if (!identity.empty()) {
        auto& told = outOfStepIdentities();
        if (std::find(told.begin(), told.end(), identity) != told.end()) return;
        told.push_back(identity);
    }
    outOfStepFound().push_back({o.bagName(), why, area, &o});
}

void resetOutOfStep() {
    outOfStepFound().clear();
    outOfStepIdentities().clear();
}

IndexOrder::~IndexOrder() {
    std::erase_if(outOfStepFound(), [this](const OutOfStep& f) { return f.order == this; });
}

std::vector<OutOfStep> takeOutOfStep() { return std::exchange(outOfStepFound(), {}); }

bool WorkArea::passOverStale(IndexOrder& o, uint32_t& r, bool forward) {
    MoveSnapshot pass(MoveSnapshot::kRunHoldNs);
    const int how = static_cast<int>(DbfFile::Read::Random);
    uint64_t passed = 1;
    uint64_t aheadAt = kAheadAfter;
    uint64_t aheadIn = 0;  // the snapshot the records ahead were read in
    size_t batch = kFirstAhead;
    const size_t most = std::min<size_t>(kMostAhead, impl_->dbf->readAheadLimit());
    std::vector<uint32_t> ahead;
    bool landed = false;
    for (;;) {
        // In shared use what was read ahead holds for the snapshot it was
        // read in: once the pass renewed its look, it reads ahead again.
        const bool renewed = aheadIn != 0 && shared() && passed < aheadAt && MoveSnapshot::current() != aheadIn;
        if (passed >= aheadAt || renewed) {
            // After a renewal only the records not reached yet are read again.
            o.upcoming(forward, renewed ? static_cast<size_t>(aheadAt - passed) : batch, ahead);
            if (!renewed) batch = std::min(batch * 2, most);
            aheadAt = passed + std::max<size_t>(1, ahead.size());
            aheadIn = MoveSnapshot::current();
            impl_->dbf->readAhead(std::move(ahead));
        }
        r = forward ? o.next(r) : o.prev(r);
        if (r == 0 || !load(r, how)) break;
        if (o.entryMatches(r)) {
            landed = true;
            break;
        }
        ++passed;
    }
    if (passed >= kOutOfStepEntries) noteOutOfStep(o, number_, "records may be missing from its order");
    return landed;
}

void WorkArea::moveBy(long n) {
    if (n == 0) {
        // Reread the current record, so that a change by another user shows.
        if (!impl_->phantom) load(recno_, static_cast<int>(DbfFile::Read::Fresh));
        return;
    }
    bof_ = eof_ = false;
    IndexOrder* o = controllingOrder();
    // A step in natural order reads ahead (or behind) a block of records; a
    // step in index order lands anywhere in the file, so it reads one record.
    const int forward = static_cast<int>(o ? DbfFile::Read::Random : DbfFile::Read::Forward);
    const int backward = static_cast<int>(o ? DbfFile::Read::Random : DbfFile::Read::Backward);
    if (n > 0) {
        for (long i = 0; i < n; ++i) {
            if (impl_->phantom) {
                eof_ = true;
                break;
            }
            uint32_t next = o ? o->next(recno_) : recno_ + 1;
            if (next == 0 || !landOn(o, next, true, forward)) {
                setPhantom();
                break;
            }
        }
        return;
    }
    long steps = n < -LONG_MAX ? LONG_MAX : -n;  // the most negative count has no positive twin
    if (impl_->phantom) {
        // Backwards from the phantom record: the last record is the first step.
        uint32_t last = o ? o->last() : impl_->dbf->countForMove(MoveSnapshot::current());
        if (last == 0 || !landOn(o, last, false, backward)) {
            setPhantom();
            bof_ = true;
            return;
        }
        --steps;
    }
    for (long i = 0; i < steps; ++i) {
        uint32_t prev = o ? o->prev(recno_) : recno_ - 1;
        if (prev == 0) {
            bof_ = true;  // stays on the first record
            break;
        }
        uint32_t from = recno_;
        if (!landOn(o, prev, false, backward)) {
            // The record vanished underneath (the file was cut), or only
            // entries that no longer match their records were left: stay put.
            load(from, static_cast<int>(DbfFile::Read::Random));
            bof_ = true;
            break;
        }
    }
}

// ---- appending, packing, zapping ----

bool WorkArea::append() {
    if (!used()) {
        noTable("DBAPPEND");
        return false;
    }
    Impl& m = *impl_;
    if (m.dbf->readOnly()) {
        raise(failure(EG_READONLY, kSubReadOnly, m.dbf->readOnlyWhy()).file(path()).operation("DBAPPEND"));
        return false;
    }
    flushPending();
    const int fd = m.dbf->fd();
    uint32_t n = 0;
    if (shared()) {
        // Appending in shared use releases the record locks held, as RLOCK does.
        if (!m.flocked) {
            for (uint32_t r : m.locks) tablelock::unlock(fd, tablelock::kLockBase + r, 1);
            m.locks.clear();
        }
        // The append lock is waited for (others hold it only while they
        // write a record) and kept until the new record is written, so no
        // other writer takes the same number meanwhile.
        for (;;) {
            bool headerLocked = m.flocked || tablelock::lockWithin(fd, tablelock::kLockBase, 1, kAppendWaitMs);
            bool recordLocked = false;
            if (headerLocked) {
                n = m.dbf->count(true) + 1;
                if (!m.dbf->roomFor(n)) {
                    if (!m.flocked) tablelock::unlock(fd, tablelock::kLockBase, 1);
                    return false;
                }
                recordLocked = m.flocked || tablelock::tryLock(fd, tablelock::kLockBase + n, 1, true);
                if (!recordLocked && !m.flocked) tablelock::unlock(fd, tablelock::kLockBase, 1);
            }
            if (recordLocked) break;
            if (raise(failure(EG_APPENDLOCK, kSubAppendLock, "append lock failed")
                          .file(path())
                          .os(kOsLockViolation)
                          .operation("DBAPPEND")
                          .canRetry()))
                continue;
            return false;
        }
        m.appendLocked = !m.flocked;
        if (!m.flocked) m.locks.push_back(n);
        m.dbf->invalidate();
    } else {
        n = m.dbf->count() + 1;
        if (!m.dbf->roomFor(n)) return false;
    }
    // The record is written when it is first committed (a move, DBCOMMIT,
    // DBUNLOCK, close); until then the header does not count it.
    m.pendingAppend = n;
    std::memcpy(m.rec.data(), m.blank.data(), m.rec.size());
    m.phantom = false;
    m.dirty = true;
    m.noted = true;
    recno_ = n;
    bof_ = eof_ = found_ = false;
    return true;
}

bool WorkArea::needExclusive(const char* op) {
    if (!used()) {
        noTable(op);
        return false;
    }
    if (shared()) {
        raise(failure(EG_SHARED, kSubShared, "exclusive use of the table is required").file(path()).operation(op));
        return false;
    }
    if (readOnly()) {
        raise(failure(EG_READONLY, kSubReadOnly, impl_->dbf->readOnlyWhy()).file(path()).operation(op));
        return false;
    }
    return true;
}

bool WorkArea::repairCount() {
    if (!needExclusive("REPAIR")) return false;
    flushPending();
    if (!impl_->dbf->setHeaderCount(impl_->dbf->recordsInFile())) return false;
    std::erase_if(impl_->notes, [](const std::string& n) { return n.rfind("the header counts ", 0) == 0; });
    goTop();
    return true;
}

bool WorkArea::refuseUncounted(const char* op, const char* what) {
    const uint32_t past = impl_->dbf->uncounted();
    if (past == 0) return false;
    const uint32_t n = impl_->dbf->count();
    const std::string which = past == 1 ? "record " + std::to_string(n + 1)
                                        : "records " + std::to_string(n + 1) + " to " + std::to_string(n + past);
    raise(failure(EG_CORRUPTION, kSubCorrupt,
                  which + " lie past the header's count of " + std::to_string(n) + " and would be lost by the " +
                      what + ": count them first with dovrel --verify --repair")
              .file(path())
              .operation(op));
    return true;
}

bool WorkArea::installTogether(const std::vector<tempfiles::TempFile*>& files, const char* op) {
    if (tempfiles::installAll(files, path())) return true;
    int err = errno;
    raise(failure(EG_WRITE, kSubWrite, std::string("the new files cannot take their names: ") + std::strerror(err))
              .file(path())
              .os(osCodeFromErrno(err))
              .operation(op));
    return false;
}

void WorkArea::pack() {
    if (!needExclusive("__DBPACK")) return;
    flushPending();
    if (refuseUncounted("__DBPACK", "pack")) return;
    Impl& m = *impl_;
    if (!m.dbf->packsIntoCopy()) {
        // A table reached through a link is packed in place, its indexes
        // rebuilt after.
        int64_t kept = m.dbf->pack();
        if (kept >= 0 && !orders_.empty()) {
            SelectGuard sel(number_);
            for (auto& o : orders_) o->rebuild();
        }
        goTop();
        return;
    }
    // The packed table and every new index are written beside the old files
    // first and synced; only when all of them are complete do they take the
    // names together (tempfiles::installAll). A failure or a crash before
    // that changes nothing; a crash during it is finished at the next open.
    auto positioned = onExit([this] { goTop(); });
    SelectGuard sel(number_);
    std::vector<std::unique_ptr<IndexOrder::PendingRebuild>> rebuilds;
    for (auto& o : orders_) rebuilds.push_back(o->startRebuild());
    tempfiles::TempFile packed;
    uint32_t kept = 0;
    bool ok = m.dbf->writePacked(packed, kept, [&](uint32_t newRec, const char* bytes) {
        // Keys are taken from the record as it will be, under its new number.
        std::memcpy(m.rec.data(), bytes, m.rec.size());
        m.phantom = false;
        recno_ = newRec;
        for (auto& r : rebuilds)
            if (r && !r->add(newRec)) return false;
        return true;
    });
    setPhantom();
    for (auto& r : rebuilds) ok = ok && (!r || r->finish());
    if (!ok) return;
    std::vector<tempfiles::TempFile*> files{&packed};
    for (auto& r : rebuilds)
        if (r) files.push_back(r->file());
    // The area goes on with every new file that took its name (after a
    // failure too, told), so that nothing is written to a replaced file.
    installTogether(files, "__DBPACK");
    if (!packed.installed() || !m.dbf->installPacked(packed, kept)) return;
    // An index whose new file cannot go on (told) is rebuilt in place at
    // once, so that it does not stay on the old record numbers.
    for (size_t i = 0; i < orders_.size(); ++i)
        if (!rebuilds[i] || !rebuilds[i]->install()) orders_[i]->rebuild();
}

bool WorkArea::insertBlank(uint32_t at) {
    if (!needExclusive("DBINSERT")) return false;
    flushPending();
    Impl& m = *impl_;
    const uint32_t n = m.dbf->count();
    if (at < 1 || at > n + 1) return false;
    if (refuseUncounted("DBINSERT", "insert") || !m.dbf->roomFor(n + 1)) return false;
    SelectGuard sel(number_);
    auto positioned = onExit([this, at] { goTo(at); });
    if (at == n + 1) {
        // Before the blank record after the last: an append.
        if (!append()) return false;
        commit();
        return m.dbf->count() == n + 1;
    }
    if (!m.dbf->packsIntoCopy()) {
        // A table reached through a link is changed in place, its indexes
        // rebuilt after.
        if (!m.dbf->insertInPlace(at)) return false;
        for (auto& o : orders_) o->rebuild();
        return true;
    }
    // As a pack: the new table and every index rebuilt on it are written
    // beside the old files, synced, and take the names together, so a
    // crash leaves the table and its indexes as they were or as they will
    // be, for every program that reads them.
    std::vector<std::unique_ptr<IndexOrder::PendingRebuild>> rebuilds;
    for (auto& o : orders_) rebuilds.push_back(o->startRebuild());
    tempfiles::TempFile copy;
    bool ok = m.dbf->writeInserted(copy, at, [&](uint32_t newRec, const char* bytes) {
        std::memcpy(m.rec.data(), bytes, m.rec.size());
        m.phantom = false;
        m.memos.clear();
        recno_ = newRec;
        for (auto& r : rebuilds)
            if (r && !r->add(newRec)) return false;
        return true;
    });
    setPhantom();
    for (auto& r : rebuilds) ok = ok && (!r || r->finish());
    if (!ok) return false;
    std::vector<tempfiles::TempFile*> files{&copy};
    for (auto& r : rebuilds)
        if (r) files.push_back(r->file());
    const bool all = installTogether(files, "DBINSERT");
    if (!copy.installed() || !m.dbf->installPacked(copy, n + 1)) return false;
    for (size_t i = 0; i < orders_.size(); ++i)
        if (!rebuilds[i] || !rebuilds[i]->install()) orders_[i]->rebuild();
    return all;
}

void WorkArea::zap() {
    if (!needExclusive("__DBZAP")) return;
    flushPending();
    Impl& m = *impl_;
    auto positioned = onExit([this] { goTop(); });
    if (!m.dbf->packsIntoCopy() || (m.dbt && !m.dbt->zapsIntoCopy())) {
        // A table or memo file reached through a link is emptied in place.
        if (m.dbf->truncateTo(0)) {
            if (m.dbt) m.dbt->zap();
            if (!orders_.empty()) {
                SelectGuard sel(number_);
                for (auto& o : orders_) o->cleared();
            }
        }
        return;
    }
    // The empty table, memo file and indexes are written beside the old
    // files first and synced; only when all of them are complete do they
    // take the names together, the table first (so that no record is ever
    // left without its memos), then the memo file and the indexes. A
    // failure or a crash before that changes nothing; a crash during it is
    // finished at the next open.
    SelectGuard sel(number_);
    setPhantom();
    std::vector<std::unique_ptr<IndexOrder::PendingRebuild>> rebuilds;
    for (auto& o : orders_) rebuilds.push_back(o->startRebuild());
    tempfiles::TempFile table, memo;
    uint32_t kept = 0;
    bool ok = m.dbf->writePacked(table, kept, {}, true);
    ok = ok && (!m.dbt || m.dbt->writeEmpty(memo));
    for (auto& r : rebuilds) ok = ok && (!r || r->finish());
    if (!ok) return;
    std::vector<tempfiles::TempFile*> files{&table};
    if (m.dbt) files.push_back(&memo);
    for (auto& r : rebuilds)
        if (r) files.push_back(r->file());
    installTogether(files, "__DBZAP");
    if (!table.installed() || !m.dbf->installPacked(table, 0)) return;
    if (m.dbt && memo.installed()) m.dbt->installEmpty(memo);
    for (size_t i = 0; i < orders_.size(); ++i)
        if (!rebuilds[i] || !rebuilds[i]->install()) orders_[i]->cleared();
}

// ---- locks ----

bool WorkArea::refuseReadOnly(const char* op) {
    if (!readOnly()) return false;
    raise(failure(EG_READONLY, kSubReadOnly, impl_->dbf->readOnlyWhy()).file(path()).operation(op));
    return true;
}

bool WorkArea::lockRecord(uint32_t n) {
    if (!used() || refuseReadOnly("RLOCK")) return false;
    if (!shared() || impl_->flocked) return true;
    Impl& m = *impl_;
    if (std::find(m.locks.begin(), m.locks.end(), n) != m.locks.end()) return true;
    // Another user waits for the file lock: no new record lock until it
    // has had it, so that it is not kept out for as long as others work.
    if (tablelock::holdsAny(m.dbf->fd(), tablelock::kFileLockWaitByte, 1)) {
        errno = EAGAIN;
        return false;
    }
    if (!tablelock::tryLock(m.dbf->fd(), tablelock::kLockBase + n, 1, true)) return false;
    m.locks.push_back(n);
    // Work on what the file holds now, not on what was read before the lock.
    if (n == recno_ && !m.phantom && !m.dirty) load(recno_, static_cast<int>(DbfFile::Read::Fresh));
    return true;
}

bool WorkArea::lockRecordOnly() {
    if (!used() || refuseReadOnly("RLOCK")) return false;
    if (!shared() || impl_->flocked) return true;
    flushPending();
    Impl& m = *impl_;
    for (uint32_t r : m.locks)
        if (r != recno_) tablelock::unlock(m.dbf->fd(), tablelock::kLockBase + r, 1);
    std::erase_if(m.locks, [&](uint32_t r) { return r != recno_; });
    if (m.phantom) return true;  // nothing to protect after the last record
    return lockRecord(recno_);
}

bool WorkArea::lockFile() {
    if (!used() || refuseReadOnly("FLOCK")) return false;
    if (!shared() || impl_->flocked) return true;
    flushPending();
    Impl& m = *impl_;
    const int fd = m.dbf->fd();
    // The file lock replaces the record locks (their bytes lie inside its range).
    for (uint32_t r : m.locks) tablelock::unlock(fd, tablelock::kLockBase + r, 1);
    m.locks.clear();
    if (!tablelock::tryLock(fd, tablelock::kLockBase, tablelock::kFileLockLength, true)) return false;
    m.flocked = true;
    m.dbf->invalidate();
    if (!m.phantom) load(recno_, static_cast<int>(DbfFile::Read::Fresh));
    return true;
}

void WorkArea::markFileLockWait(bool on) {
    if (!used() || !shared()) return;
    if (on)
        tablelock::tryLock(impl_->dbf->fd(), tablelock::kFileLockWaitByte, 1, false);
    else
        tablelock::unlock(impl_->dbf->fd(), tablelock::kFileLockWaitByte, 1);
}

void WorkArea::unlockAll() {
    if (!used()) return;
    flushPending();
    Impl& m = *impl_;
    releaseAppendLock();
    const int fd = m.dbf->fd();
    if (m.flocked) tablelock::unlock(fd, tablelock::kLockBase, tablelock::kFileLockLength);
    for (uint32_t r : m.locks) tablelock::unlock(fd, tablelock::kLockBase + r, 1);
    m.flocked = false;
    m.locks.clear();
}

bool WorkArea::recordLocked(uint32_t n) const {
    if (!used()) return false;
    if (!shared() || impl_->flocked) return true;
    return std::find(impl_->locks.begin(), impl_->locks.end(), n) != impl_->locks.end();
}

bool WorkArea::fileLocked() const { return used() && (!shared() || impl_->flocked); }

const std::vector<uint32_t>& WorkArea::lockedRecords() const {
    static const std::vector<uint32_t> none;
    return used() ? impl_->locks : none;
}

// ---- areas ----

WorkArea* workArea(int n) {
    if (n < 1 || n > kMaxAreas) return nullptr;
    auto& slot = areas()[n];
    if (!slot) slot = std::make_unique<WorkArea>(n);
    return slot.get();
}

WorkArea& currentArea() {
    if (!g_current) g_current = workArea(g_selected);
    return *g_current;
}

WorkArea* areaByAlias(std::string_view name) {
    std::string n = upperCase(name);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n.empty()) return nullptr;
    for (int i = 1; i <= kMaxAreas; ++i) {
        WorkArea* a = areas()[i].get();
        if (a && a->used() && a->alias() == n) return a;
    }
    return nullptr;
}

namespace {

class FunctionBlock : public CodeBlock {
public:
    explicit FunctionBlock(std::function<Value()> fn) : fn_(std::move(fn)) {}
    Value eval(std::span<const Value>) override { return fn_(); }

private:
    std::function<Value()> fn_;
};

class FieldBlock : public CodeBlock {
public:
    FieldBlock(std::string name, int area) : name_(upperCase(name)), area_(area) {}
    Value eval(std::span<const Value> args) override {
        WorkArea* a = workArea(area_ == 0 ? g_selected : area_);
        if (!a || !a->used()) {
            noTable("FIELDWBLOC");
            return Value::nil();
        }
        int pos = a->fieldPos(name_);
        if (pos == 0) {
            raise(failure(EG_NOVAR, kSubArg, "no field " + name_).file(a->path()).operation("FIELDWBLOC"));
            return Value::nil();
        }
        SelectGuard sel(a->number());
        if (args.empty() || args[0].isNil()) return a->fieldGet(pos);
        return a->fieldPut(pos, args[0]);
    }
    std::string text() const override { return "{|x| FIELDWBLOCK(\"" + name_ + "\")}"; }

private:
    std::string name_;
    int area_;
};

}  // namespace

std::shared_ptr<CodeBlock> blockOf(std::function<Value()> fn) {
    return std::make_shared<FunctionBlock>(std::move(fn));
}

bool DBUSEAREA(bool newArea, const std::string& /*driver*/, const std::string& file, const std::string& alias,
               bool shared, bool readOnly) {
    ProcGuard routine("DBUSEAREA");
    g_netErr = false;
    g_openRefusedByOthers = false;
    if (newArea) DBSELECTAR(0);
    bool ok = currentArea().open(file, alias, shared, readOnly);
    // Any refused open leaves NETERR() true, so that a caller testing it
    // never takes a failed open for a success.
    if (!ok) g_netErr = true;
    return ok;
}

bool openRefusedByOthers() { return g_openRefusedByOthers; }

void DBCLOSEARE() { currentArea().close(); }

void DBCLOSEALL() {
    for (int i = 1; i <= kMaxAreas; ++i)
        if (areas()[i]) areas()[i]->close();
    selectArea(1);
}

void DBSELECTAR(int n) {
    if (n == 0) {
        for (int i = 1; i <= kMaxAreas; ++i) {
            if (!areas()[i] || !areas()[i]->used()) {
                selectArea(i);
                return;
            }
        }
        raise(failure(EG_LIMIT, kSubLimit, "no free work area").operation("DBSELECTAREA"));
        return;
    }
    if (n < 1 || n > kMaxAreas) {
        raise(failure(EG_ARG, kSubArg, "work area number out of range").operation("DBSELECTAREA"));
        return;
    }
    selectArea(n);
}

void DBSELECTAR(const std::string& alias) {
    if (WorkArea* a = areaByAlias(alias)) {
        selectArea(a->number());
        return;
    }
    raise(failure(EG_NOALIAS, kSubArg, "alias " + upperCase(alias) + " is not in use").operation("DBSELECTAREA"));
}

int SELECT() { return g_selected; }

int SELECT(const std::string& alias) {
    WorkArea* a = areaByAlias(alias);
    return a ? a->number() : 0;
}

std::string ALIAS(int area) {
    WorkArea* a = workArea(area == 0 ? g_selected : area);
    return a && a->used() ? a->alias() : std::string();
}

bool DBCREATE(const std::string& file, const std::vector<FieldSpec>& fields) {
    std::string path = tablepath::newTable(file);
    if (!DbfFile::create(path, fields)) return false;
    bool memo = std::any_of(fields.begin(), fields.end(), [](const FieldSpec& f) {
        return std::toupper(static_cast<unsigned char>(f.type)) == 'M';
    });
    if (memo) {
        bool exists = false;
        std::string dbt = tablepath::memoFor(path, exists, ".DBT");
        if (!DbtFile::create(dbt)) {
            raise(osFailure(EG_CREATE, kSubCreate, errno).file(dbt).operation("create"));
            return false;
        }
    }
    return true;
}

bool DBCREATE(const std::string& file, const Value& structArray) {
    std::vector<FieldSpec> fields;
    bool ok = structArray.isArray();
    if (ok) {
        for (const Value& e : *structArray.arr) {
            if (!e.isArray() || e.arr->size() < 4 || !(*e.arr)[0].isChar() || !(*e.arr)[1].isChar() ||
                (*e.arr)[1].s.empty() || !(*e.arr)[2].isNum() || !(*e.arr)[3].isNum()) {
                ok = false;
                break;
            }
            const ValueArray& a = *e.arr;
            fields.push_back({a[0].s, a[1].s[0], static_cast<int>(a[2].n), static_cast<int>(a[3].n)});
        }
    }
    if (!ok) {
        raise(failure(EG_ARG, kSubCreate, "structure must be an array of {name, type, length, decimals}")
                  .file(file)
                  .operation("DBCREATE"));
        return false;
    }
    return DBCREATE(file, fields);
}

Value DBSTRUCT() {
    ValueArray out;
    for (const FieldSpec& f : currentArea().structure())
        out.push_back(Value::array(
            {Value::chr(f.name), Value::chr(std::string(1, f.type)), Value::num(f.len), Value::num(f.dec)}));
    return Value::array(std::move(out));
}

int FCOUNT() { return currentArea().fieldCount(); }

std::string FIELDNAME(int pos) {
    const auto& f = currentArea().fields();
    return pos >= 1 && pos <= static_cast<int>(f.size()) ? f[pos - 1].name : std::string();
}

int FIELDPOS(const std::string& name) { return currentArea().fieldPos(name); }
Value FIELDGET(int pos) { return currentArea().fieldGet(pos); }
Value FIELDPUT(int pos, const Value& v) { return currentArea().fieldPut(pos, v); }

std::shared_ptr<CodeBlock> FIELDWBLOC(const std::string& name, int area) {
    return std::make_shared<FieldBlock>(name, area);
}

namespace {
WorkArea* usedArea(const char* op) {
    WorkArea& a = currentArea();
    if (!a.used()) {
        noTable(op);
        return nullptr;
    }
    return &a;
}
}  // namespace

void DBGOTOP() {
    if (WorkArea* a = usedArea("DBGOTOP")) a->goTop();
}
void DBGOBOTTOM() {
    if (WorkArea* a = usedArea("DBGOBOTTOM")) a->goBottom();
}
void DBGOTO(long recno) {
    if (WorkArea* a = usedArea("DBGOTO"))
        a->goTo(recno < 0 || recno > 0xFFFFFFFFL ? 0 : static_cast<uint32_t>(recno));
}
void DBSKIP(long n) {
    if (WorkArea* a = usedArea("DBSKIP")) a->skip(n);
}
uint32_t RECNO() { return currentArea().used() ? currentArea().recno() : 0; }
uint32_t LASTREC() { return currentArea().lastRec(); }
uint32_t RECCOUNT() { return currentArea().lastRec(); }
bool BOF() { return currentArea().bof(); }
bool DBEOF() { return currentArea().eof(); }
bool FOUND() { return currentArea().found(); }
bool DELETED() { return currentArea().deleted(); }

void DBAPPEND() {
    g_netErr = false;
    WorkArea* a = usedArea("DBAPPEND");
    // A refused append of any kind leaves NETERR() true (see DBUSEAREA).
    if (!a || !a->append()) g_netErr = true;
}
void DBDELETE() {
    if (WorkArea* a = usedArea("DBDELETE")) a->markDeleted(true);
}
void DBRECALL() {
    if (WorkArea* a = usedArea("DBRECALL")) a->markDeleted(false);
}
void DBCOMMIT() {
    if (WorkArea* a = usedArea("DBCOMMIT")) a->commit();
}
void DBPACK() {
    if (WorkArea* a = usedArea("__DBPACK")) a->pack();
}
void DBZAP() {
    if (WorkArea* a = usedArea("__DBZAP")) a->zap();
}

bool RLOCK() { return currentArea().lockRecordOnly(); }
bool LOCK() { return RLOCK(); }
bool FLOCK() { return currentArea().lockFile(); }
void DBUNLOCK() { currentArea().unlockAll(); }
bool NETERR() { return g_netErr; }
bool NETERR(bool value) {
    g_netErr = value;
    return g_netErr;
}

}  // namespace dovrel
