// Field descriptors: one field of a table as its header stores it, and a
// field entry as a table is created with it. Shared by the table file, the
// work area and every command that reads or builds a structure, without
// their headers.
#pragma once

#include <cstdint>
#include <string>

namespace dovrel {

// One field of a table, as stored in its descriptor.
struct FieldDesc {
    std::string name;     // upper case, at most 10 characters
    char type = 'C';      // C N D L M (F is reported as N); others are refused
    uint32_t len = 0;     // width in the record (C may exceed 255)
    int dec = 0;          // decimals (N only; 0 otherwise)
    uint32_t offset = 0;  // offset of the field inside the record buffer
};

// A field entry for DBCREATE and as DBSTRUCT reports it.
struct FieldSpec {
    std::string name;
    char type = 'C';
    int len = 0;
    int dec = 0;
};

}  // namespace dovrel
