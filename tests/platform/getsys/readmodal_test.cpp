// Scenario tests of form input on the headless screen: keys are scripted,
// the form is read, and the stored values, the cells and the cursor are
// checked. A key bound to a snapshot block looks at the screen in the
// middle of a form.
#include "platform/getsys/getsys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel {
namespace {

// Scripted keys are read in order, so this key placed between two others shows the form after the
// first has acted and before the second is read.
constexpr int kSnap = kKeyF(2);  // bound to the snapshot block

// The starting values of -1 lie outside the screen, so a snapshot nobody filled can't pass for a
// cursor in column 0.
struct Snapshot {
    std::string row;  // the form's row, columns 0..39
    int cursorCol = -1;
    int cursorShape = -1;
    std::string readVar;
    std::string var;  // the proc/line/var the binding was called with
    std::string proc;
};

// Each test starts with its own headless session and reset settings. The script is queued first
// and read only once READMODAL runs. A test that needs to see something other than row_ binds
// kSnap again, which replaces the block set here, and then fills its own list instead of snaps_.
class Form : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = startHeadless();
        resetValueSettings();
        // Called without an argument, ERRORBLOCK gives the current handler. It is kept for
        // TearDown because a test may install a block that refers to its own local variables, and
        // such a block must not outlive the test.
        oldErr_ = ERRORBLOCK();
        SETKEY(kSnap, [this](const std::string& proc, int, const std::string& var) {
            Snapshot s;
            // Both column bounds are included, so 0 to 39 gives 40 characters, and a position in
            // the string is also the screen column.
            s.row = h().rowText(row_, 0, 39);
            s.cursorCol = h().cursorCol();
            s.cursorShape = h().cursorShape();
            s.readVar = READVAR();
            s.var = var;
            s.proc = proc;
            snaps_.push_back(s);
        });
    }
    void TearDown() override { ERRORBLOCK(oldErr_); }

    HeadlessBackend& h() { return session_->backend(); }
    void keys(std::initializer_list<int> ks) {
        for (int k : ks) h().key(k);
    }
    // Edits one text entry on row row_ at column 10 and returns what it stored.
    std::string editText(const std::string& initial, const std::string& picture, std::initializer_list<int> ks) {
        // The variable lives as long as this scope, so its text is copied into the return value
        // before the scope closes.
        PrivateScope scope;
        scope.declare("v", Value::chr(initial));
        GetList list;
        GET(list, row_, 10, "v", picture);
        keys(ks);
        // PgDn stores the entry and ends the form, so the caller's keys should not end it
        // themselves. With confirm off, typing the last position would do that, and a snapshot key
        // queued after it would not be read by the form.
        h().key(kKeyPgDn);
        READMODAL(list);
        return memvarGet("v").s;
    }

    std::unique_ptr<HeadlessSession> session_;
    ErrorBlock oldErr_;
    std::vector<Snapshot> snaps_;
    int row_ = 5;
};

// The stored text keeps its length throughout: inserting X before ABCDE pushes the E out, and
// deleting the C pulls DE left and adds a blank. With "@R 999-999" the dash is shown but not
// stored: after 9 the cursor is on 2, three Rights lead over 3 and 4 to 5, and the 0 makes 923406.
// Under "!XX" the untouched a is stored as A as well.
TEST_F(Form, EditingKeysOnText) {
    struct Case {
        const char* initial;
        const char* picture;
        std::vector<int> keys;
        const char* want;
    } cases[] = {
        {"ABCDE", "", {'X'}, "XBCDE"},
        {"ABCDE", "", {kKeyIns, 'X'}, "XABCD"},
        {"ABCDE", "", {kKeyRight, kKeyRight, kKeyDel}, "ABDE "},
        {"ABCDE", "", {kKeyEnd, kKeyBackspace}, "ABCE "},  // full: End stands on the last character
        {"AB   ", "", {kKeyEnd, 'C'}, "ABC  "},            // End goes after the last non-blank
        {"ABCDE", "", {kKeyBackspace}, "ABCDE"},           // nothing left of the first position
        {"HELLO WORLD", "", {kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyCtrlY}, "HELLO      "},
        {"HELLO WORLD", "", {kKeyCtrlT}, "WORLD      "},
        {"HELLO WORLD", "", {kKeyCtrlRight, kKeyCtrlT}, "HELLO      "},
        {"ONE TWO THREE", "", {kKeyCtrlRight, kKeyCtrlRight, 'X'}, "ONE TWO XHREE"},
        {"ONE TWO THREE", "", {kKeyEnd, kKeyCtrlLeft, kKeyCtrlLeft, 'X'}, "ONE XWO THREE"},
        {"ONE TWO   ", "", {kKeyEnd, kKeyCtrlBackspace}, "ONE       "},
        {"ABC", "", {'X', 'Y', kKeyCtrlU, kKeyRight, 'Z'}, "AZC"},
        {"   ", "@!", {'a', 'b', 'c'}, "ABC"},
        {"*.DBF     ", "@K", {'c', 'u'}, "cu        "},
        {"*.DBF     ", "@K", {kKeyRight, 'x'}, "*xDBF     "},  // a move first: nothing is cleared
        {"*.DBF     ", "@KS4", {kKeyEnd, kKeyLeft, 'x'}, "*.DBx     "},
        {"123456", "@R 999-999", {'9', kKeyRight, kKeyRight, kKeyRight, '0'}, "923406"},
        {"123-456", "999-999", {kKeyRight, kKeyRight, kKeyRight, 'X', '7'}, "123-756"},  // literal kept
        {"abc", "!XX", {kKeyRight, 'q'}, "Aqc"},
        {"ABCDEF", "XX", {'Z'}, "ZBCDEF"},  // the tail beyond a short template is kept
        {"", "XXX", {'a', 'b'}, "ab "},     // a template gives an empty text room
        {"AB", "", {'x', 'y', 'z'}, "xy"},  // past the end nothing more is typed
        {"AB", "", {'x', 'y', kKeyBackspace, 'q'}, "xq"},
    };
    SET(kSetConfirm, true);  // stay in the entry after typing its last position
    for (const auto& c : cases) {
        // A row that presses Ins must not leave insert mode on for the next one, whose expected
        // text assumes overwriting.
        SET(kSetInsert, false);
        // Declared outside the block because the variable v is gone once the scope closes.
        std::string got;
        {
            PrivateScope scope;
            scope.declare("v", Value::chr(c.initial));
            GetList list;
            GET(list, row_, 10, "v", c.picture);
            for (int k : c.keys) h().key(k);
            h().key(kKeyPgDn);
            READMODAL(list);
            got = memvarGet("v").s;
        }
        EXPECT_EQ(got, c.want) << c.initial << " / " << c.picture;
        // An empty script shows that the form lasted until the final PgDn and did not end on an
        // earlier key.
        EXPECT_EQ(h().pending(), 0u) << c.initial << " / " << c.picture;
    }
}

