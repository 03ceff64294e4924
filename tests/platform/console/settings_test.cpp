// Settings and where console output goes: the screen, a replaced or an
// additive print file, the spooler, and the errors when output fails.
#include "platform/console/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/files/error.h"
#include "support/testenv.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// Reads the file in binary, so the \r, \n and \f bytes the tests compare come through unchanged. A
// file that can't be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Records every error raised while it lives and answers with `answer`.
struct ErrorRecorder {
    std::vector<ErrorObject> seen;
    ErrorBlock old;
    // The handler installed here captures this, so a recorder must stay where it was built and not
    // be copied or moved. With the default answer, the failing call gives up and returns, and the
    // test can then look at seen.
    explicit ErrorRecorder(ErrorAnswer answer = ErrorAnswer::byDefault()) {
        old = ERRORBLOCK([this, answer](ErrorObject& e) {
            seen.push_back(e);
            return answer;
        });
    }
    // Puts back the handler found at construction, so recorders have to end in the reverse order
    // of their start; block scopes see to that.
    ~ErrorRecorder() { ERRORBLOCK(old); }
};

struct EnvVar {
    std::string name;
    // The 1 makes setenv overwrite a value that is already there. The destructor unsets the name
    // and doesn't bring an earlier value back.
    EnvVar(const char* n, const std::string& v) : name(n) { setenv(n, v.c_str(), 1); }
    ~EnvVar() { unsetenv(name.c_str()); }
};

TEST(Settings, ReturnOldValuesAndTakeTheirKinds) {
    auto session = startHeadless();
    struct Case {
        int which;
        SetValue given, want;
        // clang-format off
    } cases[] = {
        {kSetWrap, true, true},         {kSetWrap, "OFF", false},       {kSetWrap, " on ", true},
        {kSetScoreboard, 0, false},     {kSetMessage, 24, 24},          {kSetMCenter, SetValue(true), true},
        {kSetDevice, "print", "PRINTER"}, {kSetDevice, "screen", "SCREEN"}, {kSetExact, "ON", true},
        {kSetDateFormat, "dd.mm.yyyy", "dd.mm.yyyy"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Read anew for each case because the cases build on each other: the second kSetWrap case
        // starts from the true that the first one left, and must get that true back.
        SetValue before = SET(c.which);
        EXPECT_EQ(SET(c.which, c.given), before) << c.which;
        EXPECT_EQ(SET(c.which), c.want) << c.which;
    }
    // An unknown setting number gives Nil, both when read and when a value is passed.
    EXPECT_TRUE(SET(99).isNil());
    EXPECT_TRUE(SET(99, true).isNil());
    EXPECT_TRUE(SET(kSetConsole).logic());
    EXPECT_TRUE(SET(kSetEscape).logic());
    EXPECT_EQ(SET(kSetCursor, 0), SetValue(1));
    // SETCURSOR and SET(kSetCursor) work on the same state, so the 0 set through one shows up in
    // the other.
    EXPECT_EQ(SETCURSOR(), 0);
}

TEST(Settings, AValueOfTheWrongKindIsAnArgumentError) {
    auto session = startHeadless();
    ErrorRecorder rec;
    SET(kSetMessage, 5);
    EXPECT_EQ(SET(kSetMessage, "five"), SetValue(5));
    EXPECT_EQ(SET(kSetMessage), SetValue(5));
    // Logic settings take words such as "ON" and "OFF", but "maybe" is neither, so the false from
    // the fresh session stays.
    EXPECT_EQ(SET(kSetWrap, "maybe"), SetValue(false));
    EXPECT_EQ(SET(kSetWrap), SetValue(false));
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].GENCODE, EG_ARG);
    EXPECT_EQ(rec.seen[0].OPERATION, "SET");
    // Nil only reads.
    EXPECT_EQ(SET(kSetMessage, SetValue()), SetValue(5));
    EXPECT_EQ(rec.seen.size(), 2u);
}

