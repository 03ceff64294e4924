// One NTX index file: its header, its 1024-byte pages, a page cache, the
// B-tree operations and the structural checker. The bulk writer is
// ntxbuilder.h.
//
// Header page (offset 0), little-endian:
//   0  u16  signature (6 or 3; bit flags in later writers, 0x0F seen)
//   2  u16  change counter, incremented by every update
//   4  u32  byte offset of the root page
//   8  u32  byte offset of the most recently freed page (0 = none)
//  12  u16  item size = key size + 8
//  14  u16  key size
//  16  u16  key decimals (numeric keys)
//  18  u16  max keys per page
//  20  u16  half page = minimum keys of a non-root page
//  22  ...  key expression text, NUL-ended (read from 22..271)
// 278  u8   unique flag
//
// Node page: u16 n, then max+1 u16 slot offsets (slot[0..n-1] are the keys
// in order, slot[n] holds only the rightmost child), then the item slots.
// Item: u32 left child page offset, u32 record number, key bytes. Leaves
// have every child 0. It is a true B-tree: interior items are real entries.
// A freed page holds the offset of the next free page in its first 4 bytes.
//
// Guarantees:
//   - every offset and length read from the file is checked; damage is an
//     NtxFailure carrying error 32 (subsystem "DBFNTX", the file name),
//     never a crash or a hang (descents are bounded, walks remember pages);
//   - an update writes newly taken pages beyond the old end first, then the
//     changed pages, then the header; a failed write never leaves a header
//     pointing at pages that were not written;
//   - in shared use every operation runs under the family's index lock (one
//     byte at 1,000,000,000, exclusive, an open-file-description lock) and
//     re-reads the header first: when another writer changed the change
//     counter, the root or the free chain, the page cache is dropped;
//   - reads within a move snapshot share one lock (the hold); a snapshot
//     with a hold limit renews it once the limit has passed, and a user
//     waiting for the lock (marked on the byte after it) has it before the
//     hold is taken again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/error.h"
#include "platform/table/tempfiles.h"

namespace dovrel {

inline constexpr uint32_t kNtxPageSize = 1024;
inline constexpr uint64_t kNtxLockOffset = 1000000000ULL;
inline constexpr uint64_t kNtxNewLockOffset = 0xFFFFFFFFULL;

// A failure inside the NTX layer; the order layer hands `error` to the
// error block.
struct NtxFailure {
    ErrorObject error;
};

struct NtxHeader {
    uint16_t signature = 6;
    uint16_t version = 1;
    uint32_t root = 0;
    uint32_t freePage = 0;
    uint16_t itemSize = 0;
    uint16_t keySize = 0;
    uint16_t keyDec = 0;
    uint16_t maxItems = 0;
    uint16_t halfPage = 0;
    std::string keyExpr;
    uint8_t unique = 0;
};

// max keys per page for a key size, as the family computes it.
uint16_t ntxMaxItems(uint16_t keySize);

// Reads the key expression stored in an NTX header without opening the file
// as an index: bytes 22..271, up to the first NUL (trailing blanks removed
// when there is none), and with unique the header's unique flag (byte 278;
// false when the file ends before it). False when the file cannot be read
// or is shorter than 272 bytes.
bool readNtxKeyExpression(const std::string& path, std::string& text, bool* unique = nullptr);

// Progress of a long operation: done out of total steps.
using NtxProgress = std::function<void(uint64_t done, uint64_t total)>;

class NtxBuilder;  // the bulk writer (ntxbuilder.h)

// One entry as the checker and tests list them.
struct NtxEntry {
    std::string key;
    uint32_t recno = 0;
};

// Receives the entries of a walk in tree order.
using NtxEntryVisitor = std::function<void(std::string_view key, uint32_t recno)>;

class NtxFile {
public:
    // Opens an existing index. Throws NtxFailure: 21 (with the OS code) when
    // it cannot be opened, 32 when the header is damaged.
    static std::unique_ptr<NtxFile> open(const std::string& path, bool shared, bool readOnly);
    // Writes a new file at path (replacing one that is there) from builder
    // and opens it. The new file is written beside the old one, synced and
    // renamed over it, so a failure or a crash before the rename leaves the
    // old index; other opens of it in this program move to the new file the
    // next time they lock it. The rename replaces a link itself, never the
    // file it leads to (see checkReplaceable).
    // A unique index keeps only the first record of each key.
    static std::unique_ptr<NtxFile> create(const std::string& path, const std::string& keyExpr, uint16_t keyDec,
                                           const NtxBuilder& builder, bool shared,
                                           const NtxProgress& progress = {}, bool unique = false);
    // Throws NtxFailure (20, nothing written) when an index on keyExpr may
    // not be put at path: the name is a symbolic link, or one of several
    // names of a file, and the file it leads to is not an NTX index on the
    // same key. Such a name would be cut from its file by the new index's
    // rename, and writing into that file instead would destroy whatever it
    // is (another user's table); an index on the same key is an older build
    // of this order, which the rename leaves as it was.
    static void checkReplaceable(const std::string& path, const std::string& keyExpr);
    // The two halves of create(): the complete new file for path written
    // into tmp (made beside path), and later put in its place and opened.
    static void buildBeside(tempfiles::TempFile& tmp, const std::string& path, const std::string& keyExpr,
                            uint16_t keyDec, bool unique, const NtxBuilder& builder, const NtxProgress& progress);
    static std::unique_ptr<NtxFile> fromBuilt(tempfiles::TempFile& tmp, bool shared);
    // Goes on with fresh (the same path, a new file) in place of this one.
    void adopt(std::unique_ptr<NtxFile> fresh);
    ~NtxFile();
    NtxFile(const NtxFile&) = delete;
    NtxFile& operator=(const NtxFile&) = delete;

