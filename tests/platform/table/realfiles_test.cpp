// Every real-world table of the shared sample folder, written by other
// programs: it opens with the records and values its independent readers
// report, or it is refused with a message naming what it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/table/selectedarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::copyReal;
using test::ErrorLog;
using test::TempDir;

// A field of the first record as text: C and M without trailing blanks, N
// as %.10g, D as YYYYMMDD, L as T or F.
std::string render(int pos) {
    Value v = FIELDGET(pos);
    char buf[64];
    // The choice goes by the type of the value read, not by the field's declared type, so a kind
    // of value without a case here renders as "?" and fails its comparison.
    switch (v.type) {
        case VType::Char:
        case VType::Memo: {
            // Only blanks are cut, so the line ends of a memo stay: "First memo\r\n" must match
            // with both. A field of nothing but blanks becomes "", which is what an expectation
            // such as "DESC=" asks for.
            std::string s = v.s;
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        // Ten significant digits, with trailing zeros dropped: 11111.11 prints as it is, while
        // 12345678901 would print as 1.23456789e+10. Expected texts have to be written in that
        // form.
        case VType::Num: std::snprintf(buf, sizeof buf, "%.10g", v.n); return buf;
        // Not trimmed, unlike text: an empty date renders as eight blanks, and the table below
        // spells them out.
        case VType::Date: return dateToDtos(v.date);
        case VType::Logic: return v.l ? "T" : "F";
        default: return "?";
    }
}

struct RealCase {
    std::vector<std::string> files;  // copied side by side; the first is opened
    int refusedWith;                 // 0 = opens
    const char* mention;             // a word the refusal's description holds
    // Includes the deleted records; checked against both LASTREC() and a walk through the table.
    uint32_t count;
    uint32_t deleted;
    // The first '=' or '^' ends the field name, so a name may hold blanks or a colon ("LENGTH CM",
    // "EMP:NMBR") but neither sign. The text after it may hold both. With an empty list just the
    // counts are checked.
    std::vector<std::string> firstRecord;  // "FIELD=text" exact, "FIELD^text" prefix
};

// clang-format off
const RealCase kCases[] = {
    {{"infused-dbf/dbase_03.dbf"}, 0, "", 14, 0, {"POINT_ID=0507121"}},
    {{"infused-dbf/dbase_83.dbf", "infused-dbf/dbase_83.dbt"}, 0, "", 67, 0,
     {"ID=87", "NAME=Assorted Petits Fours", "DESC^Our Original assortment"}},
    // Without its memo file: read-only, the memo fields empty.
    {{"infused-dbf/dbase_83.dbf"}, 0, "", 67, 0, {"ID=87", "NAME=Assorted Petits Fours", "DESC="}},
    {{"infused-dbf/dbase_8b.dbf", "infused-dbf/dbase_8b.dbt"}, 0, "", 10, 0,
     {"CHARACTER=One", "MEMO=First memo\r\n", "NUMERICAL=1", "DATE=19700101", "LOGICAL=T"}},
    // dBASE II: 16-byte descriptors, records at 521, leftovers after the end mark.
    {{"infused-dbf/dbase_02.dbf"}, 0, "", 9, 0,
     {"EMP:NMBR=2", "LAST=Stegman", "FIRST=Joe", "HIREDATE=07/31/82", "PAYRATE=6", "START:PAY=6"}},
    // Level 7: 48-byte descriptors, long names; its memo file is not there.
    {{"infused-dbf/dbase_8c.dbf"}, 0, "", 10, 0,
     {"ID=1", "NAME=Clown Triggerfish", "LENGTH CM=100", "DESCRIPTION=", "OLE GRAPHIC=<general>"}},
    // Visual FoxPro: binary fields read as numbers, _NullFlags hidden.
    {{"infused-dbf/dbase_31.dbf"}, 0, "", 77, 0,
     {"PRODUCTID=1", "PRODUCTNAM=Chai", "SUPPLIERID=1", "QUANTITYPE=10 boxes x 20 bags", "UNITPRICE=18",
      "UNITSINSTO=39", "DISCONTINU=F"}},
    {{"infused-dbf/cp1251.dbf"}, 0, "", 4, 0, {"RN=1", "NAME^\xe0\xec\xe1"}},
    // A deletion flag of 0x00 is a live record.
    {{"infused-dbf/mazovia.dbf"}, 0, "", 2, 0, {"A1=2020-01-04", "A2=English"}},
    {{"infused-dbf/polygon.dbf"}, 0, "", 1, 0, {}},
    {{"dbd-xbase/ntx-char.dbf"}, 0, "", 68, 0, {"V1=10"}},
    {{"dbd-xbase/test.dbf", "dbd-xbase/test.dbt"}, 0, "", 3, 1,
     {"ID=1", "MSG=Record no 1", "NOTE=This is a memo for record no one", "BOOLEAN=F", "DATES=19960813"}},
    {{"ndbfreaderex/BDE_TEST_3_512.dbf", "ndbfreaderex/BDE_TEST_3_512.DBT"}, 0, "", 4, 0,
     {"C10=AAA", "D=20150101", "L=T", "I=111", "N5=1111", "N10=11111.11", "B^>aAaA aAaA"}},
    {{"ndbfreaderex/BDE_TEST_4_512.dbf", "ndbfreaderex/BDE_TEST_4_512.DBT"}, 0, "", 4, 0,
     {"C10=AAA", "N10=11111.11", "B^>aAaA aAaA"}},
    {{"ndbfreaderex/BDE_TEST_4_64.dbf", "ndbfreaderex/BDE_TEST_4_64.DBT"}, 0, "", 4, 0, {"C10=AAA", "B^>aAaA aAaA"}},
    {{"ndbfreaderex/TEST3.DBF"}, 0, "", 3, 0, {"AAA=aaa", "BBB=123.45", "CCC=20140427", "DDD=T"}},
    {{"ndbfreaderex/TEST3C.DBF"}, 0, "", 3, 0, {"AAA=aaa", "CCC=19140427"}},
    {{"ndbfreaderex/TEST2C.DBF"}, 0, "", 1, 0, {"AAA=", "BBB=0", "CCC=        ", "DDD=F"}},
    {{"ndbfreaderex/Seged7.dbf"}, 0, "", 12, 0, {"INFO=0", "POSNUM=0", "NEGNUM=0"}},
    {{"pwotds/Stock.dbf"}, 0, "", 1330, 0, {"SCODIGO=000060", "SDEPOSITO=A", "SCANT=181"}},
    {{"pwotds/Pro_part.dbf"}, 0, "", 2786, 21, {"ORIGINAL=000002", "ELEMENTO=000001", "CANTIDAD=10", "ORDEN=1"}},
    {{"pwotds/Pro_leye.dbf", "pwotds/Pro_leye.dbt"}, 0, "", 176, 0,
     {"CODIGO=000395", "LEYENDA^\r\na) agregar 1 - agitar -2-"}},
    {{"pwotds/Costos.dbf"}, 0, "", 11581, 0, {"INTERNO=436", "COD_PROV=1", "FECHA=20031125", "IMPORTE=2.35"}},
    {{"pwotds/Tipo_iva.dbf"}, 0, "", 5, 0, {"CODIGO=1"}},
    {{"pwotds/Marcas.dbf"}, 0, "", 2, 0, {"MARCA=0001"}},
    {{"pwotds/Pla_cuen.dbf"}, 0, "", 5, 0, {"PLAN_NRO=000001"}},
    {{"livraria/CLIENTE.DBF"}, 0, "", 0, 0, {}},
    {{"livraria/LIVROS.DBF"}, 0, "", 0, 0, {}},
    {{"oohg-samples/test2.dbf", "oohg-samples/test2.dbt"}, 0, "", 99, 2,
     {"FIRST=Homer", "LAST=Simpson", "HIREDATE=19910605", "MARRIED=T", "AGE=44", "SALARY=436",
      "NOTES=This is a test for record 1"}},
    {{"oohg-samples/test1.dbf", "oohg-samples/test1.fpt"}, 0, "", 99, 0,
     {"FIRST=Homer", "LAST=Simpson", "AGE=44", "NOTES=This is a test for record 1"}},
    {{"oohg-samples/tipos.dbf"}, 0, "", 4, 0, {"CODIGO=0001", "DESCRICAO=AMIGOS"}},
    {{"fp26-accounting/AYUDA.DBF"}, 0, "", 61, 0, {"PROGRAMA=ABM", "LINEA=1"}},
    {{"fp26-accounting/VARIOS.DBF"}, 0, "", 51, 3, {"NOMBRE^ 1. Mayorizaci\xa2n de una cuenta."}},
    {{"fp26-accounting/cuentas.DBF"}, 0, "", 5, 0, {"CODIGO=1-00-00-00-00-0000", "NOMBRE=ACTIVO", "ASENTABLE=F"}},
    {{"fp26-accounting/FOXUSER.DBF", "fp26-accounting/FOXUSER.FPT"}, 0, "", 17, 0,
     {"TYPE=PREF2.5", "ID=WINDCMD", "CKVAL=49916", "UPDATED=20180202"}},
    {{"javadbf/continents.dbf"}, 0, "", 7, 0, {"NAME=North America"}},
    {{"javadbf/continents_no_header_record_terminator.dbf"}, 0, "", 7, 0, {"NAME=North America"}},
    {{"javadbf/continents-null-header-record-terminator.dbf"}, 0, "", 7, 0, {"NAME=North America"}},
    // Its header length leaves no room for the backlink area: the records
    // are read where the header puts them (zeros), as every reader does.
    {{"javadbf/myfileafter-corrupted.dbf"}, 0, "", 1, 0, {"STG_POINT=0", "INV_DATE=        "}},
    {{"javadbf/060.dbf"}, 0, "", 1, 0, {"SCALA=LC", "DIVISION=FMC", "BAN=444", "SUBSCRIBER=6785555", "DATE=20190131"}},
    {{"javadbf/agencias.dbf", "javadbf/AGENCIAS.DBT"}, 0, "", 0, 0, {}},
    {{"dbfread/invalid_value.dbf"}, 0, "", 3, 1, {"NAME=Alice", "BIRTHDATE=        "}},
    {{"pyshp/blockgroups.dbf"}, 0, "", 663, 0, {"AREA=0.96761", "BKG_KEY=060750179029", "POP1990=4531"}},
    {{"pyshp/corrupt_too_long.dbf"}, 0, "", 10, 0, {"TEST=value"}},
};
// clang-format on

TEST(RealFiles, EveryTableOpensWithItsRecordsOrIsRefusedByName) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    for (const RealCase& c : kCases) {
        // Names the table in each failure message, as the assertions below are shared by all rows.
        // A failed ASSERT ends the whole test, so the rows after it are not tried.
        SCOPED_TRACE(c.files[0]);
        // Made anew for each row, so that the check for no errors at the end of the loop sees this
        // table's errors alone.
        ErrorLog log;
        TempDir dir;
        std::filesystem::path first;
        for (const std::string& f : c.files) {
            // The files of a row go into one directory because the memo file is looked for beside
            // its table.
            std::filesystem::path p = copyReal(f, dir.path());
            if (first.empty()) first = p;
        }
        bool opened = DBUSEAREA(true, "", first.string(), "", true);
        if (c.refusedWith) {
            EXPECT_FALSE(opened);
            ASSERT_FALSE(log.errors.empty());
            EXPECT_EQ(log.errors.back().GENCODE, c.refusedWith);
            // A missing description counts as empty text, and an empty mention is found in any
            // text.
            EXPECT_NE(log.errors.back().DESCRIPTIO.value_or("").find(c.mention), std::string::npos)
                << log.errors.back().DESCRIPTIO.value_or("");
            continue;
        }
        ASSERT_TRUE(opened) << (log.errors.empty() ? "" : log.errors.back().DESCRIPTIO.value_or(""));
        EXPECT_EQ(LASTREC(), c.count);
        for (const std::string& check : c.firstRecord) {
            // "B^>aAaA aAaA" gives op = 1, name "B" and want ">aAaA aAaA". "DESC=" gives op = 4
            // and an empty want, as substr may start right at the end. An entry must hold one of
            // the two signs, or op is not a valid index.
            size_t op = check.find_first_of("=^");
            std::string name = check.substr(0, op), want = check.substr(op + 1);
            int pos = FIELDPOS(name);
            // Fields are numbered from 1; 0 means that the table has no field of that name.
            ASSERT_NE(pos, 0) << name;
            std::string got = render(pos);
            // A value shorter than the wanted prefix is simply unequal, since substr(0, n) stops
            // at the end of the text.
            if (check[op] == '=')
                EXPECT_EQ(got, want) << name;
            else
                EXPECT_EQ(got.substr(0, want.size()), want) << name;
        }
        uint32_t seen = 0, deleted = 0;
        // An empty table is at its end straight after DBGOTOP(), so the body never runs and seen
        // stays 0.
        for (DBGOTOP(); !DBEOF(); DBSKIP()) {
            ++seen;
            // Adds 1 for a record marked deleted. The walk has to stop on those too: in
            // Pro_part.dbf 21 of the 2786 records are.
            deleted += DELETED();
            for (int i = 1; i <= FCOUNT(); ++i) FIELDGET(i);  // every value decodes
        }
        EXPECT_EQ(seen, c.count);
        EXPECT_EQ(deleted, c.deleted);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(log.errors.empty()) << log.errors.front().DESCRIPTIO.value_or("");
    }
}

