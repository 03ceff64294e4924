// Tests of the batch command line: export formats and values, selection by
// FOR and WHILE as the interactive locate selects, index order, the checks
// of --verify on damaged fixtures, refusals while another process holds the
// table, and that export and verify leave every byte and time untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/cmdline.h"
#include "platform/expr/expr.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "support/subprocess.h"
#include "support/testenv.h"
#include "support/tables.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using BatchFn = int (*)(const std::vector<std::string>&, const BatchStreams&);

// The outcome of one batch call. The two streams are held apart so that a test can tell on which
// of them a message came out.
struct Result {
    int status = -1;
    std::string out, err;
};

// Calls a batch function inside the test process with memory streams in place of standard output
// and error. It passes false as the last member of BatchStreams; the test of index progress passes
// true and therefore builds its own streams.
Result run(BatchFn fn, const std::vector<std::string>& args) {
    char* ob = nullptr;
    char* eb = nullptr;
    size_t on = 0, en = 0;
    std::FILE* o = open_memstream(&ob, &on);
    std::FILE* e = open_memstream(&eb, &en);
    BatchStreams io{o, e, false};
    Result r;
    r.status = fn(args, io);
    // The buffer and length of an open_memstream are sure to be current only after a flush or
    // close, so both streams are closed before their text is read.
    std::fclose(o);
    std::fclose(e);
    // Assigning with the length keeps zero bytes that a plain C string would end at.
    r.out.assign(ob, on);
    r.err.assign(eb, en);
    // The caller owns the buffers open_memstream allocates, and fclose does not free them.
    std::free(ob);
    std::free(eb);
    return r;
}

// A file that cannot be opened reads as an empty string, so a comparison of two missing files
// would succeed.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void patch(const fs::path& p, uint64_t off, const std::string& bytes) {
    // Opening for both input and output keeps the present contents; output alone would empty the
    // file. The bytes are written over those at off, so the file keeps its length unless the patch
    // runs past the end.
    std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(off));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file offset of byte `at` of record n (the deletion flag is byte 0).
uint64_t recordByte(const std::string& dbf, uint32_t n, uint32_t at) {
    // The header holds its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
    // both low byte first, so its first 12 bytes are enough.
    std::string h = readAll(dbf).substr(0, 12);
    auto u16 = [&](int i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(h[i]) | (static_cast<uint8_t>(h[i + 1]) << 8));
    };
    // Records count from 1, so n must not be 0. With a header of 193 bytes and records of 38, byte
    // 28 of record 2 lies at 193 + 1 * 38 + 28 = 259.
    return u16(8) + static_cast<uint64_t>(n - 1) * u16(10) + at;
}

// Records error objects while building fixtures, and closes every area.
class Quiet {
public:
    Quiet() {
        DBCLOSEALL();
        // ERRORBLOCK hands back the block it replaces, which the destructor reinstates. The block
        // set here answers with the default whatever the error is.
        prev_ = ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    }
    ~Quiet() {
        // The areas are closed while the quiet block is still in place, so an error on closing
        // gets the default answer too.
        DBCLOSEALL();
        ERRORBLOCK(prev_);
    }

private:
    ErrorBlock prev_;
};

// Creates a table with the given rows (NIL leaves a field blank) and
// deletes the records listed; leaves it closed.
void makeTable(const std::string& path, const std::vector<FieldSpec>& fields,
               const std::vector<std::vector<Value>>& rows, const std::vector<int>& deleted = {}) {
    Quiet q;
    DBSELECTAR(0);
    test::fillTable(path, fields, rows, deleted);
    DBCLOSEARE();
}

// Short makers of typed values that keep the row tables below readable. A bare Value() in a row is
// the NIL that leaves its field blank.
Value C(const std::string& s) { return Value::chr(s); }
Value N(double x) { return Value::num(x); }
Value D(int y, int m, int d) { return Value::dateOf(dateFromYmd(y, m, d)); }
Value L(bool b) { return Value::logic(b); }
Value M(const std::string& s) { return Value::memo(s); }

// Common ground of the table tests. GoogleTest builds a new fixture object for each test, so dir_
// and the files made under path() are not shared between tests.
class BatchTest : public ::testing::Test {
protected:
    // FOR and WHILE conditions and index keys are expressions, so the expression services are
    // installed before a test body runs.
    void SetUp() override { installExpressionServices(); }
    TempDir dir_;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // NAME C(12), AMOUNT N(8,2), BORN D, OK L, NOTES M; record 3 deleted.
    std::string mixed() {
        // The rows are picked for what an export can get wrong: a comma, quotes and a line break
        // inside values, a byte above 127, a negative fraction, a tab in a memo, and blanks of
        // each type. The memos go to mixed.dbt beside the table.
        std::string p = path("mixed.dbf");
        makeTable(p,
                  {{"NAME", 'C', 12, 0},
                   {"AMOUNT", 'N', 8, 2},
                   {"BORN", 'D', 8, 0},
                   {"OK", 'L', 1, 0},
                   {"NOTES", 'M', 10, 0}},
                  {{C("Smith, J"), N(12.5), D(1970, 1, 31), L(true), M("line 1\r\nline \"2\"")},
                   {C("Caf\x82"), N(-0.25), Value(), L(false), Value()},
                   {C("Gone"), N(1), D(2000, 2, 29), L(true), M("x")},
                   {Value(), Value(), Value(), Value(), M("tab\there")}},
                  {3});
        return p;
    }
};

