// Dialect tables (see dialect.h). Every offset and length comes from the
// descriptors and is checked against the record length before a plan is
// accepted, so translating a record never reads or writes past either
// buffer.
#include "platform/table/dialect.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/value/value.h"

namespace dovrel::dialect {

namespace {

// Keeps an unprintable type byte from garbling the refusal message: 'P' is shown as itself, byte
// 0x01 as the text 0x01.
std::string typeText(unsigned char t) {
    if (std::isprint(t)) return std::string(1, static_cast<char>(t));
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", t);
    return b;
}

// Built byte by byte, so p needs no alignment and the host's byte order does not matter. The casts
// come before the shifts because p[3] << 24 on a plain int could run into the sign bit.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// A negative bit, or one past the flag bytes, reads as clear, and that is decided before flags is
// touched; translate relies on this for tables without _NullFlags, whose length is 0. Bit 9 is
// mask 0x02 of byte 1.
bool bitSet(const unsigned char* flags, uint32_t flagsLen, int bit) {
    if (bit < 0 || static_cast<uint32_t>(bit) / 8 >= flagsLen) return false;
    return (flags[bit / 8] >> (bit % 8)) & 1;
}

// Right-aligns text in a field of width len; asterisks when it does not fit.
void putRight(char* out, uint32_t len, const char* text, int n) {
    // A negative n is a failed snprintf. Testing n against len first also keeps the subtraction
    // below from wrapping.
    if (n < 0 || static_cast<uint32_t>(n) > len) {
        std::memset(out, '*', len);
        return;
    }
    // The bytes to the left are not written here: they keep the blanks translate put there. "42"
    // in a field of 11 lands at out + 9, without its terminating zero.
    std::memcpy(out + len - static_cast<uint32_t>(n), text, static_cast<size_t>(n));
}

// How the fields of one source type are shown and read.
struct TypeRule {
    enum class Width : uint8_t {
        Source,        // as the field is stored
        Fixed,         // `width`
        DecimalsHigh,  // as stored, the decimals byte being the width's high byte
        TwoPerByte,    // two hex digits a stored byte
        Marker,        // the marker's
    };
    enum class Decimals : uint8_t {
        None,
        Own,        // the field's, fewer than its width less one
        OwnUpTo15,  // the field's, at most 15
        Four,
    };
    unsigned char type;  // the source type, upper case
    char shownAs;        // the type the program sees
    FieldPlan::Op op = FieldPlan::Op::Copy;
    Width widthFrom = Width::Source;
    uint32_t width = 0;  // with Width::Fixed
    Decimals decimals = Decimals::None;
    uint32_t needLen = 0;  // the stored width it must have (0: any), named when refused
    uint32_t altLen = 0;   // another stored width it may have (0: none), read with altOp
    FieldPlan::Op altOp = FieldPlan::Op::Copy;
    const char* marker = nullptr;  // the text of a Marker field
};

using Op = FieldPlan::Op;
using Width = TypeRule::Width;
using Decimals = TypeRule::Decimals;

// clang-format off
constexpr TypeRule kFoxProRules[] = {
    {.type = 'C', .shownAs = 'C', .widthFrom = Width::DecimalsHigh},
    {.type = 'F', .shownAs = 'N', .decimals = Decimals::Own},
    {.type = 'N', .shownAs = 'N', .decimals = Decimals::Own},
    {.type = 'D', .shownAs = 'D', .needLen = 8},
    {.type = 'L', .shownAs = 'L', .needLen = 1},
    {.type = 'M', .shownAs = 'M', .widthFrom = Width::Fixed, .width = 10, .needLen = 10, .altLen = 4,
     .altOp = Op::Memo4},
    {.type = 'G', .shownAs = 'C', .op = Op::Marker, .widthFrom = Width::Marker, .needLen = 4, .altLen = 10,
     .altOp = Op::Marker, .marker = "<general>"},
    {.type = 'W', .shownAs = 'C', .op = Op::Marker, .widthFrom = Width::Marker, .needLen = 4, .altLen = 10,
     .altOp = Op::Marker, .marker = "<blob>"},
    {.type = 'I', .shownAs = 'N', .op = Op::Int32, .widthFrom = Width::Fixed, .width = 11, .needLen = 4},
    {.type = 'B', .shownAs = 'N', .op = Op::Double, .widthFrom = Width::Fixed, .width = 20,
     .decimals = Decimals::OwnUpTo15, .needLen = 8},
    {.type = 'Y', .shownAs = 'N', .op = Op::Currency, .widthFrom = Width::Fixed, .width = 21,
     .decimals = Decimals::Four, .needLen = 8},
    {.type = 'T', .shownAs = 'C', .op = Op::DateTime, .widthFrom = Width::Fixed, .width = 19, .needLen = 8},
    {.type = 'V', .shownAs = 'C', .op = Op::Varchar},
    {.type = 'Q', .shownAs = 'C', .op = Op::Varbinary, .widthFrom = Width::TwoPerByte},
};

// The fixed widths fit the longest value: -2147483648 takes 11 characters, and an O value below
// 1e15 takes a sign, 15 digits, the point and 4 decimals, 21 in all.
constexpr TypeRule kLevel7Rules[] = {
    {.type = 'C', .shownAs = 'C'},
    {.type = 'F', .shownAs = 'N', .decimals = Decimals::Own},
    {.type = 'N', .shownAs = 'N', .decimals = Decimals::Own},
    {.type = 'D', .shownAs = 'D', .needLen = 8},
    {.type = 'L', .shownAs = 'L', .needLen = 1},
    {.type = 'M', .shownAs = 'M', .needLen = 10},
    {.type = 'B', .shownAs = 'C', .op = Op::Marker, .widthFrom = Width::Marker, .needLen = 10, .marker = "<binary>"},
    {.type = 'G', .shownAs = 'C', .op = Op::Marker, .widthFrom = Width::Marker, .needLen = 10, .marker = "<general>"},
    {.type = 'I', .shownAs = 'N', .op = Op::Int32Flipped, .widthFrom = Width::Fixed, .width = 11, .needLen = 4},
    {.type = '+', .shownAs = 'N', .op = Op::Int32Flipped, .widthFrom = Width::Fixed, .width = 11, .needLen = 4},
    {.type = 'O', .shownAs = 'N', .op = Op::DoubleFlipped, .widthFrom = Width::Fixed, .width = 21,
     .decimals = Decimals::Four, .needLen = 8},
};
// clang-format on

constexpr TypeRule kDbase2Rules[] = {
    {.type = 'C', .shownAs = 'C'},
    {.type = 'N', .shownAs = 'N', .decimals = Decimals::Own},
    {.type = 'L', .shownAs = 'L', .needLen = 1},
};

// Where a dialect's field descriptors keep what they say, and its rules.
struct Layout {
    size_t slot;       // bytes a descriptor
    size_t maxFields;  // descriptors read at the most (0: all up to 0x0D)
    // Offsets from the start of a descriptor. The layouts below are filled by position, so a
    // member added or moved here must be added or moved in each of them.
    int nameLen, typeAt, lenAt, decAt;
    int flagsAt;      // the flags byte (0x02: may be null), and a '0' field
                      // holds _NullFlags; -1: neither
    bool typeFirst;   // a field's type and width are checked before it is
                      // checked against the record length
    bool needsField;  // descriptors not ended by 0x0D must hold a field
    bool oneByte;     // a width of 1 is named "1 byte" (else "1 bytes")
    std::span<const TypeRule> rules;
};

constexpr Layout kFoxPro{32, 0, 11, 11, 16, 17, 18, false, true, false, kFoxProRules};
constexpr Layout kLevel7{48, 0, 32, 32, 33, 34, -1, false, false, false, kLevel7Rules};
// 32 descriptors of 16 bytes after the 8-byte header fill 520 of the 521 bytes, leaving one for
// the 0x0D.
constexpr Layout kDbase2{16, 32, 11, 11, 12, 15, -1, true, false, true, kDbase2Rules};

std::string mismatch(uint32_t recLen) {
    return "record length " + std::to_string(recLen) + " does not match the fields";
}

// The plan of the descriptors desc by the layout's rules.
std::string planFields(const Layout& layout, const unsigned char* desc, size_t descLen, uint32_t recLen,
                       RecordPlan& plan) {
    // Clears what an earlier use left. After a refusal the plan may be half filled, so a caller
    // must drop it unless the result is "", as parseDbfHeader does.
    plan = RecordPlan{};
    // Offset of the next field in the stored record; byte 0 is the deletion flag.
    uint32_t src = 1;
    int bits = 0;
    // Flag bits are numbered after the loop, because only then is it known whether the table has
    // _NullFlags at all. Until then this notes which plans want a bit.
    struct Pending {
        size_t index;
        bool nullable, variable;
    };
    std::vector<Pending> pending;
    bool ended = false;
    for (size_t slot = 0, n = 0; slot + layout.slot <= descLen && (layout.maxFields == 0 || n < layout.maxFields);
         slot += layout.slot, ++n) {
        const unsigned char* d = desc + slot;
        if (d[0] == 0x0D) {
            ended = true;
            break;
        }
        std::string name;
        for (int i = 0; i < layout.nameLen && d[i]; ++i) name += static_cast<char>(std::toupper(d[i]));
        // A zero first byte gives an empty name and is refused here, not taken as the end of the
        // list.
        if (name.empty()) return "a field descriptor has no name";
        const unsigned char t = static_cast<unsigned char>(std::toupper(d[layout.typeAt]));
        const uint32_t len = d[layout.lenAt];
        const int dec = d[layout.decAt];
        // With this, srcLen is at least 1, which translate needs when it reads a V or Q field's
        // last byte at srcLen - 1.
        if (len == 0) return "field " + name + " has length 0";
        const TypeRule* r = nullptr;
        for (const TypeRule& rule : layout.rules)
            if (rule.type == t) r = &rule;
        const bool alt = r && r->altLen != 0 && len == r->altLen;
        // The unknown type must be tested first, since the other tests go through r. Decimals need
        // room for the point and a digit before it: width 5 accepts 3 decimals and refuses 4, as 4
        // + 1 >= 5.
        auto refusal = [&]() -> std::string {
            if (!r)
                return "field " + name + " has type '" + typeText(d[layout.typeAt]) + "', which is not supported";
            if (r->decimals == Decimals::Own && dec > 0 && static_cast<uint32_t>(dec) + 1 >= len)
                return "numeric field " + name + " has too many decimals";
            if (r->needLen != 0 && len != r->needLen && !alt)
                return "field " + name + " of type " + typeText(t) + " is not " + std::to_string(r->needLen) +
                       (layout.oneByte && r->needLen == 1 ? " byte" : " bytes") + " wide";
            return "";
        };
        // Only the order of the checks differs between layouts, and so which message a doubly
        // damaged table gets. Either way refusal has passed before r is used without a null test.
        if (layout.typeFirst)
            if (std::string why = refusal(); !why.empty()) return why;
        // r can still be null here when typeFirst is false. A FoxPro C field with width byte 44
        // and decimals byte 1 is 44 + 256 = 300 bytes wide.
        const uint32_t srcLen =
            r && r->widthFrom == Width::DecimalsHigh ? len + (static_cast<uint32_t>(dec) << 8) : len;
        // Keeps the field inside the stored record, so translate can read it without checks of its
        // own. The sum is taken in 64 bits so that it cannot wrap.
        if (static_cast<uint64_t>(src) + srcLen > recLen) return mismatch(recLen);
        if (layout.flagsAt >= 0 && t == '0') {
            // _NullFlags: the table's null and short-value bits.
            if (plan.nullFlagsLen == 0) {
                // The first such field is the one used. It gets no entry in fields, but its bytes
                // still count towards the record length.
                plan.nullFlags = src;
                plan.nullFlagsLen = len;
            }
            src += len;
            continue;
        }
        if (!layout.typeFirst)
            if (std::string why = refusal(); !why.empty()) return why;
        FieldPlan p;
        // A FoxPro M field 4 bytes wide takes altOp and has its binary block number turned into
        // text; one 10 bytes wide is copied as it stands.
        p.op = alt ? r->altOp : r->op;
        p.src = src;
        p.srcLen = srcLen;
        if (r->marker) p.marker = r->marker;
        FieldDesc f;
        f.name = name;
        f.type = r->shownAs;
        switch (r->widthFrom) {
            case Width::Source:
            case Width::DecimalsHigh: f.len = srcLen; break;
            case Width::Fixed: f.len = r->width; break;
            case Width::TwoPerByte: f.len = srcLen * 2; break;
            case Width::Marker: f.len = static_cast<uint32_t>(p.marker.size()); break;
        }
        switch (r->decimals) {
            case Decimals::None: break;
            case Decimals::Own: f.dec = dec; break;
            case Decimals::OwnUpTo15: f.dec = dec > 15 ? 15 : dec; break;
            case Decimals::Four: f.dec = 4; break;
        }
        // Goes by the type shown, so G and W fields, shown as C markers, do not make
        // parseDbfHeader choose a memo kind.
        if (f.type == 'M') plan.hasMemo = true;
        // The index is that of the entry pushed below, so this must come before fields grows.
        // fields and plans grow together and share their indexes.
        if (layout.flagsAt >= 0)
            pending.push_back({plan.fields.size(), (d[layout.flagsAt] & 0x02) != 0,
                               p.op == Op::Varchar || p.op == Op::Varbinary});
        f.offset = plan.logicalLength;
        p.dst = f.offset;
        p.dstLen = f.len;
        p.dec = f.dec;
        plan.logicalLength += f.len;
        // Tested after each field, which also keeps the running sum far from wrapping.
        if (plan.logicalLength > 0xFFFFFF) return "records are too long";
        plan.fields.push_back(std::move(f));
        plan.plans.push_back(std::move(p));
        src += srcLen;
    }
    // A list that starts with 0x0D passes this test even though it holds no field; without that
    // mark an empty result is refused.
    if (layout.needsField && !ended && descLen >= layout.slot && plan.fields.empty())
        return "the table has no field descriptors";
    // The fields must fill the record exactly: widths 10 and 8 need a record length of 19, the
    // deletion flag included.
    if (src != recLen) return mismatch(recLen) + " (" + std::to_string(src) + ")";
    // A V or Q field's short bit comes first, then its null bit; only a
    // table with _NullFlags has either.
    if (plan.nullFlagsLen != 0)
        for (const Pending& p : pending) {
            // Bits are handed out in field order. For a nullable C, a nullable V and a Q that is
            // not nullable: C has null bit 0, V short bit 1 and null bit 2, Q short bit 3.
            FieldPlan& fp = plan.plans[p.index];
            if (p.variable) fp.shortBit = bits++;
            if (p.nullable) fp.nullBit = bits++;
        }
    return "";
}

}  // namespace

// desc starts at byte 32 and runs to the header length, so it takes in the backlink too; the 0x0D
// before that ends the loop.
std::string planFoxPro(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan) {
    return planFields(kFoxPro, desc, descLen, recLen, plan);
}

// The caller has already moved desc past the 68-byte header.
std::string planLevel7(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan) {
    return planFields(kLevel7, desc, descLen, recLen, plan);
}

std::string planDbase2(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan) {
    return planFields(kDbase2, desc, descLen, recLen, plan);
}

// phys must hold the record length the plan was made with, and out logicalLength bytes. No
// terminator is written.
void translate(const RecordPlan& plan, const char* phys, char* out) {
    // This fill is the value of a null or empty field and the padding of a short one: the cases
    // below simply leave what they do not write.
    std::memset(out, ' ', plan.logicalLength);
    out[0] = phys[0];
    const auto* flags = reinterpret_cast<const unsigned char*>(phys) + plan.nullFlags;
    char text[64];
    for (const FieldPlan& p : plan.plans) {
        const char* s = phys + p.src;
        const auto* u = reinterpret_cast<const unsigned char*>(s);
        char* o = out + p.dst;
        if (bitSet(flags, plan.nullFlagsLen, p.nullBit)) continue;  // null: blank
        switch (p.op) {
            // Reads dstLen bytes of the source, which is right because the rules give Copy fields
            // equal stored and shown widths. A new Copy rule must keep that.
            case FieldPlan::Op::Copy: std::memcpy(o, s, p.dstLen); break;
            case FieldPlan::Op::Varchar:
            case FieldPlan::Op::Varbinary: {
                uint32_t n = p.srcLen;
                // With the short bit set, the last byte holds the value's length: 3 in the last
                // byte of a 10-byte field takes 3 bytes. The minimum stops a damaged length at the
                // 9 bytes before it. With the bit clear, the whole width is data.
                if (bitSet(flags, plan.nullFlagsLen, p.shortBit))
                    n = std::min<uint32_t>(u[p.srcLen - 1], p.srcLen - 1);
                if (p.op == FieldPlan::Op::Varchar) {
                    std::memcpy(o, s, n);
                } else {
                    static const char hex[] = "0123456789ABCDEF";
                    // Two digits a byte, 0x4F giving "4F", which fits because TwoPerByte made the
                    // field twice the stored width.
                    for (uint32_t i = 0; i < n; ++i) {
                        o[2 * i] = hex[u[i] >> 4];
                        o[2 * i + 1] = hex[u[i] & 15];
                    }
                }
                break;
            }
            case FieldPlan::Op::Int32: {
                const int32_t v = static_cast<int32_t>(le32(u));
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%d", v));
                break;
            }
            case FieldPlan::Op::Double: {
                double v;
                const uint64_t bitsOf = le64(u);
                std::memcpy(&v, &bitsOf, sizeof v);
                // Without this test "nan" or "inf" would fit the width and be shown as text. Below
                // 1e19 a whole number takes at most a sign and 19 digits, the field's 20; decimals
                // can still make it too wide, and putRight then writes asterisks.
                if (!std::isfinite(v) || std::fabs(v) >= 1e19) {
                    std::memset(o, '*', p.dstLen);
                    break;
                }
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%.*f", p.dec, v));
                break;
            }
            case FieldPlan::Op::Currency: {
                const int64_t v = static_cast<int64_t>(le64(u));
                // Negated as unsigned, because the lowest int64 has no positive counterpart.
                const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                // The value counts ten-thousandths. The sign is written apart from the digits,
                // since -5 has a whole part of 0 and would lose it: it must give -0.0005.
                putRight(o, p.dstLen, text,
                         std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                                       static_cast<unsigned long long>(mag / 10000),
                                       static_cast<unsigned long long>(mag % 10000)));
                break;
            }
            case FieldPlan::Op::DateTime: {
                // Held in 64 bits so that the step to the next day below cannot overflow.
                int64_t day = static_cast<int32_t>(le32(u));
                const uint32_t ms = le32(u + 4);
                if (day <= 0 || ms > 86'400'000) break;  // empty (or unreadable): blank
                // Rounds to the nearest second, which can reach the next day: 86,399,600 ms
                // becomes 86,400 seconds, shown as 00:00:00 of the day after.
                uint32_t secs = (ms + 500) / 1000;
                if (secs >= 86400) {
                    secs -= 86400;
                    ++day;
                }
                int y = 0, m = 0, d = 0;
                // A day past int32 skips the conversion and leaves y at 0, so the year test leaves
                // the field blank.
                if (day <= INT32_MAX) ymdFromDate(static_cast<int32_t>(day), y, m, d);
                if (y < 1 || y > 9999) break;
                const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u", y, m, d,
                                            secs / 3600, secs / 60 % 60, secs % 60);
                if (n == 19) std::memcpy(o, text, 19);
                break;
            }
            // Stored high byte first with the sign bit inverted: 80 00 00 05 is 5 and 7F FF FF FF
            // is -1.
            case FieldPlan::Op::Int32Flipped: {
                const uint32_t raw = static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 |
                                     static_cast<uint32_t>(u[2]) << 8 | u[3];
                if (raw == 0) break;  // never written: blank
                const int32_t v = static_cast<int32_t>(raw ^ 0x80000000u);
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%d", v));
                break;
            }
            case FieldPlan::Op::DoubleFlipped: {
                uint64_t raw = 0;
                for (int i = 0; i < 8; ++i) raw = raw << 8 | u[i];
                if (raw == 0) break;  // never written: blank
                // A set top bit marks a positive number, which has just that bit turned; a
                // negative one has all its bits inverted. BF F0 and six zero bytes give 1.0, 40 0F
                // and six FF bytes give -1.0.
                raw = (raw >> 63) ? raw & ~(1ull << 63) : ~raw;
                double v;
                std::memcpy(&v, &raw, sizeof v);
                if (!std::isfinite(v) || std::fabs(v) >= 1e15) {
                    std::memset(o, '*', p.dstLen);
                    break;
                }
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%.*f", p.dec, v));
                break;
            }
            case FieldPlan::Op::Memo4: {
                const uint32_t block = le32(u);
                if (block == 0) break;
                // The largest block number, 4294967295, just fills the 10 characters of the field.
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%u", block));
                break;
            }
            case FieldPlan::Op::Marker: {
                // The marker tells that the field points to something, not what. A 4-byte pointer
                // is binary and empty when 0; a wider one is text, empty when it holds nothing but
                // blanks, '0' digits and zero bytes.
                bool any = false;
                if (p.srcLen == 4)
                    any = le32(u) != 0;
                else
                    for (uint32_t i = 0; i < p.srcLen; ++i) any = any || (s[i] != ' ' && s[i] != '0' && s[i] != 0);
                if (any) std::memcpy(o, p.marker.data(), p.marker.size());
                break;
            }
        }
    }
}

}  // namespace dovrel::dialect
