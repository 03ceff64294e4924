// An NTX index file as an order of a work area: it evaluates the key
// expression against the area's current record, answers the area's
// navigation in key order and keeps the file right through every change
// the area reports (see order.h for when each hook runs).
//
// Guarantees:
//   - a key change adds the entry under the new key before the record is
//     written and removes the old one after it, so a crash in between
//     leaves an extra entry (passed over by navigation and seek, reported
//     by the checker), never a record without one; a record whose entry
//     cannot be found under its old key is found by number;
//   - a key read from an index file is compiled so that evaluating it
//     changes nothing: a key that would assign, wait for a key or run
//     unknown code is refused, naming the file;
//   - every failure of the file layer (damage 32, lock 41, write 24) goes
//     to the error block with subsystem "DBFNTX" and the file name; Retry
//     repeats the step when the error allows it, otherwise the step gives
//     its failure value (no record, no change);
//   - a plain field key (NAME, ALIAS->NAME, FIELD->NAME) is read straight
//     from the record buffer; any other key goes through the key compiler.
#pragma once

#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "platform/table/ntxfile.h"
#include "platform/table/order.h"

namespace dovrel {

class WorkArea;

class NtxOrder : public IndexOrder {
public:
    // Opens an existing index file as an order of area, with the key
    // expression stored in its header. nullptr after the error was raised.
    static std::unique_ptr<NtxOrder> open(WorkArea& area, const std::string& path);
    // Builds a new index of every record of area on keyText (block, when
    // given, evaluates it; else the text is compiled) and writes it to path,
    // replacing a file that is there. nullptr after the error was raised.
    // The area's pointer is left where the scan ended; callers reposition.
    static std::unique_ptr<NtxOrder> create(WorkArea& area, const std::string& path, const std::string& keyText,
                                            std::shared_ptr<CodeBlock> block, const NtxProgress& progress);
    ~NtxOrder() override;

    std::string bagName() const override;
    std::string keyText() const override;
    char keyType() const override { return type_; }

    uint32_t first() override;
    uint32_t last() override;
    uint32_t next(uint32_t from) override;
    uint32_t prev(uint32_t from) override;
    uint32_t seek(const Value& key, bool& found) override;

    void beforeChange(uint32_t recno) override;
    bool beforeWrite(uint32_t recno) override;
    bool afterWrite(uint32_t recno) override;
    void writeFailed(uint32_t recno) override;
    void undoWrite(uint32_t recno) override;
    void takeBackAppended(uint32_t recno) override;
    bool entryMatches(uint32_t recno) override;
    void upcoming(bool forward, size_t max, std::vector<uint32_t>& out) override;
    std::unique_ptr<PendingRebuild> startRebuild() override;
    bool appended(uint32_t recno) override;
    void rebuild() override;
    void cleared() override;

    // Rebuilds the whole index from the table with its own key (ORDLISTREB).
    bool rebuildFrom(const NtxProgress& progress);
    // Checks the index against its table: the tree's own soundness, every
    // record 1..LASTREC() present once, no other record number, every key
    // equal to the key expression of its record. Each problem is a sentence.
    std::vector<std::string> verify();

    NtxFile& file() { return *file_; }

    // The look an open takes at whether the index fits its table, at a cost
    // that does not grow with either: a sample of entries spread over the
    // index (their keys must be their records' keys) and the table's last
    // records (they must have entries). "" when it fits, or when the look
    // cannot tell; otherwise what it found, as a sentence about "it".
    std::string fitCheck();

private:
    NtxOrder(WorkArea& area, std::unique_ptr<NtxFile> file);

    // How the key of the current record is computed: a plain field read
    // from the record buffer, else the given block, else the compiled text
    // (errors name the index file `path`). False after the compiler raised
    // a syntax error.
    bool bindKey(const std::string& text, std::shared_ptr<CodeBlock> block, const std::string& path);
    Value keyValue();
    // The stored key bytes (size bytes) of the current record, into k.
    void keyInto(std::string& k, uint16_t size, uint16_t dec);
    // r, or the nearest entry in the direction of travel whose record the
    // table has (0 when none).
    uint32_t visible(uint32_t r, bool forward);
    std::string currentKey();
    // Collects the key of every record of the table (natural order),
    // reporting progress as the first half of a build (total: twice the
    // record count).
    void scanKeys(NtxBuilder& builder, uint16_t size, uint16_t dec, const NtxProgress& progress);

    WorkArea& area_;
    std::unique_ptr<NtxFile> file_;
    char type_ = 'C';
    int fieldPos_ = 0;                  // plain field key: its position
    std::shared_ptr<CodeBlock> block_;  // otherwise the compiled key
    // A change under way: the record's key before it, and the key it has
    // after it once known (with whether that entry was added yet).
    struct Noted {
        uint32_t recno;
        std::string old;
        std::string now;
        bool added;
    };
    std::vector<Noted> noted_;
    // The change afterWrite finished last, for undoWrite.
    std::optional<Noted> lastWritten_;
    // The entry the last step landed on when its key was not its record's:
    // the next step goes on from that entry (found again by its own key
    // when another user's change moved the cursor's pages meanwhile), not
    // from the record's real key.
    uint32_t strayRec_ = 0;
    std::string strayKey_;
    std::string scratch_;  // the current record's key, for entryMatches
    // The key a step from record `from` starts at, when it is not the
    // cursor's (false: found by a walk).
    bool keyToStepFrom(uint32_t from, uint32_t strayRec, std::string& key);
    class Rebuild;
    friend class Rebuild;
};

}  // namespace dovrel