// Pins the exact bytes of the three formats. CSV doubles quotes inside quoted values, TSV writes
// line breaks and tabs as backslash escapes, and JSON gives a blank text as "" but a blank number
// or logical as null. Field names come out as the table spells them, in the order asked for. Byte
// 82 hex is e acute in code page 437 and a low quotation mark in 1252, hence the two different
// UTF-8 results.
TEST_F(BatchTest, ExportFormats) {
    std::string t = mixed();
    struct Case {
        std::vector<std::string> extra;
        std::string expected;
    } cases[] = {
        {{},
         "NAME,AMOUNT,BORN,OK,NOTES\r\n"
         "\"Smith, J\",12.50,1970-01-31,true,\"line 1\r\nline \"\"2\"\"\"\r\n"
         "Caf\xC3\xA9,-0.25,,false,\r\n"
         ",,,,tab\there\r\n"},
        {{"--format", "tsv"},
         "NAME\tAMOUNT\tBORN\tOK\tNOTES\n"
         "Smith, J\t12.50\t1970-01-31\ttrue\tline 1\\r\\nline \"2\"\n"
         "Caf\xC3\xA9\t-0.25\t\tfalse\t\n"
         "\t\t\t\ttab\\there\n"},
        {{"--format=json", "--fields", "name,ok,Amount"},
         "[\n{\"NAME\":\"Smith, J\",\"OK\":true,\"AMOUNT\":12.50},\n"
         "{\"NAME\":\"Caf\xC3\xA9\",\"OK\":false,\"AMOUNT\":-0.25},\n"
         "{\"NAME\":\"\",\"OK\":null,\"AMOUNT\":null}\n]\n"},
        {{"--deleted", "--fields", "NAME,BORN"},
         "_DELETED,NAME,BORN\r\nfalse,\"Smith, "
         "J\",1970-01-31\r\nfalse,Caf\xC3\xA9,\r\ntrue,Gone,2000-02-29\r\nfalse,,\r\n"},
        {{"--codepage", "1252", "--fields", "NAME", "--for", "AMOUNT < 0"}, "NAME\r\nCaf\xE2\x80\x9A\r\n"},
        {{"--format", "json", "--for", ".F."}, "[]\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{t};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Result r = run(batchExport, args);
        // The options are joined into the failure message, since the cases share the same two
        // checks.
        std::string shown;
        for (const auto& a : c.extra) shown += a + " ";
        EXPECT_EQ(r.status, kBatchOk) << shown << r.err;
        EXPECT_EQ(r.out, c.expected) << shown;
    }
}

TEST_F(BatchTest, ExportNumbersAsTheTableWritesThem) {
    std::string t = path("nums.dbf");
    makeTable(t, {{"X", 'N', 6, 0}}, {{N(1)}, {N(2)}, {N(3)}, {N(4)}, {N(5)}});
    // Texts other writers leave: no leading zero, a trailing point, a plus
    // sign, leading zeros, an overflow mark.
    const char* raw[] = {"   -.5", "    7.", "  +007", "000012", "******"};
    // X starts at byte 1, right after the deletion flag, and each text is exactly its 6 bytes, so
    // neighbouring records stay as they were.
    for (uint32_t i = 0; i < 5; ++i) patch(t, recordByte(t, i + 1, 1), raw[i]);
    Result csv = run(batchExport, {t});
    // CSV keeps the digits as stored and drops just the blanks around them.
    EXPECT_EQ(csv.out, "X\r\n-.5\r\n7.\r\n+007\r\n000012\r\n******\r\n");
    Result json = run(batchExport, {t, "--format", "json"});
    // JSON allows no bare leading or trailing point, no plus sign and no leading zeros, so these
    // numbers are rewritten: -.5 becomes -0.5 and 000012 becomes 12. The overflow mark has no
    // number to give and becomes null.
    EXPECT_EQ(json.out, "[\n{\"X\":-0.5},\n{\"X\":7},\n{\"X\":7},\n{\"X\":12},\n{\"X\":null}\n]\n");
}

// GIS tables store numbers in the exponent form, and other programs fill a
// field with asterisks where a value overflowed it. The exponent form reads
// as its value in FOR conditions, index keys, the export and the verifier;
// asterisks read as 0 in expressions (as a blank does), are exported as
// stored (JSON null), and are noted, not called damage.
TEST_F(BatchTest, ExponentFormAndOverflowMarkReadAsEveryReaderReadsThem) {
    std::string t = path("gis.dbf");
    makeTable(t, {{"ID", 'N', 3, 0}, {"AREA", 'N', 19, 11}},
              {{N(1), N(0)}, {N(2), N(0)}, {N(3), N(0)}, {N(4), N(0)}, {N(5), N(0)}});
    const char* area[] = {" 3.85141393728e+008", "      1.50000000000", "-2.5E+003           ",
                          "   9.9e7           ", "*******************"};
    // AREA starts at byte 4, after the flag and the 3 bytes of ID. The texts must be 19 characters
    // long, as that many are copied.
    for (uint32_t i = 0; i < 5; ++i) patch(t, recordByte(t, i + 1, 4), std::string(area[i], 19));

    // The limit lies between the two large values: 3.85141393728e+008 is 385141393.728 and passes,
    // while 9.9e7 is 99000000 and does not.
    Result csv = run(batchExport, {t, "--fields", "AREA", "--for", "AREA > 100000000"});
    EXPECT_EQ(csv.status, kBatchOk) << csv.err;
    EXPECT_EQ(csv.out, "AREA\r\n3.85141393728e+008\r\n");
    Result stars = run(batchExport, {t, "--fields", "ID", "--for", "AREA = 0"});
    EXPECT_EQ(stars.out, "ID\r\n5\r\n") << "the overflow mark reads as 0";
    Result json = run(batchExport, {t, "--format", "json", "--fields", "AREA"});
    // An exponent is valid JSON, so these texts go out as stored, without their blanks.
    EXPECT_EQ(json.out,
              "[\n{\"AREA\":3.85141393728e+008},\n{\"AREA\":1.50000000000},\n{\"AREA\":-2.5E+003},\n"
              "{\"AREA\":9.9e7},\n{\"AREA\":null}\n]\n");

    // An index on the field orders by value; the values too wide for the
    // key come last, and the overflow mark sorts as 0.
    std::string ntx = path("area.ntx");
    ASSERT_EQ(run(batchCreateIndex, {t, ntx, "AREA"}).status, kBatchOk);
    Result ordered = run(batchExport, {t, "--index", ntx, "--fields", "ID"});
    // With 11 decimals and the point, a key 19 wide has 7 places left for whole digits. Records 1
    // and 4 need 9 and 8, so both go last, and 1 stands before 4 although its value is larger.
    // Before them come -2500, 0 for the asterisks, and 1.5.
    EXPECT_EQ(ordered.out, "ID\r\n3\r\n5\r\n2\r\n1\r\n4\r\n");

    Result v = run(batchVerify, {t, ntx});
    EXPECT_EQ(v.status, kBatchOk) << v.out << v.err;
    EXPECT_EQ(v.out.find("is not a number"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("field AREA: 1 record holds asterisks"), std::string::npos) << v.out;

    // The peers read the same values.
    const std::string peerView =
        "count=5\n |1.0000|385141393.7280\n |2.0000|1.5000\n |3.0000|-2500.0000\n"
        " |4.0000|99000000.0000\n |5.0000|\n";
    // An outside reader is asked only where it is installed. It shows the overflowed value as
    // empty, where expressions here take it as 0.
    const test::PeerReader& dbfread = test::peerReader("dbfread");
    if (test::installed(dbfread)) {
        EXPECT_EQ(test::peerRead(dbfread, t), peerView);
    }
}

// A table of one column: a blank value is written as "" so that CSV
// readers count its row (an empty line is no row to them).
TEST_F(BatchTest, OneColumnCsvKeepsEveryRow) {
    std::string t = path("one.dbf");
    std::vector<std::vector<Value>> rows;
    // The blank stands in the middle, at row 5, so that a lost row cannot be mistaken for a
    // missing end of the file.
    for (int i = 1; i <= 9; ++i) rows.push_back({i == 5 ? Value() : C("v" + std::to_string(i))});
    makeTable(t, {{"NAME", 'C', 8, 0}}, rows);
    Result csv = run(batchExport, {t});
    EXPECT_EQ(csv.out, "NAME\r\nv1\r\nv2\r\nv3\r\nv4\r\n\"\"\r\nv6\r\nv7\r\nv8\r\nv9\r\n");
    if (test::programSucceeds({test::kPython3, "-c", "import csv"})) {
        std::string file = path("one.csv");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Python opens it.
        std::ofstream(file, std::ios::binary) << csv.out;
        int st = -1;
        const std::string n = test::runProgram(
            {test::kPython3, "-c",
             "import csv,sys; print(len(list(csv.DictReader(open(sys.argv[1], newline='')))))", file},
            st);
        EXPECT_EQ(st, 0);
        // DictReader skips empty lines, so a blank value written as nothing would give 8 here. The
        // count has no header line in it.
        EXPECT_EQ(n, "9\n") << "rows read back by Python's csv module";
    }
}

// Mistakes in the arguments give kBatchUsage and files that are not there give kBatchIoFailure.
// The two IIF conditions hold on record 1 and fail on record 2, so the error comes up during the
// scan and the message must name the record. The name other.DBF is refused for its extension, in
// capitals too, although no such file exists.
TEST_F(BatchTest, CommandLineAndInputErrors) {
    std::string t = mixed();
    struct Case {
        BatchFn fn;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {batchExport, {}, kBatchUsage, "no table named"},
        {batchExport, {t, t}, kBatchUsage, "more than one table"},
        {batchExport, {t, "--colour"}, kBatchUsage, "unknown option --colour"},
        {batchExport, {t, "--for"}, kBatchUsage, "--for needs a value"},
        {batchExport, {t, "--deleted=yes"}, kBatchUsage, "--deleted takes no value"},
        {batchExport, {t, "--format", "xml"}, kBatchUsage, "--format xml"},
        {batchExport, {t, "--codepage", "9999"}, kBatchUsage, "not a known code page"},
        {batchExport, {t, "--fields", "NAME,NOPE"}, kBatchUsage, "no field NOPE"},
        {batchExport, {t, "--fields", "NAME,,OK"}, kBatchUsage, "empty field name"},
        {batchExport, {t, "--for", "AMOUNT >"}, kBatchUsage, "--for AMOUNT >"},
        {batchExport, {t, "--for", "AMOUNT + 1"}, kBatchUsage, "type N, not a logical one"},
        {batchExport, {t, "--while", "NOSUCH > 1"}, kBatchUsage, "--while NOSUCH > 1"},
        {batchExport, {t, "--for", "SUBSTR(NAME, 'x') = 'a'"}, kBatchUsage, "--for SUBSTR"},
        {batchExport,
         {t, "--for", "IIF(RECNO() > 1, AMOUNT / 0 > 1, .T.)"},
         kBatchUsage,
         "Zero divide (/) at record 2"},
        {batchExport,
         {t, "--while", "IIF(RECNO() > 1, SUBSTR(NAME, 'x') = 'a', .T.)"},
         kBatchUsage,
         "Argument error (SUBSTR) at record 2"},
        {batchExport, {path("absent.dbf")}, kBatchIoFailure, "absent.dbf: no such table"},
        {batchExport, {t, "--index", path("absent.ntx")}, kBatchIoFailure, "absent.ntx"},
        {batchVerify, {}, kBatchUsage, "no table named"},
        {batchVerify, {t, path("absent.ntx")}, kBatchIoFailure, "absent.ntx: no such index file"},
        {batchCreateIndex, {t, path("x.ntx")}, kBatchUsage, "needs a table, an index file and a key"},
        {batchCreateIndex, {t, path("x.ntx"), "NAME +"}, kBatchUsage, "key NAME +"},
        {batchCreateIndex, {t, path("x.ntx"), "NOTES"}, kBatchUsage, "type M"},
        {batchCreateIndex, {t, t, "NAME"}, kBatchUsage, "named as a table or memo file"},
        {batchCreateIndex, {t, path("mixed.dbt"), "NAME"}, kBatchUsage, "named as a table or memo file"},
        {batchCreateIndex, {t, path("other.DBF"), "NAME"}, kBatchUsage, "named as a table or memo file"},
        {batchReindex, {t}, kBatchUsage, "at least one index file"},
        {batchReindex, {t, path("absent.ntx")}, kBatchIoFailure, "absent.ntx: no such index file"},
        {batchPack, {path("absent.dbf")}, kBatchIoFailure, "no such table"},
    };
    // Some cases name the table or its memo file as the index to create, so both are compared byte
    // for byte after the whole list has run.
    std::string before = readAll(t), memoBefore = readAll(path("mixed.dbt"));
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        Result r = run(c.fn, c.args);
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << "\n" << r.err;
        // The prefix must stand at the very start of the error text, so nothing may be printed
        // ahead of it.
        EXPECT_EQ(r.err.compare(0, 8, "dovrel: "), 0) << shown;
    }
    EXPECT_EQ(readAll(t), before);
    EXPECT_EQ(readAll(path("mixed.dbt")), memoBefore);
    // A refused key must not leave an index file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path("x.ntx")));
    EXPECT_FALSE(fs::exists(path("other.DBF")));
}

// A table of n records: ID = record number, NAME from a small pool, AMOUNT
// 0..999.99, some records deleted when asked.
std::string randomTable(const std::string& p, int n, bool withDeleted, uint32_t seed) {
    // A given seed repeats the same draws on each run, so a failing test meets the same data
    // again.
    std::mt19937 rng(seed);
    // The pool mixes SM alone, longer names that begin with SM, and one in small letters, so that
    // prefix, exact and case-blind comparisons select different records.
    const char* names[] = {"SMITH ANN", "SMYTHE BOB", "JONES CAL", "sm lower",
                           "ADAMS DEE", "SM",         "BROWN EVE", "SMALL FAY"};
    std::vector<std::vector<Value>> rows;
    std::vector<int> deleted;
    for (int i = 1; i <= n; ++i) {
        // The amount is a whole number of cents up to 99999, which gives at most 999.99. Days stop
        // at 28, so the date exists in whatever month is drawn.
        rows.push_back({N(i), C(names[rng() % 8]), N((rng() % 100000) / 100.0),
                        D(1950 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 12),
                          1 + static_cast<int>(rng() % 28))});
        // About one record in seven is deleted. The draw is made only when withDeleted is set, so
        // one seed gives different rows with and without deletions.
        if (withDeleted && rng() % 7 == 0) deleted.push_back(i);
    }
    makeTable(p, {{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"BORN", 'D', 8, 0}}, rows,
              deleted);
    return p;
}

