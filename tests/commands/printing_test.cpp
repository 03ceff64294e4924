// Printing: the record and structure listings compared byte for byte with
// expected files written by hand (tests/commands/printdata), the destination
// rules, the spooler's verdict, the output faults that must end a listing
// with the console given back, and the two dialogs on the headless screen.
#include "commands/printing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/printlist.h"
#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/selectedarea.h"
#include "platform/value/valueset.h"
#include "support/scenario.h"
#include "support/screenread.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/registry.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string expected(const std::string& name) {
    const fs::path p = test::sourceDir() / "tests/commands/printdata" / name;
    EXPECT_TRUE(fs::exists(p)) << p;
    return slurp(p);
}

class PrintTest : public test::Scenario {
protected:
    void SetUp() override {
        unsetenv("DOVREL_PRINTER");
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path());
        Scenario::SetUp();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([this](ErrorObject&) {
            ++generalErrors_;
            return ErrorAnswer::byDefault();
        });
    }
    void TearDown() override {
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        unsetenv("DOVREL_PRINTER");
        fs::current_path(oldCwd_);
    }
    HeadlessBackend& h() { return session_->backend(); }

    // Opens file in window 1 (work area 1), showing every field.
    static void openWindow(const std::string& file) {
        DBSELECTAR(1);
        ASSERT_TRUE(DBUSEAREA(false, "", file, "", true, false));
        std::string shown;
        for (char c : file) shown += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        WINFILENAM(1, shown);
        std::vector<ViewField> view;
        for (const FieldSpec& f : currentArea().structure()) view.push_back({f.name, f.type, f.len, f.dec});
        WINVIEWSTR(1, view);
        CURRENT_WI(1);
    }
    // pages.dbf: CODE C(4) holding R001, R002, ... in window 1.
    static void pagesTable(int n) {
        ASSERT_TRUE(DBCREATE("pages.dbf", std::vector<FieldSpec>{{"CODE", 'C', 4, 0}}));
        openWindow("pages.dbf");
        char code[16];
        for (int i = 1; i <= n; ++i) {
            DBAPPEND();
            std::snprintf(code, sizeof code, "R%03d", i);
            FIELDPUT(1, Value::chr(code));
        }
        DBCOMMIT();
        DBGOTOP();
    }
    // mixed.dbf: every field type, a logical with a long name and one with a
    // name shorter than .T., numbers with decimals, an empty date.
    static void mixedTable() {
        ASSERT_TRUE(DBCREATE("mixed.dbf", std::vector<FieldSpec>{{"AMOUNT", 'N', 8, 2},
                                                                 {"BORN", 'D', 8, 0},
                                                                 {"ISACTIVE", 'L', 1, 0},
                                                                 {"OK", 'L', 1, 0},
                                                                 {"NOTES", 'M', 10, 0},
                                                                 {"NAME", 'C', 10, 0}}));
        openWindow("mixed.dbf");
        struct Row {
            double amount;
            int32_t born;
            bool active, ok;
            const char* notes;
            const char* name;
        };
        const Row rows[] = {{123.45, dateFromYmd(1994, 3, 15), true, false, "first note", "Adams"},
                            {-7.5, 0, false, true, "", "O'Brien"},
                            {0, dateFromYmd(2001, 12, 31), true, true, "", ""}};
        for (const Row& r : rows) {
            DBAPPEND();
            FIELDPUT(1, Value::num(r.amount));
            FIELDPUT(2, Value::dateOf(r.born));
            FIELDPUT(3, Value::logic(r.active));
            FIELDPUT(4, Value::logic(r.ok));
            FIELDPUT(5, Value::memo(r.notes));
            FIELDPUT(6, Value::chr(r.name));
        }
        DBCOMMIT();
        DBGOTOP();
    }
    // The record listing of the whole table to a file; its bytes.
    static std::string listAll(const std::string& recOn, std::shared_ptr<CodeBlock> forBlock = nullptr) {
        DBGOTOP();
        const DumpLayout layout = DUMPSETUP(WINVIEWSTR(1));
        EXPECT_TRUE(printSafely(printDestination("listing.txt"),
                                [&] { printRecords(layout, recOn, forBlock, nullptr, 0); }));
        return slurp("LISTING.TXT");
    }
    // The console's output settings are back, and the error block in force
    // is the test's own again (it counts what reaches it; this check's own
    // error is not counted).
    void expectOutputGivenBack() {
        EXPECT_EQ(SET(kSetConsole), SetValue(true));
        EXPECT_EQ(SET(kSetPrinter), SetValue(false));
        EXPECT_EQ(SET(kSetPrintFile), SetValue(""));
        const int before = generalErrors_;
        ErrorObject e;
        e.GENCODE = EG_ARG;
        e.CANDEFAULT = true;
        try {
            raiseError(e);
        } catch (const Break&) {
            ADD_FAILURE() << "the listing's error block is still in force";
        }
        EXPECT_EQ(generalErrors_, before + 1);
        generalErrors_ = before;
    }
    // A spooler standing in for the system's: records what it is given in
    // received.prn and exits with status.
    void fakeSpooler(int status) {
        const fs::path script = dir_ / "spool.sh";
        std::ofstream(script) << "#!/bin/sh\ncat > \"$1\"\nexit " << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
        const std::string cmd = script.string() + " " + (dir_ / "received.prn").string();
        setenv("DOVREL_PRINTER", cmd.c_str(), 1);
    }

    test::TempDir dir_;
    fs::path oldCwd_;
    ErrorBlock prevBlock_;
    int generalErrors_ = 0;
};