// A paste types its characters into the entry it lands in, no further than
// the entry's end, and nothing in it acts as a key: a line break, Esc or a
// full entry never ends the form (confirm off), and the keys after it edit
// the same entry.
TEST_F(Form, APasteGoesIntoTheEntryAndStopsAtItsEnd) {
    // After HELLO has filled the entry, Backspace takes the O and Q replaces it, so the cursor
    // never left. In the last two rows the Esc characters vanish and leave AB[AC, while the line
    // break between a and b turns into one blank, after which the typed exclamation mark lands in
    // the fourth position.
    struct Case {
        const char* initial;
        const char* picture;
        bool insert;
        const char* text;
        std::vector<int> after;  // keys typed after the paste, before PgDn
        const char* want;
    } cases[] = {
        {"     ", "", false, "HELLO WORLD\r", {}, "HELLO"},
        {"     ", "", false, "HELLO WORLD", {kKeyBackspace, 'Q'}, "HELLQ"},  // still in the entry
        {"ABCDE", "", true, "xy", {}, "xyABC"},
        {"*.DBF     ", "@K", false, "cust\r\n", {}, "cust      "},
        {"     ", "@!", false, "a\033b\033[Ac", {}, "AB[AC"},
        {"     ", "", false, "a\r\nb", {'!'}, "a b! "},
    };
    // Confirm off is the demanding setting here: a typed character that fills the entry would move
    // the form on, and a pasted one must not.
    SET(kSetConfirm, false);
    for (const auto& c : cases) {
        SET(kSetInsert, c.insert);
        PrivateScope scope;
        scope.declare("v", Value::chr(c.initial));
        // The second entry catches spilling: if the rest of HELLO WORLD went past the end of the
        // first, it would show up in w.
        scope.declare("w", Value::chr("other"));
        GetList list;
        GET(list, row_, 10, "v", c.picture);
        GET(list, row_ + 1, 10, "w", "");
        h().paste(c.text);
        for (int k : c.after) h().key(k);
        h().key(kKeyPgDn);
        READMODAL(list);
        EXPECT_EQ(memvarGet("v").s, c.want) << c.text;
        EXPECT_EQ(memvarGet("w").s, "other") << c.text;
        EXPECT_EQ(LASTKEY(), kKeyPgDn) << c.text;
        EXPECT_EQ(h().pending(), 0u) << c.text;
    }
    SET(kSetInsert, false);

    // A number takes the digits and leaves the rest out.
    PrivateScope scope;
    scope.declare("n", Value::num(0, 6, 0));
    GetList list;
    GET(list, row_, 10, "n", "999999");
    // An octal escape takes at most three digits, so this is 1, a, 2, Esc and then the digit 3.
    // The letter and the Esc are left out and 123 remains.
    h().paste("1a2\0333");
    h().key(kKeyEnter);
    READMODAL(list);
    EXPECT_EQ(memvarGet("n").n, 123);
}

TEST_F(Form, ClearOnFirstKeyAndScrollWidthAsInTheOpenDialog) {
    // Five characters and 13 blanks make 18, fewer than the 25 columns the picture asks for.
    std::string initial = "*.DBF" + std::string(13, ' ');
    std::string got = editText(initial, "@KS25", {'c', 'u', 's', 't', kSnap});
    EXPECT_EQ(got, "cust" + std::string(14, ' '));
    ASSERT_EQ(snaps_.size(), 1u);
    // 18 characters shown: the field is narrower than its scroll width.
    EXPECT_EQ(snaps_[0].row.substr(10, 18), "cust" + std::string(14, ' '));
    // The entry starts in column 10 and four characters were typed, so the cursor stands in column
    // 14.
    EXPECT_EQ(snaps_[0].cursorCol, 14);
}

// The Open dialog's two entries: a one-digit window number that moves on
// by itself, then a file name cleared by the first key.
TEST_F(Form, WindowNumberAndFileName) {
    // Enter on the untouched number keeps 1, while a digit fills the entry and moves on alone. In
    // the third row the 7 is already stored when Esc comes, but the x that cleared the file name
    // is given up. In the last row q is refused, 0 is stored and PgDn ends the form from the file
    // entry.
    struct Case {
        std::vector<int> keys;
        double number;
        std::string file;
        int lastKey;
    } cases[] = {
        {{'3', 'c', 'u', 's', 't', kKeyEnter}, 3, "cust", kKeyEnter},
        {{kKeyEnter, kKeyEnter}, 1, "*.DBF", kKeyEnter},
        {{'7', 'x', kKeyEsc}, 7, "*.DBF", kKeyEsc},
        {{kKeyEsc}, 1, "*.DBF", kKeyEsc},
        {{'q', '0', kKeyPgDn}, 0, "*.DBF", kKeyPgDn},
    };
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("nWin", Value::num(1));
        scope.declare("cFile", Value::chr("*.DBF" + std::string(13, ' ')));
        GetList list;
        SAYGET(list, 20, 4, "Open Database Window #", "nWin", "#");
        SAYGET(list, 21, 4, "File:", "cFile", "@KS25");
        for (int k : c.keys) h().key(k);
        READMODAL(list);
        EXPECT_EQ(memvarGet("nWin").n, c.number) << c.keys.size();
        // The variable keeps its 18 characters, so the expected name is filled up with blanks
        // before it is compared.
        std::string file = c.file;
        file.resize(18, ' ');
        EXPECT_EQ(memvarGet("cFile").s, file) << c.keys.size();
        EXPECT_EQ(LASTKEY(), c.lastKey);
        // The label takes columns 4 to 8 and one blank follows, which puts the entry in column 10.
        // Reading the cells as well shows that after Esc the old name is back on the screen, not
        // just in the variable.
        EXPECT_EQ(h().rowText(21, 10, 27), file);
    }
}

