// The group commands run as a user runs them: the program started on a
// table with its indexes, the keys typed on the headless screen. After each
// command the table and every index pass the program's own verification,
// and python3-dbf (when installed) reads the same deleted marks and values.
#include "commands/group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "desktop/wintable.h"
#include "locking/locking.h"
#include "platform/console/backend.h"
#include "platform/console/keys.h"
#include "platform/expr/expr.h"
#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "screen/promptmenu.h"
#include "shell/eventloop.h"
#include "support/scenario.h"
#include "support/subprocess.h"
#include "support/testenv.h"
#include "support/waitsnap.h"
#include "ui/pastenotice.h"
#include "ui/registry.h"

namespace fs = std::filesystem;

namespace dovrel {
namespace {

// people.dbf in natural order; names.ntx on NAME gives Ann Bea Cid Dan Eve
// Fay (records 2 4 3 1 5 6), city.ntx on CITY gives the Oslo records 1 3 5,
// then the Rome records 2 4 6.
struct Person {
    const char* name;
    const char* city;
    double amount;
};
const Person kPeople[] = {{"Dan", "Oslo", 10}, {"Ann", "Rome", 20}, {"Cid", "Oslo", 30},
                          {"Bea", "Rome", 40}, {"Eve", "Oslo", 50}, {"Fay", "Rome", 60}};

std::string fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GroupTest : public test::Scenario {
protected:
    void SetUp() override {
        oldCwd_ = fs::current_path();
        fs::current_path(dir_.path());
        Scenario::SetUp();
        installExpressionServices();
        prevBlock_ = ERRORBLOCK([this](ErrorObject& e) {
            errors_.push_back(e);
            return ErrorAnswer::byDefault();
        });
        snaps_ = std::make_unique<test::WaitSnapshots>();
        makeFixture();
    }
    void TearDown() override {
        snaps_.reset();
        Scenario::TearDown();
        ERRORBLOCK(prevBlock_);
        fs::current_path(oldCwd_);
    }

    static void makeFixture() {
        DBCLOSEALL();
        ASSERT_TRUE(DBCREATE(
            "people.dbf",
            std::vector<FieldSpec>{
                {"NAME", 'C', 10, 0}, {"CITY", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"NOTES", 'M', 10, 0}}));
        DBSELECTAR(100);
        ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", false, false));
        for (const Person& p : kPeople) {
            DBAPPEND();
            FIELDPUT(1, Value::chr(p.name));
            FIELDPUT(2, Value::chr(p.city));
            FIELDPUT(3, Value::num(p.amount, 8, 2));
        }
        ASSERT_TRUE(ORDCREATE("names.ntx", "", "NAME", compileBlock("{|| NAME}")));
        ASSERT_TRUE(ORDCREATE("city.ntx", "", "CITY", compileBlock("{|| CITY}")));
        DBCLOSEARE();
    }

    HeadlessBackend& h() { return session_->backend(); }
    // The program started with these words, the keys scripted so far typed.
    void run(const std::vector<std::string>& words = {"people.dbf", "names.ntx"}) { MAIN(words); }
    // The program's first wait comes after the keystrokes it types itself;
    // then the window goes to its first record in index order.
    void start() {
        h().pause(50);
        h().key(kKeyCtrlPgUp);
    }
    void type(const std::string& text) { h().keys(text); }
    void enter(int n = 1) {
        for (int i = 0; i < n; ++i) h().key(kKeyEnter);
    }
    // Time passes: a group run's look at pending keys does not reach past it.
    void settle() { h().pause(50); }

    // The records' deleted marks, from a fresh read of the file: the record
    // numbers marked.
    static std::set<int> marked() {
        std::set<int> out;
        AreaSelection sel(200);
        EXPECT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
        for (uint32_t r = 1; r <= LASTREC(); ++r) {
            DBGOTO(r);
            if (DELETED()) out.insert(static_cast<int>(r));
        }
        DBCLOSEARE();
        return out;
    }
    static std::string fieldOf(uint32_t recno, int field) {
        AreaSelection sel(200);
        EXPECT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
        DBGOTO(recno);
        Value v = FIELDGET(field);
        DBCLOSEARE();
        return v.isChar() ? v.s : std::string();
    }
    static uint32_t windowRecno() { return workArea(1)->recno(); }
    // The last snapshot holding text ("" when none), and the index of the
    // first snapshot at or after `from` that holds it (-1 when none).
    std::string lastWith(const std::string& text) const {
        const auto& shots = snaps_->shots();
        for (auto it = shots.rbegin(); it != shots.rend(); ++it)
            if (it->find(text) != std::string::npos) return *it;
        return {};
    }
    int indexWith(const std::string& text, int from = 0) const {
        const auto& shots = snaps_->shots();
        for (int i = from; i < static_cast<int>(shots.size()); ++i)
            if (shots[static_cast<size_t>(i)].find(text) != std::string::npos) return i;
        return -1;
    }

    // The table and both indexes pass the program's verification.
    static void expectVerified(const std::vector<std::string>& indexes = {"names.ntx", "city.ntx"}) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        std::vector<std::string> args{"people.dbf"};
        args.insert(args.end(), indexes.begin(), indexes.end());
        const int status = batchVerify(args, {out, err, false});
        std::string msg;
        std::rewind(err);
        for (int c; (c = std::fgetc(err)) != EOF;) msg += static_cast<char>(c);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(status, kBatchOk) << msg;
    }

