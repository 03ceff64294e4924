// Scenario tests of the dialogs the application builds on form input, each
// written the way its command writes it: the Go-to number, the Seek entry
// for character, numeric and date keys, the one-entry field edit with
// READEXIT on, the row edit over a value list, the delete, replace and print
// forms with their acceptance tests and F1 binding, and the index dialogs'
// scrolled entries. Keys are scripted on the headless screen; the stored
// values, LASTKEY and the cells are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/console/screen.h"
#include "platform/console/settings.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/files/process.h"
#include "platform/getsys/getsys.h"
#include "platform/value/convert.h"
#include "platform/value/valueset.h"

namespace dovrel {
namespace {

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string alltrim(const std::string& s) {
    std::string t = rtrim(s);
    return t.substr(std::min(t.size(), t.find_first_not_of(' ')));
}

class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = startHeadless();
        resetValueSettings();
    }
    void TearDown() override {
        SETKEY(kKeyF1, nullptr);
        clearTypeahead();
    }
    HeadlessBackend& h() { return session_->backend(); }
    void keys(const std::vector<int>& ks) {
        for (int k : ks) h().key(k);
    }
    std::unique_ptr<HeadlessSession> session_;
};

// "GoTo Record #" and a number of as many "#" as the record count has digits.
TEST_F(Dialog, GoToRecordNumber) {
    struct Case {
        double start;
        const char* picture;
        std::vector<int> keys;
        double want;
        int lastKey;
    } cases[] = {
        {42, "###", {'7', kKeyEnter}, 7, kKeyEnter},
        {42, "###", {'9', '9', '9'}, 999, '9'},  // the last digit ends the one-entry form
        {42, "###", {'1', '2', kKeyEsc}, 42, kKeyEsc},
        {0, "#", {'5'}, 5, '5'},
        {42, "###", {kKeyEnter}, 42, kKeyEnter},
        {1234567, "#######", {'1', '0', kKeyEnter}, 10, kKeyEnter},
    };
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("v_goto", Value::num(c.start));
        GetList list;
        SAYGET(list, 4, 30, "GoTo Record #", "v_goto", c.picture);
        keys(c.keys);
        READMODAL(list);
        Value v = memvarGet("v_goto");
        ASSERT_TRUE(v.isNum()) << c.picture;
        EXPECT_EQ(v.n, c.want) << c.picture << " from " << c.start;
        EXPECT_EQ(LASTKEY(), c.lastKey) << c.picture << " from " << c.start;
        EXPECT_EQ(h().pending(), 0u);
    }
}