TEST_F(Form, ScrollingInsideFiveColumnsBothWays) {
    videoScreen().write(row_, 15, "|", 0x07);  // the cell after the entry must stay
    // End goes to the T in position 20, so the window shows PQRST with the cursor at its right
    // edge. From Home, six Rights reach G and the window moves only as far as needed, to CDEFG.
    // Four Lefts then return to C inside the same window, which leaves the cursor in column 10
    // without scrolling.
    std::vector<int> moves = {kSnap, kKeyEnd, kSnap, kKeyHome, kSnap};
    for (int i = 0; i < 6; ++i) moves.push_back(kKeyRight);
    moves.push_back(kSnap);
    for (int i = 0; i < 4; ++i) moves.push_back(kKeyLeft);
    moves.push_back(kSnap);
    moves.push_back(kKeyEnd);
    moves.push_back('z');
    PrivateScope scope;
    scope.declare("v", Value::chr("ABCDEFGHIJKLMNOPQRST"));
    GetList list;
    GET(list, row_, 10, "v", "@S5");
    for (int k : moves) h().key(k);
    h().key(kKeyPgDn);
    READMODAL(list);
    struct Want {
        const char* shown;
        int cursor;
    } want[] = {{"ABCDE", 10}, {"PQRST", 14}, {"ABCDE", 10}, {"CDEFG", 14}, {"CDEFG", 10}};
    ASSERT_EQ(snaps_.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(snaps_[i].row.substr(10, 5), want[i].shown) << i;
        EXPECT_EQ(snaps_[i].cursorCol, want[i].cursor) << i;
        // The bar stands in the first column after the five of the entry, so drawing one character
        // too many at any scroll position would overwrite it.
        EXPECT_EQ(snaps_[i].row.substr(15, 1), "|") << i;
    }
    EXPECT_EQ(memvarGet("v").s, "ABCDEFGHIJKLMNOPQRSz");
    EXPECT_EQ(h().rowText(row_, 10, 15), "ABCDE|");  // shown from its start again when left
}

TEST_F(Form, UpperCaseFunctionShowsAndStoresCapitals) {
    // With confirm off the d, typed on the last of four positions, would end the form before the
    // snapshot key is read.
    SET(kSetConfirm, true);
    std::string got = editText("ab  ", "@!", {kKeyEnd, 'c', 'd', kSnap});
    EXPECT_EQ(got, "ABCD");
    EXPECT_EQ(snaps_.at(0).row.substr(10, 4), "ABCD");
}

TEST_F(Form, OneDigitEntryRefusesLettersAndMovesOnWhenFull) {
    SET(kSetBell, true);
    PrivateScope scope;
    scope.declare("n", Value::num(3));
    GetList list;
    GET(list, row_, 10, "n", "#");
    keys({'x', kSnap, '7'});  // confirm off: the digit fills the entry and ends the form
    READMODAL(list);
    EXPECT_EQ(memvarGet("n").n, 7);
    // The snapshot lies between the refused x and the 7, so it shows that a refused letter does
    // not clear the number.
    EXPECT_EQ(snaps_.at(0).row.substr(10, 1), "3");
    EXPECT_EQ(h().bells(), 2);  // the refused letter, then typing past the end
    EXPECT_EQ(LASTKEY(), '7');
    EXPECT_TRUE(UPDATED());
}

// The first accepted character clears the number: 4 and 2 over 5 are typed from the left and then
// shown as 42 at the right. A Right key first prevents the clearing, so the 4 lands in front of
// the 5 and gives 45. A point typed early goes to the decimal place, so 3.75 fits the two
// decimals. An entry emptied by Ctrl-Y counts as 0.
TEST_F(Form, NumericEntries) {
    struct Case {
        Value initial;
        const char* picture;
        std::vector<int> keys;
        double want;
        const char* shownAfter;
    } cases[] = {
        {Value::num(5), "###", {'4', '2'}, 42, " 42"},
        {Value::num(5), "###", {kKeyRight, '4'}, 45, " 45"},
        {Value::num(123), "###", {'-', '7'}, -7, " -7"},
        {Value::num(12.5, 8, 2), "", {'3', '.', '7', '5'}, 3.75, "    3.75"},
        {Value::num(12.5, 8, 2), "", {'4', '.'}, 4, "    4.00"},
        {Value::num(12.5, 8, 2), "", {'7'}, 7, "    7.00"},  // the places before the point left blank
        {Value::num(0), "", {'1', '2'}, 12, "        12"},
        {Value::num(42), "999", {kKeyCtrlY}, 0, "  0"},
        {Value::num(7), "###", {'x'}, 7, "  7"},   // a letter neither clears nor types
        {Value::num(1234), "##", {}, 1234, "**"},  // too wide to show: kept as it was
    };
    // With confirm on, a number that reaches the last position stays in its entry, so the Enter
    // queued below is the key that ends the form in each row.
    SET(kSetConfirm, true);
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("n", c.initial);
        GetList list;
        GET(list, row_, 10, "n", c.picture);
        for (int k : c.keys) h().key(k);
        h().key(kKeyEnter);
        // ScriptEnded means the form still waited for a key when the script ran out. Catching it
        // reports the row by its picture and lets the remaining rows run.
        try {
            READMODAL(list);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "the form did not end: " << c.picture << " " << c.want;
        }
        Value v = memvarGet("n");
        ASSERT_TRUE(v.isNum()) << c.picture;
        EXPECT_DOUBLE_EQ(v.n, c.want) << c.picture << " " << c.initial.n;
        std::string shown = c.shownAfter;
        // The length of the expected text sets how many cells are read, so leading blanks are
        // checked too and a number aligned wrongly fails.
        EXPECT_EQ(h().rowText(row_, 10, 10 + static_cast<int>(shown.size()) - 1), shown) << c.want;
    }
}

TEST_F(Form, UnreadableNumberHoldsTheCursorWithAMessage) {
    // A row full of equal signs makes visible both what the form writes there and whether it puts
    // the old cells back.
    videoScreen().write(0, 0, std::string(80, '='), 0x07);
    PrivateScope scope;
    scope.declare("n", Value::num(5));
    GetList list;
    GET(list, row_, 10, "n", "###");
    std::vector<std::string> seen;
    SETKEY(kSnap, [&](const std::string&, int, const std::string& var) {
        // The message has 14 characters and fills columns 64 to 77. Adding the variable to the
        // string shows that the unreadable text was not stored: it still holds 5, which to_string
        // writes with six decimals.
        seen.push_back(var + ":" + h().rowText(0, 64, 77) + ":" + std::to_string(memvarGet("n").n));
    });
    // The three keys make "4 2", which is no number, so neither filling the entry nor Enter can
    // leave it. Home and Ctrl-Y then empty the entry, and 9 with Enter is accepted.
    keys({'4', ' ', '2', kKeyEnter, kSnap, kKeyHome, kKeyCtrlY, '9', kKeyEnter});
    READMODAL(list);
    EXPECT_EQ(memvarGet("n").n, 9);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "N:Invalid number:5.000000");
    EXPECT_EQ(h().rowText(0, 60, 79), std::string(20, '='));  // put back when the form ends
}