    // python3-dbf reads the marks and values the program reads.
    static void expectPeerAgrees() {
        const test::PeerReader& python = test::peerReader("python dbf");
        if (!test::installed(python)) return;
        const std::string peer = test::peerRead(python, "people.dbf");
        std::string own;
        {
            AreaSelection sel(200);
            EXPECT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
            own = "count=" + std::to_string(LASTREC()) + "\n";
            for (uint32_t r = 1; r <= LASTREC(); ++r) {
                DBGOTO(r);
                own += DELETED() ? "*" : " ";
                const WorkArea& a = currentArea();
                for (int f = 1; f <= FCOUNT(); ++f) {
                    const FieldDesc& d = a.fields()[static_cast<size_t>(f - 1)];
                    const std::string raw(a.record() + d.offset, d.len);
                    Value v = FIELDGET(f);
                    own += "|";
                    if (v.isNum() && raw.find_first_not_of(' ') == std::string::npos) {
                        // a blank number reads as no value
                    } else if (v.isNum()) {
                        char buf[64];
                        std::snprintf(buf, sizeof buf, "%.4f", v.n);
                        own += buf;
                    } else if (v.isChar()) {
                        std::string s = v.s;
                        while (!s.empty() && s.back() == ' ') s.pop_back();
                        own += s;
                    }
                }
                own += "\n";
            }
            DBCLOSEARE();
        }
        EXPECT_EQ(peer, own);
    }