// Splits CRLF text into lines and by default drops the heading. A line break inside a quoted value
// would be split as well, so the callers export columns that hold none.
std::vector<std::string> lines(const std::string& text, bool dropHeader = true) {
    std::vector<std::string> v;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        v.push_back(text.substr(start, end - start));
        // When the last line has no CRLF, end is the text's size and this step goes past it, which
        // ends the loop.
        start = end + 2;
    }
    if (dropHeader && !v.empty()) v.erase(v.begin());
    return v;
}

// Checks --for against DBLOCATE on the same table, with no list of expected records. Both sides
// must agree on the records, their order and their deletion flags.
TEST_F(BatchTest, ForSelectsWhatLocateSelects) {
    std::string t = randomTable(path("loc.dbf"), 300, true, 7);
    const char* conditions[] = {
        "AMOUNT > 500 .AND. NAME = \"SM\"",
        "NAME = \"SM\"",
        "TRIM(NAME) == \"SM\"",
        "\"BOB\" $ NAME .OR. AMOUNT < 10",
        "YEAR(BORN) >= 1990 .AND. .NOT. DELETED()",
        "UPPER(NAME) = \"SM\"",
        "RECNO() % 3 = 0",
    };
    for (const char* cond : conditions) {
        // The interactive locate: DBLOCATE with the block of the text,
        // stepping on after each match, until the end of the file.
        std::vector<std::string> located;
        {
            // The inner scope closes the table before batchExport opens it for itself.
            Quiet q;
            ASSERT_TRUE(DBUSEAREA(true, "", t, "", true, true));
            auto block = compileBlock(std::string("{||") + cond + "}");
            ASSERT_TRUE(block) << cond;
            DBGOTOP();
            // The final true makes the search go on from the current record. Without the DBSKIP
            // below it would find the same record again and the loop would not end.
            while (DBLOCATE(block, nullptr, std::nullopt, std::nullopt, true)) {
                // Built in the shape of an exported row with --deleted and the single field ID,
                // such as "false,17", so the two lists compare directly.
                located.push_back((DELETED() ? "true," : "false,") + std::to_string(RECNO()));
                DBSKIP(1);
            }
        }
        Result r = run(batchExport, {t, "--for", cond, "--fields", "ID", "--deleted"});
        ASSERT_EQ(r.status, kBatchOk) << cond << r.err;
        EXPECT_EQ(lines(r.out), located) << cond;
        // Two empty lists would agree as well, so a condition that selects nothing counts as a
        // failure.
        EXPECT_FALSE(located.empty()) << cond;
    }
}