TEST_F(Form, ScoreboardCells) {
    videoScreen().write(0, 0, std::string(80, '='), 0x07);
    PrivateScope scope;
    scope.declare("d", Value::dateOf(0));
    GetList list;
    GET(list, row_, 10, "d");
    std::vector<std::string> seen;
    SETKEY(kSnap, [&](const std::string&, int, const std::string&) { seen.push_back(h().rowText(0, 60, 79)); });
    // Month 13 and day 45 make the date unreadable, and the last digit tries to leave the entry,
    // which brings up the message before the third snapshot. Esc is the way out without correcting
    // it.
    keys({kKeyIns, kSnap, kKeyIns, kSnap, '1', '3', '4', '5', '2', '4', kSnap, kKeyEsc});
    READMODAL(list);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].substr(0, 3), "Ins");
    EXPECT_EQ(seen[1].substr(0, 3), "===");  // insert off: the cells are given back
    // The string starts at column 60, so offset 4 is column 64. The message and the three cells of
    // "Ins" therefore don't overlap.
    EXPECT_EQ(seen[2].substr(4, 12), "Invalid date");
    EXPECT_EQ(h().rowText(0, 60, 79), std::string(20, '='));
    EXPECT_EQ(memvarGet("d").date, 0);
    EXPECT_EQ(LASTKEY(), kKeyEsc);
}

TEST_F(Form, InvalidEntryMessageGoesToTheMessageRowWithoutScoreboard) {
    SET(kSetScoreboard, false);
    SET(kSetMessage, 24);
    PrivateScope scope;
    scope.declare("d", Value::dateOf(0));
    GetList list;
    GET(list, row_, 10, "d");
    std::vector<std::string> seen;
    SETKEY(kSnap, [&](const std::string&, int, const std::string&) { seen.push_back(h().rowText(24, 0, 11)); });
    keys({'1', '3', '4', '5', '2', '4', kSnap, kKeyEsc, kSnap});
    // This may follow the queued keys because nothing reads them before READMODAL. The row must be
    // filled before the form starts, or there would be no old content to put back.
    videoScreen().write(24, 0, "############", 0x07);
    READMODAL(list);
    ASSERT_EQ(seen.size(), 1u);  // the second snapshot key comes after the form
    EXPECT_EQ(seen[0], "Invalid date");
    EXPECT_EQ(h().rowText(24, 0, 11), "############");
    // Esc ended the form with one snapshot key still unread, so the type-ahead and the script are
    // both emptied here.
    clearTypeahead();
    h().clearScript();
}

// The epoch is the first year of the hundred that two digits can mean: 24 is 1924 from 1900 on,
// but 2024 from 1950 on. The cursor passes over the separators, so only digits are typed, and the
// refused x doesn't move it. An empty date is accepted and stored as 0, unlike one that can't be
// read.
TEST_F(Form, DateEntries) {
    struct Case {
        bool century;
        int epoch;
        std::vector<int> keys;
        int32_t want;
        const char* shown;
    } cases[] = {
        {false, 1900, {'1', '2', '2', '5', '2', '4'}, dateFromYmd(1924, 12, 25), "12/25/24"},
        {false, 1950, {'1', '2', '2', '5', '2', '4'}, dateFromYmd(2024, 12, 25), "12/25/24"},
        {true, 1900, {'0', '2', '2', '9', '2', '0', '2', '4'}, dateFromYmd(2024, 2, 29), "02/29/2024"},
        {false, 1900, {kKeyCtrlY, kKeyEnter}, 0, "  /  /  "},
        {false, 1900, {'0', '7', 'x', '0', '4', '9', '9'}, dateFromYmd(1999, 7, 4), "07/04/99"},
    };
    for (const auto& c : cases) {
        SETCENTURY(c.century);
        SETEPOCH(c.epoch);
        PrivateScope scope;
        // The start date differs from every expected one, so a form that stored nothing would fail
        // each row.
        scope.declare("d", Value::dateOf(dateFromYmd(2001, 1, 1)));
        GetList list;
        GET(list, row_, 10, "d");
        for (int k : c.keys) h().key(k);
        READMODAL(list);  // confirm off: the last digit ends the form
        EXPECT_EQ(memvarGet("d").date, c.want) << c.shown;
        std::string shown = c.shown;
        EXPECT_EQ(h().rowText(row_, 10, 10 + static_cast<int>(shown.size()) - 1), shown);
    }
}

// Without a picture the entry takes y, n, t and f in either case and shows T or F. With the
// picture "Y" it shows Y or N and refuses t, so in the last row the N does the work. No Enter is
// queued, since an accepted letter fills the single position and ends the form.
TEST_F(Form, LogicalEntries) {
    struct Case {
        bool initial;
        const char* picture;
        std::vector<int> keys;
        bool want;
        const char* shown;
    } cases[] = {
        {false, "", {'y'}, true, "T"},           {true, "", {'n'}, false, "F"},
        {false, "", {'T'}, true, "T"},           {true, "", {'f'}, false, "F"},
        {false, "", {'x', 'q', 't'}, true, "T"}, {false, "Y", {'y'}, true, "Y"},
        {true, "Y", {'t', 'N'}, false, "N"},
    };
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("b", Value::logic(c.initial));
        GetList list;
        GET(list, row_, 10, "b", c.picture);
        for (int k : c.keys) h().key(k);
        READMODAL(list);
        Value v = memvarGet("b");
        ASSERT_TRUE(v.isLogic());
        EXPECT_EQ(v.l, c.want) << c.picture << c.initial;
        EXPECT_EQ(h().rowText(row_, 10, 10), c.shown);
    }
}

TEST_F(Form, InsertAndOverwriteShowInTheCursorShape) {
    SETCURSOR(kCursorNormal);
    // The x overwrites A. With insert on, y pushes the rest right and E falls off, giving xyBCD.
    // With insert off again, z overwrites B, giving xyzCD.
    std::string got = editText("ABCDE", "", {'x', kSnap, kKeyIns, 'y', kSnap, kKeyIns, 'z', kSnap});
    EXPECT_EQ(got, "xyzCD");
    ASSERT_EQ(snaps_.size(), 3u);
    EXPECT_EQ(snaps_[0].cursorShape, kCursorNormal);
    EXPECT_EQ(snaps_[1].cursorShape, kCursorHalf);
    EXPECT_EQ(snaps_[1].row.substr(10, 5), "xyBCD");
    EXPECT_EQ(snaps_[2].cursorShape, kCursorNormal);
    EXPECT_EQ(h().cursorShape(), kCursorNormal);

    SETCURSOR(kCursorNone);  // a hidden cursor stays hidden
    // Emptied so that at(0) below is the snapshot from the second edit and not the first one's.
    snaps_.clear();
    editText("ABCDE", "", {kKeyIns, kSnap, kKeyIns});
    EXPECT_EQ(snaps_.at(0).cursorShape, kCursorNone);
    EXPECT_EQ(h().cursorShape(), kCursorNone);
}