    test::TempDir dir_;
    fs::path oldCwd_;
    std::unique_ptr<test::WaitSnapshots> snaps_;
    std::vector<ErrorObject> errors_;
    ErrorBlock prevBlock_;
};

// ---- group delete ---------------------------------------------------------

TEST_F(GroupTest, DeleteVisitsTheRecordsTheEntriesChoose) {
    struct Case {
        const char* what;
        int downs;  // moves from Ann before "D"
        const char* forText;
        const char* whileText;
        const char* scope;  // "" leaves 0
        std::set<int> deleted;
        uint32_t after;  // the window's record afterwards
    } cases[] = {
        // Nothing typed: every record from the first, whatever was current;
        // the run reaches the end, so the pointer goes to the first record.
        {"all", 2, "", "", "", {1, 2, 3, 4, 5, 6}, 2},
        // SCOPE 3 from Bea: Bea, Cid, Dan; the run ends on Eve.
        {"scope 3", 1, "", "", "3", {4, 3, 1}, 5},
        // WHILE from Ann: Ann and Bea live in Rome, Cid stops the run.
        {"while", 0, "", "CITY = 'Rome'", "", {2, 4}, 3},
        // WHILE and SCOPE: at most two, while in Oslo, from Cid.
        {"while and scope", 2, "", "CITY = 'Oslo'", "2", {3, 1}, 5},
        // FOR alone selects among every record.
        {"for", 3, "CITY = 'Oslo'", "", "", {1, 3, 5}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeFixture();
        resetGroupMemory();
        start();
        for (int i = 0; i < c.downs; ++i) h().key(kKeyDown);
        type("D");
        h().pause(5);  // the dialog is shown before its keys come
        enter();       // Delete, the choice offered on a live record
        type(c.forText);
        enter();
        type(c.whileText);
        enter();
        type(c.scope);
        enter();
        settle();
        run();
        EXPECT_EQ(marked(), c.deleted);
        EXPECT_EQ(windowRecno(), c.after);
        DBCLOSEALL();
        expectVerified();
        expectPeerAgrees();
    }
}

TEST_F(GroupTest, ConditionsThatAreNotLogicalGoBackToTheChoice) {
    struct Case {
        const char* forText;
        const char* whileText;
        const char* message;
    } cases[] = {
        {"1", "", kMsgForNotLogical},
        {"", "NAME", kMsgWhileNotLogical},
        {"NAME = ", "", kMsgForNotLogical},  // does not even compile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        snaps_->clear();
        start();
        type("D");
        h().pause(5);  // the dialog is shown before its keys come
        enter();
        type(c.forText);
        enter();
        type(c.whileText);
        enter(2);
        h().pause(5);
        type(" ");  // acknowledges the message
        h().pause(5);
        h().key(kKeyEsc);  // leaves at the choice
        run();
        const std::string shot = snaps_->with(c.message);
        ASSERT_FALSE(shot.empty());
        EXPECT_EQ(test::WaitSnapshots::rowOf(shot, c.message), 15);
        EXPECT_NE(test::WaitSnapshots::row(shot, 16).find(" Press any key "), std::string::npos);
        // After the message the dialog stands at its choice again.
        const int at = indexWith(c.message);
        EXPECT_GT(indexWith("Highlight choice", at + 1), at);
        EXPECT_EQ(marked(), std::set<int>{});
        DBCLOSEALL();
    }
}

TEST_F(GroupTest, UndeleteIsOfferedFirstOnAMarkedRecord) {
    {
        AreaSelection sel(100);
        ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", false, false));
        for (uint32_t r : {2u, 5u}) {
            DBGOTO(r);
            DBDELETE();
        }
        DBCLOSEARE();
    }
    start();  // on Ann, who is marked
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter(4);      // the offered choice (unDelete), nothing typed
    settle();
    run();
    EXPECT_EQ(marked(), std::set<int>{});
    // The FOR text is remembered as it stood after the run.
    EXPECT_EQ(groupMemory().deleteFor, ".T.");
    DBCLOSEALL();
    expectVerified();
}

TEST_F(GroupTest, EscDuringTheRunStopsAtTheRecordWhereItIsRead) {
    // A table long enough for the run's looks at pending keys to reach the
    // terminal several times: each look takes one key; Esc, typed after two
    // other keys, stops the run at the record where it is read. The records
    // before it are marked, that one and the rest not.
    ASSERT_TRUE(DBCREATE("many.dbf", std::vector<FieldSpec>{{"N", 'N', 5, 0}}));
    {
        AreaSelection sel(100);
        ASSERT_TRUE(DBUSEAREA(false, "", "many.dbf", "", false, false));
        for (int i = 1; i <= 500; ++i) {
            DBAPPEND();
            FIELDPUT(1, Value::num(i, 5, 0));
        }
        DBCLOSEARE();
    }
    start();
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter(4);
    type("xx");
    h().key(kKeyEsc);
    settle();
    run({"many.dbf"});
    const uint32_t stopped = windowRecno();
    EXPECT_GT(stopped, 1u);
    EXPECT_LT(stopped, 500u);
    DBCLOSEALL();
    AreaSelection sel(200);
    ASSERT_TRUE(DBUSEAREA(false, "", "many.dbf", "", true, true));
    for (uint32_t r = 1; r <= 500; ++r) {
        DBGOTO(r);
        ASSERT_EQ(DELETED(), r < stopped) << r;
    }
    DBCLOSEARE();
}

TEST_F(GroupTest, TheDeleteDialogOffersItsLastWhileAndScope) {
    start();
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter(2);
    type("CITY = 'Rome'");
    enter();
    type("2");
    enter();
    settle();
    // Second round: the WHILE and SCOPE come back as they were typed.
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter();
    h().pause(5);
    h().key(kKeyEsc);
    run();
    EXPECT_EQ(marked(), (std::set<int>{2, 4}));
    std::string form = lastWith("[ Delete/unDelete ]");
    EXPECT_EQ(test::WaitSnapshots::row(form, 12).substr(13, 14), "CITY = 'Rome' ");
    EXPECT_NE(test::WaitSnapshots::row(form, 13).substr(13, 7).find('2'), std::string::npos);

    // A WHILE left empty is remembered as ".T." and offered empty, so that
    // the next run still starts from the first record.
    DBCLOSEALL();
    makeFixture();
    resetGroupMemory();
    snaps_->clear();
    start();
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter(4);
    settle();
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter();
    h().pause(5);
    h().key(kKeyEsc);
    run();
    EXPECT_EQ(groupMemory().deleteWhile, ".T.");
    form = lastWith("[ Delete/unDelete ]");
    EXPECT_EQ(test::WaitSnapshots::row(form, 12).substr(13, 40), std::string(40, ' '));
}

// ---- the Del key ----------------------------------------------------------

TEST_F(GroupTest, DelTogglesTheMarkOfTheCurrentRecord) {
    start();
    h().key(kKeyDown);  // Bea
    h().key(kKeyDel);
    run();
    EXPECT_EQ(marked(), std::set<int>{4});
    DBCLOSEALL();
    expectVerified();
    expectPeerAgrees();
    start();
    h().key(kKeyDown);
    h().key(kKeyDel);
    run();
    EXPECT_EQ(marked(), std::set<int>{});
}

// ---- group replace --------------------------------------------------------

// The replace dialog's keys: the field picker opens at once on the field
// entry; `downs` moves in it before Enter picks the field.
void replaceKeys(HeadlessBackend& h, int downs, const std::string& with, const std::string& forText = "",
                 const std::string& whileText = "", const std::string& scope = "") {
    h.keys("R");
    h.pause(5);
    for (int i = 0; i < downs; ++i) h.key(kKeyDown);
    h.key(kKeyEnter);
    h.keys(with);
    h.key(kKeyEnter);
    h.keys(forText);
    h.key(kKeyEnter);
    h.keys(whileText);
    h.key(kKeyEnter);
    h.keys(scope);
    h.key(kKeyEnter);
}

// After a refused check the field picker opens again: Esc there moves on,
// Esc in the form ends the command.
void leaveReplace(HeadlessBackend& h) {
    h.pause(5);
    h.key(' ');
    h.pause(5);
    h.key(kKeyEsc);
    h.pause(5);
    h.key(kKeyEsc);
}

TEST_F(GroupTest, ReplaceChecksTheEntriesBeforeAnythingChanges) {
    struct Case {
        int downs;
        const char* with;
        const char* forText;
        const char* whileText;
        const char* message;
    } cases[] = {
        {1, "1", "", "", kMsgTypeMismatch},      // CITY is character
        {2, "'ten'", "", "", kMsgTypeMismatch},  // AMOUNT is numeric
        {1, "", "", "", kMsgNoReplaceExpr},       {1, "'x'", "AMOUNT", "", kMsgForNotLogical},
        {1, "'x'", "", "2", kMsgWhileNotLogical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        snaps_->clear();
        resetGroupMemory();
        start();
        replaceKeys(h(), c.downs, c.with, c.forText, c.whileText);
        leaveReplace(h());
        run();
        ASSERT_TRUE(snaps_->seen(c.message));
        DBCLOSEALL();
        for (uint32_t r = 1; r <= 6; ++r) {
            EXPECT_EQ(fieldOf(r, 1).substr(0, 3), kPeople[r - 1].name);
            EXPECT_EQ(fieldOf(r, 2).substr(0, 4), kPeople[r - 1].city);
        }
    }
}

// The controlling key's field is refused as soon as it is picked, before
// any other entry is filled in; the cursor stays on the field entry, and
// PgDn ending the form from there is refused the same way.
TEST_F(GroupTest, ReplaceRefusesTheKeyFieldWhenItIsChosen) {
    start();
    h().keys("R");
    h().pause(5);
    h().key(kKeyEnter);  // NAME, the key of the controlling index
    h().pause(5);
    h().key(' ');  // acknowledges the message
    h().pause(5);
    h().key(kKeyPgDn);
    h().pause(5);
    h().key(' ');
    h().pause(5);
    h().key(kKeyEsc);  // the picker opens again
    h().pause(5);
    h().key(kKeyEsc);
    run();
    const std::vector<std::string>& shots = snaps_->shots();
    int told = 0;
    for (const std::string& shot : shots) {
        if (shot.find(kMsgReplaceKey) == std::string::npos) continue;
        ++told;
        EXPECT_EQ(test::WaitSnapshots::rowOf(shot, kMsgReplaceKey), 14);
        EXPECT_EQ(test::WaitSnapshots::rowOf(shot, kMsgCloseIndexFirst), 15);
        // The field entry holds NAME and the WITH entry is still empty.
        EXPECT_EQ(test::WaitSnapshots::row(shot, 5).substr(20, 4), "NAME");
        EXPECT_EQ(test::WaitSnapshots::row(shot, 6).substr(20, 10), std::string(10, ' '));
    }
    EXPECT_EQ(told, 2);
    DBCLOSEALL();
    for (uint32_t r = 1; r <= 6; ++r) EXPECT_EQ(fieldOf(r, 1).substr(0, 3), kPeople[r - 1].name);
}

TEST_F(GroupTest, TheKeyFieldIsReplacedOnceItsIndexIsClosed) {
    start();
    replaceKeys(h(), 0, "'X' + TRIM(NAME)");
    settle();
    run({"people.dbf"});
    DBCLOSEALL();
    for (uint32_t r = 1; r <= 6; ++r)
        EXPECT_EQ(fieldOf(r, 1).substr(0, 4), "X" + std::string(kPeople[r - 1].name));
    expectVerified({});
}

TEST_F(GroupTest, ReplaceOfANameOutsideTheControllingKeyKeepsItsIndexRight) {
    // The window holds city.ntx (controlling) and names.ntx: NAME is not the
    // controlling key, so it may be replaced, and names.ntx follows.
    start();
    type("I");
    h().pause(5);
    type("names.ntx");
    enter();
    h().pause(5);
    h().key(kKeyDown);  // Cid, record 3
    replaceKeys(h(), 0, "'Z' + TRIM(NAME)", "CITY = 'Rome'");
    settle();
    run({"people.dbf", "city.ntx"});
    // The pointer is back where the command started.
    EXPECT_EQ(windowRecno(), 3u);
    DBCLOSEALL();
    for (uint32_t r = 1; r <= 6; ++r) {
        const std::string name = kPeople[r - 1].name;
        EXPECT_EQ(fieldOf(r, 1), (r % 2 == 0 ? "Z" + name : name) + std::string(r % 2 == 0 ? 6 : 7, ' '));
    }
    expectVerified();
    expectPeerAgrees();
    // The names index in its new order: the Z names last.
    AreaSelection sel(200);
    ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
    ASSERT_TRUE(ORDLISTADD("names.ntx"));
    std::vector<uint32_t> order;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) order.push_back(RECNO());
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 1, 5, 2, 4, 6}));
    DBCLOSEARE();
}