// The Seek entry by key type; what is sought and what is remembered comes
// from the stored value.
TEST_F(Dialog, SeekEntryForEachKeyType) {
    {  // character key: cleared by the first key, scrolled in 30 columns
        std::string last = "SMITH";
        PrivateScope scope;
        std::string padded = last + std::string(256 - last.size(), ' ');
        scope.declare("v_search", Value::chr(padded));
        GetList list;
        SAYGET(list, 4, 20, "Seek:", "v_search", "@KS30");
        EXPECT_EQ(h().rowText(4, 26, 55), padded.substr(0, 30));
        h().keys("JO");
        h().key(kKeyEnter);
        READMODAL(list);
        std::string got = memvarGet("v_search").s;
        EXPECT_EQ(got.size(), 256u);
        EXPECT_EQ(rtrim(got), "JO");
    }
    {  // numeric key: 30 "#" over VAL of the last seek text
        struct Case {
            const char* last;
            std::vector<int> keys;
            const char* remembered;
        } cases[] = {
            {"", {'1', '2', '3', '4', '5', kKeyEnter}, "12345"},
            {"7", {kKeyEnter}, "7"},
            {"12", {'-', '4', kKeyEnter}, "-4"},
            {"3", {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', kKeyEnter}, "123456789012"},
        };
        for (const auto& c : cases) {
            PrivateScope scope;
            scope.declare("v_search", VAL(c.last));
            GetList list;
            SAYGET(list, 4, 20, "Enter pattern for seek:", "v_search", std::string(30, '#'));
            keys(c.keys);
            READMODAL(list);
            Value v = memvarGet("v_search");
            ASSERT_TRUE(v.isNum()) << c.last;
            // the number is remembered as its STR: it must show in full
            EXPECT_EQ(alltrim(STR(v)), c.remembered) << c.last;
        }
    }
    {  // date key: no picture, the date format's template
        struct Case {
            const char* fmt;
            bool century;
            const char* last;
            std::vector<int> keys;
            int32_t want;
        } cases[] = {
            {"AMERICAN", false, "", {'0', '3', '1', '5', '2', '4'}, dateFromYmd(1924, 3, 15)},
            {"GERMAN", false, "", {'1', '5', '0', '3', '2', '4'}, dateFromYmd(1924, 3, 15)},
            {"ANSI", true, "", {'2', '0', '2', '4', '0', '3', '1', '5'}, dateFromYmd(2024, 3, 15)},
            {"BRITISH", true, "01/02/2003", {kKeyEnter}, dateFromYmd(2003, 2, 1)},
            {"AMERICAN", false, "01/02/03", {kKeyRight, '3', kKeyEnter}, dateFromYmd(1903, 3, 2)},
        };
        for (const auto& c : cases) {
            SETDATEFMT(c.fmt);
            SETCENTURY(c.century);
            PrivateScope scope;
            scope.declare("v_search", Value::dateOf(CTOD(c.last)));
            GetList list;
            SAYGET(list, 4, 20, "Enter pattern for seek:", "v_search");
            keys(c.keys);
            READMODAL(list);
            Value v = memvarGet("v_search");
            ASSERT_TRUE(v.isDate()) << c.fmt;
            EXPECT_EQ(v.date, c.want) << c.fmt << " " << DTOC(v.date);
        }
    }
}

// The one-field-per-line edit: one entry "xTemp" with READEXIT on, so Up and
// Down end the form; the key that ended it decides where the edit goes.
TEST_F(Dialog, OneEntryEditWithReadExit) {
    struct Case {
        Value value;
        std::vector<int> keys;
        int lastKey;
        const char* shown;  // the variable's text after the form
    } cases[] = {
        {Value::chr("ALPHA"), {'B', kKeyDown}, kKeyDown, "BLPHA"},
        {Value::chr("ALPHA"), {'B', kKeyUp}, kKeyUp, "BLPHA"},
        {Value::chr("ALPHA"), {kKeyTab}, kKeyTab, "ALPHA"},
        {Value::chr("ALPHA"), {kKeyShiftTab}, kKeyShiftTab, "ALPHA"},
        {Value::chr("ALPHA"), {'Z', kKeyPgDn}, kKeyPgDn, "ZLPHA"},
        {Value::chr("ALPHA"), {'Z', kKeyPgUp}, kKeyPgUp, "ZLPHA"},
        {Value::chr("ALPHA"), {'Z', kKeyEsc}, kKeyEsc, "ALPHA"},
        {Value::num(12, 5, 0), {'9', kKeyDown}, kKeyDown, "    9"},
        {Value::logic(false), {'y'}, 'y', ".T."},  // typed out: the form ends by itself
    };
    bool old = READEXIT(true);
    for (const auto& c : cases) {
        auto values = std::make_shared<ValueArray>(ValueArray{c.value});
        GetList list;
        GETA(list, 6, c.value.isLogic() ? 13 : 12, values, "xTemp", 1);
        keys(c.keys);
        READMODAL(list);
        EXPECT_EQ(LASTKEY(), c.lastKey) << c.shown;
        EXPECT_EQ(DTO_STRING((*values)[0]), c.shown);
        EXPECT_EQ(h().pending(), 0u) << c.shown;
    }
    READEXIT(old);
}

// The row edit: one array-element entry per visible field on the value list
// "aEditList"; the first column scrolls when it is wider than the window.
TEST_F(Dialog, RowEditOverTheValueList) {
    PrivateScope scope;
    std::string longText = "A LONG ADDRESS LINE THAT DOES NOT FIT";
    scope.declare("aEditList", Value::array({Value::chr(longText), Value::num(3, 4, 0), Value::logic(true)}));
    GetList list;
    GETA(list, 8, 50, "aEditList", 1, "@S20");
    GETA(list, 9, 50, "aEditList", 2);
    GETA(list, 9, 56, "aEditList", 3);
    EXPECT_EQ(h().rowText(8, 50, 69), longText.substr(0, 20));
    h().key(kKeyEnd);
    h().keys("!");  // the last position: the cursor moves on by itself
    h().keys("12");
    h().key(kKeyEnter);
    h().keys("f");
    EXPECT_TRUE(READMODAL(list));
    const ValueArray& a = *memvarGet("aEditList").arr;
    EXPECT_EQ(a[0].s, longText.substr(0, longText.size() - 1) + "!");
    EXPECT_EQ(a[1].n, 12);
    EXPECT_FALSE(a[2].l);
    EXPECT_EQ(h().rowText(8, 50, 69), longText.substr(0, 20));  // shown from its start once left

    // Nothing changed: the caller sees UPDATED false and redraws only the line.
    keys({kKeyEnter, kKeyEnter, kKeyEnter});
    EXPECT_FALSE(READMODAL(list));
}

// The delete form: FOR and WHILE in 40 columns, SCOPE accepted only when 0
// or more; F1 runs the picker binding, which acts only on the field entry.
TEST_F(Dialog, DeleteFormScopeAcceptedOnlyWhenZeroOrMore) {
    PrivateScope scope;
    scope.declare("for_cond", Value::chr(std::string(256, ' ')));
    scope.declare("while_cond", Value::chr(std::string(256, ' ')));
    scope.declare("how_many", Value::num(0));
    std::vector<std::string> picks;
    SETKEY(kKeyF1, [&](const std::string&, int, const std::string&) {
        picks.push_back(READVAR());
        if (READVAR() == "FIELD_MVAR") KEYBOARD("NAME");
    });
    GetList list;
    SAYGET(list, 11, 6, "FOR   ", "for_cond", "@S40");
    SAYGET(list, 12, 6, "WHILE ", "while_cond", "@S40");
    SAYGET(list, 13, 6, "SCOPE ", "how_many", "", [] { return memvarGet("how_many").n >= 0; });
    h().keys("AGE>30");
    h().key(kKeyF1);
    h().key(kKeyEnter);
    h().key(kKeyEnter);
    h().keys("-3");
    h().key(kKeyEnter);  // refused: the cursor stays on SCOPE
    h().key(kKeyUp);     // still refused
    h().key(kKeyHome);
    h().key(kKeyCtrlY);
    h().keys("5");
    h().key(kKeyEnter);
    READMODAL(list);
    EXPECT_EQ(rtrim(memvarGet("for_cond").s), "AGE>30");
    EXPECT_EQ(memvarGet("while_cond").s, std::string(256, ' '));
    EXPECT_EQ(memvarGet("how_many").n, 5);
    EXPECT_EQ(picks, std::vector<std::string>{"FOR_COND"});
    EXPECT_EQ(LASTKEY(), kKeyEnter);
    EXPECT_EQ(h().rowText(11, 6, 25), "FOR    AGE>30       ");
}

// The replace form: the field entry's pre-entry test replaces the type-ahead
// by F1, and F1 picks a field by typing its name (with Left keys and Enter
// when confirm is on). Going back to the field entry runs the picker again.
TEST_F(Dialog, ReplaceFormFieldPickerThroughTheKeyboard) {
    for (bool confirm : {false, true}) {
        SET(kSetConfirm, confirm);
        PrivateScope scope;
        scope.declare("field_mvar", Value::chr(std::string(10, ' ')));
        scope.declare("with_what", Value::chr(std::string(256, ' ')));
        scope.declare("how_many", Value::num(0));
        std::vector<std::string> names = {"CITY", "AMOUNT"};
        size_t pick = 0;
        SETKEY(kKeyF1, [&](const std::string&, int, const std::string&) {
            if (READVAR() != "FIELD_MVAR" || pick >= names.size()) return;
            std::string typed = names[pick++];
            typed.resize(10, ' ');
            if (SET(kSetConfirm).logic()) typed += std::string(10, static_cast<char>(kKeyLeft)) + "\r";
            KEYBOARD(typed);
        });
        auto force = [] {
            KEYBOARD(std::string(1, static_cast<char>(kKeyF1)));
            return true;
        };
        GetList list;
        SAYGET(list, 5, 13, "Field ", "field_mvar", "", {}, force);
        SAYGET(list, 6, 13, "WITH  ", "with_what", "@S20");
        SAYGET(list, 11, 13, "SCOPE ", "how_many", "", [] { return memvarGet("how_many").n >= 0; });
        h().keys("QTY*2");
        h().key(kKeyUp);  // back to the field entry: the picker runs again
        h().keys("1");    // typed into WITH after the second pick
        h().key(kKeyPgDn);
        READMODAL(list);
        EXPECT_EQ(memvarGet("field_mvar").s, "AMOUNT    ") << confirm;
        EXPECT_EQ(rtrim(memvarGet("with_what").s), "1TY*2") << confirm;
        EXPECT_EQ(pick, 2u) << confirm;
        EXPECT_EQ(LASTKEY(), kKeyPgDn);
        SETKEY(kKeyF1, nullptr);
    }
    SET(kSetConfirm, false);
}

// The record listing form: destination cleared by the first key, record
// numbers one "!" character accepted only when Y or N.
TEST_F(Dialog, PrintFormDestinationAndRecordNumbers) {
    struct Case {
        std::vector<int> keys;
        const char* dest;
        const char* recOn;
    } cases[] = {
        {{kKeyEnter, 'n', kKeyPgDn}, "PRINTER", "N"},
        {{'o', 'u', 't', '.', 't', 'x', 't', kKeyEnter, 'y', kKeyPgDn}, "out.txt", "Y"},
        // refused by the acceptance test: the cursor stays until it passes
        {{kKeyEnter, 'x', kKeyPgDn, kKeyEnter, kKeyBackspace, 'n', kKeyPgDn}, "PRINTER", "N"},
    };
    for (const auto& c : cases) {
        PrivateScope scope;
        scope.declare("Destiny", Value::chr("PRINTER" + std::string(249, ' ')));
        scope.declare("RecOn", Value::chr("Y"));
        GetList list;
        SAYGET(list, 5, 6, "Print to", "Destiny", "@KS40");
        SAYGET(list, 8, 6, "Show Record #", "RecOn", "!", [] {
            std::string s = memvarGet("RecOn").s;
            return s == "Y" || s == "N";
        });
        SET(kSetConfirm, true);
        keys(c.keys);
        READMODAL(list);
        EXPECT_EQ(rtrim(memvarGet("Destiny").s), c.dest);
        EXPECT_EQ(memvarGet("Destiny").s.size(), 256u);
        EXPECT_EQ(memvarGet("RecOn").s, c.recOn) << c.dest;
        EXPECT_EQ(h().pending(), 0u);
    }
    SET(kSetConfirm, false);
}

// The index dialogs: a 250-character key expression in 67 columns ("@s67",
// lower case as the dialog writes it) and a file name "@KS23".
TEST_F(Dialog, IndexDialogEntries) {
    PrivateScope scope;
    scope.declare("i_expr", Value::chr(std::string(250, ' ')));
    scope.declare("i_file", Value::chr("*.NTX" + std::string(245, ' ')));
    GetList list;
    GET(list, 10, 5, "i_expr", "@s67");
    SAYGET(list, 12, 4, "File:", "i_file", "@KS23");
    EXPECT_EQ(h().rowText(12, 10, 32), "*.NTX" + std::string(18, ' '));
    std::string expr = "UPPER(NAME)+DTOS(BORN)+STR(AMOUNT,12,2)+CITY+ZIP+STR(QTY,5)+UPPER(NOTES)";
    h().keys(expr);
    h().key(kKeyEnter);
    h().keys("names");
    h().key(kKeyEnter);
    READMODAL(list);
    EXPECT_EQ(rtrim(memvarGet("i_expr").s), expr);
    EXPECT_EQ(rtrim(memvarGet("i_file").s), "names");
    EXPECT_EQ(h().rowText(10, 5, 71), expr.substr(0, 67));
}

}  // namespace
}  // namespace dovrel