// READEXIT matters only at the two ends of the form: with it on, Up on the first entry or Down on
// the last ends the form and stores what was typed, and Tab on the last does so too. Between the
// entries these keys just move, which is why Enter, Up, Up needs the second Up to end the form.
TEST_F(Form, ReadExitAtBothEnds) {
    struct Case {
        bool exitOn;
        std::vector<int> keys;
        int lastKey;
        const char* a;
        const char* b;
    } cases[] = {
        {false, {kKeyUp, 'X', kKeyPgDn}, kKeyPgDn, "XAA", "BBB"},              // stays on the first
        {false, {kKeyDown, kKeyDown, 'Y', kKeyPgDn}, kKeyPgDn, "AAA", "YBB"},  // stays on the last
        {false, {kKeyTab, 'Y', kKeyShiftTab, 'X', kKeyEnter, kKeyEnter}, kKeyEnter, "XAA", "YBB"},
        {true, {kKeyUp}, kKeyUp, "AAA", "BBB"},
        {true, {'X', kKeyUp}, kKeyUp, "XAA", "BBB"},  // and stores
        {true, {kKeyDown, kKeyDown}, kKeyDown, "AAA", "BBB"},
        {true, {kKeyDown, 'Y', kKeyTab}, kKeyTab, "AAA", "YBB"},
        {true, {kKeyEnter, kKeyUp, kKeyUp}, kKeyUp, "AAA", "BBB"},                  // Up inside the form moves
        {false, {kKeyEnter, kKeyCtrlHome, 'X', kKeyPgDn}, kKeyPgDn, "XAA", "BBB"},  // back to the first
    };
    for (const auto& c : cases) {
        // The call returns the previous setting, which is put back at the end of each row so that
        // one row's choice does not reach the next.
        bool old = READEXIT(c.exitOn);
        PrivateScope scope;
        scope.declare("a", Value::chr("AAA"));
        scope.declare("b", Value::chr("BBB"));
        GetList list;
        GET(list, 5, 10, "a");
        GET(list, 6, 10, "b");
        for (int k : c.keys) h().key(k);
        READMODAL(list);
        EXPECT_EQ(LASTKEY(), c.lastKey) << c.exitOn << " " << c.keys.size();
        EXPECT_EQ(memvarGet("a").s, c.a) << c.exitOn << " " << c.keys.size();
        EXPECT_EQ(memvarGet("b").s, c.b) << c.exitOn << " " << c.keys.size();
        // Nothing left in the script proves that the form ended on the last key of the row and not
        // before it.
        EXPECT_EQ(h().pending(), 0u);
        READEXIT(old);
    }
}

TEST_F(Form, KeysThatEndTheForm) {
    struct Case {
        int key;
        bool stores;
    } cases[] = {{kKeyPgDn, true}, {kKeyPgUp, true}, {kKeyCtrlW, true}, {kKeyEsc, false}};
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("a", Value::chr("AAA"));
        scope.declare("b", Value::chr("BBB"));
        GetList list;
        GET(list, 5, 10, "a");
        GET(list, 6, 10, "b");
        keys({'1', kKeyEnter, '2', c.key});
        // True even in the Esc row, because the first entry had been changed and stored before Esc
        // gave up the second one.
        bool updated = READMODAL(list);
        EXPECT_EQ(LASTKEY(), c.key);
        EXPECT_EQ(memvarGet("a").s, "1AA") << c.key;  // the entry already left is stored either way
        EXPECT_EQ(memvarGet("b").s, c.stores ? "2BB" : "BBB") << c.key;
        EXPECT_TRUE(updated);
        // After Esc the cells must go back to the stored text; otherwise the screen would go on
        // showing a 2 that the variable never received.
        EXPECT_EQ(h().rowText(6, 10, 12), c.stores ? "2BB" : "BBB") << c.key;
    }
}

TEST_F(Form, EscLeavesTheVariableUnchanged) {
    PrivateScope scope;
    scope.declare("a", Value::chr("AAA"));
    GetList list;
    GET(list, 5, 10, "a");
    keys({'Z', 'Z', kKeyEsc});
    EXPECT_FALSE(READMODAL(list));
    EXPECT_EQ(memvarGet("a").s, "AAA");
    EXPECT_EQ(LASTKEY(), kKeyEsc);
    EXPECT_FALSE(UPDATED());
    EXPECT_EQ(h().rowText(5, 10, 12), "AAA");

    SET(kSetEscape, false);  // Esc does nothing then
    // The same list is read a second time, starting from the stored AAA. With escape off the Esc
    // between the two keys is passed over, so the Z stays and Enter stores it.
    keys({'Z', kKeyEsc, kKeyEnter});
    EXPECT_TRUE(READMODAL(list));
    EXPECT_EQ(memvarGet("a").s, "ZAA");
    EXPECT_EQ(LASTKEY(), kKeyEnter);
}

// What counts is the value, not the typing: X, Left and A bring ABC back, so the form reports no
// change. The return value of READMODAL and a later UPDATED must agree.
TEST_F(Form, UpdatedOnlyAfterARealChange) {
    struct Case {
        std::vector<int> keys;
        bool updated;
    } cases[] = {
        {{kKeyEnter}, false},     {{'A', kKeyEnter}, false},  // typed over with the same letter
        {{'X', kKeyEnter}, true}, {{'X', kKeyCtrlU, kKeyEnter}, false},
        {{'X', kKeyEsc}, false},  {{'X', kKeyLeft, 'A', kKeyEnter}, false},
    };
    SET(kSetConfirm, true);
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("a", Value::chr("ABC"));
        GetList list;
        GET(list, 5, 10, "a");
        for (int k : c.keys) h().key(k);
        EXPECT_EQ(READMODAL(list), c.updated) << c.keys.size();
        EXPECT_EQ(UPDATED(), c.updated) << c.keys.size();
    }
}

TEST_F(Form, AcceptanceTestHoldsTheCursorUntilItPasses) {
    PrivateScope scope;
    scope.declare("n", Value::num(1));
    scope.declare("m", Value::chr("M"));
    GetList list;
    int calls = 0;
    std::vector<double> seenInVar;
    // The test reads the new value through the variable, so the form must store it before asking
    // and take it out again on a refusal. Without that, -5 would stay behind in n.
    GET(list, 5, 10, "n", "###", [&](Get& g) {
        ++calls;
        return g.varGet().n >= 0;  // accepted only when 0 or more
    });
    GET(list, 6, 10, "m");
    SETKEY(kSnap, [&](const std::string&, int, const std::string& var) {
        seenInVar.push_back(memvarGet("n").n);
        snaps_.push_back(Snapshot{h().rowText(5, 0, 39), h().cursorCol(), 0, READVAR(), var, ""});
    });
    keys({'-', '5', kKeyEnter, kSnap, kKeyDown, kSnap, kKeyHome, kKeyCtrlY, '7', kKeyEnter, kSnap, kKeyEsc});
    READMODAL(list);
    // The calls come from Enter with -5, Down with -5 and Enter with 7. The Esc that leaves the
    // second entry does not ask again.
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(snaps_.size(), 3u);
    EXPECT_EQ(snaps_[0].readVar, "N");  // still in the entry after Enter
    EXPECT_EQ(snaps_[1].readVar, "N");  // and after Down
    EXPECT_EQ(snaps_[2].readVar, "M");
    EXPECT_EQ(seenInVar[0], 1);  // the refused value was taken back out
    EXPECT_EQ(seenInVar[2], 7);
    EXPECT_EQ(memvarGet("n").n, 7);
}