TEST_F(GroupTest, ReplaceOfAMemoSkipsTheTypeCheck) {
    start();
    replaceKeys(h(), 3, "CITY");
    settle();
    run();
    EXPECT_EQ(errors_.size(), 0u);
    DBCLOSEALL();
    for (uint32_t r = 1; r <= 6; ++r) EXPECT_EQ(fieldOf(r, 4), std::string(kPeople[r - 1].city) + "      ");
    expectVerified();
    expectPeerAgrees();
}

TEST_F(GroupTest, ReplaceRemembersItsEntriesAndOffersAnEmptyForEmpty) {
    start();
    h().key(kKeyDown);
    replaceKeys(h(), 2, "AMOUNT * 2");
    settle();
    type("R");
    h().pause(5);
    h().key(kKeyEsc);  // the picker
    h().pause(5);
    h().key(kKeyEsc);  // the form
    run();
    EXPECT_EQ(groupMemory().replaceField, "AMOUNT");
    EXPECT_EQ(groupMemory().replaceWith, "AMOUNT * 2");
    EXPECT_EQ(groupMemory().replaceFor, ".T.");
    EXPECT_EQ(windowRecno(), 4u);
    // The second dialog showed the field and WITH again, FOR empty.
    const std::string last = lastWith("[ Replace ]");
    EXPECT_EQ(test::WaitSnapshots::row(last, 5).substr(20, 10), "AMOUNT    ");
    EXPECT_EQ(test::WaitSnapshots::row(last, 6).substr(20, 10), "AMOUNT * 2");
    EXPECT_EQ(test::WaitSnapshots::row(last, 9).substr(20, 20), std::string(20, ' '));
    DBCLOSEALL();
    AreaSelection sel(200);
    ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
    for (uint32_t r = 1; r <= 6; ++r) {
        DBGOTO(r);
        EXPECT_EQ(FIELDGET(3).n, kPeople[r - 1].amount * 2);
    }
    DBCLOSEARE();
}