TEST_F(BatchTest, WhileStopsAtTheFirstRecordItRejects) {
    std::string t = randomTable(path("w.dbf"), 50, false, 3);
    // The scan ends at ID 20, the first record --while rejects. IDs 20 and 25 would satisfy --for
    // but are not reached.
    Result r = run(batchExport, {t, "--while", "ID < 20", "--for", "ID % 5 = 0", "--fields", "ID"});
    ASSERT_EQ(r.status, kBatchOk) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"5", "10", "15"}));
    std::string ix = path("desc.ntx");
    // The key falls as ID rises: ID 50 gives " 950" and ID 49 gives " 951", so the index starts
    // with the last record.
    ASSERT_EQ(run(batchCreateIndex, {t, ix, "STR(1000 - ID, 4)"}).status, kBatchOk);
    // The condition follows the index order, where it holds for 50, 49 and 48 and stops at 47. In
    // record order, record 1 would fail it at once and nothing would come out.
    r = run(batchExport, {t, "--index", ix, "--while", "ID > 47", "--fields", "ID"});
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"50", "49", "48"}));
}

TEST_F(BatchTest, CreatedIndexListsRecordsInKeyOrder) {
    std::string t = randomTable(path("ord.dbf"), 400, true, 11);
    struct Key {
        const char* expr;
        const char* field;  // the exported field the order is judged on
        bool numeric;
    } keys[] = {
        {"NAME", "NAME", false},
        {"AMOUNT", "AMOUNT", true},
        {"UPPER(NAME) + DTOS(BORN)", "NAME", false},
    };
    for (const Key& k : keys) {
        // The three keys share one file name, so from the second round on the command has to
        // replace an index that exists.
        std::string ix = path("k.ntx");
        Result made = run(batchCreateIndex, {t, ix, k.expr});
        ASSERT_EQ(made.status, kBatchOk) << k.expr << made.err;
        // --deleted is given because the expected list below takes in every record, deleted ones
        // too.
        Result r = run(batchExport, {t, "--index", ix, "--fields", std::string("ID,") + k.field, "--deleted"});
        ASSERT_EQ(r.status, kBatchOk) << r.err;
        // Expected: every record, sorted by the key's value, ties by record number.
        std::vector<std::pair<std::string, int>> expect;
        {
            Quiet q;
            ASSERT_TRUE(DBUSEAREA(true, "", t, "", true, true));
            // No index is open here, so the records are visited by number, and the stable sort
            // below then leaves equal keys in that order.
            for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
                Value v = evalExpr(k.expr);
                std::string key = k.numeric ? "" : v.s;
                if (k.numeric) {
                    char b[32];
                    // Zeros on the left make text order agree with number order: 12.5 becomes
                    // 00000000000000012.50. This holds because the amounts are not negative.
                    std::snprintf(b, sizeof b, "%020.2f", v.n);
                    key = b;
                }
                expect.emplace_back(key, static_cast<int>(RECNO()));
            }
        }
        std::stable_sort(expect.begin(), expect.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<std::string> got = lines(r.out), want;
        // The sizes must match before the loop, which reads expect at the indexes of got.
        ASSERT_EQ(got.size(), expect.size()) << k.expr;
        for (size_t i = 0; i < got.size(); ++i) {
            // A row reads like "false,17,SMITH ANN": the first cut drops the flag and the next
            // line keeps what stands before the following comma, 17.
            std::string id = got[i].substr(got[i].find(',') + 1);
            got[i] = id.substr(0, id.find(','));
            want.push_back(std::to_string(expect[i].second));
        }
        EXPECT_EQ(got, want) << k.expr;
        EXPECT_EQ(run(batchVerify, {t, ix}).status, kBatchOk) << k.expr;
    }
}

