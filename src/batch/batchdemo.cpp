// The demo tables a newcomer tries Dovrel on (`dovrel --demo DIR`, and
// `make run`): a customer table with a memo field and an index on the
// customer's name, written by Dovrel's own table engine.
//
//   customer.dbf  CUSTNO N(6), NAME C(24), COMPANY C(26), CITY C(14),
//                 STATE C(2), ZIP C(5), PHONE C(14), SINCE D, BALANCE N(10,2),
//                 ACTIVE L, NOTES M
//   customer.dbt  the notes
//   custname.ntx  index on UPPER(NAME)
//
// The contents are the same on every run (a fixed seed). Tables that are
// already there are left alone, so whatever a user changed in them stays;
// new ones are written under temporary names and renamed into place, so an
// interrupted run never leaves half a table behind.
#include "batch/batchdemo.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/value.h"

namespace dovrel {

namespace fs = std::filesystem;

namespace {

const char* const kGiven[] = {"Alma", "Bruno", "Carla", "Dario", "Edith", "Felix",  "Greta", "Hugo",
                              "Ida",  "Jonas", "Klara", "Lukas", "Mira",  "Nils",   "Olga",  "Pavel",
                              "Rosa", "Simon", "Tilda", "Udo",   "Vera",  "Walter", "Xenia", "Yann"};
const char* const kSurname[] = {"Abbott", "Brandt", "Castell", "Dorn",    "Ebner",   "Falk",
                                "Gruber", "Hartl",  "Imhof",   "Jaeger",  "Kessler", "Lindqvist",
                                "Moreau", "Novak",  "Ortega",  "Pichler", "Quast",   "Rainer",
                                "Sommer", "Thaler", "Unger",   "Vogel",   "Winkler", "Zeller"};
const char* const kCompany[] = {"Northwind Parts", "Blue Heron Foods",  "Copperline Tools",
                                "Meadow Print",    "Harbor Freight Co", "Summit Office Supply",
                                "Riverbend Farms", "Oakridge Hardware", "Lakeside Bakery",
                                "Granite Works",   "Pinecone Press",    "Silverleaf Textiles"};
struct Place {
    const char* city;
    const char* state;
    const char* zip;
    const char* area;
};
const Place kPlaces[] = {{"Springfield", "IL", "62701", "217"}, {"Portland", "OR", "97201", "503"},
                         {"Madison", "WI", "53703", "608"},     {"Burlington", "VT", "05401", "802"},
                         {"Boulder", "CO", "80302", "303"},     {"Savannah", "GA", "31401", "912"},
                         {"Ann Arbor", "MI", "48104", "734"},   {"Santa Fe", "NM", "87501", "505"},
                         {"Duluth", "MN", "55802", "218"},      {"Asheville", "NC", "28801", "828"}};
const char* const kNotes[] = {
    "Prefers delivery before noon.\r\nCall ahead at the loading dock.",
    "Pays by the end of each month; invoices by mail only.",
    "Asked for the new catalogue. Interested in bulk prices.",
    "Complained about a late order in March; a discount was given.",
    "Long-standing customer. Send a card at the year's end.",
};

constexpr int kRecords = 64;

template <class T, size_t N>
constexpr size_t count(const T (&)[N]) {
    return N;
}

// A small fixed-seed generator, so every run writes the same bytes.
struct Rng {
    uint32_t s = 20240611u;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    size_t pick(size_t n) { return next() % n; }
};

// The stream failures are written to while the tables are made.
std::FILE* gErr = stderr;

bool fail(const char* what) {
    std::fprintf(gErr, "dovrel: could not write the demo tables (%s)\n", what);
    return false;
}

bool indexTable(const std::string& index) {
    if (!ORDCREATE(index, "", "UPPER(NAME)", compileBlock("{|| UPPER(NAME)}"))) return fail("build the index");
    DBCLOSEALL();
    return true;
}

bool writeIndex(const std::string& table, const fs::path& dir) {
    DBSELECTAR(1);
    if (!DBUSEAREA(false, "", table, "", false, true)) return fail("open the table");
    return indexTable((dir / "custname.ntx").string());
}

bool writeTables(const fs::path& dir) {
    const std::string table = (dir / "customer.dbf").string();
    const std::string index = (dir / "custname.ntx").string();
    const std::vector<FieldSpec> fields = {
        {"CUSTNO", 'N', 6, 0},   {"NAME", 'C', 24, 0},  {"COMPANY", 'C', 26, 0}, {"CITY", 'C', 14, 0},
        {"STATE", 'C', 2, 0},    {"ZIP", 'C', 5, 0},    {"PHONE", 'C', 14, 0},   {"SINCE", 'D', 8, 0},
        {"BALANCE", 'N', 10, 2}, {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0},
    };
    if (!DBCREATE(table, fields)) return fail("create the table");
    DBSELECTAR(1);
    if (!DBUSEAREA(false, "", table, "", false, false)) return fail("open the table");

    Rng rng;
    for (int i = 1; i <= kRecords; ++i) {
        const Place& p = kPlaces[rng.pick(count(kPlaces))];
        const std::string name =
            std::string(kSurname[rng.pick(count(kSurname))]) + ", " + kGiven[rng.pick(count(kGiven))];
        char phone[32];
        std::snprintf(phone, sizeof phone, "(%s) %03u-%04u", p.area, 200 + rng.next() % 800, rng.next() % 10000);
        DBAPPEND();
        FIELDPUT(1, Value::num(1000 + i * 7));
        FIELDPUT(2, Value::chr(name));
        FIELDPUT(3, Value::chr(kCompany[rng.pick(count(kCompany))]));
        FIELDPUT(4, Value::chr(p.city));
        FIELDPUT(5, Value::chr(p.state));
        FIELDPUT(6, Value::chr(p.zip));
        FIELDPUT(7, Value::chr(phone));
        FIELDPUT(
            8, Value::dateOf(dateFromYmd(2015 + static_cast<int>(rng.pick(10)), 1 + static_cast<int>(rng.pick(12)),
                                         1 + static_cast<int>(rng.pick(28)))));
        FIELDPUT(9, Value::num(static_cast<double>(rng.next() % 500000) / 100.0));
        FIELDPUT(10, Value::logic(rng.pick(5) != 0));
        if (rng.pick(3) == 0) FIELDPUT(11, Value::memo(kNotes[rng.pick(count(kNotes))]));
        // A few records marked deleted, so the browse shows its marker.
        if (i % 17 == 0) DBDELETE();
    }
    DBCOMMIT();
    return indexTable(index);
}

}  // namespace

int batchDemo(const std::vector<std::string>& args, const BatchStreams& io) {
    if (args.size() != 1 || args[0].empty() || args[0].compare(0, 2, "--") == 0) {
        std::fprintf(io.err, "dovrel: --demo takes one word, the folder to write the demo tables into\n");
        return kBatchUsage;
    }
    gErr = io.err;
    const fs::path dir = args[0];
    std::error_code ec;
    const bool haveTable = fs::exists(dir / "customer.dbf", ec);
    if (haveTable && fs::exists(dir / "custname.ntx", ec)) {
        std::fprintf(io.out, "The demo tables are already in %s (left as they are)\n", dir.c_str());
        return kBatchOk;
    }
    fs::create_directories(dir, ec);
    const fs::path tmp = dir / ".mkdemo.tmp";
    fs::remove_all(tmp, ec);
    if (!fs::create_directories(tmp, ec)) {
        std::fprintf(io.err, "dovrel: cannot make %s: %s\n", tmp.c_str(), ec.message().c_str());
        return kBatchIoFailure;
    }
    installExpressionServices();
    // Failures come back as results; nothing here asks the user anything.
    auto previous = ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
    // A table already there (perhaps changed by its user) only gets its
    // index back.
    const bool ok = haveTable ? writeIndex((dir / "customer.dbf").string(), tmp) : writeTables(tmp);
    ERRORBLOCK(previous);
    int status = ok ? kBatchOk : kBatchIoFailure;
    if (ok) {
        const std::vector<const char*> names =
            haveTable ? std::vector<const char*>{"custname.ntx"}
                      : std::vector<const char*>{"customer.dbt", "customer.dbf", "custname.ntx"};
        for (const char* name : names) {
            fs::rename(tmp / name, dir / name, ec);
            if (ec) {
                std::fprintf(io.err, "dovrel: cannot move %s into %s: %s\n", name, dir.c_str(),
                             ec.message().c_str());
                status = kBatchIoFailure;
                break;
            }
        }
    }
    fs::remove_all(tmp, ec);
    if (status == kBatchOk)
        std::fprintf(io.out, "Demo tables written to %s: try  dovrel %s %s\n", dir.c_str(),
                     (dir / "customer.dbf").c_str(), (dir / "custname.ntx").c_str());
    return status;
}

}  // namespace dovrel