TEST_F(GroupTest, AnExpressionFailingOnARecordEndsTheRunThere) {
    // AMOUNT * 2500 fits the field for Ann (20), not for Bea (40). Whether
    // the handler abandons the operation or lets it go by default, the run
    // ends at Bea: Ann keeps her new amount, the rest are as they were, the
    // error was told once, the lock is gone and the indexes are right.
    for (bool abandon : {true, false}) {
        SCOPED_TRACE(abandon ? "abandoned" : "by default");
        makeFixture();
        errors_.clear();
        ERRORBLOCK([this, abandon](ErrorObject& e) -> ErrorAnswer {
            errors_.push_back(e);
            if (abandon) throw Break{e};
            return ErrorAnswer::byDefault();
        });
        start();
        replaceKeys(h(), 2, "AMOUNT * 2500");
        settle();
        run();
        EXPECT_EQ(errors_.size(), 1u);
        EXPECT_FALSE(workArea(1)->fileLocked());
        EXPECT_TRUE(workArea(1)->lockedRecords().empty());
        DBCLOSEALL();
        {
            AreaSelection sel(200);
            ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
            for (uint32_t r = 1; r <= 6; ++r) {
                DBGOTO(r);
                EXPECT_EQ(FIELDGET(3).n, r == 2 ? 50000.0 : kPeople[r - 1].amount) << r;
            }
            DBCLOSEARE();
        }
        expectVerified();
        expectPeerAgrees();
    }
}