// Takes two indexes through falling behind, being rebuilt, and a pack that renumbers records, with
// --verify as the judge after each stage.
TEST_F(BatchTest, ReindexAndPackKeepIndexesInStep) {
    std::string t = randomTable(path("pk.dbf"), 120, true, 5);
    std::string a = path("a.ntx"), b = path("b.ntx");
    ASSERT_EQ(run(batchCreateIndex, {t, a, "NAME"}).status, kBatchOk);
    ASSERT_EQ(run(batchCreateIndex, {t, b, "AMOUNT"}).status, kBatchOk);
    // Records added while the indexes were not open leave them behind.
    {
        // The block ends the life of q, which closes the table, so the commands below find it free
        // and the new record written.
        Quiet q;
        ASSERT_TRUE(DBUSEAREA(true, "", t, "", false));
        DBAPPEND();
        FIELDPUT(1, N(121));
        FIELDPUT(2, C("AAA NEW"));
    }
    // Neither index has a key for record 121, which counts as damage although the table itself is
    // sound.
    EXPECT_EQ(run(batchVerify, {t, a, b}).status, kBatchDamaged);
    Result re = run(batchReindex, {t, a, b});
    ASSERT_EQ(re.status, kBatchOk) << re.err;
    EXPECT_EQ(run(batchVerify, {t, a, b}).status, kBatchOk);
    // Taken before the pack and without --deleted, so it lists the surviving records in name
    // order.
    Result live = run(batchExport, {t, "--index", a, "--fields", "ID"});
    Result p = run(batchPack, {t, a, b});
    ASSERT_EQ(p.status, kBatchOk) << p.err;
    EXPECT_EQ(run(batchVerify, {t, a, b}).status, kBatchOk);
    // After the pack the IDs in name order are the live ones before it.
    Result after = run(batchExport, {t, "--index", a, "--fields", "ID", "--deleted"});
    // The flag column would say true for a deleted record. None may be left, and the heading
    // _DELETED does not match the search.
    EXPECT_EQ(after.out.find("true"), std::string::npos);
    std::vector<std::string> x = lines(after.out), y = lines(live.out);
    for (auto& s : x) s = s.substr(s.find(',') + 1);
    // Names repeat in this table and equal keys follow record number, so the lists agree only if
    // the pack keeps the records in their old sequence.
    EXPECT_EQ(x, y);
}

// Damage done to a sound fixture, and what --verify must say about it.
TEST_F(BatchTest, VerifyFindsEachKindOfDamage) {
    struct Case {
        const char* name;
        // Each damage gets the paths of the table, memo file and index and changes just what its
        // case is about.
        std::function<void(const std::string& dbf, const std::string& dbt, const std::string& ntx)> damage;
        std::string says;
    } cases[] = {
        {"record count too high", [](auto& dbf, auto&, auto&) { patch(dbf, 4, std::string("\x0B\0\0\0", 4)); },
         "counts 11 records, but the file holds only 10"},
        {"record count too low", [](auto& dbf, auto&, auto&) { patch(dbf, 4, std::string("\x09\0\0\0", 4)); },
         "holds 1 records past the header's count of 9"},
        {"memo without end mark",
         [](auto&, auto& dbt, auto&) {
             std::string bytes = readAll(dbt);
             // The search starts one byte before the last, so where two end marks close the file
             // the cut falls at the first of them and neither remains.
             fs::resize_file(dbt, bytes.rfind('\x1A', bytes.size() - 2));
         },
         "has no end mark"},
        {"memo pointer past the end",
         [](auto& dbf, auto&, auto&) {
             // Record 2's NOTES field: after the flag, NAME 10, AMOUNT 8, BORN 8, OK 1.
             patch(dbf, recordByte(dbf, 2, 28), "      9999");
         },
         "record 2, field NOTES: memo block 9999 lies past the end"},
        {"number field garbage", [](auto& dbf, auto&, auto&) { patch(dbf, recordByte(dbf, 1, 11), "  12a.00"); },
         "record 1, field AMOUNT: \"  12a.00\" is not a number"},
        {"number field of zero bytes",
         [](auto& dbf, auto&, auto&) { patch(dbf, recordByte(dbf, 2, 11), std::string(8, '\0')); },
         "record 2, field AMOUNT: \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\" is not a number"},
        {"impossible date", [](auto& dbf, auto&, auto&) { patch(dbf, recordByte(dbf, 1, 19), "20230230"); },
         "record 1, field BORN: \"20230230\" is not a date"},
        {"deletion flag", [](auto& dbf, auto&, auto&) { patch(dbf, recordByte(dbf, 1, 0), std::string(1, '\0')); },
         "record 1: deletion flag \"\\x00\""},
        // Dialects read elsewhere in the program are named, but not checked.
        {"a Visual FoxPro version byte", [](auto& dbf, auto&, auto&) { patch(dbf, 0, "\x30"); },
         "Visual FoxPro table: opened read-only, but not checked by --verify"},
        {"a FoxBASE version byte", [](auto& dbf, auto&, auto&) { patch(dbf, 0, "\xFB"); },
         "not a table read here: FoxBASE"},
        {"index missing a key",
         [](auto& dbf, auto&, auto&) {
             // The table is opened without its index and gets record 11, for which the index holds
             // no key.
             Quiet q;
             ASSERT_TRUE(DBUSEAREA(true, "", dbf, "", false));
             DBAPPEND();
             FIELDPUT(1, C("LATE"));
         },
         "11"},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps one damage from showing up in the next.
        TempDir d;
        std::string dbf = (d / "t.dbf").string(), dbt = (d / "t.dbt").string(), ntx = (d / "t.ntx").string();
        std::vector<std::vector<Value>> rows;
        for (int i = 1; i <= 10; ++i)
            rows.push_back(
                {C("N" + std::to_string(i)), N(i), D(2001, 1, i), L(i % 2), M("memo " + std::to_string(i))});
        // The layout fixes the offsets used in the cases: flag 0, NAME 1, AMOUNT 11, BORN 19, OK
        // 27, NOTES 28, which makes records of 38 bytes.
        makeTable(dbf,
                  {{"NAME", 'C', 10, 0},
                   {"AMOUNT", 'N', 8, 2},
                   {"BORN", 'D', 8, 0},
                   {"OK", 'L', 1, 0},
                   {"NOTES", 'M', 10, 0}},
                  rows);
        ASSERT_EQ(run(batchCreateIndex, {dbf, ntx, "NAME"}).status, kBatchOk);
        // The untouched files must pass first; otherwise a finding below could not be put down to
        // the damage.
        Result sound = run(batchVerify, {dbf, ntx});
        ASSERT_EQ(sound.status, kBatchOk) << c.name << sound.out << sound.err;
        EXPECT_NE(sound.out.find("no problems found"), std::string::npos);
        c.damage(dbf, dbt, ntx);
        Result r = run(batchVerify, {dbf, ntx});
        EXPECT_EQ(r.status, kBatchDamaged) << c.name << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out << r.err;
    }
}