// ---- the listings, byte for byte ------------------------------------------------

TEST_F(PrintTest, RecordListingPagesAfter55Records) {
    // 54: one page, no form feed; 55: a full page, the form feed, a second
    // page of only its header and the closing rule; 56: one record there.
    for (int n : {54, 55, 56}) {
        pagesTable(n);
        EXPECT_EQ(listAll("Y"), expected("pages" + std::to_string(n) + ".txt")) << n << " records";
        DBCLOSEALL();
        fs::remove("pages.dbf");
    }
}

// The count of records listed is sent to the screen every 64 records and
// 100 ms; the last one is sent when the listing ends, so it shows while the
// printer command is waited for.
TEST_F(PrintTest, TheFinalCountIsShownBeforeThePrinterIsWaitedFor) {
    pagesTable(100);
    fakeSpooler(0);
    const DumpLayout layout = DUMPSETUP(WINVIEWSTR(1));
    std::string shown;
    EXPECT_TRUE(printSafely(printDestination("PRINTER"), [&] {
        DBGOTOP();
        printRecords(layout, "Y", nullptr, nullptr, 0);
        for (int c = 43; c < 53; ++c) shown += static_cast<char>(h().shownCell(15, c).ch);
        EXPECT_EQ(test::cells(15, 43, 52), shown) << "what the screen holds is what was sent";
    }));
    EXPECT_NE(shown.find("100"), std::string::npos) << shown;
    EXPECT_TRUE(fs::exists(dir_ / "received.prn"));
}

TEST_F(PrintTest, RecordListingColumnsOfEveryFieldType) {
    mixedTable();
    EXPECT_EQ(listAll("Y"), expected("mixed_recno.txt"));
    EXPECT_EQ(listAll("N"), expected("mixed_norecno.txt"));
    // A date format wider than the field widens the column instead of
    // cutting the year.
    SETCENTURY(true);
    EXPECT_EQ(listAll("N"), expected("mixed_century.txt"));
}

TEST_F(PrintTest, RecordListingOfTheFieldsTheWindowShows) {
    mixedTable();
    WINVIEWSTR(1, {{"NAME", 'C', 10, 0}, {"OK", 'L', 1, 0}});
    EXPECT_EQ(listAll("N", compileBlock("{|| OK }")),
              "File: MIXED.DBF / Dovrel\r\n\r\n"
              "NAME------   OK-\r\n"
              "---------- + ---\r\n"
              "O'Brien    | .T.\r\n"
              "           | .T.\r\n"
              "---------- + ---\r\n");
}

