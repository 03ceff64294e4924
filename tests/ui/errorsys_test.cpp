// The error handler: its quiet answers, the popup for damaged files, the
// Quit / Retry / Default question, the message texts and the popup boxes.
#include "ui/errorsys.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/files/process.h"
#include "platform/table/selectedarea.h"
#include "support/waitsnap.h"
#include "ui/notices.h"
#include "ui/params.h"
#include "ui/popup.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Drives the error handler and the message boxes on a headless screen and checks their answer,
// their text and what they leave behind. Keys and clicks are queued on the backend before the
// call, because the call itself waits for them; a wait with nothing queued ends in ScriptEnded.
// WaitSnapshots keeps the screen as it stood at the waits, so a test can look at a box after it
// has gone. NETERR and ERRORLEVEL outlive a call and are set back around each test.
class ErrorTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        NETERR(false);
        ERRORLEVEL(0);
        // The dots give the screen a known content that is not blank, so a box that blanked its
        // area instead of restoring it would fail the SAVESCREEN comparisons.
        videoScreen().fill(0, 0, MAXROW(), MAXCOL(), '.', 0x07);
        snaps_ = std::make_unique<test::WaitSnapshots>();
    }
    void TearDown() override {
        Scenario::TearDown();
        NETERR(false);
        ERRORLEVEL(0);
    }
    HeadlessBackend& be() { return session_->backend(); }
    // What was on the screen while the handler waited for an answer.
    bool shown(const std::string& text) { return snaps_->seen(text); }
    std::string shot(const std::string& text) { return snaps_->with(text); }
    std::unique_ptr<test::WaitSnapshots> snaps_;
};

// With the defaults the error allows neither Retry nor Default, which leaves Quit as the only
// button. The other fields are fixed because tests below compare the finished text, such as "Error
// DBFNTX/1001  Open error: CUST.DBF".
ErrorObject makeError(int gen, int os = 0, bool retry = false, bool dflt = false) {
    ErrorObject e;
    e.GENCODE = gen;
    e.OSCODE = os;
    e.SUBSYSTEM = "DBFNTX";
    e.SUBCODE = 1001;
    e.DESCRIPTIO = "Open error";
    e.FILENAME = "CUST.DBF";
    e.CANRETRY = retry;
    e.CANDEFAULT = dflt;
    return e;
}

TEST_F(ErrorTest, QuietCases) {
    struct Case {
        ErrorObject err;
        ErrorAnswer::Kind kind;
        bool neterr;
    };
    // Division by zero yields the value 0. The other two take the default with NETERR set, which
    // is how the caller learns that the open or the append lock failed.
    const Case cases[] = {
        {makeError(EG_ZERODIV), ErrorAnswer::Value, false},
        {makeError(EG_OPEN, kOsSharingViolation, true, true), ErrorAnswer::Default, true},
        {makeError(EG_APPENDLOCK, 0, false, true), ErrorAnswer::Default, true},
    };
    for (Case c : cases) {
        // Without this reset the third case could pass on the flag the second one left set.
        NETERR(false);
        const std::string before = SAVESCREEN();
        const int presents = be().presentCount();
        ErrorAnswer a = DEFERROR(c.err);
        EXPECT_EQ(a.kind, c.kind) << c.err.GENCODE;
        EXPECT_EQ(a.value, 0) << c.err.GENCODE;
        EXPECT_EQ(NETERR(), c.neterr) << c.err.GENCODE;
        EXPECT_EQ(SAVESCREEN(), before) << c.err.GENCODE;  // nothing shown
        // Comparing screens alone would miss a box that was drawn and taken away again; the
        // present count catches it.
        EXPECT_EQ(be().presentCount(), presents) << c.err.GENCODE;
    }
}

TEST_F(ErrorTest, CorruptionShowsPopupThenBreaks) {
    be().key('x');
    const std::string before = SAVESCREEN();
    ErrorObject e = makeError(EG_CORRUPTION);
    try {
        DEFERROR(e);
        FAIL() << "no Break";
    } catch (const Break& b) {
        EXPECT_EQ(b.error.GENCODE, EG_CORRUPTION);
    }
    EXPECT_TRUE(shown("Unable to Open File"));
    EXPECT_TRUE(shown("Press any key to continue..."));
    // The reason on a line of its own under the notice.
    const std::string s = shot("Unable to Open File");
    const int r = test::WaitSnapshots::rowOf(s, "Unable to Open File");
    EXPECT_EQ(test::WaitSnapshots::rowOf(s, "Open error"), r + 1);
    EXPECT_EQ(test::WaitSnapshots::rowOf(s, "Press any key"), r + 2);
    EXPECT_EQ(SAVESCREEN(), before);  // the popup is gone
}