TEST(Settings, PrintFileReplacedOrAdditive) {
    auto session = startHeadless();
    HeadlessBackend& h = session->backend();
    test::TempDir t;
    fs::path out = t / "LIST.TXT";
    // The temporary stream closes at the end of this statement, so the old contents are on disk
    // before SET opens the file.
    std::ofstream(out) << "old contents";

    SET(kSetConsole, false);
    SET(kSetPrinter, true);
    EXPECT_EQ(SET(kSetPrintFile, (t / "list.txt").string(), false), SetValue(""));  // any case
    QOUT("one");
    QQOUT(" two");
    EJECT();
    // An empty name closes the print file. This has to come before slurp, which would otherwise
    // miss output still buffered.
    SET(kSetPrintFile, "");
    // QOUT puts its line break before the text, QQOUT adds none and EJECT writes a form feed:
    // "\r\n" + "one", " two", "\f". The old contents are gone because additive was false.
    EXPECT_EQ(slurp(out), "\r\none two\f");
    EXPECT_EQ(h.rowText(0, 0, 7), "        ");  // console off: nothing on the screen

    SET(kSetConsole, true);
    SET(kSetPrintFile, out.string(), true);  // additive: appended
    QOUT("three");
    // With the printer off, QOUT leaves the file alone even though it is still open.
    SET(kSetPrinter, false);
    QOUT("not printed");
    SET(kSetPrintFile, "");
    EXPECT_EQ(slurp(out), "\r\none two\f\r\nthree");
    // Row 1, not 3: output made while the console was off didn't move the screen cursor, so this
    // QOUT steps down from row 0.
    EXPECT_EQ(h.rowText(1, 0, 4), "three");  // console on: the screen too
    EXPECT_EQ(h.rowText(2, 0, 10), "not printed");

    SET(kSetPrinter, true);
    SET(kSetPrintFile, out.string(), false);  // replaced
    QQOUT("new");
    SET(kSetPrintFile, "");
    EXPECT_EQ(slurp(out), "new");
    SET(kSetPrinter, false);
}

TEST(Settings, PrintFileNamesGetTheirExtension) {
    auto session = startHeadless();
    test::TempDir t;
    SET(kSetPrintFile, (t / "report").string());
    SET(kSetPrintFile, (t / "plain.").string());
    SET(kSetPrintFile, "");
    // The file exists although nothing was printed, since setting the name creates it. A name
    // without a dot gets .prn; a trailing dot asks for no extension and is itself dropped.
    EXPECT_TRUE(fs::exists(t / "report.prn"));
    EXPECT_TRUE(fs::exists(t / "plain"));
    EXPECT_FALSE(fs::exists(t / "plain."));
}

TEST(Settings, DevicePrinterPositionsTheHead) {
    auto session = startHeadless();
    test::TempDir t;
    fs::path out = t / "dev.txt";
    SET(kSetPrintFile, out.string());
    SET(kSetDevice, "PRINTER");
    DEVPOS(2, 3);
    DEVOUT("ab");
    DEVPOS(2, 1);  // back on the same line: carriage return, then blanks
    DEVOUT("c");
    DEVPOS(0, 0);  // above the head: a new page
    DEVOUT("d");
    SET(kSetDevice, "SCREEN");
    SET(kSetPrintFile, "");
    // Two line breaks reach row 2 and three blanks reach column 3. After "ab" the head is at
    // column 5, so column 1 takes \r and one blank. Row 0 lies above row 2, hence \f before "d".
    // DEVOUT gets here through the device setting alone; kSetPrinter is never turned on.
    EXPECT_EQ(slurp(out), "\r\n\r\n   ab\r c\fd");
}

TEST(Settings, PrintFileThatCannotBeCreatedRaisesAnError) {
    auto session = startHeadless();
    test::TempDir t;
    ErrorRecorder rec;
    std::string bad = (t / "no" / "such" / "dir.txt").string();
    SET(kSetPrintFile, bad);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].GENCODE, EG_CREATE);
    EXPECT_EQ(rec.seen[0].OSCODE, kOsFileNotFound);
    EXPECT_EQ(rec.seen[0].FILENAME, bad);
    EXPECT_TRUE(rec.seen[0].CANRETRY);
    EXPECT_EQ(SET(kSetPrintFile), SetValue(""));  // left closed
}

TEST(Settings, RetryAfterTheCauseIsMended) {
    auto session = startHeadless();
    test::TempDir t;
    fs::path dir = t / "later";
    int calls = 0;
    ErrorBlock old = ERRORBLOCK([&](ErrorObject&) {
        ++calls;
        fs::create_directory(dir);  // the user fixes it, then asks to retry
        return ErrorAnswer::retry();
    });
    SET(kSetPrintFile, (dir / "x.txt").string());
    ERRORBLOCK(old);
    // One call is enough: the first attempt fails, the handler creates the directory, and the
    // second attempt succeeds.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SET(kSetPrintFile), SetValue((dir / "x.txt").string()));
    SET(kSetPrintFile, "");
    EXPECT_TRUE(fs::exists(dir / "x.txt"));
}