// ---- pack and zap ---------------------------------------------------------

TEST_F(GroupTest, PackRefusedByAnyKeyButEnterStillReopensShared) {
    start();
    h().key(kKeyDel);  // mark Ann
    type("P");
    h().pause(5);
    type("x");
    run();
    EXPECT_TRUE(snaps_->seen("Press \x11\xC4\xD9 to confirm PACK"));
    WorkArea& a = *workArea(1);
    EXPECT_TRUE(a.used());
    EXPECT_TRUE(a.shared());
    EXPECT_EQ(a.orders().size(), 1u);
    EXPECT_EQ(a.lastRec(), 6u);
    EXPECT_EQ(a.orders()[0]->keyText(), "NAME");
    DBCLOSEALL();
    EXPECT_EQ(marked(), std::set<int>{2});
}

TEST_F(GroupTest, PackRemovesTheMarkedRecordsAndKeepsTheIndexes) {
    start();
    type("I");
    h().pause(5);
    type("city.ntx");
    enter();
    h().pause(5);
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter();
    type("CITY = 'Rome'");
    enter(3);
    settle();
    type("P");
    h().pause(5);
    enter();
    run();
    EXPECT_EQ(workArea(1)->lastRec(), 3u);
    EXPECT_TRUE(workArea(1)->shared());
    EXPECT_EQ(workArea(1)->orders().size(), 2u);
    DBCLOSEALL();
    for (uint32_t r = 1; r <= 3; ++r) EXPECT_EQ(fieldOf(r, 1).substr(0, 3), kPeople[2 * r - 2].name);
    expectVerified();
    expectPeerAgrees();
}