TEST_F(ErrorTest, ReadOnlyRefusalIsToldAndTakesTheDefault) {
    be().key('x');
    const std::string before = SAVESCREEN();
    ErrorObject e = makeError(EG_READONLY, 0, false, true);
    e.DESCRIPTIO = "the table may not be written (Permission denied)";
    EXPECT_EQ(DEFERROR(e).kind, ErrorAnswer::Default);
    const std::string s = shot("This table is read-only");
    ASSERT_FALSE(s.empty());
    const int r = test::WaitSnapshots::rowOf(s, "This table is read-only");
    EXPECT_EQ(test::WaitSnapshots::rowOf(s, "may not be written (Permission denied)"), r + 1);
    EXPECT_FALSE(shown("Quit"));
    EXPECT_EQ(SAVESCREEN(), before);
}

TEST_F(ErrorTest, SharingViolationThatCannotDefaultIsAsked) {
    // The same sharing violation as in QuietCases, but without CANDEFAULT. It goes to the question
    // instead, the letter decides, and NETERR stays false.
    ErrorObject e = makeError(EG_OPEN, kOsSharingViolation, true, false);
    be().keys("r");
    EXPECT_EQ(DEFERROR(e).kind, ErrorAnswer::Retry);
    EXPECT_FALSE(NETERR());
}

TEST_F(ErrorTest, AnswersByLetterArrowsAndEnter) {
    struct Case {
        std::vector<int> keys;
        ErrorAnswer::Kind kind;
    };
    // The buttons stand in the order Quit, Retry, Default, with Quit highlighted first. One Right
    // therefore reaches Retry, two reach Default, and Left from Quit goes round to Default.
    // Letters answer at once, in either case.
    const Case cases[] = {
        {{'r'}, ErrorAnswer::Retry},
        {{'D'}, ErrorAnswer::Default},
        {{kKeyRight, kKeyEnter}, ErrorAnswer::Retry},
        {{kKeyRight, kKeyRight, kKeyEnter}, ErrorAnswer::Default},
        {{kKeyLeft, kKeyEnter}, ErrorAnswer::Default},  // wraps to the last
        {{kKeyEsc, 'd'}, ErrorAnswer::Default},         // Esc asks again
    };
    for (const Case& c : cases) {
        for (int k : c.keys) be().key(k);
        ErrorObject e = makeError(EG_WRITE, 0, true, true);
        EXPECT_EQ(DEFERROR(e).kind, c.kind) << c.keys[0];
    }
}

TEST_F(ErrorTest, AlertButtonsAnswerClicks) {
    ErrorObject e = makeError(EG_WRITE, 0, true, true);
    // No input is queued, so the wait throws. Its snapshot gives the button's place, and the same
    // error asked a second time puts the button there again.
    EXPECT_THROW(DEFERROR(e), ScriptEnded);  // shows the question once
    const std::string s = shot(" Retry ");
    const int r = test::WaitSnapshots::rowOf(s, " Retry ");
    ASSERT_GE(r, 0);
    // Column of the blank before the word; c + 3 below is then the first 't' of Retry, well inside
    // the button.
    const int c = static_cast<int>(test::WaitSnapshots::row(s, r).find(" Retry "));
    be().click(0, 0);      // outside the buttons: ignored
    be().click(r, c + 3);  // on Retry
    EXPECT_EQ(DEFERROR(e).kind, ErrorAnswer::Retry);
}

TEST_F(ErrorTest, AlertLinesButtonsAndEsc) {
    const std::string before = SAVESCREEN();
    be().key(kKeyEsc);
    // A semicolon starts a new line. Esc returns 0, which no button can, since they count from 1.
    EXPECT_EQ(ALERT("First line;Second line", {"Yes", "No"}), 0);
    const std::string s = shot("First line");
    const int r = test::WaitSnapshots::rowOf(s, "First line");
    EXPECT_EQ(test::WaitSnapshots::rowOf(s, "Second line"), r + 1);
    // The buttons come two rows below the last line. Each has a blank on both sides and two more
    // separate them, which makes four between Yes and No.
    EXPECT_NE(test::WaitSnapshots::row(s, r + 3).find(" Yes    No "), std::string::npos);
    EXPECT_EQ(SAVESCREEN(), before);

    be().key(kKeyEnter);
    EXPECT_EQ(ALERT("Done"), 1);  // no choices: a single "Ok"
    EXPECT_TRUE(shown(" Ok "));
    be().keys("n");
    EXPECT_EQ(ALERT("Again?", {"Yes", "No"}), 2);
}

TEST_F(ErrorTest, QuitOnlyAlertShowsAgainAfterEscAndQuits) {
    ErrorObject e = makeError(EG_CREATE, kOsFileNotFound);
    be().key(kKeyEsc);
    be().key(kKeyEsc);
    // Esc is not an answer: after both the question is still asked, and the
    // end of the script ends it rather than a Quit.
    EXPECT_THROW(DEFERROR(e), ScriptEnded);
    const std::string s = shot("Error DBFNTX/1001  Open error: CUST.DBF");
    const int r = test::WaitSnapshots::rowOf(s, "Error DBFNTX/1001  Open error: CUST.DBF");
    ASSERT_GE(r, 0);
    EXPECT_NE(test::WaitSnapshots::row(s, r + 1).find("(DOS Error 2)"), std::string::npos);
    EXPECT_TRUE(shown(" Quit "));

    EXPECT_FALSE(shown("Retry"));
    EXPECT_FALSE(shown("Default"));

    be().keys("q");
    try {
        DEFERROR(e);
        FAIL() << "no QuitRequest";
    } catch (const QuitRequest& q) {
        EXPECT_EQ(q.status, 1);
        // rfind from position 0 can match only at the very start, so this tests the beginning of
        // the text and leaves open what follows it.
        EXPECT_EQ(q.message.rfind("\r\nError DBFNTX/1001  Open error: CUST.DBF (DOS Error 2) ", 0), 0u)
            << q.message;
    }
    EXPECT_EQ(ERRORLEVEL(), 1);
}