// Damage in every record: the first 50 problems are listed in file order,
// the rest counted on one line, and the status says damaged.
TEST_F(BatchTest, VerifyListsFiftyProblemsAndCountsTheRest) {
    std::string dbf = path("bad.dbf");
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 100; ++i) rows.push_back({C("N" + std::to_string(i)), N(i)});
    makeTable(dbf, {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}}, rows);
    // Two faults in each of 100 records make 200 problems. The first 50 cover records 1 to 25, so
    // record 26 must not be named and 150 are left for the closing line.
    for (uint32_t n = 1; n <= 100; ++n) {
        patch(dbf, recordByte(dbf, n, 0), "?");
        patch(dbf, recordByte(dbf, n, 11), "12a.00  ");
    }
    Result r = run(batchVerify, {dbf});
    EXPECT_EQ(r.status, kBatchDamaged);
    EXPECT_NE(r.out.find("record 25, field AMOUNT"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("record 26"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("... and 150 more problems"), std::string::npos) << r.out;
    // Fifty problems and the line that counts the rest make 51, so the report may hold no further
    // line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 51) << r.out;
}

// A table whose memo file is missing exports its other fields (memo
// columns empty, a note on the error output) unless a memo field is named;
// a header count that disagrees with the file is noted, and --verify
// --repair sets it from the file after saying so. Nothing else changes.
TEST_F(BatchTest, MissingMemoAndWrongCountAreToldAndRepairedOnlyWhenAsked) {
    const std::string t = path("m.dbf");
    makeTable(t, {{"NAME", 'C', 6, 0}, {"NOTES", 'M', 10, 0}}, {{C("one"), M("first")}, {C("two"), M("second")}});
    fs::remove(path("m.dbt"));
    const std::string before = readAll(t);
    // No field is named, so the export goes on without the memo texts and says so on the error
    // stream. Naming NOTES, as below, turns the same lack into a failure.
    Result all = run(batchExport, {t});
    EXPECT_EQ(all.status, kBatchOk) << all.err;
    EXPECT_EQ(all.out, "NAME,NOTES\r\none,\r\ntwo,\r\n");
    EXPECT_NE(all.err.find("m.dbt is missing"), std::string::npos) << all.err;
    Result named = run(batchExport, {t, "--fields", "NAME,NOTES"});
    EXPECT_EQ(named.status, kBatchIoFailure);
    EXPECT_NE(named.err.find("field NOTES is missing"), std::string::npos) << named.err;
    EXPECT_EQ(run(batchExport, {t, "--fields", "NAME"}).status, kBatchOk);
    EXPECT_EQ(readAll(t), before);

    // The header counts 5 records, the file holds 2.
    const std::string c = path("c.dbf");
    makeTable(c, {{"NAME", 'C', 6, 0}}, {{C("one")}, {C("two")}});
    std::string bytes = readAll(c);
    // The record count is a 32-bit number in header bytes 4 to 7, low byte first, so this one byte
    // turns 2 into 5.
    bytes[4] = 5;
    { std::ofstream(c, std::ios::binary | std::ios::trunc) << bytes; }
    Result ex = run(batchExport, {c});
    // The rows exported follow what the file holds and not the count in its header.
    EXPECT_EQ(ex.out, "NAME\r\none\r\ntwo\r\n");
    EXPECT_NE(ex.err.find("the header counts 5 records, the file holds 2"), std::string::npos) << ex.err;
    EXPECT_EQ(run(batchVerify, {c}).status, kBatchDamaged);
    EXPECT_EQ(readAll(c), bytes) << "--verify alone changes nothing";
    Result fixed = run(batchVerify, {"--repair", c});
    // The same finding that gave kBatchDamaged above ends in kBatchOk once it has been mended.
    EXPECT_EQ(fixed.status, kBatchOk) << fixed.out << fixed.err;
    EXPECT_NE(fixed.out.find("record count 5 will be set to 2"), std::string::npos) << fixed.out;
    const std::string after = readAll(c);
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after[4], 2);
    // Bytes 1 to 3 hold the date of the last update and 4 to 7 the count, so a repair may alter
    // those. The rest of the file must stay as it was.
    for (size_t k = 0; k < bytes.size(); ++k)
        if (k < 1 || k > 7) {
            EXPECT_EQ(after[k], bytes[k]) << "byte " << k;
        }
    // A second repair must find the count right and announce no change.
    Result again = run(batchVerify, {"--repair", c});
    EXPECT_EQ(again.out.find("will be set"), std::string::npos) << "nothing more to mend";
}