// A refused value is taken back out of the variable also when the
// acceptance test stored it again as the other kind of text (a memo value
// as plain text, or the reverse): memo and plain text with the same
// characters are the same value, as == says.
TEST_F(Form, RefusedTextIsTakenBackOutWhateverKindOfTextTheTestStored) {
    PrivateScope scope;
    scope.declare("m", Value::memo("ABC"));
    scope.declare("n", Value::chr("N"));
    GetList list;
    std::vector<Value> seen;
    int calls = 0;
    GET(list, 5, 10, "m", "", [&](Get& g) {
        // The typed text is XBC. Storing it as plain text changes the kind of the variable but not
        // its characters, so a form that recognised its own value by the kind would leave XBC in
        // place.
        memvarPut("m", Value::chr(g.varGet().s));  // the same text, as plain text
        // The first call refuses and later ones would accept. Esc follows the snapshot, so one
        // refusal is what gets examined.
        return ++calls > 1;
    });
    GET(list, 6, 10, "n");
    SETKEY(kSnap, [&](const std::string&, int, const std::string&) { seen.push_back(memvarGet("m")); });
    keys({'X', kKeyEnter, kSnap, kKeyEsc});
    READMODAL(list);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].s, "ABC") << "the refused text stayed in the variable";
    // Both the characters and the kind return: the variable is a memo again although the test had
    // made it plain text.
    EXPECT_EQ(seen[0].typeLetter(), 'M');
}

// An entry typed to its end and then held (an unreadable number, a refused
// value) takes the next character on its last position: a one-position
// entry is corrected by typing again, with confirm on or off.
TEST_F(Form, HeldEntryTypedToItsEndTakesTypingAgain) {
    auto yesOrNo = [](Get& g) {
        std::string s = g.varGet().s;
        return s == "Y" || s == "N";
    };
    // With confirm off a lone minus fills the entry, can't be read as a number and is held; the 3
    // then replaces it and leaves by itself. With confirm on each try needs its own Enter, and the
    // last row is refused twice before Backspace and y pass.
    struct Case {
        bool confirm;
        Value initial;
        const char* picture;
        bool yn;
        std::vector<int> keys;
        const char* want;
    } cases[] = {
        {false, Value::num(1), "#", false, {'-', '3'}, "3"},
        {true, Value::num(1), "#", false, {'-', kKeyEnter, '4', kKeyEnter}, "4"},
        {false, Value::chr("Y"), "!", true, {'q', 'n'}, "N"},
        {true, Value::chr("Y"), "!", true, {'q', kKeyEnter, 'n', kKeyEnter}, "N"},
        {true, Value::chr("Y"), "!", true, {'q', kKeyEnter, 'x', kKeyEnter, kKeyBackspace, 'y', kKeyEnter}, "Y"},
    };
    for (const auto& c : cases) {
        SET(kSetConfirm, c.confirm);
        PrivateScope scope;
        scope.declare("v", c.initial);
        GetList list;
        // An empty GetCheck means no acceptance test, so the numeric rows are held by the
        // unreadable number alone.
        GET(list, row_, 10, "v", c.picture, c.yn ? GetCheck(yesOrNo) : GetCheck());
        for (int k : c.keys) h().key(k);
        try {
            READMODAL(list);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "still held: " << c.want << " confirm " << c.confirm;
        }
        std::string got = DTO_STRING(memvarGet("v"));
        // The text of a number is padded on the left to its width, so the leading blanks go before
        // the comparison with a single character.
        got.erase(0, got.find_first_not_of(' '));
        EXPECT_EQ(got, c.want) << c.confirm << " " << c.keys.size();
        EXPECT_EQ(h().rowText(row_, 10, 10), c.want);
        // If a row fails with keys left over, they must not be typed into the form of the next
        // row.
        h().clearScript();
        clearTypeahead();
    }
}

TEST_F(Form, EscLeavesAnEntryWhoseAcceptanceFails) {
    PrivateScope scope;
    scope.declare("n", Value::num(1));
    GetList list;
    GET(list, 5, 10, "n", "###", [](Get& g) { return g.varGet().n >= 0; });
    keys({'-', '5', kKeyEnter, kKeyEsc});
    // False, because the refused -5 was taken back out and so does not count as a change. Esc
    // leaves without asking the acceptance test, which would otherwise hold the cursor.
    EXPECT_FALSE(READMODAL(list));
    EXPECT_EQ(memvarGet("n").n, 1);
}

// The field picker of the replace dialog: the pre-entry test replaces the
// type-ahead by F1, the F1 binding types the chosen name into the entry.
TEST_F(Form, BoundKeyTypesIntoTheEntryThroughTheKeyboard) {
    for (bool confirm : {false, true}) {
        SET(kSetConfirm, confirm);
        PrivateScope scope;
        scope.declare("field_mvar", Value::chr(std::string(10, ' ')));
        scope.declare("with_what", Value::chr("    "));
        std::vector<std::string> calls;
        SETKEY(kKeyF1, [&](const std::string& proc, int, const std::string& var) {
            calls.push_back(proc + ":" + var);
            // The binding is called for F1 in either entry, so it has to look at the active one.
            // Without this line the F1 in the second entry would type the name over 1+1.
            if (READVAR() != "FIELD_MVAR") return;
            std::string name = "NAME      ";
            // The ten characters fill the entry, so with confirm off the form moves on by itself.
            // With confirm on it would stay there, and the Enter at the end of the typed text is
            // what leaves the entry. The casts work because these key codes fit into one
            // character.
            if (SET(kSetConfirm).logic()) {
                name += std::string(10, static_cast<char>(kKeyLeft));
                name += static_cast<char>(kKeyEnter);
            }
            KEYBOARD(name);
        });
        GetList list;
        auto force = [] {
            // KEYBOARD replaces only the type-ahead. The scripted 1+1 is still waiting in the
            // backend and is read once the typed name has been used up.
            KEYBOARD(std::string(1, static_cast<char>(kKeyF1)));
            return true;
        };
        GET(list, 5, 10, "field_mvar", "", {}, force);
        GET(list, 6, 10, "with_what");
        h().keys("1+1");
        h().key(kKeyF1);  // in the second entry the binding does nothing
        h().key(kKeyEnter);
        // The guard puts a routine on the stack, and that is the name the binding receives as
        // proc.
        ProcGuard proc("G_REPLACE", 40);
        READMODAL(list);
        EXPECT_EQ(memvarGet("field_mvar").s, "NAME      ") << confirm;
        EXPECT_EQ(memvarGet("with_what").s, "1+1 ") << confirm;
        ASSERT_EQ(calls.size(), 2u) << confirm;
        EXPECT_EQ(calls[0], "G_REPLACE:FIELD_MVAR");
        EXPECT_EQ(calls[1], "G_REPLACE:WITH_WHAT");
        // The block refers to calls, which ends with this pass of the loop, so it is unbound
        // first.
        SETKEY(kKeyF1, nullptr);
    }
}

