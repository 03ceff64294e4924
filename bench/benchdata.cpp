// Generator of the benchmark tables (see benchdata.h). The bytes are written
// directly in the dBASE III layout so that the generator does not depend on
// the engine it measures; a fixed-seed generator makes them reproducible.
#include "benchdata.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dovrel::bench {

namespace {

// splitmix64: small, fast and the same on every platform.
struct Rng {
    uint64_t s;
    uint64_t next() {
        // The state only moves by a fixed odd step, with unsigned wrap-around intended; the two
        // multiply-and-shift rounds scatter it into the returned value. One call is exactly one
        // step of the state.
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes one draw and gives 0 to n - 1; n must not be zero.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

const char* const kSurnames[] = {
    "JONES",  "BROWN", "TAYLOR",   "WILSON", "JOHNSON",  "DAVIES", "ROBINSON", "WRIGHT",    "THOMAS", "EVANS",
    "WALKER", "WHITE", "ROBERTS",  "GREEN",  "HALL",     "WOOD",   "JACKSON",  "CLARKE",    "PATEL",  "KHAN",
    "LEWIS",  "JAMES", "PHILLIPS", "MASON",  "MITCHELL", "ROSE",   "DAVIS",    "RODRIGUEZ", "COX",    "ALEXANDER",
    "MORGAN", "MOORE", "MARTIN",   "PRICE",  "KING",     "BELL",   "GARCIA",   "HUGHES",    "LOPEZ",  "FISHER",
    "BAKER",  "ADAMS", "CAMPBELL", "PARKER", "YOUNG",    "ALLEN",  "HARRIS",   "LEE",
};
// No name in kSurnames begins with SM, so the share of SM records depends only on how often
// fillRecord picks from this list.
const char* const kSmSurnames[] = {"SMITH", "SMALL", "SMART", "SMYTHE"};
const char* const kGiven[] = {
    "JOHN",  "MARY",  "PETER", "ANNA", "PAUL",  "SARAH", "DAVID",  "LAURA", "MARK",  "EMMA",
    "JAMES", "ALICE", "TOM",   "KATE", "SIMON", "RUTH",  "OLIVER", "GRACE", "HENRY", "JANE",
};
const char* const kCities[] = {
    "LONDON", "PARIS",  "BERLIN", "MADRID", "ROME",     "VIENNA",    "DUBLIN",     "OSLO",
    "LISBON", "PRAGUE", "WARSAW", "ATHENS", "BRUSSELS", "AMSTERDAM", "COPENHAGEN", "HELSINKI",
};

// The array is taken by reference so that its length comes from its type, and a list can grow or
// shrink without a count to keep in step.
template <size_t N>
const char* pick(Rng& r, const char* const (&list)[N]) {
    return list[r.below(N)];
}

// Fills a fixed-width field from the left, pads it with spaces and cuts longer text. No
// terminating zero is written, as the next field starts right after.
void putText(char* dst, size_t width, const std::string& text) {
    std::memset(dst, ' ', width);
    std::memcpy(dst, text.data(), text.size() < width ? text.size() : width);
}

// Right-aligns as numeric fields need: "123.05" in width 12 gets six spaces before it. Text that
// is too long keeps its leading characters.
void putRight(char* dst, size_t width, const char* text) {
    size_t n = std::strlen(text);
    std::memset(dst, ' ', width);
    if (n > width) n = width;
    std::memcpy(dst + width - n, text, n);
}

struct Field {
    const char* name;
    char type;
    uint8_t len;
    uint8_t dec;
};

// The lengths add up to 74, and the deletion flag makes the 75 of kBenchRecordLength. fillRecord
// writes these fields by hand in this order and with these widths, so a change here must be made
// there and in the constant too.
const Field kFields[] = {
    {"ID", 'N', 8, 0},      {"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"ZIP", 'C', 5, 0},
    {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 5, 0},   {"BORN", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0},
};
const Field kNotes = {"NOTES", 'M', 10, 0};

std::string header(uint32_t records, bool memo) {
    std::vector<Field> fields(std::begin(kFields), std::end(kFields));
    if (memo) fields.push_back(kNotes);
    // Starts at 1 for the deletion flag in front of the fields. The result is 75, or 85 with the
    // memo field.
    uint16_t recLen = 1;
    for (const Field& f : fields) recLen = static_cast<uint16_t>(recLen + f.len);
    // A 32-byte prefix, 32 bytes for each field and one end byte: 289 for the eight plain fields,
    // 321 with NOTES.
    uint16_t hdrLen = static_cast<uint16_t>(32 + 32 * fields.size() + 1);
    std::string h(hdrLen, '\0');
    h[0] = static_cast<char>(memo ? 0x83 : 0x03);
    // The year counts from 1900. A constant date, not today's, keeps the header the same from run
    // to run.
    h[1] = static_cast<char>(126);  // 2026-01-01
    h[2] = 1;
    h[3] = 1;
    std::memcpy(&h[4], &records, 4);
    std::memcpy(&h[8], &hdrLen, 2);
    std::memcpy(&h[10], &recLen, 2);
    for (size_t i = 0; i < fields.size(); ++i) {
        char* d = &h[32 + 32 * i];
        std::memcpy(d, fields[i].name, std::strlen(fields[i].name));
        d[11] = fields[i].type;
        d[16] = static_cast<char>(fields[i].len);
        d[17] = static_cast<char>(fields[i].dec);
    }
    h[hdrLen - 1] = 0x0D;
    return h;
}

// Writes kBenchRecordLength bytes at rec and leaves the memo pointer to generate. Each draw
// advances the generator shared by the whole table, so adding or removing one changes the data of
// all later records.
void fillRecord(Rng& r, uint32_t id, char* rec) {
    char buf[64];
    // A space marks the record as not deleted.
    rec[0] = ' ';
    char* p = rec + 1;
    std::snprintf(buf, sizeof buf, "%u", id);
    putRight(p, 8, buf);
    p += 8;
    const char* surname = r.below(100) < 2 ? pick(r, kSmSurnames) : pick(r, kSurnames);
    std::string name = std::string(surname) + " " + pick(r, kGiven) + " " + static_cast<char>('A' + r.below(26));
    putText(p, 20, name);
    p += 20;
    putText(p, 15, pick(r, kCities));
    p += 15;
    std::snprintf(buf, sizeof buf, "%05u", r.below(100000));
    putText(p, 5, buf);
    p += 5;
    // Whole cents avoid floating-point rounding: 12305 becomes "123.05", and the largest draw,
    // 99999, becomes "999.99".
    uint32_t cents = r.below(100000);
    std::snprintf(buf, sizeof buf, "%u.%02u", cents / 100, cents % 100);
    putRight(p, 12, buf);
    p += 12;
    std::snprintf(buf, sizeof buf, "%u", r.below(1000));
    putRight(p, 5, buf);
    p += 5;
    // Days stop at 28 so that the date exists in every month, February included.
    std::snprintf(buf, sizeof buf, "%04u%02u%02u", 1930 + r.below(80), 1 + r.below(12), 1 + r.below(28));
    std::memcpy(p, buf, 8);
    p += 8;
    *p = r.below(2) ? 'T' : 'F';
}

void writeAll(FILE* f, const void* data, size_t n, const std::string& path) {
    if (std::fwrite(data, 1, n, f) != n) throw std::runtime_error("cannot write " + path);
}

// Writes the table (and memo file) under temporary names, then renames them.
void generate(const std::filesystem::path& dbf, uint32_t records, bool memo) {
    // The process number keeps two processes that generate the same table at once out of each
    // other's temporary files.
    std::string tag = "." + std::to_string(::getpid()) + ".tmp";
    std::filesystem::path tmpDbf = dbf.string() + tag;
    std::filesystem::path dbt = dbf;
    dbt.replace_extension(".dbt");
    std::filesystem::path tmpDbt = dbt.string() + tag;

    Rng r{20261222u + (memo ? 1u : 0u)};
    FILE* f = std::fopen(tmpDbf.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + tmpDbf.string());
    FILE* m = nullptr;
    if (memo) {
        m = std::fopen(tmpDbt.c_str(), "wb");
        if (!m) {
            std::fclose(f);
            throw std::runtime_error("cannot create " + tmpDbt.string());
        }
    }
    std::string h = header(records, memo);
    writeAll(f, h.data(), h.size(), tmpDbf);
    // Must equal the record length that header() stores; the 10 is the width of NOTES.
    const uint32_t recLen = kBenchRecordLength + (memo ? 10 : 0);
    std::vector<char> block(static_cast<size_t>(recLen) * 4096);
    // Block 0 is the memo file's header, so the first text goes into block 1.
    uint32_t nextBlock = 1;
    std::string memoBytes;
    if (memo) {
        std::string mh(512, '\0');
        writeAll(m, mh.data(), mh.size(), tmpDbt);  // next-free is patched at the end
    }
    for (uint32_t done = 0; done < records;) {
        // The last batch may be short: a million records make 244 full batches and one of 576.
        uint32_t n = records - done < 4096 ? records - done : 4096;
        for (uint32_t i = 0; i < n; ++i) {
            char* rec = block.data() + static_cast<size_t>(i) * recLen;
            fillRecord(r, done + i + 1, rec);
            if (memo) {
                char* mp = rec + kBenchRecordLength;
                if (r.below(10) == 0) {
                    std::memset(mp, ' ', 10);  // about one record in ten has no notes
                } else {
                    uint32_t words = 3 + r.below(120);
                    std::string text;
                    for (uint32_t w = 0; w < words; ++w) {
                        // Twelve words go on each line, and no separator comes before the first
                        // word.
                        if (w) text += (w % 12 == 0) ? "\r\n" : " ";
                        text += pick(r, kGiven);
                    }
                    text += "\x1a\x1a";
                    char num[16];
                    std::snprintf(num, sizeof num, "%10u", nextBlock);
                    std::memcpy(mp, num, 10);
                    // Rounds up to whole 512-byte blocks: 600 bytes take 2 blocks, and the zero
                    // padding to 1024 makes the next text start on a block boundary.
                    size_t blocks = (text.size() + 511) / 512;
                    text.resize(blocks * 512, '\0');
                    writeAll(m, text.data(), text.size(), tmpDbt);
                    nextBlock += static_cast<uint32_t>(blocks);
                }
            }
        }
        writeAll(f, block.data(), static_cast<size_t>(n) * recLen, tmpDbf);
        done += n;
    }
    writeAll(f, "\x1a", 1, tmpDbf);
    // Buffered data may reach the disk only here, so a failed close counts as a failed write and
    // stops the rename.
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + tmpDbf.string());
    if (memo) {
        if (std::fseek(m, 0, SEEK_SET) != 0) throw std::runtime_error("cannot write " + tmpDbt.string());
        writeAll(m, &nextBlock, 4, tmpDbt);
        if (std::fclose(m) != 0) throw std::runtime_error("cannot write " + tmpDbt.string());
        // The memo file gets its final name first, so a table that appears under its own name
        // already has its memo beside it.
        std::filesystem::rename(tmpDbt, dbt);
    }
    std::filesystem::rename(tmpDbf, dbf);
}

std::string cached(uint32_t records, bool memo) {
    std::filesystem::path dir = benchDataDir();
    std::filesystem::create_directories(dir);
    // An existing file is used without looking at its contents. After a change to the generated
    // data the tag in the name must change too, or old cached tables stay in use.
    std::string name = std::string(memo ? "benchmemo_" : "bench_") + std::to_string(records) + "_v1.dbf";
    std::filesystem::path dbf = dir / name;
    std::filesystem::path dbt = dbf;
    dbt.replace_extension(".dbt");
    if (!std::filesystem::exists(dbf) || (memo && !std::filesystem::exists(dbt))) generate(dbf, records, memo);
    return dbf.string();
}

}  // namespace

std::string benchDataDir() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("DOVREL_BENCH_DATA"); env && *env) return env;
    return (std::filesystem::temp_directory_path() / "dovrel-bench").string();
}