TEST(Settings, AFailedWriteIsAnErrorNotASuccess) {
    auto session = startHeadless();
    test::TempDir t;
    // /dev/full opens normally but fails writes with "no space left", so the error comes from the
    // write and not from the open.
    fs::create_symlink("/dev/full", t / "full.txt");
    ErrorRecorder rec;
    SET(kSetPrinter, true);
    SET(kSetConsole, false);
    SET(kSetPrintFile, (t / "full.txt").string());
    QOUT("lost on a full disk");
    SET(kSetPrinter, false);  // the output is written out here
    ASSERT_GE(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].GENCODE, EG_WRITE);
    EXPECT_EQ(rec.seen[0].OSCODE, kOsDiskFull);
    SET(kSetPrintFile, "");
}

TEST(Settings, ABreakingHandlerAbandonsTheOutputOnce) {
    auto session = startHeadless();
    test::TempDir t;
    fs::create_symlink("/dev/full", t / "full.txt");
    int calls = 0;
    ErrorBlock old = ERRORBLOCK([&](ErrorObject& e) -> ErrorAnswer {
        ++calls;
        // The exception leaves through the SET call that triggered the write, so that call never
        // returns a value.
        throw Break{e};
    });
    SET(kSetPrinter, true);
    SET(kSetPrintFile, (t / "full.txt").string());
    QOUT("x");
    EXPECT_THROW(SET(kSetPrinter, false), Break);
    // Closing afterwards does not raise the same failure again.
    EXPECT_NO_THROW(SET(kSetPrintFile, ""));
    ERRORBLOCK(old);
    EXPECT_EQ(calls, 1);
}

TEST(Settings, EndingASessionGivesUpPendingOutputQuietly) {
    test::TempDir t;
    fs::create_symlink("/dev/full", t / "full.txt");
    int calls = 0;
    ErrorBlock old = ERRORBLOCK([&](ErrorObject&) -> ErrorAnswer {
        ++calls;
        // The handler is in place before the session starts and until after it ends, so a call
        // during the teardown would be counted and would throw there.
        throw std::runtime_error("no one to ask");
    });
    {
        auto session = startHeadless();
        SET(kSetPrinter, true);
        SET(kSetPrintFile, (t / "full.txt").string());
        QOUT("pending");
    }  // the reset neither writes nor asks
    ERRORBLOCK(old);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(SET(kSetPrintFile), SetValue(""));
}

TEST(Settings, PrinterOutputGoesToTheSpoolerCommand) {
    auto session = startHeadless();
    test::TempDir t;
    // tee copies its input to two files, which shows that the command may carry arguments and gets
    // the job on standard input.
    EnvVar cmd("DOVREL_PRINTER", "tee " + (t / "a.out").string() + " " + (t / "b.out").string());
    SET(kSetConsole, false);
    SET(kSetPrinter, true);
    QOUT("to the printer");
    EJECT();
    // The files are read right after this, so SET must wait until the command has finished.
    SET(kSetPrinter, false);  // ends the job
    EXPECT_EQ(slurp(t / "a.out"), "\r\nto the printer\f");
    EXPECT_EQ(slurp(t / "b.out"), "\r\nto the printer\f");
}

TEST(Settings, SpoolerFailuresRaisePrintErrors) {
    auto session = startHeadless();
    test::TempDir t;
    SET(kSetConsole, false);
    {
        EnvVar cmd("DOVREL_PRINTER", (t / "no-such-spooler").string());
        ErrorRecorder rec;
        SET(kSetPrinter, true);
        QOUT("x");
        SET(kSetPrinter, false);
        // Turning the printer on, printing and turning it off together raise just one error.
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].GENCODE, EG_PRINT);
        EXPECT_EQ(rec.seen[0].OSCODE, kOsFileNotFound);
    }
    {
        // This command starts but exits with a failure status, which counts as a print error too.
        EnvVar cmd("DOVREL_PRINTER", "false");
        ErrorRecorder rec;
        SET(kSetPrinter, true);
        QOUT("x");
        SET(kSetPrinter, false);
        ASSERT_EQ(rec.seen.size(), 1u);
        EXPECT_EQ(rec.seen[0].GENCODE, EG_PRINT);
    }
}

}  // namespace
}  // namespace dovrel
