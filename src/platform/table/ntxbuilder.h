// The bulk NTX writer: an index built from every key at once (index
// creation, reindex, pack) rather than by inserting key after key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/table/ntxfile.h"

namespace dovrel {

// Collects (key, record) pairs, sorts them and writes a complete index file
// bottom up: leaves filled to max with the last two balanced, each interior
// level likewise, the root written last.
class NtxBuilder {
public:
    explicit NtxBuilder(uint16_t keySize);
    void reserve(size_t n);
    // key is keySize bytes.
    void add(const char* key, uint32_t recno);
    size_t size() const { return recnos_.size(); }
    // Sorts by key bytes, equal keys by record number.
    void sort();
    // Writes the whole file through fd (from offset 0; the file is truncated
    // to its new length). Header fields other than the sizes are taken from
    // hdr (signature, version, key text, decimals). Throws NtxFailure.
    void write(int fd, const std::string& name, NtxHeader hdr, const NtxProgress& progress) const;

private:
    uint16_t keySize_;
    std::vector<char> keys_;
    std::vector<uint32_t> recnos_;
    std::vector<uint32_t> order_;
};

}  // namespace dovrel