    const std::string& path() const { return path_; }
    const NtxHeader& header() const { return hdr_; }
    uint16_t keySize() const { return hdr_.keySize; }
    bool readOnly() const { return readOnly_; }
    // Key-by-key updates are refused for signatures that mark an index the
    // family does not maintain (conditional, temporary) and for unique
    // indexes (whose upkeep needs the table); rewrite() and clear() work on
    // every kind and keep the unique flag.
    bool maintainable() const;
    // True when path names this same file.
    bool sameFile(const std::string& path) const;

    // ---- navigation: one cursor per file; record numbers, 0 = none ----
    uint32_t first();
    uint32_t last();
    uint32_t next();
    uint32_t prev();
    // Positions on the first key >= sought (ntxCompareSought); exact tells
    // whether that key compares equal. 0 and no position when past the end.
    uint32_t seek(std::string_view sought, bool& exact);
    // Positions on the entry of (key, recno); false when there is none.
    bool locate(std::string_view key, uint32_t recno);
    // Positions on the entry of recno by walking the whole tree.
    bool locateRecno(uint32_t recno);
    // Whether (key, recno) has an entry, looking at no more than maxSteps
    // entries of a run of equal keys: Unknown when the run goes on beyond.
    enum class Presence { Found, Missing, Unknown };
    Presence hasEntry(std::string_view key, uint32_t recno, size_t maxSteps);
    // A sample of the entries spread over the index at a cost that does not
    // grow with it: up to `each` entries of the root page, evenly spaced, and
    // up to `each` from the start of the first leaf and from the end of the
    // last one. Moves no cursor.
    void sample(size_t each, std::vector<NtxEntry>& out);
    // True when the cursor is on an entry of recno and nothing has changed
    // the file since it was placed.
    bool cursorOn(uint32_t recno);
    // The key bytes at the cursor ("" when not positioned).
    std::string cursorKey();
    // Steps from the entry of recno to the next (forward) or previous entry,
    // all under one lock. The entry is found through the cursor when it is
    // still on recno, else through the key keyOf gives, else by a walk. A
    // record without an entry steps to the first key at or above its key
    // (forward) or to the last one below it (backward).
    uint32_t step(uint32_t recno, bool forward, const std::function<bool(std::string&)>& keyOf);
    // The records of up to max entries after (forward) or before the
    // cursor's, nearest first, into out; the cursor stays where it is. Reads
    // only what those steps would read, under the same lock.
    void peek(bool forward, size_t max, std::vector<uint32_t>& out);

    // ---- updates ----
    // Inserts among equal keys in record order (within a run that is not in
    // record order, somewhere inside it).
    void insert(std::string_view key, uint32_t recno);
    // Removes the entry of (key, recno); false when there is none.
    bool remove(std::string_view key, uint32_t recno);
    // Moves recno's entry from oldKey to newKey: the new entry is added
    // first, then the old one removed (found by record number when it is not
    // under oldKey).
    void replace(std::string_view oldKey, std::string_view newKey, uint32_t recno);
    // Removes recno's entry wherever it is (one whose key is not keepKey,
    // when that is given); false when there is none.
    bool removeRecno(uint32_t recno, std::string_view keepKey = {});
    // The key at the cursor when it is on an entry of recno and nothing has
    // changed the file since it was placed; false otherwise (also when its
    // page has left memory). Takes no lock: it reads what the last step read.
    bool cursorEntry(uint32_t recno, std::string& key);
    // Replaces the whole tree with builder's entries, in place (signature 6).
    void rewrite(const NtxBuilder& builder, const NtxProgress& progress = {});
    // Empties the index (header and one empty root).
    void clear();

