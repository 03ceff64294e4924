// The memo file beside a table.
//
// dBASE III form (written and read):
//   block size 512; block 0 is the header
//   off 0  uint32  next free block: where the next new memo goes
//   off 4  508     unused (other writers leave leftovers here: ignored)
//   A memo starts at the first byte of its block and runs to the first 0x1A;
//   new memos are written at the next free block, ended by 0x1A 0x1A.
// dBASE IV form (read only):
//   off 0  uint32  next free block; off 20 uint16 block size (0 = 512)
//   each memo block starts FF FF 08 00, then a uint32 length that counts
//   these 8 bytes, then the text.
// FoxPro FPT form (read only; integers big-endian):
//   off 0  uint32  next free block; off 6 uint16 block size
//   each memo block: uint32 type (1 text, 0 picture), uint32 length, data.
// A block number of 0, past the next free block or past the end of the file
// is a damaged pointer and reads as no memo. Space of replaced memos is not
// reclaimed (the family's convention); a rewrite goes to the next free block.
// Block allocation between writers is guarded by an exclusive lock on a byte
// far beyond the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/table/tempfiles.h"

namespace dovrel {

enum class MemoKind { None, Dbt3, Dbt4, Fpt };

class DbtFile {
public:
    // Opens an existing memo file; raises the error (21 missing, 32 damaged
    // header) and returns nullptr on failure.
    static std::unique_ptr<DbtFile> open(const std::string& path, MemoKind kind, bool readOnly);
    // Writes a fresh dBASE III memo file (header only). False on failure,
    // with errno set.
    static bool create(const std::string& path);
    ~DbtFile();

    const std::string& path() const { return path_; }
    MemoKind kind() const { return kind_; }

    // The text of the memo at block; "" for no memo or a damaged pointer.
    std::string read(uint32_t block);
    // Stores text as a new memo and returns its block; 0 after a failure
    // (raised as error 24). Text must not contain 0x1A.
    uint32_t write(std::string_view text);
    // Empties the memo file (header only, next free 1), in place. False on
    // failure.
    bool zap();
    // The two halves of a zap that puts an empty memo file in place with the
    // table: writeEmpty writes the header alone (next free 1, the rest kept)
    // into a new file beside the memo file; installEmpty renames it over the
    // memo file and goes on with it. Until installEmpty the memo file is as
    // it was. Both raise their failures (naming the file and the reason)
    // and return false. zapsIntoCopy: false for a memo file reached through
    // a link, which is emptied in place.
    bool zapsIntoCopy() const;
    bool writeEmpty(tempfiles::TempFile& out);
    bool installEmpty(tempfiles::TempFile& out);

private:
    DbtFile() = default;
    uint32_t readNextFree();

    std::string path_;
    int fd_ = -1;
    MemoKind kind_ = MemoKind::Dbt3;
    uint32_t blockSize_ = 512;
    uint32_t nextFree_ = 1;
    bool readOnly_ = false;
};

}  // namespace dovrel