std::string benchTable(uint32_t records) { return cached(records, false); }

std::string benchMemoTable(uint32_t records) { return cached(records, true); }

std::string copyTable(const std::string& dbfPath, const std::string& dir, const std::string& baseName) {
    std::filesystem::create_directories(dir);
    std::filesystem::path to = std::filesystem::path(dir) / (baseName + ".dbf");
    std::filesystem::copy_file(dbfPath, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::path dbt = dbfPath;
    dbt.replace_extension(".dbt");
    if (std::filesystem::exists(dbt)) {
        std::filesystem::path toDbt = to;
        toDbt.replace_extension(".dbt");
        std::filesystem::copy_file(dbt, toDbt, std::filesystem::copy_options::overwrite_existing);
    }
    return to.string();
}

std::string scratchDir(const std::string& name) {
    // Never destroyed, so that the exit handler can still read it.
    static const std::string* root = [] {
        auto* path = new std::string(
            (std::filesystem::path(benchDataDir()) / ("work-" + std::to_string(getpid()))).string());
        // Registered once, with the first call. The error code form keeps a failed removal from
        // throwing during exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*root, ec);
        });
        return path;
    }();
    // The same name gives the same folder again within a run, with its files still there.
    const std::filesystem::path dir = std::filesystem::path(*root) / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace dovrel::bench

// The benchmark program's one main: every bench/*.cpp joins this program.
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