    // ---- checking ----
    // Walks the whole tree and the free chain and lists every problem as a
    // sentence; entries (when given) receives the keys in tree order.
    std::vector<std::string> check(std::vector<NtxEntry>* entries = nullptr);
    // The same, handing each entry to each as the walk meets it (nothing is
    // kept: memory does not grow with the index).
    std::vector<std::string> check(const NtxEntryVisitor& each);
    // The depth of the tree (1 = the root is a leaf).
    int depth();

    struct Page;

private:
    NtxFile();

    struct PathStep {
        uint32_t page;
        int idx;
    };

    // Operation bracket: lock (shared use), header freshness, flush.
    class Op;
    friend class Op;

    [[noreturn]] void corrupt(const std::string& what) const;
    [[noreturn]] void ioFailure(int gen, int err, const std::string& what) const;
    void readHeader(NtxHeader& h, bool full);
    void refreshSize();
    Page* page(uint32_t off);
    Page* writable(uint32_t off);
    uint32_t takeOffset();
    uint32_t allocPage();
    void freePage(uint32_t off);
    void flush(const NtxHeader& before);
    void writePage(uint32_t off, const unsigned char* b, uint64_t& end);
    void writeHeaderFields(uint16_t version, uint32_t root, uint32_t freePage);
    void dropCache();
    void trimCache();
    void lockIndex();
    void unlockIndex();
    // In shared use, after taking the lock: when the name now leads to
    // another file (a rebuild elsewhere renamed a new one over it), goes on
    // with that file.
    void followRename();

    // cursor helpers
    // Descends to (key, recno) as if equal keys were in record order;
    // false (no position) when that descent does not meet the entry.
    bool seekPair(std::string_view key, uint32_t recno);
    void descendFirst(uint32_t off);
    void descendLast(uint32_t off);
    // The record of item idx of the cursor's deepest page; false when that
    // page has no such item.
    bool cursorItem(int idx, uint32_t& recno);
    uint32_t settleForward();
    uint32_t settleBackward();
    uint32_t cursorRecno();
    void fixUnderflow(std::vector<PathStep>& path);
    void walk(uint32_t off, int level, int& leafLevel, std::vector<char>& seen, std::vector<std::string>& problems,
              const NtxEntryVisitor* visit, std::string& lastKey, bool& haveLast, uint64_t& count);

    std::string path_;
    int fd_ = -1;
    bool shared_ = false;
    bool readOnly_ = false;
    NtxHeader hdr_;
    uint64_t fileSize_ = 0;  // bytes in the file as last seen
    uint64_t lockOffset_ = kNtxLockOffset;
    int64_t pathCheckedAt_ = 0;  // when the name was last seen to lead here (ns)
    int opDepth_ = 0;
    bool headerDirty_ = false;
    uint64_t serial_ = 0;  // bumped whenever the cached view of the file changes

    std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
    std::vector<uint32_t> dirty_;  // pages changed or taken by the running update
    std::vector<uint32_t> fresh_;  // pages of dirty_ taken by it (nothing on disk points at them)
    std::vector<uint32_t> freed_;  // pages it lets go of (linked as free only once it is on disk)
    bool chainTaken_ = false;      // it took pages from the free chain

    std::vector<PathStep> cursor_;
    uint64_t cursorSerial_ = 0;

    // In shared use, the reads within one move snapshot run under one lock
    // taken by the first of them and given back when the snapshot ends (or
    // before a change): the header is checked once and the pages stay as
    // they were read.
    std::unique_ptr<Op> hold_;
    bool holding_ = false;       // the hold's own operation is being opened
    uint64_t holdSnapshot_ = 0;  // the snapshot number the hold was taken in
    void startHold();
    void endHold();
    // Another user waits for the index lock (a waiter marks the byte after
    // the lock byte with a read lock while it waits).
    bool othersWaiting();
    // After a hold was given back: lets a waiting user have the lock first
    // (a bounded wait).
    void yieldToWaiters();
    void markWaiting(bool on);
};

}  // namespace dovrel
