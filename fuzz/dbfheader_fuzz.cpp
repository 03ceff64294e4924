// Feeds arbitrary bytes to the table header parse as the start of a table
// file, with no file at all. The parse must never crash or read past the
// bytes it is given, must name every fault it finds, and a header it accepts
// must be one the reader can use: the header length within the file, the
// fields laid end to end filling the record, and for a translated dialect a
// plan whose every field lies inside both the physical and the logical
// record (translating a record of the accepted length is run, so the
// sanitizers see any step outside it). The same bytes cut short must parse
// to a fault or to the same layout.
//
// The seeds (fuzz/corpus/dbfheader_fuzz) are small tables of every layout
// the parse reads, from their first byte to a record or two past the header.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/table/dbfheader.h"

using namespace dovrel;

namespace {

[[noreturn]] void fail(const char* what, const DbfHeader& h) {
    std::fprintf(stderr, "header parse: %s (version 0x%02X, problem \"%s\")\n", what, h.version,
                 h.problem.c_str());
    std::abort();
}

// A header the parse accepted must hold together.
void checkAccepted(const DbfHeader& h, uint64_t fileSize) {
    if (!h.problem.empty()) fail("a problem without a fault", h);
    if (h.headerLength < 32 || h.headerLength > fileSize) fail("header length outside the file", h);
    if (h.recordLength == 0) fail("record length 0", h);
    if (h.hasMemoFields != (h.memoKind != MemoKind::None)) fail("memo kind and memo fields disagree", h);
    const uint32_t logical = h.plan ? h.plan->logicalLength : h.recordLength;
    uint32_t offset = 1;
    for (const FieldDesc& f : h.fields) {
        if (f.name.empty()) fail("a field without a name", h);
        if (f.len == 0 || f.offset != offset) fail("fields not laid end to end", h);
        if (f.type != 'C' && f.type != 'N' && f.type != 'D' && f.type != 'L' && f.type != 'M')
            fail("a field type the engine does not know", h);
        if (f.type == 'D' && f.len != 8) fail("a date field not 8 wide", h);
        offset += f.len;
    }
    if (offset != logical) fail("fields do not fill the record", h);
    if (!h.plan) return;
    if (h.plan->fields.size() != h.fields.size() || h.plan->plans.size() != h.fields.size())
        fail("plan and fields disagree", h);
    for (const FieldPlan& p : h.plan->plans) {
        if (static_cast<uint64_t>(p.src) + p.srcLen > h.recordLength) fail("a field past the physical record", h);
        if (static_cast<uint64_t>(p.dst) + p.dstLen > logical) fail("a field past the logical record", h);
    }
    if (h.plan->nullFlagsLen && static_cast<uint64_t>(h.plan->nullFlags) + h.plan->nullFlagsLen > h.recordLength)
        fail("null flags past the physical record", h);
    // Translating a record of the length accepted stays inside both buffers.
    std::vector<char> phys(h.recordLength, ' '), out(logical);
    dialect::translate(*h.plan, phys.data(), out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the bytes of the input, so that a read past them is seen.
    const std::vector<unsigned char> bytes(data, data + size);
    const DbfHeader whole = parseDbfHeader(bytes.data(), bytes.size(), size);
    if ((whole.fault == DbfHeader::Fault::None) != whole.problem.empty()) fail("a fault without a problem", whole);
    if (whole.fault == DbfHeader::Fault::None) checkAccepted(whole, size);

    // The same file with only part of its header read.
    const size_t part = size / 2;
    const std::vector<unsigned char> front(data, data + part);
    const DbfHeader cut = parseDbfHeader(front.data(), front.size(), size);
    if (cut.fault == DbfHeader::Fault::None) {
        if (whole.fault != DbfHeader::Fault::None || cut.fields.size() != whole.fields.size() ||
            cut.headerLength != whole.headerLength)
            fail("a header cut short reads differently", cut);
    }
    return 0;
}