TEST_F(BatchTest, AFullOutputIsAFailure) {
    std::string t = randomTable(path("full.dbf"), 20, false, 1);
    // Linux refuses writes to this device as if the disk were full. Twenty rows may well fit in
    // the stream's buffer, so the failure can show as late as the flush, and the command has to
    // notice it before it returns its status.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    char* eb = nullptr;
    size_t en = 0;
    std::FILE* e = open_memstream(&eb, &en);
    // The streams are set up by hand because run() has no way to put a failing stream in place of
    // the output.
    int status = batchExport({t}, BatchStreams{full, e, false});
    std::fclose(full);
    std::fclose(e);
    std::string err(eb, en);
    std::free(eb);
    EXPECT_EQ(status, kBatchIoFailure);
    EXPECT_NE(err.find("standard output: cannot be written"), std::string::npos) << err;
}

TEST_F(BatchTest, ProgressOfIndexBuildingGoesToTheErrorStream) {
    std::string t = randomTable(path("prog.dbf"), 50, false, 2);
    char* ob = nullptr;
    char* eb = nullptr;
    size_t on = 0, en = 0;
    std::FILE* o = open_memstream(&ob, &on);
    std::FILE* e = open_memstream(&eb, &en);
    // The true in the last member turns the progress display on, which run() leaves off.
    int status = batchCreateIndex({t, path("prog.ntx"), "NAME"}, BatchStreams{o, e, true});
    std::fclose(o);
    std::fclose(e);
    std::string out(ob, on), err(eb, en);
    std::free(ob);
    std::free(eb);
    EXPECT_EQ(status, kBatchOk) << err;
    // The carriage return rewrites the same screen line as the percentage grows. The index is
    // shown by its file name without the directory.
    EXPECT_NE(err.find("\rprog.ntx: 100%"), std::string::npos) << err;
    EXPECT_NE(err.find("prog.ntx: done\n"), std::string::npos) << err;
    // Standard output stays empty, so progress cannot mix with what a caller collects from there.
    EXPECT_EQ(out, "");
}

// The memo block record n's first memo field points to (0 when blank), and
// the memo file's block size as its header gives it.
uint32_t memoBlockOf(const std::string& dbf, uint32_t n) {
    std::string d = readAll(dbf);
    auto u16 = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(d[i]) | (static_cast<uint8_t>(d[i + 1]) << 8));
    };
    // The offset starts at 1 to pass over the deletion flag and grows by the length of each field
    // before the memo.
    uint32_t hdr = u16(8), len = u16(10), offset = 1;
    // Field descriptors are 32 bytes each, start at byte 32 and end at a 0D byte. In each, byte 11
    // is the type and byte 16 the length.
    for (size_t f = 32; f + 32 <= hdr && d[f] != 0x0D; f += 32) {
        uint32_t flen = static_cast<uint8_t>(d[f + 16]);
        if (d[f + 11] == 'M') {
            std::string digits = d.substr(hdr + static_cast<size_t>(n - 1) * len + offset, flen);
            // The pointer is stored as digits filled with blanks on the left. strtoul skips the
            // blanks and gives 0 when nothing follows them, which is the answer for a record
            // without a memo.
            return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
        }
        offset += flen;
    }
    return 0;
}

TEST_F(BatchTest, VerifyFollowsTheMemoFormsOfOtherWriters) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    // A dBASE IV memo starts with a 4-byte mark and then its length, low byte first, so FF FF 00
    // 00 at offset 4 claims 65535 bytes. An FPT memo has its length at the same offset, high byte
    // first, where 7F FF FF FF claims 2147483647. A blockSize of 0 means that the size is read
    // from the memo file.
    struct Case {
        const char* table;
        const char* memo;
        uint32_t blockSize;
        uint32_t at;  // offset inside the memo's first block to damage
        std::string bytes;
        std::string says;
    } cases[] = {
        {"infused-dbf/dbase_8b.dbf", "infused-dbf/dbase_8b.dbt", 512, 0, "XXXX",
         "does not start with a memo block mark"},
        {"infused-dbf/dbase_8b.dbf", "infused-dbf/dbase_8b.dbt", 512, 4, std::string("\xFF\xFF\x00\x00", 4),
         "does not fit"},
        {"oohg-samples/test1.dbf", "oohg-samples/test1.fpt", 0, 4, std::string("\x7F\xFF\xFF\xFF", 4),
         "does not fit"},
    };
    for (const Case& c : cases) {
        TempDir d;
        // The damage is done to copies in a directory of the case's own, so the sample files stay
        // as they are for the second case that uses the same table.
        std::string dbf = test::copyReal(c.table, d.path()).string();
        std::string memo = test::copyReal(c.memo, d.path()).string();
        Result sound = run(batchVerify, {dbf});
        ASSERT_EQ(sound.status, kBatchOk) << c.table << sound.out << sound.err;
        uint32_t block = memoBlockOf(dbf, 1);
        // Block 0 is the memo file's header. A patch there would damage something other than
        // record 1's memo.
        ASSERT_NE(block, 0u) << c.table;
        uint32_t bs = c.blockSize;
        if (bs == 0) {  // the FPT header gives it big-endian at offset 6
            std::string h = readAll(memo).substr(0, 8);
            // Bytes 00 and 40 hex, for example, make 0 * 256 + 64 = 64.
            bs = (static_cast<uint8_t>(h[6]) << 8) | static_cast<uint8_t>(h[7]);
        }
        patch(memo, static_cast<uint64_t>(block) * bs + c.at, c.bytes);
        Result r = run(batchVerify, {dbf});
        EXPECT_EQ(r.status, kBatchDamaged) << c.table << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("record 1, field"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.table << "\n" << r.out;
    }
}

// The contents and the modification time of a file. The time also gives away a write that puts
// back the same bytes.
struct Stamp {
    std::string bytes;
    struct timespec mtime {};
};

Stamp stampOf(const std::string& p) {
    Stamp s;
    s.bytes = readAll(p);
    struct stat st {};
    stat(p.c_str(), &st);
    s.mtime = st.st_mtim;
    return s;
}