TEST_F(ErrorTest, QuitTextListsTheRoutineStack) {
    ErrorObject e = makeError(EG_READ);
    // The guards must stay alive until quitText runs, so they are named locals. The routine
    // entered last is listed first.
    ProcGuard outer("G_SEEK", 12);
    ProcGuard inner("DBSEEK", 0);
    const std::string t = quitText(e);
    EXPECT_EQ(t,
              "\r\nError DBFNTX/1001  Open error: CUST.DBF"
              "\r\nCalled from DBSEEK(0)  \r\nCalled from G_SEEK(12)  ");
}

TEST_F(ErrorTest, MessageTexts) {
    struct Case {
        ErrorObject err;
        const char* expected;
    };
    ErrorObject bare;
    bare.SEVERITY = 1;
    ErrorObject op = makeError(EG_ZERODIV);
    op.FILENAME.clear();
    op.OPERATION = "/";
    op.DESCRIPTIO = "Zero divisor";
    op.SUBSYSTEM = "BASE";
    op.SUBCODE = 1340;
    ErrorObject noDesc = makeError(EG_OPEN);
    noDesc.DESCRIPTIO.reset();
    const Case cases[] = {
        {makeError(EG_OPEN), "Error DBFNTX/1001  Open error: CUST.DBF"},
        {bare, "Warning ?\?\?/?\?\?"},
        {op, "Error BASE/1340  Zero divisor: /"},
        {noDesc, "Error DBFNTX/1001: CUST.DBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(ERRORMESSA(c.err), c.expected);
}

TEST_F(ErrorTest, PopupIsCentredAndReturnsTheWaitResult) {
    const std::string before = SAVESCREEN();
    // The checks have to run inside the callback, since the popup is gone once QELPOPUP returns.
    // The callback's 42 is passed through as the result.
    int r = QELPOPUP("One line only", std::string("W+/B"), std::nullopt, [&] {
        // While shown: one line centred on the screen in a solid frame.
        // top = (24 - 1) / 2 = 11, left = (79 - 13) / 2 = 33; the frame one
        // row above and one column plus the margin to the left.
        EXPECT_EQ(videoScreen().at(11, 33).ch, 'O');
        EXPECT_EQ(videoScreen().at(10, 31).ch, 0xDB);
        EXPECT_EQ(videoScreen().at(10, 32).ch, 0xDF);
        EXPECT_EQ(videoScreen().at(12, 40).ch, 0xDC);
        EXPECT_EQ(videoScreen().at(13, 34).attr, 0x08);  // shadow below-right
        return 42;
    });
    EXPECT_EQ(r, 42);
    EXPECT_EQ(SAVESCREEN(), before);
}

TEST_F(ErrorTest, TellMesgDiscardsTypeAheadAndWaitsForOneKey) {
    KEYBOARD("y");  // typed ahead: must not answer
    be().keys("n");
    const std::string before = SAVESCREEN();
    TELL_MESG("File is in use... Retry (Y/N)");
    EXPECT_EQ(LASTKEY(), 'n');
    // Centred between 10 and 67: 10 + (57 - 29) / 2 + 0.5 = 24.
    EXPECT_EQ(test::WaitSnapshots::row(shot("File is in use"), 4).substr(24, 29), "File is in use... Retry (Y/N)");
    EXPECT_EQ(SAVESCREEN(), before);
}

TEST_F(ErrorTest, Notices) {
    const std::string before = SAVESCREEN();
    // One key for each of the two notices. LASTKEY at the end is 'b', so the first notice took
    // only the 'a'.
    be().keys("ab");
    groupcmd::MSG("3 records deleted");
    const std::string s = shot("3 records deleted");
    EXPECT_EQ(test::WaitSnapshots::rowOf(s, "3 records deleted"), 15);
    EXPECT_EQ(test::WaitSnapshots::rowOf(s, " Press any key "), 16);
    EXPECT_EQ(SAVESCREEN(), before);
    printing::MSG("Printer not ready");
    EXPECT_EQ(test::WaitSnapshots::rowOf(shot("Printer not ready"), "Printer not ready"), 15);
    EXPECT_EQ(SAVESCREEN(), before);
    EXPECT_EQ(LASTKEY(), 'b');
}

}  // namespace
}  // namespace dovrel