TEST_F(PrintTest, RecordLinesAreTheColumnExpressionsText) {
    // Columns are formatted straight from the record; the text must be what
    // the columns' expressions give, also for bytes other programs left
    // damaged or odd: a number with letters, an impossible date, a logical
    // "?", a NUL in a text. Two differences are meant: a number column
    // shows bytes that hold no number it could show (letters, the overflow
    // mark) as stored, as the browse does, and a control byte of the data
    // is written as its visible stand-in (NUL as U+2400).
    ASSERT_TRUE(DBCREATE("odd.dbf", std::vector<FieldSpec>{
                                        {"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"C", 'C', 4, 0}}));
    openWindow("odd.dbf");
    for (int i = 0; i < 4; ++i) DBAPPEND();
    FIELDPUT(1, Value::num(-1.25));
    DBCOMMIT();
    DBCLOSEALL();
    const char* const raw[] = {"12.5x 19990231?a\0bc", "******00000000Yabcd", "  -.5 2024021 t    ",
                               "      20240229 x  x"};
    {
        std::fstream f("odd.dbf", std::ios::in | std::ios::out | std::ios::binary);
        const int header = 32 + 4 * 32 + 1, length = 1 + 6 + 8 + 1 + 4;
        for (int r = 0; r < 4; ++r) {
            f.seekp(header + r * length + 1);
            f.write(raw[r], length - 1);
        }
    }
    openWindow("odd.dbf");
    const DumpLayout layout = DUMPSETUP(WINVIEWSTR(1));
    std::string fromBlocks =
        "File: ODD.DBF / Dovrel\r\n\r\nN-----   D-------   L--   C---\r\n"
        "------ + -------- + --- + ----\r\n";
    for (DBGOTOP(); !DBEOF(); DBSKIP()) {
        for (const DumpColumn& c : layout.columns) fromBlocks += c.block->eval({}).s;
        fromBlocks += "\r\n";
    }
    fromBlocks += "------ + -------- + --- + ----\r\n";
    for (const DumpColumn& c : layout.columns) EXPECT_GT(c.pos, 0) << c.name << " is not formatted directly";
    EXPECT_NE(fromBlocks.find(std::string("| a\0bc", 6)), std::string::npos)
        << "the odd record was not read as written";
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    std::string listed = replaced(fromBlocks, " 12.50 |", "12.5x  |");
    listed = replaced(listed, "  0.00 |   /  /   | .T. | abcd", "****** |   /  /   | .T. | abcd");
    listed = replaced(listed, std::string("a\0bc", 4),
                      "a\xE2\x90\x80"
                      "bc");
    EXPECT_EQ(listAll("N"), listed);
}

TEST_F(PrintTest, ControlBytesOfTheDataAreWrittenAsVisibleStandIns) {
    // Text other programs stored with terminal and printer controls in it:
    // the listing shows them as the export shows them on a terminal (ESC
    // U+241B, BEL U+2407, CR U+240D, LF U+240A), so viewing or printing it
    // runs none, and each record stays one line; its own line ends and form
    // feeds are the only controls it writes.
    ASSERT_TRUE(DBCREATE("ctl.dbf", std::vector<FieldSpec>{{"TEXT", 'C', 12, 0}, {"N", 'N', 3, 0}}));
    openWindow("ctl.dbf");
    DBAPPEND();
    FIELDPUT(1, Value::chr("\x1b[2Jred\x07"));
    FIELDPUT(2, Value::num(1));
    DBAPPEND();
    FIELDPUT(1, Value::chr("a\r\nb\x1b]0;x\x07"));
    DBCOMMIT();
    const std::string listed = listAll("N");
    for (char c : listed) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << "control byte " << int(b) << " written raw";
    }
    EXPECT_NE(listed.find("\xE2\x90\x9B[2Jred\xE2\x90\x87     |   1\r\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("a\xE2\x90\x8D\xE2\x90\x8A"
                          "b\xE2\x90\x9B]0;x\xE2\x90\x87   |   0\r\n"),
              std::string::npos)
        << listed;
}

TEST_F(PrintTest, StructureListing) {
    mixedTable();
    ASSERT_TRUE(printSafely(printDestination("struct.txt"), [] { printStructure("MIXED.DBF", WINVIEWSTR(1)); }));
    EXPECT_EQ(slurp("STRUCT.TXT"), expected("mixed_structure.txt"));
}

TEST_F(PrintTest, TableTextLeavesAsUtf8InCharacterColumns) {
    // Byte 0x9B is o-slash in code page 850 and the cent sign in 437; the
    // column stays 6 characters wide while its bytes grow.
    ASSERT_TRUE(DBCREATE("cp.dbf", std::vector<FieldSpec>{{"WORD", 'C', 6, 0}, {"N", 'N', 2, 0}}));
    for (uint8_t driver : {0x02, 0x00}) {
        {
            std::fstream f("cp.dbf", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(29);
            f.put(static_cast<char>(driver));
        }
        openWindow("cp.dbf");
        if (LASTREC() == 0) {
            DBAPPEND();
            FIELDPUT(1, Value::chr("S\x9B"
                                   "ren"));
            FIELDPUT(2, Value::num(7));
            DBCOMMIT();
        }
        const std::string word = driver == 0x02 ? "S\xC3\xB8ren " : "S\xC2\xA2ren ";
        EXPECT_EQ(listAll("N"), "File: CP.DBF / Dovrel\r\n\r\nWORD--   N-\r\n------ + --\r\n" + word +
                                    " |  7\r\n------ + --\r\n")
            << "driver " << int(driver);
        DBCLOSEALL();
    }
}

TEST_F(PrintTest, EscStopsTheListingBeforeTheNextRecord) {
    pagesTable(10);
    // Esc typed while record 3 is written: the run stops before record 4,
    // and the closing rule still follows.
    auto typeEscAtThree = blockOf([] {
        if (RECNO() == 3) pushKey(kKeyEsc);
        return Value::logic(true);
    });
    EXPECT_EQ(listAll("N", typeEscAtThree),
              "File: PAGES.DBF / Dovrel\r\n\r\nCODE\r\n----\r\nR001\r\nR002\r\nR003\r\n----\r\n");
}

// ---- where it goes -------------------------------------------------------------------

TEST_F(PrintTest, DestinationRules) {
    struct Case {
        const char* entry;
        bool printer;
        const char* file;
        const char* label;
    };
    const Case cases[] = {
        {"PRINTER", true, "", "PRINTER"},
        {"  printer   ", true, "", "PRINTER"},
        {"PRINTER2", true, "", "FILE"},
        {"Printer.txt", true, "", "FILE"},
        {"report", false, "REPORT.", "FILE"},
        {"report.txt", false, "REPORT.TXT", "FILE"},
        {"  out/list  ", false, "OUT/LIST.", "FILE"},
        {"my.dir/list", false, "MY.DIR/LIST.", "FILE"},
        {"PRINT", false, "PRINT.", "FILE"},
    };
    for (const Case& c : cases) {
        const PrintDestination d = printDestination(c.entry);
        EXPECT_EQ(d.printer, c.printer) << c.entry;
        EXPECT_EQ(d.file, c.file) << c.entry;
        EXPECT_EQ(printingText(d), std::string("Printing to <") + c.label + ">...") << c.entry;
    }
    // The names made on disk.
    mixedTable();
    for (const char* typed : {"report", "report.txt"}) {
        ASSERT_TRUE(printSafely(printDestination(typed), [] { printStructure("MIXED.DBF", WINVIEWSTR(1)); }));
    }
    // "REPORT." is the name without an extension: the file REPORT.
    EXPECT_EQ(slurp("REPORT"), expected("mixed_structure.txt"));
    EXPECT_EQ(slurp("REPORT.TXT"), expected("mixed_structure.txt"));
    EXPECT_FALSE(fs::exists("REPORT."));
    EXPECT_FALSE(fs::exists("report"));
}

TEST_F(PrintTest, ThePrinterIsTheSpoolerAndItsVerdictCounts) {
    mixedTable();
    const PrintDestination printer = printDestination("PRINTER");
    fakeSpooler(0);
    ASSERT_TRUE(printSafely(printer, [] { printStructure("MIXED.DBF", WINVIEWSTR(1)); }));
    EXPECT_EQ(slurp("received.prn"), expected("mixed_structure.txt"));
    expectOutputGivenBack();

    fakeSpooler(3);  // takes the job and fails
    EXPECT_FALSE(printSafely(printer, [] { printStructure("MIXED.DBF", WINVIEWSTR(1)); }));
    expectOutputGivenBack();

    // A listing broken off by an error is not printed in part: the spooler
    // (which, as the system's does, submits the job only once it has all
    // of it) is stopped before it does.
    {
        const fs::path script = dir_ / "submit.sh";
        std::ofstream(script) << "#!/bin/sh\ncat > \"$1.part\" && mv \"$1.part\" \"$1\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const std::string cmd = script.string() + " " + (dir_ / "submitted.prn").string();
        setenv("DOVREL_PRINTER", cmd.c_str(), 1);
        EXPECT_FALSE(printSafely(printer, [] {
            printStructure("MIXED.DBF", WINVIEWSTR(1));
            evalExpr("SUBSTR('x', 'y')");
        }));
        expectOutputGivenBack();
        EXPECT_FALSE(fs::exists(dir_ / "submitted.prn")) << "the part was submitted";
    }

    setenv("DOVREL_PRINTER", (dir_ / "no-such-spooler").c_str(), 1);
    EXPECT_FALSE(printSafely(printer, [] { printStructure("MIXED.DBF", WINVIEWSTR(1)); }));
    expectOutputGivenBack();
    EXPECT_EQ(generalErrors_, 0) << "output errors never reach the general handler";
}

// True when process pid has ended (gone, or a zombie waiting for its
// parent), within a few seconds.
bool processEnded(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string all;
        if (!std::getline(stat, all)) return true;
        const size_t close = all.rfind(')');
        if (close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z') return true;
        usleep(10000);
    }
    return false;
}

// A printer command that does not take the listing, or takes it and never
// ends: the program waits with the keyboard read, and Esc ends the command
// and every process of its group (SIGKILL on a second Esc, or after the
// grace, for one that ignores SIGTERM). Nothing is left running.
TEST_F(PrintTest, EscEndsAPrinterCommandThatHangsAndLeavesNoProcess) {
    pagesTable(8000);  // far more than a pipe holds
    const DumpLayout layout = DUMPSETUP(WINVIEWSTR(1));
    struct Case {
        const char* what;
        const char* script;  // after the line that notes the shell's pid
        bool big;            // the record listing (else the structure)
        int escapes;
    } cases[] = {
        {"reads nothing", "sleep 1000 & echo $! >> pids; wait", true, 1},
        {"takes all and never ends", "cat > /dev/null; sleep 1000 & echo $! >> pids; wait", false, 1},
        {"ignores SIGTERM, second Esc", "trap '' TERM; sleep 1000 & echo $! >> pids; wait; wait", true, 2},
        {"ignores SIGTERM, killed after the grace",
         "trap '' TERM; cat > /dev/null; sleep 1000 & echo $! >> pids; wait", false, 1},
    };
    for (const Case& c : cases) {
        const fs::path script = dir_ / "hang.sh";
        std::ofstream(script) << "#!/bin/sh\necho $$ > pids\n" << c.script << "\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("DOVREL_PRINTER", script.c_str(), 1);
        fs::remove("pids");
        h().clearScript();
        for (int i = 0; i < c.escapes; ++i) {
            h().pause(300);
            h().key(kKeyEsc);
        }
        bool cancelled = false;
        EXPECT_FALSE(printSafely(
            printDestination("PRINTER"),
            [&] {
                if (!c.big) return printStructure("PAGES.DBF", WINVIEWSTR(1));
                DBGOTOP();
                printRecords(layout, "Y", nullptr, nullptr, 0);
            },
            &cancelled))
            << c.what;
        EXPECT_TRUE(cancelled) << c.what;
        expectOutputGivenBack();
        std::ifstream pids("pids");
        std::vector<pid_t> started;
        for (pid_t p; pids >> p;) started.push_back(p);
        EXPECT_EQ(started.size(), 2u) << c.what;
        for (pid_t p : started) EXPECT_TRUE(processEnded(p)) << c.what << ": process " << p << " is still running";
    }
    EXPECT_EQ(generalErrors_, 0);
}

TEST_F(PrintTest, OutputFaultsEndTheListingAndGiveTheConsoleBack) {
    pagesTable(400);  // more than the print file holds back before writing
    std::ofstream("afile.txt") << "x";
    fs::create_symlink("/dev/full", "FULL.TXT");
    fs::create_directory("locked");
    struct Case {
        const char* entry;
        const char* what;
    };
    const Case cases[] = {
        {"nodir/list.txt", "a directory that is not there"},
        {"afile.txt/list.txt", "a path through a plain file"},
        {"locked", "a name that is a directory"},
        {"full.txt", "a full disk"},
    };
    const DumpLayout layout = DUMPSETUP(WINVIEWSTR(1));
    for (const Case& c : cases) {
        EXPECT_FALSE(printSafely(printDestination(c.entry), [&] {
            DBGOTOP();
            printRecords(layout, "Y", nullptr, nullptr, 0);
        })) << c.what;
        expectOutputGivenBack();
    }
    // A condition that fails while records are visited ends it the same way.
    EXPECT_FALSE(printSafely(printDestination("cond.txt"), [&] {
        DBGOTOP();
        printRecords(layout, "Y", compileBlock("{|| SUBSTR(CODE, 'x') = 'R' }"), nullptr, 0);
    }));
    expectOutputGivenBack();
    EXPECT_EQ(slurp("afile.txt"), "x");
}

// ---- the dialogs --------------------------------------------------------------------

class PrintDialogTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        snaps_ = std::make_unique<test::WaitSnapshots>();
    }
    void TearDown() override {
        snaps_.reset();
        PrintTest::TearDown();
    }
    // Fills the record form: destination, record numbers, FOR, WHILE, SCOPE
    // ("" keeps an entry as it is). Typing the one-character record-number
    // entry full moves on by itself.
    void fillForm(const std::string& dest, const std::string& recOn, const std::string& forText,
                  const std::string& whileText = "", const std::string& scope = "") {
        for (const std::string* s : {&dest, &recOn, &forText, &whileText, &scope}) {
            h().keys(*s);
            if (s != &recOn || s->empty()) h().key(kKeyEnter);
        }
    }
    std::unique_ptr<test::WaitSnapshots> snaps_;
};

TEST_F(PrintDialogTest, RecordDialogPrintsTheChosenRecordsAndGivesEverythingBack) {
    pagesTable(60);
    DBGOTO(7);
    const std::string before = test::screenRows();
    // From record 7 the next 5, FOR skipping record 9, without numbers.
    fillForm("report", "n", "RECNO() # 9", "", "5");
    G_PRINTFIL();
    EXPECT_EQ(slurp("REPORT"),
              "File: PAGES.DBF / Dovrel\r\n\r\nCODE\r\n----\r\nR007\r\nR008\r\nR010\r\nR011\r\n----\r\n");
    EXPECT_EQ(RECNO(), 7u);
    EXPECT_EQ(test::screenRows(), before);
    EXPECT_TRUE(snaps_->seen("[ Print File ]"));
    const std::string form = snaps_->with("[ Print File ]");
    EXPECT_EQ(test::WaitSnapshots::row(form, 5).substr(6, 17), "Print to PRINTER ");
    EXPECT_EQ(test::WaitSnapshots::row(form, 6).substr(6, 31), "     Printer or Enter File name");
    EXPECT_EQ(test::WaitSnapshots::row(form, 8).substr(6, 15), "Show Record # Y");
    EXPECT_EQ(test::WaitSnapshots::row(form, 13).substr(6, 31), "     0=All or Next # of records");
    expectOutputGivenBack();
}

TEST_F(PrintDialogTest, RecordDialogRefusesConditionsThatAreNotLogical) {
    pagesTable(3);
    fillForm("report.txt", "", "123");
    h().pause(5);
    h().key(' ');  // acknowledges the message
    h().pause(5);
    h().key(kKeyEnter);  // destination kept
    h().key(kKeyEnter);
    h().keys("CODE = 'R002'");  // FOR typed anew
    h().key(kKeyEnter);
    h().keys("5");  // WHILE a number
    h().key(kKeyEnter);
    h().key(kKeyEnter);
    h().pause(5);
    h().key(' ');
    h().pause(5);
    h().key(kKeyEsc);  // the form is back: Esc ends the command
    G_PRINTFIL();
    const std::string forShot = snaps_->with(kPrintForNotLogical);
    ASSERT_FALSE(forShot.empty());
    EXPECT_EQ(test::WaitSnapshots::rowOf(forShot, kPrintForNotLogical), 15);
    EXPECT_TRUE(snaps_->seen(kPrintWhileNotLogical));
    // The entries were kept: the form came back showing them.
    bool kept = false;
    for (const std::string& s : snaps_->shots())
        kept = kept || (test::WaitSnapshots::row(s, 5).find("report.txt") != std::string::npos &&
                        test::WaitSnapshots::row(s, 10).find("123") != std::string::npos &&
                        s.find(kPrintForNotLogical) == std::string::npos);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(fs::exists("REPORT.TXT"));
    EXPECT_EQ(generalErrors_, 0);
}

TEST_F(PrintDialogTest, DecliningTheOverwriteLeavesTheOldFile) {
    pagesTable(2);
    std::ofstream("REPORT.TXT") << "old contents";
    fillForm("report.txt", "", "");
    h().pause(5);
    h().key('n');
    h().pause(5);
    h().key(kKeyEsc);
    G_PRINTFIL();
    EXPECT_EQ(slurp("REPORT.TXT"), "old contents");
    const std::string asked = snaps_->with(kPrintOverwrite);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(test::WaitSnapshots::rowOf(asked, kPrintOverwrite), 15);
    // Back in the form, the entry shows the name as it was taken.
    EXPECT_TRUE(snaps_->seen("Print to REPORT.TXT "));

    // Agreeing replaces it.
    fillForm("report.txt", "", "");
    h().pause(5);
    h().key('Y');
    G_PRINTFIL();
    EXPECT_EQ(slurp("REPORT.TXT"),
              "File: PAGES.DBF / Dovrel\r\n\r\nRecord   CODE\r\n------ + ----\r\n"
              "     1 | R001\r\n     2 | R002\r\n------ + ----\r\n");

    // A Y typed before the question shows does not answer it.
    std::ofstream("REPORT.TXT") << "old contents";
    fillForm("report.txt", "", "");
    h().key('Y');
    h().pause(5);
    h().key('n');
    h().pause(5);
    h().key(kKeyEsc);
    G_PRINTFIL();
    EXPECT_EQ(slurp("REPORT.TXT"), "old contents");
}

TEST_F(PrintDialogTest, OutputErrorNoticeWithTheBell) {
    pagesTable(2);
    // PRINTER2 goes to the printer, which refuses the job; the dialog named
    // FILE while it printed.
    setenv("DOVREL_PRINTER", "false", 1);
    fillForm("printer2", "", "");
    h().pause(5);
    h().key(' ');
    // A directory that is not there.
    fillForm("nodir/report", "", "");
    h().pause(5);
    h().key(' ');
    // A full disk, met when the file is closed: every record was counted.
    fs::create_symlink("/dev/full", "FULL.TXT");
    fillForm("full.txt", "", "");
    h().pause(5);
    h().key('y');
    h().pause(5);
    h().key(' ');
    // An empty destination names nothing: the command just ends.
    fillForm(" ", "", "");
    const int bells = h().bells();
    G_PRINTFIL();
    const std::string shot = snaps_->with(kPrintOutputError);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(test::WaitSnapshots::rowOf(shot, kPrintOutputError), 16);
    EXPECT_NE(test::WaitSnapshots::row(shot, 15).find("Printing to <FILE>..."), std::string::npos);
    G_PRINTFIL();
    snaps_->clear();
    G_PRINTFIL();
    const std::string full = snaps_->with(kPrintOutputError);
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(test::WaitSnapshots::row(full, 15).substr(22, 31), "Printing to <FILE>...         2");
    snaps_->clear();
    G_PRINTFIL();
    EXPECT_FALSE(snaps_->seen(kPrintOutputError));
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_EQ(h().bells(), bells + 3);
    expectOutputGivenBack();
    EXPECT_EQ(generalErrors_, 0);
}

TEST_F(PrintDialogTest, StructureDialog) {
    mixedTable();
    const std::string before = test::screenRows();
    // Esc and an empty entry end it; then to a file; then to a printer that
    // refuses, whose notice replaces the printing text on the entry row.
    h().key(kKeyEsc);
    h().keys(" ");
    h().key(kKeyEnter);
    h().keys("struct.txt");
    h().key(kKeyEnter);
    setenv("DOVREL_PRINTER", "false", 1);
    for (int i = 0; i < 3; ++i) G_PRINTSTR();
    EXPECT_EQ(slurp("STRUCT.TXT"), expected("mixed_structure.txt"));
    h().key(kKeyEnter);
    h().pause(5);
    h().key(' ');
    G_PRINTSTR();
    EXPECT_EQ(test::screenRows(), before);
    const int t = MAXROW() / 2 - 1;
    const std::string form = snaps_->with("[ Print Structure ]");
    ASSERT_FALSE(form.empty());
    EXPECT_EQ(test::WaitSnapshots::rowOf(form, "[ Print Structure ]"), t);
    EXPECT_EQ(test::WaitSnapshots::row(form, t + 1).substr(15, 17), "Print to PRINTER ");
    const std::string failed = snaps_->with(kPrintOutputError);
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(test::WaitSnapshots::rowOf(failed, kPrintOutputError), t + 1);
    expectOutputGivenBack();
}

TEST_F(PrintDialogTest, NothingHappensWithoutATable) {
    const std::string before = test::screenRows();
    G_PRINTFIL();
    G_PRINTSTR();
    EXPECT_EQ(test::screenRows(), before);
    EXPECT_TRUE(snaps_->shots().empty());
}

}  // namespace
}  // namespace dovrel