TEST_F(Form, PreEntryTestSkipsInTheDirectionOfTravel) {
    PrivateScope scope;
    scope.declare("a", Value::chr("A"));
    scope.declare("b", Value::chr("B"));
    scope.declare("c", Value::chr("C"));
    GetList list;
    int asked = 0;
    SET(kSetConfirm, true);
    GET(list, 5, 10, "a");
    std::string askedFor;
    GET(list, 6, 10, "b", "", {}, [&] {
        ++asked;
        askedFor = READVAR();
        return false;
    });
    GET(list, 7, 10, "c");
    // Enter leaves the first entry, the second refuses, and the form goes on to the third, where x
    // is typed. Up asks the second again, and its refusal now leads back to the first. If a
    // refusal always moved forward, Up would return to the third and y would land there.
    keys({kKeyEnter, 'x', kKeyUp, 'y', kKeyPgDn});
    READMODAL(list);
    EXPECT_EQ(memvarGet("a").s, "y");
    EXPECT_EQ(memvarGet("b").s, "B");
    EXPECT_EQ(memvarGet("c").s, "x");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(askedFor, "B");  // READVAR names the entry whose test runs

    // nothing may be entered: the form ends at once and reads no key
    GetList none;
    GET(none, 5, 10, "a", "", {}, [] { return false; });
    h().key('q');
    EXPECT_FALSE(READMODAL(none));
    EXPECT_EQ(h().pending(), 1u);
    h().clearScript();
}

TEST_F(Form, ColoursOfActiveAndInactiveEntries) {
    SETCOLOR("W/B,W+/R,,,GR/B");
    // Each attribute holds the background in its high digit and the foreground in its low one: W/B
    // is 7 on 1, hence 0x17, and W+/R is bright white on red, hence 0x4F. The fifth pair, GR/B,
    // gives 0x16 for entries that are not active.
    const uint8_t standard = 0x17, enhanced = 0x4F, unselected = 0x16;
    for (bool intensity : {true, false}) {
        SET(kSetIntensity, intensity);
        PrivateScope scope;
        scope.declare("a", Value::chr("AAA"));
        scope.declare("b", Value::chr("BBB"));
        GetList list;
        GET(list, 5, 10, "a");
        GET(list, 6, 10, "b");
        // Making the entry already draws it, so it has its inactive colour before the form is
        // read.
        EXPECT_EQ(h().attrAt(5, 10), intensity ? unselected : standard);
        std::vector<std::pair<uint8_t, uint8_t>> seen;
        SETKEY(kSnap, [&](const std::string&, int, const std::string&) {
            seen.emplace_back(h().attrAt(5, 12), h().attrAt(6, 12));
        });
        // The first snapshot is taken with a active and the second with b active, so the two
        // colours must change places when intensity is on.
        keys({kSnap, kKeyEnter, kSnap, kKeyEnter});
        READMODAL(list);
        ASSERT_EQ(seen.size(), 2u);
        if (intensity) {
            EXPECT_EQ(seen[0], std::make_pair(enhanced, unselected));
            EXPECT_EQ(seen[1], std::make_pair(unselected, enhanced));
        } else {
            EXPECT_EQ(seen[0], std::make_pair(standard, standard));
            EXPECT_EQ(seen[1], std::make_pair(standard, standard));
        }
        EXPECT_EQ(h().attrAt(6, 10), intensity ? unselected : standard);
    }
}

TEST_F(Form, MouseClickMovesToAnotherEntryOrInsideTheActiveOne) {
    PrivateScope scope;
    scope.declare("a", Value::chr("AAAA"));
    scope.declare("b", Value::chr("BBBB"));
    int checked = 0;
    GetList list;
    GET(list, 5, 10, "a", "", [&] {
        ++checked;
        return true;
    });
    GET(list, 6, 10, "b");
    h().click(5, 12);  // inside the active entry: the cursor goes to its third column
    h().key('x');
    h().click(6, 13);  // the other entry
    h().key('y');
    h().click(20, 40);  // nowhere: nothing happens
    h().key(kKeyPgDn);
    READMODAL(list);
    EXPECT_EQ(memvarGet("a").s, "AAxA");
    EXPECT_EQ(memvarGet("b").s, "yBBB");  // entered at its start, as by Enter
    // Clicking the other entry leaves this one, so its acceptance test runs just as it would for
    // Enter. The click inside the active entry did not run it.
    EXPECT_EQ(checked, 1);

    // A button held down: keys typed meanwhile still count, and the wait
    // does not spin.
    h().mouse(8, 8, kMouseLeft);
    h().key('z');
    h().mouse(8, 8, 0);
    h().key(kKeyPgDn);
    READMODAL(list);
    EXPECT_EQ(memvarGet("a").s, "zAxA");
    // With the button never released and no keys left, the wait must end with an exception, or the
    // test would hang.
    h().mouse(8, 8, kMouseLeft);  // ... and ends with the script
    EXPECT_THROW(READMODAL(list), ScriptEnded);
}

TEST_F(Form, ArrayElementEntries) {
    PrivateScope scope;
    scope.declare("aEditList", Value::array({Value::chr("ab"), Value::num(5, 3, 0), Value::logic(false)}));
    GetList list;
    // Elements are counted from 1 here, while the ValueArray checked below counts from 0, so entry
    // 1 is element [0].
    GETA(list, 5, 10, "aEditList", 1);
    GETA(list, 5, 20, "aEditList", 2);
    GETA(list, 5, 30, "aEditList", 3);
    std::vector<std::string> names;
    SETKEY(kSnap,
           [&](const std::string&, int, const std::string& var) { names.push_back(var + "=" + READVAR()); });
    // The y fills the two-character text and moves on alone, so the second snapshot is already in
    // element 2. The number has three places, so 42 needs Enter, and T fills the logical entry and
    // ends the form.
    keys({kSnap, 'x', 'y', kSnap, '4', '2', kKeyEnter, 'T'});
    EXPECT_TRUE(READMODAL(list));
    Value arr = memvarGet("aEditList");
    ASSERT_TRUE(arr.isArray());
    EXPECT_EQ((*arr.arr)[0].s, "xy");
    EXPECT_EQ((*arr.arr)[1].n, 42);
    EXPECT_TRUE((*arr.arr)[2].l);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "AEDITLIST[1]=AEDITLIST[1]");
    EXPECT_EQ(names[1], "AEDITLIST[2]=AEDITLIST[2]");
    EXPECT_EQ(READVAR(), "");  // outside a form
}