TEST_F(BatchTest, ExportAndVerifyWriteNothing) {
    std::string t = mixed();
    std::string ix = path("n.ntx");
    ASSERT_EQ(run(batchCreateIndex, {t, ix, "NAME"}).status, kBatchOk);
    std::vector<std::string> files{t, path("mixed.dbt"), ix};
    // Times well in the past, so that any write would show.
    for (const auto& f : files) {
        // The first entry is the access time and the second the modification time, both set to a
        // moment in September 2001.
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), old, 0), 0) << f;
    }
    std::vector<Stamp> before;
    // The stamps are taken after the times have been set back, so they hold the old times to
    // compare with.
    for (const auto& f : files) before.push_back(stampOf(f));
    EXPECT_EQ(run(batchExport, {t, "--index", ix, "--format", "json", "--deleted"}).status, kBatchOk);
    EXPECT_EQ(run(batchExport, {t, "--for", "NAME = 'S'"}).status, kBatchOk);
    EXPECT_EQ(run(batchVerify, {t, ix}).status, kBatchOk);
    for (size_t i = 0; i < files.size(); ++i) {
        Stamp now = stampOf(files[i]);
        EXPECT_EQ(now.bytes, before[i].bytes) << files[i];
        EXPECT_EQ(now.mtime.tv_sec, before[i].mtime.tv_sec) << files[i];
        // Seconds and nanoseconds are both compared, so the time must be exactly the one that was
        // set.
        EXPECT_EQ(now.mtime.tv_nsec, before[i].mtime.tv_nsec) << files[i];
    }
}

// Another process holding the table, exclusively or shared, until released.
class Holder {
public:
    // Forks a child that opens the table and reports over one pipe whether it succeeded. The other
    // pipe carries no data: its closing is the signal to let go. The constructor returns after the
    // report, so the table is already held when a test goes on.
    Holder(const std::string& table, bool exclusive) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must give up its copy of this end. While it stayed open, the read below
            // would not see the end of the pipe and the child would wait for ever.
            close(release[1]);
            // The child drops the work areas it inherited over the fork before it opens the table
            // for itself.
            DBCLOSEALL();
            ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
            // The last argument asks for shared use, so exclusive is passed reversed.
            char ok = DBUSEAREA(true, "", table, "", !exclusive) ? 'y' : 'n';
            if (write(ready[1], &ok, 1) != 1) _exit(2);
            char c;
            // Blocks until the parent closes its end, which also happens when the parent dies, so
            // no child is left holding the table.
            while (read(release[0], &c, 1) > 0) {
            }
            // _exit skips the exit handlers and the flushing of stdio buffers copied from the
            // parent, whose text would otherwise appear twice.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies without reporting makes the read below
        // return 0, and held_ stays false.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char c = 'n';
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~Holder() {
        // Closing comes before waiting, because the child ends only when this pipe closes; the
        // other order would hang.
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

TEST_F(BatchTest, ChangingCommandsRefuseATableInUse) {
    std::string t = randomTable(path("busy.dbf"), 30, true, 9);
    std::string ix = path("busy.ntx");
    ASSERT_EQ(run(batchCreateIndex, {t, ix, "NAME"}).status, kBatchOk);
    for (bool exclusive : {true, false}) {
        Stamp table = stampOf(t), index = stampOf(ix);
        // The holder lives for one round of the loop. Its destructor waits for the child, so the
        // table is free before the next round.
        Holder h(t, exclusive);
        // If the child could not open the table, the refusals below would prove nothing.
        ASSERT_TRUE(h.held());
        struct Case {
            BatchFn fn;
            std::vector<std::string> args;
        } cases[] = {
            {batchPack, {t, ix}},
            {batchReindex, {t, ix}},
            {batchCreateIndex, {t, path("other.ntx"), "ID"}},
        };
        for (const Case& c : cases) {
            Result r = run(c.fn, c.args);
            EXPECT_EQ(r.status, kBatchInUse) << c.args[1] << (exclusive ? " exclusive" : " shared") << r.err;
            EXPECT_NE(r.err.find("busy.dbf: in use by another user"), std::string::npos) << r.err;
        }
        EXPECT_EQ(stampOf(t).bytes, table.bytes);
        EXPECT_EQ(stampOf(ix).bytes, index.bytes);
        // The refusal has to come before a new index file is created.
        EXPECT_FALSE(fs::exists(path("other.ntx")));
        // Reading is refused only by an exclusive holder.
        Result e = run(batchExport, {t});
        EXPECT_EQ(e.status, exclusive ? kBatchInUse : kBatchOk) << e.err;
    }
}

TEST_F(BatchTest, TheTablesLanguageDriverChoosesTheCodePage) {
    std::string t = path("cp.dbf");
    // The same two bytes read as Cyrillic letters in code page 1251 and as a box corner and a
    // Greek theta in 437, so the output shows which table was used.
    makeTable(t, {{"S", 'C', 4, 0}}, {{C("\xC0\xE9")}});
    // Byte 29 of the header is the language driver.
    patch(t, 29, "\xC9");  // 1251
    EXPECT_EQ(run(batchExport, {t}).out, "S\r\n\xD0\x90\xD0\xB9\r\n");
    // A code page given on the command line wins over the table's own driver byte.
    EXPECT_EQ(run(batchExport, {t, "--codepage", "cp437"}).out, "S\r\n\xE2\x94\x94\xCE\x98\r\n");
    // A driver byte naming a code page without a table: 437, and a note.
    patch(t, 29, "\x69");
    Result r = run(batchExport, {t});
    // An unsupported driver byte does not stop the export: the status stays good and the note goes
    // to the error stream.
    EXPECT_EQ(r.status, kBatchOk);
    EXPECT_EQ(r.out, "S\r\n\xE2\x94\x94\xCE\x98\r\n");
    EXPECT_NE(r.err.find("language driver 0x69"), std::string::npos) << r.err;
}

// Needs no table, since the command line is parsed here but the chosen function is not called.
// That is why it stands outside the fixture.
TEST(BatchCommandLine, OptionsAreRegisteredAndListedWithTheirStatuses) {
    // The options are registered first, because parseCommandLine and helpText are both expected to
    // know them below.
    registerAllBatchOptions();
    for (const char* name : {"--export", "--verify", "--create-index", "--reindex", "--pack"}) {
        CommandLine cl = parseCommandLine({name, "T.DBF"});
        // An assertion that ends the test, as an option without a function behind it makes the
        // checks after it pointless.
        ASSERT_NE(cl.batch, nullptr) << name;
        // The option's own name is taken off and the rest is handed on with its capitals
        // unchanged.
        EXPECT_EQ(cl.batchArgs, std::vector<std::string>{"T.DBF"});
        EXPECT_NE(helpText().find(name), std::string::npos) << name;
    }
    EXPECT_NE(helpText().find(batchStatusText()), std::string::npos);
}

}  // namespace
}  // namespace dovrel