TEST_F(GroupTest, ZapEmptiesTheTableAndEveryIndexTakesNewRecordsOnce) {
    start();
    type("I");
    h().pause(5);
    type("city.ntx");
    enter();
    h().pause(5);
    type("Z");
    h().pause(5);
    enter();
    run();
    EXPECT_TRUE(snaps_->seen("Press \x11\xC4\xD9 to confirm ZAP"));
    EXPECT_EQ(workArea(1)->lastRec(), 0u);
    // Records appended afterwards, in the window's own area with both
    // indexes attached.
    {
        AreaSelection sel(1);
        for (const char* n : {"Kim", "Joe", "Lea"}) {
            DBAPPEND();
            FIELDPUT(1, Value::chr(n));
            FIELDPUT(2, Value::chr("Bonn"));
        }
        DBUNLOCK();
        std::vector<uint32_t> order;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) order.push_back(RECNO());
        EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 3}));
    }
    DBCLOSEALL();
    expectVerified();
    expectPeerAgrees();
}

// Keys meant for something else never answer the confirmation: a paste of
// "z" and Enter into the window is dropped with a word (a paste reaches no
// command), and "z" with an Enter typed ahead (a terminal without
// bracketed paste) asks the question and drops the Enter, so the next key,
// here Esc, refuses it.
TEST_F(GroupTest, NeitherAPasteNorTypedAheadKeysAnswerPackOrZap) {
    struct Case {
        const char* what;
        std::function<void(HeadlessBackend&)> script;
        bool asked;
    } cases[] = {
        {"z and Enter pasted", [](HeadlessBackend& h) { h.paste("z\r"); }, false},
        {"Z and Enter typed ahead", [](HeadlessBackend& h) { h.keys("Z\r"); }, true},
        {"P and Enter typed ahead", [](HeadlessBackend& h) { h.keys("P\r"); }, true},
    };
    for (const auto& c : cases) {
        makeFixture();
        const std::string before = fileBytes("people.dbf");
        snaps_ = std::make_unique<test::WaitSnapshots>();
        start();
        h().key(kKeyDel);  // Ann marked, for Pack to remove
        settle();
        c.script(h());
        h().pause(5);
        h().key(kKeyEsc);
        run();
        DBCLOSEALL();
        EXPECT_EQ(snaps_->seen("Press \x11\xC4\xD9 to confirm"), c.asked) << c.what;
        EXPECT_EQ(snaps_->seen(kMsgPasteDropped), !c.asked) << c.what;
        AreaSelection sel(200);
        ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", true, true));
        EXPECT_EQ(LASTREC(), 6u) << c.what;
        DBCLOSEARE();
        // Nothing but Ann's mark changed.
        const std::string after = fileBytes("people.dbf");
        ASSERT_EQ(after.size(), before.size()) << c.what;
        size_t differ = 0;
        for (size_t i = 0; i < after.size(); ++i) differ += after[i] != before[i];
        EXPECT_LE(differ, 4u) << c.what;  // the mark and the header's date
        expectVerified();
    }
}

// ---- another user ---------------------------------------------------------

