// The bulk NTX writer: an index built from every key at once (index
// creation, reindex, pack) rather than by inserting key after key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/table/ntxfile.h"

namespace dovrel {

// The memory a build's sort may use before it sorts in runs written to
// temporary files beside the index and merges them: DOVREL_SORT_MEMORY (in
// MiB, at least 1) when set, else 256 MiB; set() replaces it.
uint64_t ntxSortBudget();
void setNtxSortBudget(uint64_t bytes);

// Collects (key, record) pairs, sorts them and writes a complete index file
// bottom up: leaves filled to max with the last two balanced, each interior
// level likewise, the root written last.
//
// Keys are sorted eight bytes at a time: by their first eight, then only the
// runs still tied by the next eight, and so on, so a key's bytes are read a
// few times in all rather than at every comparison. Beyond the sort budget
// (when the builder knows the index's path) the pairs collected so far are
// sorted and written to a run file beside the index, and the runs are
// merged as the tree is written; memory then stays near the budget at any
// table size. The run files carry our temporary naming, so a killed build's
// are removed with the other leftovers.
class NtxBuilder {
public:
    explicit NtxBuilder(uint16_t keySize, std::string indexPath = "");
    ~NtxBuilder();
    NtxBuilder(const NtxBuilder&) = delete;
    NtxBuilder& operator=(const NtxBuilder&) = delete;
    void reserve(size_t n);
    // key is keySize bytes. Throws NtxFailure when a run cannot be written.
    void add(const char* key, uint32_t recno);
    size_t size() const { return total_; }
    // Sorts by key bytes, equal keys by record number.
    void sort();
    // Writes the whole file through fd (from offset 0; the file is truncated
    // to its new length). Header fields other than the sizes are taken from
    // hdr (signature, version, key text, decimals). Throws NtxFailure.
    void write(int fd, const std::string& name, NtxHeader hdr, const NtxProgress& progress) const;

private:
    struct Run {
        int fd = -1;
        std::string name;
        uint64_t count = 0;
    };
    void sortChunk();
    void spill();
    // Calls each(key, recno) for every pair in sorted order.
    void forEach(const std::function<void(const char*, uint32_t)>& each) const;

    uint16_t keySize_;
    std::string indexPath_;
    size_t chunkLimit_ = 0;  // pairs held in memory before a run is written
    size_t total_ = 0;
    std::vector<char> keys_;
    std::vector<uint32_t> recnos_;
    std::vector<uint32_t> order_;
    std::vector<Run> runs_;
};

}  // namespace dovrel