// Three tables are used in turn with one log and one directory, each closed before the next is
// opened.
TEST(RealFiles, FieldsWithLeftoverBytesAndMemosWithoutPaddingReadCleanly) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    ErrorLog log;
    TempDir dir;
    // Descriptor names carry bytes after their NUL; the last memo block is short.
    std::filesystem::path t = copyReal("pwotds/Pro_leye.dbf", dir.path());
    copyReal("pwotds/Pro_leye.dbt", dir.path());
    ASSERT_TRUE(DBUSEAREA(true, "", t.string(), "", true));
    EXPECT_EQ(FIELDNAME(1), "CODIGO");
    EXPECT_EQ(FIELDNAME(2), "LEYENDA");
    // 0x1A is the end mark of a dBASE III memo's text; it must not become part of the value.
    for (DBGOTOP(); !DBEOF(); DBSKIP()) EXPECT_EQ(FIELDGET(2).s.find('\x1a'), std::string::npos);
    // dBASE IV memos are read, never written.
    DBCLOSEARE();
    std::filesystem::path t4 = copyReal("infused-dbf/dbase_8b.dbf", dir.path());
    copyReal("infused-dbf/dbase_8b.dbt", dir.path());
    std::string dbtBefore = test::readFile(dir / "dbase_8b.dbt");
    // Exclusive use, so the writes below take no record lock first.
    ASSERT_TRUE(DBUSEAREA(true, "", t4.string(), "", false));
    FIELDPUT(FIELDPOS("MEMO"), Value::chr("changed"));
    EXPECT_EQ(log.lastCode(), EG_READONLY);
    // The refused memo must not block the other fields of the same record.
    FIELDPUT(FIELDPOS("CHARACTER"), Value::chr("Changed"));
    DBCLOSEARE();
    EXPECT_EQ(test::readFile(dir / "dbase_8b.dbt"), dbtBefore);
    // Opened again so that the values come from the file and not from what the work area still
    // held.
    ASSERT_TRUE(DBUSEAREA(true, "", t4.string(), "", true));
    EXPECT_EQ(render(FIELDPOS("CHARACTER")), "Changed");
    EXPECT_EQ(render(FIELDPOS("MEMO")), "First memo\r\n");
    // Through unsigned char because a plain char may be signed, and 0x8B would then compare as
    // -117.
    EXPECT_EQ(static_cast<unsigned char>(test::readFile(t4)[0]), 0x8B) << "the version byte is kept";
    DBCLOSEARE();
    // FoxPro tables are read with their FPT memos, and never written.
    std::filesystem::path f = copyReal("oohg-samples/test1.dbf", dir.path());
    copyReal("oohg-samples/test1.fpt", dir.path());
    std::string before = test::readFile(f);
    // Exclusive use, which is for changing the table, is refused at once.
    EXPECT_FALSE(DBUSEAREA(true, "", f.string(), "", false));
    EXPECT_EQ(log.lastCode(), EG_READONLY);
    // The sixth argument asks for read-only use, and with it the exclusive open just refused goes
    // through.
    ASSERT_TRUE(DBUSEAREA(true, "", f.string(), "", false, true));
    // Drops the refusals collected so far, so that the three calls below account for exactly three
    // errors.
    log.errors.clear();
    FIELDPUT(1, Value::chr("Changed"));
    DBAPPEND();
    DBPACK();
    ASSERT_EQ(log.errors.size(), 3u);
    for (const ErrorObject& e : log.errors) {
        EXPECT_EQ(e.GENCODE, EG_READONLY);
        EXPECT_NE(e.DESCRIPTIO.value_or("").find("FoxPro"), std::string::npos);
    }
    DBCLOSEARE();
    // Compared after closing, so anything written on close would show as well.
    EXPECT_EQ(test::readFile(f), before);
}