// A second process holding the table: it opens it shared, takes what hold
// asks for, reports through a pipe and keeps it until the pipe from the
// test closes.
class OtherUser {
public:
    explicit OtherUser(std::function<void()> hold) {
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(done[1]);
            ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
            DBSELECTAR(1);
            char ok = DBUSEAREA(false, "", "people.dbf", "", true, false) ? 'y' : 'n';
            if (ok == 'y') hold();
            if (write(ready[1], &ok, 1) != 1) _exit(2);
            char c;
            while (read(done[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(done[0]);
        done_ = done[1];
        char c = 0;
        ok_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~OtherUser() {
        if (done_ >= 0) close(done_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool ok_ = false;
};

TEST_F(GroupTest, AGroupDeleteWaitsForAnotherUsersRecordLock) {
    OtherUser other([] {
        DBGOTO(3);
        RLOCK();
    });
    ASSERT_TRUE(other.ok());
    start();
    type("D");
    h().pause(5);  // the dialog is shown before its keys come
    enter(4);
    h().pause(5);
    type("N");
    settle();
    run();
    EXPECT_TRUE(snaps_->seen(kAskFileLock));
    EXPECT_FALSE(workArea(1)->fileLocked());
    DBCLOSEALL();
    EXPECT_EQ(marked(), std::set<int>{});
}

TEST_F(GroupTest, PackWhileAnotherUserHasTheTableOpenIsRefused) {
    OtherUser other([] {});
    ASSERT_TRUE(other.ok());
    start();
    h().key(kKeyDel);
    type("P");
    h().pause(5);
    type("N");
    run();
    EXPECT_TRUE(snaps_->seen(kAskExclusive));
    EXPECT_FALSE(snaps_->seen("to confirm PACK"));
    // Open shared again, its index attached, nothing removed.
    WorkArea& a = *workArea(1);
    EXPECT_TRUE(a.used());
    EXPECT_TRUE(a.shared());
    EXPECT_EQ(a.orders().size(), 1u);
    EXPECT_EQ(a.lastRec(), 6u);
}

// ---- a full disk ----------------------------------------------------------

// Pack and zap run in a child process whose files may not grow past a few
// bytes (a full disk as far as the program can tell): the table, its memo
// file and its indexes are exactly as they were, and the error handler was
// told what failed.
TEST_F(GroupTest, AFullDiskDuringPackOrZapLosesNothing) {
    {
        AreaSelection sel(100);
        ASSERT_TRUE(DBUSEAREA(false, "", "people.dbf", "", false, false));
        DBGOTO(2);
        DBDELETE();
        DBCLOSEARE();
    }
    const std::vector<std::string> files{"people.dbf", "people.dbt", "names.ntx", "city.ntx"};
    for (const char* key : {"P", "Z"}) {
        SCOPED_TRACE(key);
        std::vector<std::string> before;
        for (const std::string& f : files) before.push_back(fileBytes(f));
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(report[0]);
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim {};
            lim.rlim_cur = lim.rlim_max = 64;
            setrlimit(RLIMIT_FSIZE, &lim);
            std::string said;
            ERRORBLOCK([&said](ErrorObject& e) {
                said += std::to_string(e.GENCODE) + ":" + e.DESCRIPTIO.value_or("") + ";";
                return ErrorAnswer::byDefault();
            });
            start();
            type("I");
            h().pause(5);
            type("city.ntx");
            enter();
            h().pause(5);
            type(key);
            h().pause(5);
            enter();
            try {
                run();
            } catch (...) {
                said += "thrown;";
            }
            const ssize_t w = write(report[1], said.data(), said.size());
            _exit(w == static_cast<ssize_t>(said.size()) ? 0 : 2);
        }
        close(report[1]);
        std::string said;
        char buf[512];
        for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        close(report[0]);
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        EXPECT_NE(said.find(std::to_string(EG_WRITE) + ":"), std::string::npos) << said;
        for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(fileBytes(files[i]) == before[i]) << files[i];
        for (const fs::directory_entry& e : fs::directory_iterator(dir_.path()))
            EXPECT_EQ(e.path().filename().string().find(".dovrel-"), std::string::npos) << e.path();
    }
    expectVerified();
}

}  // namespace
}  // namespace dovrel