TEST_F(Form, CallerHeldArrayAndOwnBinding) {
    auto values = std::make_shared<ValueArray>(ValueArray{Value::memo("note"), Value::chr("k")});
    Value local = Value::num(1);
    Value held = Value::chr("hh");
    GetList list;
    GETA(list, 5, 10, values, "xTemp", 1);
    // This entry reaches its value only through the two functions, so any storage can be edited
    // this way. Both refer to local, which has to outlive the list's use.
    GETBOUND(list, 6, 10, "local", GetBinding{[&] { return local; }, [&](const Value& v) { local = v; }}, "9");
    GETVALUE(list, 7, 10, "v_goto", held);
    std::string names;
    SETKEY(kSnap, [&](const std::string&, int, const std::string& var) { names += var + " "; });
    // The 8 fills its one place and moves on without Enter, so the third snapshot is taken in the
    // entry for held.
    keys({kSnap, 'N', kKeyEnter, kSnap, '8', kSnap, 'H', kKeyEnter});
    READMODAL(list);
    EXPECT_EQ((*values)[0].type, VType::Memo);  // a memo stays a memo
    EXPECT_EQ((*values)[0].s, "Note");
    EXPECT_EQ(local.n, 8);
    EXPECT_EQ(held.s, "Hh");
    EXPECT_EQ(names, "XTEMP[1] LOCAL V_GOTO ");
}

TEST_F(Form, EntriesThatCannotBeMade) {
    std::vector<int> codes;
    // The block records the code and leaves the outcome to the default, which differs by error: a
    // missing variable throws Break, while the other three return normally.
    ERRORBLOCK([&](ErrorObject& e) {
        codes.push_back(e.GENCODE);
        return ErrorAnswer::byDefault();
    });
    PrivateScope scope;
    scope.declare("nothing");  // NIL
    scope.declare("notArray", Value::chr("x"));
    GetList list;
    EXPECT_THROW(GET(list, 5, 10, "noSuchVar"), Break);
    GET(list, 5, 10, "nothing");
    GETA(list, 5, 20, "notArray", 1);
    GETA(list, 5, 30, std::make_shared<ValueArray>(ValueArray{Value::chr("a")}), "arr", 2);
    EXPECT_EQ(codes, (std::vector<int>{EG_NOVAR, EG_DATATYPE, EG_ARG, EG_BOUND}));
    // The three calls that returned each left an entry in the list, but the one that threw added
    // none.
    EXPECT_EQ(list.size(), 3u);
    h().key('q');
    EXPECT_FALSE(READMODAL(list));  // every entry is skipped
    // The q is still in the script: a form whose entries can't be edited ends without reading a
    // key.
    EXPECT_EQ(h().pending(), 1u);
    h().clearScript();
}

TEST_F(Form, SayGetPlacesTheEntryAfterItsLabel) {
    PrivateScope scope;
    scope.declare("n", Value::num(3, 1, 0));
    SETCOLOR("W/B,N/W,,,W+/B");
    GetList list;
    Get& g = SAYGET(list, 7, 4, "Open Database Window #", "n", "#");
    // The label starts in column 4 and has 22 characters, so it ends in column 25; one blank
    // follows and the entry is in column 27.
    EXPECT_EQ(g.col(), 27);
    EXPECT_EQ(h().rowText(7, 4, 27), "Open Database Window # 3");
    EXPECT_EQ(h().attrAt(7, 4), 0x17);
    // The fifth colour pair, W+/B, gives 0x1F, since the entry is drawn but no form is active yet.
    EXPECT_EQ(h().attrAt(7, 27), 0x1F);
}

TEST_F(Form, NestedFormInsideAKeyBlock) {
    PrivateScope scope;
    scope.declare("outer", Value::chr("OO"));
    scope.declare("inner", Value::chr("II"));
    std::vector<std::string> seen;
    SETKEY(kKeyF(3), [&](const std::string&, int, const std::string&) {
        GetList inner;
        GET(inner, 10, 10, "inner");
        // Making the inner entry does not change READVAR; it still names the outer one until the
        // inner form is read.
        seen.push_back("before:" + READVAR());
        READMODAL(inner);
        // The inner form did change its variable, yet the outer form's own state is back when
        // READMODAL returns, so UPDATED reports no change.
        seen.push_back("after:" + READVAR() + (UPDATED() ? ":changed" : ":same"));
    });
    GetList list;
    GET(list, 5, 10, "outer");
    // The inner form reads z and its Enter from the same script, and the outer one goes on with
    // the snapshot key and Esc.
    keys({kKeyF(3), 'z', kKeyEnter, kSnap, kKeyEsc});
    SETKEY(kSnap, [&](const std::string&, int, const std::string&) { seen.push_back("snap:" + READVAR()); });
    EXPECT_FALSE(READMODAL(list));
    EXPECT_EQ(memvarGet("inner").s, "zI");
    EXPECT_EQ(seen, (std::vector<std::string>{"before:OUTER", "after:OUTER:same", "snap:OUTER"}));
    EXPECT_EQ(LASTKEY(), kKeyEsc);  // not the Enter that ended the inner form
}

TEST_F(Form, BreakFromAKeyBlockRestoresTheCursorAndTheFormState) {
    SETCURSOR(kCursorNormal);
    // Insert mode gives the cursor another shape during the form, so the check for the normal
    // shape below tests that it is put back.
    SET(kSetInsert, true);
    PrivateScope scope;
    scope.declare("a", Value::chr("AA"));
    GetList list;
    GET(list, 5, 10, "a");
    SETKEY(kKeyF(3), [](const std::string&, int, const std::string&) { throw Break{}; });
    keys({'x', kKeyF(3)});
    // The exception passes through READMODAL, which must still give up the active entry on the way
    // out. The x was typed but never stored, so the variable keeps AA.
    EXPECT_THROW(READMODAL(list), Break);
    EXPECT_EQ(h().cursorShape(), kCursorNormal);
    EXPECT_EQ(activeGet(), nullptr);
    EXPECT_EQ(memvarGet("a").s, "AA");
}

}  // namespace
}  // namespace dovrel