TEST(RealFiles, ACountPastTheRecordsIsHeldToWhatTheFileHolds) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    ErrorLog log;
    TempDir dir;
    std::filesystem::path t = copyReal("infused-dbf/dbase_8b_incorrect_record_count.dbf", dir.path());
    // Copied by hand because the memo file has to carry the table's name, and copyReal keeps the
    // name of the source.
    std::filesystem::copy_file(test::realTestdataDir() / "infused-dbf/dbase_8b.dbt",
                               dir / "dbase_8b_incorrect_record_count.dbt");
    ASSERT_TRUE(DBUSEAREA(true, "", t.string(), "", true));
    EXPECT_EQ(LASTREC(), 10u);
    // The last record must follow the corrected count too; going by the header would land past the
    // data.
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 10u);
    EXPECT_TRUE(log.errors.empty());
}

// Where the sample files are looked for, and the skip reason naming that
// folder when they are not there (this test needs no sample files).
TEST(RealFiles, TheFolderLookedForIsNamedWhenAbsent) {
    const char* before = std::getenv("DOVREL_REAL_TESTDATA");
    const std::string saved = before ? before : "";
    TempDir dir;
    const std::string missing = (dir.path() / "no-such-folder").string();
    setenv("DOVREL_REAL_TESTDATA", missing.c_str(), 1);
    EXPECT_TRUE(test::realTestdataDir().empty());
    EXPECT_NE(test::realTestdataMissing().find("DOVREL_REAL_TESTDATA names " + missing + ", not a folder"),
              std::string::npos)
        << test::realTestdataMissing();
    setenv("DOVREL_REAL_TESTDATA", dir.path().c_str(), 1);
    EXPECT_EQ(test::realTestdataDir(), dir.path());
    // Unset: ../shared/testdata/real beside the source tree, named in full.
    unsetenv("DOVREL_REAL_TESTDATA");
    const auto beside = (test::sourceDir().parent_path() / "shared" / "testdata" / "real").lexically_normal();
    if (test::realTestdataDir().empty())
        EXPECT_NE(test::realTestdataMissing().find("no folder " + beside.string()), std::string::npos)
            << test::realTestdataMissing();
    else
        EXPECT_EQ(test::realTestdataDir(), beside);
    if (before) setenv("DOVREL_REAL_TESTDATA", saved.c_str(), 1);
}

}  // namespace
}  // namespace dovrel
