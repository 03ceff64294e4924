// Dialect tables (see dialect.h). Every offset and length comes from the
// descriptors and is checked against the record length before a plan is
// accepted, so translating a record never reads or writes past either
// buffer.
#include "platform/table/dialect.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dovrel::dialect {

namespace {

std::string typeText(unsigned char t) {
    if (std::isprint(t)) return std::string(1, static_cast<char>(t));
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", t);
    return b;
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

bool bitSet(const unsigned char* flags, uint32_t flagsLen, int bit) {
    if (bit < 0 || static_cast<uint32_t>(bit) / 8 >= flagsLen) return false;
    return (flags[bit / 8] >> (bit % 8)) & 1;
}

// Right-aligns text in a field of width len; asterisks when it does not fit.
void putRight(char* out, uint32_t len, const char* text, int n) {
    if (n < 0 || static_cast<uint32_t>(n) > len) {
        std::memset(out, '*', len);
        return;
    }
    std::memcpy(out + len - static_cast<uint32_t>(n), text, static_cast<size_t>(n));
}

// The civil date of a Julian day number.
void civil(int64_t jdn, int& y, int& m, int& d) {
    int64_t a = jdn + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

}  // namespace

std::string planFoxPro(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan) {
    plan = RecordPlan{};
    uint32_t src = 1;
    int bits = 0;
    struct Pending {
        size_t index;
        bool nullable, variable;
    };
    std::vector<Pending> pending;
    bool ended = false;
    for (size_t slot = 0; slot + 32 <= descLen; slot += 32) {
        const unsigned char* d = desc + slot;
        if (d[0] == 0x0D) {
            ended = true;
            break;
        }
        std::string name;
        for (int i = 0; i < 11 && d[i]; ++i) name += static_cast<char>(std::toupper(d[i]));
        if (name.empty()) return "a field descriptor has no name";
        const unsigned char t = static_cast<unsigned char>(std::toupper(d[11]));
        uint32_t len = d[16];
        int dec = d[17];
        const unsigned char flags = d[18];
        if (len == 0) return "field " + name + " has length 0";
        if (static_cast<uint64_t>(src) + len > recLen)
            return "record length " + std::to_string(recLen) + " does not match the fields";
        if (t == '0') {
            // _NullFlags: the table's null and short-value bits.
            if (plan.nullFlagsLen == 0) {
                plan.nullFlags = src;
                plan.nullFlagsLen = len;
            }
            src += len;
            continue;
        }
        FieldPlan p;
        p.src = src;
        p.srcLen = len;
        FieldDesc f;
        f.name = name;
        auto needLen = [&](uint32_t want) -> std::string {
            return len == want ? std::string()
                               : "field " + name + " of type " + typeText(t) + " is not " + std::to_string(want) +
                                     " bytes wide";
        };
        std::string problem;
        switch (t) {
            case 'C':
                f.type = 'C';
                f.len = len + (static_cast<uint32_t>(dec) << 8);
                p.srcLen = f.len;
                if (static_cast<uint64_t>(src) + f.len > recLen)
                    return "record length " + std::to_string(recLen) + " does not match the fields";
                len = f.len;
                break;
            case 'F':
            case 'N':
                f.type = 'N';
                f.len = len;
                f.dec = dec;
                if (dec > 0 && static_cast<uint32_t>(dec) + 1 >= len)
                    problem = "numeric field " + name + " has too many decimals";
                break;
            case 'D':
                f.type = 'D';
                f.len = 8;
                problem = needLen(8);
                break;
            case 'L':
                f.type = 'L';
                f.len = 1;
                problem = needLen(1);
                break;
            case 'M':
                f.type = 'M';
                f.len = 10;
                if (len == 4) p.op = FieldPlan::Op::Memo4;
                else problem = needLen(10);
                plan.hasMemo = true;
                break;
            case 'G':
            case 'W':
                f.type = 'C';
                p.op = FieldPlan::Op::Marker;
                p.marker = t == 'G' ? "<general>" : "<blob>";
                f.len = static_cast<uint32_t>(p.marker.size());
                if (len != 4 && len != 10) problem = needLen(4);
                break;
            case 'I':
                f.type = 'N';
                f.len = 11;
                p.op = FieldPlan::Op::Int32;
                problem = needLen(4);
                break;
            case 'B':
                f.type = 'N';
                f.len = 20;
                f.dec = dec > 15 ? 15 : dec;
                p.op = FieldPlan::Op::Double;
                problem = needLen(8);
                break;
            case 'Y':
                f.type = 'N';
                f.len = 21;
                f.dec = 4;
                p.op = FieldPlan::Op::Currency;
                problem = needLen(8);
                break;
            case 'T':
                f.type = 'C';
                f.len = 19;
                p.op = FieldPlan::Op::DateTime;
                problem = needLen(8);
                break;
            case 'V':
                f.type = 'C';
                f.len = len;
                p.op = FieldPlan::Op::Varchar;
                break;
            case 'Q':
                f.type = 'C';
                f.len = len * 2;
                p.op = FieldPlan::Op::Varbinary;
                break;
            default:
                problem = "field " + name + " has type '" + typeText(d[11]) + "', which is not supported";
        }
        if (!problem.empty()) return problem;
        pending.push_back({plan.fields.size(), (flags & 0x02) != 0, t == 'V' || t == 'Q'});
        f.offset = plan.logicalLength;
        p.dst = f.offset;
        p.dstLen = f.len;
        p.dec = f.dec;
        plan.logicalLength += f.len;
        if (plan.logicalLength > 0xFFFFFF) return "records are too long";
        plan.fields.push_back(std::move(f));
        plan.plans.push_back(std::move(p));
        src += len;
    }
    if (!ended && descLen >= 32 && plan.fields.empty()) return "the table has no field descriptors";
    if (src != recLen)
        return "record length " + std::to_string(recLen) + " does not match the fields (" + std::to_string(src) + ")";
    // A V or Q field's short bit comes first, then its null bit; only a
    // table with _NullFlags has either.
    if (plan.nullFlagsLen != 0)
        for (const Pending& p : pending) {
            FieldPlan& fp = plan.plans[p.index];
            if (p.variable) fp.shortBit = bits++;
            if (p.nullable) fp.nullBit = bits++;
        }
    return "";
}

std::string planLevel7(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan) {
    plan = RecordPlan{};
    uint32_t src = 1;
    for (size_t slot = 0; slot + 48 <= descLen; slot += 48) {
        const unsigned char* d = desc + slot;
        if (d[0] == 0x0D) break;
        std::string name;
        for (int i = 0; i < 32 && d[i]; ++i) name += static_cast<char>(std::toupper(d[i]));
        if (name.empty()) return "a field descriptor has no name";
        const unsigned char t = static_cast<unsigned char>(std::toupper(d[32]));
        const uint32_t len = d[33];
        const int dec = d[34];
        if (len == 0) return "field " + name + " has length 0";
        if (static_cast<uint64_t>(src) + len > recLen)
            return "record length " + std::to_string(recLen) + " does not match the fields";
        FieldPlan p;
        p.src = src;
        p.srcLen = len;
        FieldDesc f;
        f.name = name;
        f.len = len;
        auto needLen = [&](uint32_t want) -> std::string {
            return len == want ? std::string()
                               : "field " + name + " of type " + typeText(t) + " is not " + std::to_string(want) +
                                     " bytes wide";
        };
        std::string problem;
        switch (t) {
            case 'C': f.type = 'C'; break;
            case 'F':
            case 'N':
                f.type = 'N';
                f.dec = dec;
                if (dec > 0 && static_cast<uint32_t>(dec) + 1 >= len)
                    problem = "numeric field " + name + " has too many decimals";
                break;
            case 'D': f.type = 'D'; problem = needLen(8); break;
            case 'L': f.type = 'L'; problem = needLen(1); break;
            case 'M':
                f.type = 'M';
                problem = needLen(10);
                plan.hasMemo = true;
                break;
            case 'B':
            case 'G':
                f.type = 'C';
                p.op = FieldPlan::Op::Marker;
                p.marker = t == 'G' ? "<general>" : "<binary>";
                f.len = static_cast<uint32_t>(p.marker.size());
                problem = needLen(10);
                break;
            case 'I':
            case '+':
                f.type = 'N';
                f.len = 11;
                p.op = FieldPlan::Op::Int32Flipped;
                problem = needLen(4);
                break;
            case 'O':
                f.type = 'N';
                f.len = 21;
                f.dec = 4;
                p.op = FieldPlan::Op::DoubleFlipped;
                problem = needLen(8);
                break;
            default:
                problem = "field " + name + " has type '" + typeText(d[32]) + "', which is not supported";
        }
        if (!problem.empty()) return problem;
        f.offset = plan.logicalLength;
        p.dst = f.offset;
        p.dstLen = f.len;
        p.dec = f.dec;
        plan.logicalLength += f.len;
        if (plan.logicalLength > 0xFFFFFF) return "records are too long";
        plan.fields.push_back(std::move(f));
        plan.plans.push_back(std::move(p));
        src += len;
    }
    if (src != recLen)
        return "record length " + std::to_string(recLen) + " does not match the fields (" + std::to_string(src) + ")";
    return "";
}

std::string planDbase2(const unsigned char* desc, size_t descLen, uint32_t recLen, RecordPlan& plan) {
    plan = RecordPlan{};
    uint32_t src = 1;
    for (size_t slot = 0; slot + 16 <= descLen && slot < 32 * 16; slot += 16) {
        const unsigned char* d = desc + slot;
        if (d[0] == 0x0D) break;
        std::string name;
        for (int i = 0; i < 11 && d[i]; ++i) name += static_cast<char>(std::toupper(d[i]));
        if (name.empty()) return "a field descriptor has no name";
        const unsigned char t = static_cast<unsigned char>(std::toupper(d[11]));
        const uint32_t len = d[12];
        const int dec = d[15];
        if (len == 0) return "field " + name + " has length 0";
        FieldDesc f;
        f.name = name;
        f.len = len;
        switch (t) {
            case 'C': f.type = 'C'; break;
            case 'N':
                f.type = 'N';
                f.dec = dec;
                if (dec > 0 && static_cast<uint32_t>(dec) + 1 >= len)
                    return "numeric field " + name + " has too many decimals";
                break;
            case 'L':
                f.type = 'L';
                if (len != 1) return "field " + name + " of type L is not 1 byte wide";
                break;
            default: return "field " + name + " has type '" + typeText(d[11]) + "', which is not supported";
        }
        if (static_cast<uint64_t>(src) + len > recLen)
            return "record length " + std::to_string(recLen) + " does not match the fields";
        FieldPlan p;
        p.src = src;
        p.srcLen = len;
        f.offset = plan.logicalLength;
        p.dst = f.offset;
        p.dstLen = len;
        plan.logicalLength += len;
        plan.fields.push_back(std::move(f));
        plan.plans.push_back(std::move(p));
        src += len;
    }
    if (src != recLen)
        return "record length " + std::to_string(recLen) + " does not match the fields (" + std::to_string(src) + ")";
    return "";
}

void translate(const RecordPlan& plan, const char* phys, char* out) {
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
            case FieldPlan::Op::Copy:
                std::memcpy(o, s, p.dstLen);
                break;
            case FieldPlan::Op::Varchar:
            case FieldPlan::Op::Varbinary: {
                uint32_t n = p.srcLen;
                if (bitSet(flags, plan.nullFlagsLen, p.shortBit)) n = std::min<uint32_t>(u[p.srcLen - 1], p.srcLen - 1);
                if (p.op == FieldPlan::Op::Varchar) {
                    std::memcpy(o, s, n);
                } else {
                    static const char hex[] = "0123456789ABCDEF";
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
                if (!std::isfinite(v) || std::fabs(v) >= 1e19) {
                    std::memset(o, '*', p.dstLen);
                    break;
                }
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%.*f", p.dec, v));
                break;
            }
            case FieldPlan::Op::Currency: {
                const int64_t v = static_cast<int64_t>(le64(u));
                const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                putRight(o, p.dstLen, text,
                         std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                                       static_cast<unsigned long long>(mag / 10000),
                                       static_cast<unsigned long long>(mag % 10000)));
                break;
            }
            case FieldPlan::Op::DateTime: {
                int64_t day = static_cast<int32_t>(le32(u));
                const uint32_t ms = le32(u + 4);
                if (day <= 0 || ms > 86'400'000) break;  // empty (or unreadable): blank
                uint32_t secs = (ms + 500) / 1000;
                if (secs >= 86400) {
                    secs -= 86400;
                    ++day;
                }
                int y = 0, m = 0, d = 0;
                civil(day, y, m, d);
                if (y < 1 || y > 9999) break;
                const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02u:%02u:%02u", y, m, d, secs / 3600,
                                            secs / 60 % 60, secs % 60);
                if (n == 19) std::memcpy(o, text, 19);
                break;
            }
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
                putRight(o, p.dstLen, text, std::snprintf(text, sizeof text, "%u", block));
                break;
            }
            case FieldPlan::Op::Marker: {
                bool any = false;
                if (p.srcLen == 4) any = le32(u) != 0;
                else
                    for (uint32_t i = 0; i < p.srcLen; ++i) any = any || (s[i] != ' ' && s[i] != '0' && s[i] != 0);
                if (any) std::memcpy(o, p.marker.data(), p.marker.size());
                break;
            }
        }
    }
}

}  // namespace dovrel::dialect
