// Fuzz target for the table reader: arbitrary bytes as a DBF file and its DBT
// memo file. Opening, reading every field of every record in both
// directions and a few changes must never crash; the only error opening and
// reading may raise is the corruption error (32); whatever the engine writes
// must reopen with a count the file holds.
//
// Input: byte 0-1 = length L of the DBF part (little-endian), then L bytes of
// DBF, then the memo file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzztemp.h"
#include "platform/files/error.h"
#include "platform/table/selectedarea.h"

using namespace dovrel;

namespace {

const std::string& folder() { return fuzz::scratchFolder("dovrel-dbf-fuzz"); }

void put(const std::string& path, const uint8_t* data, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (n && std::fwrite(data, 1, n, f) != n) std::abort();
    std::fclose(f);
}

// What the error block accepts at each step.
enum class Allow { Corruption, Anything, Nothing };
Allow g_allow = Allow::Corruption;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t dbfLen = static_cast<size_t>(data[0] | data[1] << 8);
    if (dbfLen > size - 2) dbfLen = size - 2;
    const std::string dbf = folder() + "/t.dbf";
    put(dbf, data + 2, dbfLen);
    // The same bytes serve as the DBT and as the FoxPro FPT memo file.
    put(folder() + "/t.dbt", data + 2 + dbfLen, size - 2 - dbfLen);
    put(folder() + "/t.fpt", data + 2 + dbfLen, size - 2 - dbfLen);

    ERRORBLOCK([](ErrorObject& e) {
        if (g_allow == Allow::Nothing || (g_allow == Allow::Corruption && e.GENCODE != EG_CORRUPTION)) {
            std::fprintf(stderr, "unexpected error %d: %s (%s)\n", e.GENCODE, e.DESCRIPTIO.value_or("").c_str(),
                         e.OPERATION.c_str());
            std::abort();
        }
        return ErrorAnswer::byDefault();
    });
    g_allow = Allow::Corruption;
    if (DBUSEAREA(false, "", dbf, "", true)) {
        for (DBGOTOP(); !DBEOF(); DBSKIP())
            for (int i = 1; i <= FCOUNT(); ++i) (void)FIELDGET(i);
        for (DBGOBOTTOM(); !BOF(); DBSKIP(-1)) (void)DELETED();
        DBCLOSEARE();

        // Changes may raise other errors (a value too wide, a read-only memo).
        g_allow = Allow::Anything;
        if (DBUSEAREA(false, "", dbf, "", false)) {
            DBGOTO(1);
            for (int i = 1; i <= FCOUNT(); ++i) FIELDPUT(i, FIELDGET(i));
            DBDELETE();
            DBAPPEND();
            for (int i = 1; i <= FCOUNT(); ++i) FIELDPUT(i, Value::chr("x"));
            DBPACK();
            DBCLOSEARE();
            // What the engine wrote reads back whole, without a single error.
            g_allow = Allow::Nothing;
            if (!DBUSEAREA(false, "", dbf, "", false)) std::abort();
            uint32_t seen = 0;
            for (DBGOTOP(); !DBEOF(); DBSKIP()) ++seen;
            if (seen != LASTREC()) std::abort();
            DBCLOSEARE();
        }
    }
    DBCLOSEALL();
    ERRORBLOCK(nullptr);
    return 0;
}
