// The record editor on the headless screen: the row edit and the field
// edit with their column rules and ends, the redisplay after a change of
// the controlling key, add, duplicate and insert with their marks and
// indexes, the retry questions while another process holds what they need,
// the question before an Esc drops a value a key binding stored, and the
// text seam between screen and table.
#include "commands/recedit.h"

#include <cstdio>
#include <fstream>

#include "batch/batch.h"
#include "support/subprocess.h"

#include "commands/edittext.h"
#include "commands/editfixture.h"
#include "locking/locking.h"
#include "platform/getsys/getsys.h"
#include "views/dviewdbf.h"
#include "views/recview.h"

#include <set>

namespace dovrel {
namespace {

using namespace test;

class RecordEditTest : public EditFixture {
protected:
    // NAME C(10), QTY N(5), BORN D, OK L, NOTES M.
    void stock(const std::vector<Row>& rows) {
        makeTable("stock.dbf",
                  {{"NAME", 'C', 10, 0},
                   {"QTY", 'N', 5, 0},
                   {"BORN", 'D', 8, 0},
                   {"OK", 'L', 1, 0},
                   {"NOTES", 'M', 10, 0}},
                  rows);
    }
    static std::vector<Row> names(const std::vector<std::string>& list, const std::vector<int>& deleted = {}) {
        std::vector<Row> rows;
        int q = 1;
        for (const std::string& n : list) {
            Row r{{C(n), N(q), D(2000, 1, q), L(q % 2 == 0), M("memo of " + n)}};
            r.deleted = std::find(deleted.begin(), deleted.end(), q) != deleted.end();
            rows.push_back(r);
            ++q;
        }
        return rows;
    }
    // The names of the window's table in the controlling order.
    static std::vector<std::string> inOrder() {
        AreaSelection sel(1);
        const uint32_t keep = RECNO();
        std::vector<std::string> out;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) out.push_back(trim(FIELDGET(1).s));
        DBGOTO(keep);
        return out;
    }
    // Keys typed that nobody has read yet (scripted, or taken into the
    // type-ahead buffer by a look at the next key); they are dropped.
    size_t unread() {
        size_t n = h().pending() + (NEXTKEY() != 0 ? 1 : 0);
        KEYBOARD("");
        h().clearScript();
        return n;
    }
    // The attribute of a cell at the first wait for a key (inside a form).
    struct AttrProbe {
        int row, col;
        std::vector<uint8_t> seen;
    };
};

// ---- row edit ------------------------------------------------------------

TEST_F(RecordEditTest, RowEditStoresEveryKindOfFieldAsTyped) {
    stock(names({"Adams", "Baker"}));
    auto v = openWindow("stock.dbf");
    command(kCmdDown);
    h().key(kKeyCtrlY);
    h().keys("Bob");
    h().key(kKeyEnter);
    h().keys("42");
    h().key(kKeyEnter);
    h().keys("031599");  // the date template fills itself
    h().keys("T");       // typed to its end: on to the memo
    h().key(kKeyEnter);  // the last entry: the form ends
    command(kCmdChangeRecord);
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_EQ(fieldOf(2, 1).s, "Bob       ");
    EXPECT_EQ(fieldOf(2, 2).n, 42);
    EXPECT_EQ(fieldOf(2, 3).date, dateFromYmd(1999, 3, 15));
    EXPECT_TRUE(fieldOf(2, 4).l);
    EXPECT_EQ(fieldOf(1, 1).s, "Adams     ") << "another record changed";
    EXPECT_TRUE(snaps_->seen(kEditMarker));
    EXPECT_EQ(cells(v->TopRow - 3, v->RightColumn - 6, 6), "   \x18\x19 ") << "the marker goes";
    EXPECT_EQ(workArea(1)->lockedRecords().size(), 0u) << "the record is let go";
    EXPECT_EQ(cells(v->CurrentRow, v->LeftColumn, 4), "Bob ");
}

TEST_F(RecordEditTest, RowEditWithEscStoresNothing) {
    stock(names({"Adams"}));
    openWindow("stock.dbf");
    h().keys("Zzz");
    h().key(kKeyEsc);
    command(kCmdChangeRecord);
    EXPECT_EQ(fieldOf(1, 1).s, "Adams     ");
    EXPECT_EQ(workArea(1)->lockedRecords().size(), 0u);
}

TEST_F(RecordEditTest, AFirstFieldWiderThanTheWindowScrollsAndIsTheOnlyEntry) {
    makeTable("wide.dbf", {{"LONG", 'C', 100, 0}, {"SECOND", 'C', 5, 0}},
              {{{C(std::string(100, 'a')), C("keep")}}});
    auto v = openWindow("wide.dbf");
    const int frameCol = v->RightColumn + 1;
    bool frameKept = true;
    const int ticker = addWaitTicker([&] { frameKept = frameKept && ch(v->CurrentRow, frameCol) == 0xB3; });
    h().keys("X");
    h().key(kKeyEnd);
    h().keys("Y");  // typed at the end: the form ends, there being no other entry
    h().keys("Q");  // left for the main loop
    command(kCmdChangeRecord);
    removeWaitTicker(ticker);
    EXPECT_EQ(unread(), 1u);
    EXPECT_TRUE(frameKept) << "the entry scrolls inside the window";
    EXPECT_EQ(fieldOf(1, 1).s, "X" + std::string(98, 'a') + "Y");
    EXPECT_EQ(fieldOf(1, 2).s, "keep ");
}

TEST_F(RecordEditTest, ChangingTheKeyFieldRedrawsTheWindowAnyOtherFieldOneLine) {
    stock(names({"Adams", "Baker", "Clark"}));
    makeIndex("stock.dbf", "stname.ntx", "NAME");
    struct Case {
        const char* ntx;
        bool keyField;
        bool refresh;
    } cases[] = {{"stname.ntx", true, true}, {"stname.ntx", false, false}, {"", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ntx) + (c.keyField ? " key field" : " other field"));
        DBCLOSEALL();
        auto v = openWindow("stock.dbf", c.ntx);
        if (c.keyField) {
            h().key(kKeyCtrlY);
            h().keys(std::string("Zed"));
            h().key(kKeyEnter);
            h().key(kKeyEsc);
        } else {
            h().key(kKeyEnter);
            h().keys("77");
            h().key(kKeyEnter);
            h().key(kKeyEsc);
        }
        EVENTPROCE(kCmdChangeRecord);
        EXPECT_EQ(v->Refresh, c.refresh);
        v->Stabilize();
        if (c.keyField && *c.ntx) {
            EXPECT_EQ(inOrder(), (std::vector<std::string>{"Baker", "Clark", "Zed"}));
            EXPECT_EQ(cells(v->CurrentRow, v->LeftColumn, 3), "Zed") << "the bar stays on the record";
        }
        // Put the table back for the next case.
        DBCLOSEALL();
        stock(names({"Adams", "Baker", "Clark"}));
        makeIndex("stock.dbf", "stname.ntx", "NAME");
    }
}

TEST_F(RecordEditTest, ALogicalEntryStandsOneColumnRight) {
    makeTable("flags.dbf", {{"OK", 'L', 1, 0}, {"NAME", 'C', 5, 0}}, {{{L(false), C("a")}}});
    auto v = openWindow("flags.dbf");
    // Row edit: the entry is on the "F" of ".F.", which keeps its dots.
    bool checked = false;
    std::string row;
    const int ticker = addWaitTicker([&] {
        if (!checked && activeGet()) {
            checked = true;
            EXPECT_EQ(activeGet()->col(), v->LeftColumn + 1);
            row = cells(v->CurrentRow, v->LeftColumn, 3);
        }
    });
    h().pause(5);
    h().key(kKeyEsc);
    command(kCmdChangeRecord);
    removeWaitTicker(ticker);
    EXPECT_TRUE(checked);
    EXPECT_EQ(row, ".F.");

    // Field edit: one column right of the value column.
    command(kCmdVertical);
    auto rv = WINOBJ();
    h().pause(5);
    h().keys("T");
    h().key(kKeyEsc);
    bool vchecked = false;
    const int vticker = addWaitTicker([&] {
        if (!vchecked && activeGet()) {
            vchecked = true;
            EXPECT_EQ(activeGet()->col(), rv->LeftColumn + kRecordValueColumn + 1);
            row = cells(rv->CurrentRow, rv->LeftColumn, 14);
        }
    });
    command(kCmdChangeRecord);
    removeWaitTicker(vticker);
    EXPECT_TRUE(vchecked);
    EXPECT_EQ(row, "Ok........:.F.");
}

// ---- field edit ----------------------------------------------------------

TEST_F(RecordEditTest, FieldEditEndsWhenAMoveTriesToLeaveTheList) {
    struct Case {
        const char* what;
        int field;              // field the edit starts on (1..5)
        std::vector<int> keys;  // keys typed
        size_t left;            // keys the edit leaves unread
    } cases[] = {
        {"Enter on the last field ends", 5, {kKeyEnter, 'Q'}, 1},
        {"Down on the last field ends", 5, {kKeyDown, 'Q'}, 1},
        {"Up on the first field ends", 1, {kKeyUp, 'Q'}, 1},
        {"Shift-Tab on the first field ends", 1, {kKeyShiftTab, 'Q'}, 1},
        {"PgDn on the last field does not end", 5, {kKeyPgDn, 'Q', kKeyEnter}, 0},
        {"Enter goes on to the next field", 4, {kKeyEnter, kKeyEsc, 'Q'}, 1},
        {"Esc ends", 3, {kKeyEsc, 'Q'}, 1},
    };
    stock(names({"Adams"}));
    auto v = openWindow("stock.dbf");
    command(kCmdVertical);
    auto rv = std::dynamic_pointer_cast<dViewREC>(WINOBJ());
    ASSERT_TRUE(rv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rv->GoTop();
        if (c.field > 1) rv->Down(c.field - 1);
        ASSERT_EQ(rv->FieldNumber(), c.field);
        for (int k : c.keys) h().key(k);
        command(kCmdChangeRecord);
        EXPECT_EQ(unread(), c.left);
        EXPECT_EQ(workArea(1)->lockedRecords().size(), 0u);
        EXPECT_EQ(rv->InverseColor, inverseColorOf(rv->StandardColor)) << "the bar colour is given back";
        EXPECT_FALSE(READEXIT());
    }
    // PgDn on the last field stayed there: the Q typed next went into the memo.
    EXPECT_EQ(fieldOf(1, 5).s.substr(0, 9), "Qemo of A");
}

TEST_F(RecordEditTest, FieldEditStoresEachFieldAndMovesOn) {
    stock(names({"Adams"}));
    openWindow("stock.dbf");
    command(kCmdVertical);
    h().key(kKeyCtrlY);
    h().keys("Eve");
    h().key(kKeyEnter);  // stored; on to QTY
    h().keys("9");
    h().key(kKeyTab);    // stored; on to BORN
    h().keys("123124");  // typed to its end: the form ends, the field stays ...
    h().key(kKeyDown);   // ... until a move
    h().keys("T");
    h().key(kKeyEnter);
    h().key(kKeyCtrlY);
    h().keys("A new memo that is longer than the window is wide, so the entry scrolls along with it");
    h().key(kKeyEnter);  // the last field: the edit ends
    command(kCmdChangeRecord);
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_EQ(fieldOf(1, 1).s, "Eve       ");
    EXPECT_EQ(fieldOf(1, 2).n, 9);
    EXPECT_EQ(fieldOf(1, 3).date, dateFromYmd(1924, 12, 31));
    EXPECT_TRUE(fieldOf(1, 4).l);
    EXPECT_EQ(fieldOf(1, 5).s,
              "A new memo that is longer than the window is wide, so the entry scrolls along with it");
    EXPECT_TRUE(snaps_->seen(kEditMarker));
}

TEST_F(RecordEditTest, EscAfterAKeyBindingStoredAValueAsksBeforeDroppingIt) {
    stock(names({"Adams"}));
    openWindow("stock.dbf");
    command(kCmdVertical);
    // F2 stores "Bound" into the entry's variable, as an action key may.
    SETKEY(kKeyF(2), [](const std::string&, int, const std::string&) {
        if (Get* g = activeGet()) g->varPut(Value::chr("Bound     "));
    });
    for (const auto& [answer, stored] : {std::pair{'Y', "Adams     "}, std::pair{'N', "Bound     "}}) {
        h().key(kKeyF(2));
        h().key(kKeyEsc);
        h().key(answer);
        command(kCmdChangeRecord);
        EXPECT_EQ(h().pending(), 0u);
        EXPECT_TRUE(snaps_->seen("Abort Changes (Y/N)"));
        EXPECT_EQ(fieldOf(1, 1).s, stored) << "answer " << answer;
    }
}

// ---- add, duplicate, insert ----------------------------------------------

TEST_F(RecordEditTest, AddOnTenRecordsEditsRecordElevenAtOnce) {
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back("N" + std::to_string(i));
    stock(names(ten));
    h().pause(50);
    h().key('A');
    h().keys("Newest");
    h().key(kKeyEsc);  // leaves the form: the name typed was not stored ...
    h().key('a');
    h().keys("Eleventh");
    h().key(kKeyCtrlW);  // ... this one is
    MAIN({"stock.dbf"});
    EXPECT_EQ(workArea(1)->lastRec(), 11u);
    EXPECT_EQ(trim(fieldOf(11, 1).s), "Eleventh");
    EXPECT_TRUE(snaps_->seen("Record:11/11"));
    EXPECT_EQ(workArea(1)->lockedRecords().size(), 0u);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The status of --verify on a table (its report is not kept).
int batchVerifyStatus(const std::string& table) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int st = batchVerify({table}, BatchStreams{out, err, false});
    std::fclose(out);
    std::fclose(err);
    return st;
}

// Add left without a value stored writes nothing: not a byte of the table
// or its memo file changes, in either layout, and the peers and --verify
// read the table as it was; the first value stored adds the record.
TEST_F(RecordEditTest, AddLeftWithNothingStoredLeavesNoRecord) {
    stock(names({"Adams", "Baker"}));
    const std::string dbf = readFile("stock.dbf"), dbt = readFile("stock.dbt");
    struct Case {
        const char* what;
        bool vertical;
        std::vector<int> keys;
    } cases[] = {
        {"Esc at once", false, {kKeyEsc}},
        {"Enter through every entry", false, {kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter}},
        {"typed and taken back", false, {'Z', kKeyBackspace, kKeyCtrlW}},
        {"Esc at once, one field a line", true, {kKeyEsc}},
        {"down the fields, one a line", true, {kKeyEnter, kKeyEnter, kKeyDown, kKeyEsc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openWindow("stock.dbf");
        if (c.vertical) command(kCmdVertical);
        for (int k : c.keys) h().key(k);
        command(kCmdAddRecord);
        EXPECT_EQ(h().pending(), 0u);
        EXPECT_EQ(LASTREC(), 2u);
        EXPECT_EQ(RECNO(), 1u) << "back on the record it started from";
        EXPECT_TRUE(workArea(1)->lockedRecords().empty());
        DBCLOSEALL();
        EXPECT_EQ(readFile("stock.dbf"), dbf);
        EXPECT_EQ(readFile("stock.dbt"), dbt);
    }
    for (const PeerReader& peer : peerReaders()) {
        if (!installed(peer)) continue;
        EXPECT_EQ(peerRead(peer, "stock.dbf").substr(0, 8), "count=2\n") << peer.name;
    }
    EXPECT_EQ(batchVerifyStatus("stock.dbf"), 0);
    // One value stored in the vertical layout adds the record with it.
    openWindow("stock.dbf");
    command(kCmdVertical);
    h().key(kKeyEnter);  // the name left blank
    h().keys("42");
    h().key(kKeyEnter);
    h().key(kKeyEsc);
    command(kCmdAddRecord);
    EXPECT_EQ(LASTREC(), 3u);
    EXPECT_EQ(RECNO(), 3u);
    EXPECT_EQ(FIELDGET(2).n, 42);
    EXPECT_TRUE(workArea(1)->lockedRecords().empty());
}

TEST_F(RecordEditTest, AddInTheVerticalLayoutStartsOnTheFirstField) {
    stock(names({"Adams"}));
    openWindow("stock.dbf");
    command(kCmdVertical);
    WINOBJ()->Down(3);
    h().keys("Vera");
    h().key(kKeyEnter);
    h().key(kKeyEsc);
    command(kCmdAddRecord);
    EXPECT_TRUE(snaps_->seen("Record:2/2"));
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(trim(FIELDGET(1).s), "Vera");
    EXPECT_EQ(std::dynamic_pointer_cast<dViewREC>(WINOBJ())->FieldNumber(), 2);
}

TEST_F(RecordEditTest, DuplicateOfADeletedRecordCopiesValuesAndMemoButNotTheMark) {
    stock(names({"Adams", "Baker", "Clark"}, {2}));
    openWindow("stock.dbf");
    command(kCmdDown);
    ASSERT_TRUE(DELETED());
    command(kCmdDuplicate);
    EXPECT_EQ(RECNO(), 4u);
    EXPECT_EQ(workArea(1)->lastRec(), 4u);
    for (int f = 1; f <= 5; ++f) EXPECT_TRUE(fieldOf(4, f).s == fieldOf(2, f).s) << "field " << f;
    EXPECT_EQ(fieldOf(4, 2).n, 2);
    EXPECT_EQ(fieldOf(4, 3).date, fieldOf(2, 3).date);
    EXPECT_EQ(fieldOf(4, 4).l, fieldOf(2, 4).l);
    EXPECT_FALSE(deletedOf(4));
    EXPECT_TRUE(deletedOf(2));
    // The memo text is a memo of its own, not the source's block.
    WorkArea& a = *workArea(1);
    const FieldDesc& memo = a.fields()[4];
    auto block = [&](uint32_t n) {
        AreaSelection sel(1);
        DBGOTO(n);
        return std::string(a.record() + memo.offset, memo.len);
    };
    EXPECT_NE(block(4), block(2));
    EXPECT_EQ(fieldOf(4, 5).s, "memo of Baker");
    EXPECT_EQ(a.lockedRecords().size(), 0u);
}

TEST_F(RecordEditTest, InsertMovesTheRecordsUpWithTheirMarksAndBlanksTheCurrentOne) {
    struct Case {
        uint32_t before;
        std::vector<std::string> result;  // names in record order afterwards
    } cases[] = {
        {3, {"Adams", "Baker", "", "Clark", "Dodd", "Evans"}},
        {5, {"Adams", "Baker", "Clark", "Dodd", "", "Evans"}},
        {1, {"", "Adams", "Baker", "Clark", "Dodd", "Evans"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("before record " + std::to_string(c.before));
        DBCLOSEALL();
        stock(names({"Adams", "Baker", "Clark", "Dodd", "Evans"}, {4}));  // Dodd deleted
        makeIndex("stock.dbf", "stname.ntx", "NAME");
        makeIndex("stock.dbf", "stqty.ntx", "QTY");
        openWindow("stock.dbf", "stname.ntx");
        WININDEXFI(1, {"STNAME.NTX", "STQTY.NTX"});
        ASSERT_TRUE(ATTACHINDE(WININDEXFI(1)));
        DBGOTO(c.before);
        command(kCmdInsertBlank);
        EXPECT_EQ(RECNO(), c.before);
        ASSERT_EQ(workArea(1)->lastRec(), 6u);
        for (uint32_t n = 1; n <= 6; ++n) {
            EXPECT_EQ(trim(fieldOf(n, 1).s), c.result[n - 1]) << "record " << n;
            EXPECT_EQ(deletedOf(n), c.result[n - 1] == "Dodd") << "record " << n;
        }
        EXPECT_EQ(fieldOf(c.before, 2).n, 0);
        EXPECT_EQ(fieldOf(c.before, 5).s, "");
        EXPECT_EQ(fieldOf(c.before + 1, 5).s, "memo of " + c.result[c.before]);
        // Both indexes follow: names in order, the blank first.
        EXPECT_EQ(inOrder(), (std::vector<std::string>{"", "Adams", "Baker", "Clark", "Dodd", "Evans"}));
        ORDSETFOCU(2);
        std::vector<double> qty;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) qty.push_back(FIELDGET(2).n);
        EXPECT_EQ(qty, (std::vector<double>{0, 1, 2, 3, 4, 5}));
        ORDSETFOCU(1);
        EXPECT_TRUE(workArea(1)->shared()) << "the table is open shared again";
        EXPECT_EQ(workArea(1)->orders().size(), 2u);
        EXPECT_FALSE(workArea(1)->fileLocked());
    }
}

// ---- other users ---------------------------------------------------------

// A second process on the same table: it does what `hold` says, tells the
// parent, and waits to be told to let go.
class OtherUser {
public:
    OtherUser(const std::string& table, const std::function<bool()>& hold) {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            DBSELECTAR(2);
            char c = DBUSEAREA(false, "", table, "OTHER", true, false) && hold() ? 'h' : 'x';
            if (write(toParent_[1], &c, 1) != 1) _exit(2);
            if (read(toChild_[0], &c, 1) != 1) _exit(2);
            DBCLOSEALL();
            c = 'r';
            if (write(toParent_[1], &c, 1) != 1) _exit(2);
            _exit(0);
        }
        char c = 0;
        holding_ = read(toParent_[0], &c, 1) == 1 && c == 'h';
    }
    ~OtherUser() {
        release();
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        for (int fd : {toChild_[0], toChild_[1], toParent_[0], toParent_[1]}) close(fd);
    }
    bool holding() const { return holding_; }
    void release() {
        if (released_ || pid_ <= 0) return;
        char c = 'g';
        released_ = write(toChild_[1], &c, 1) == 1 && read(toParent_[0], &c, 1) == 1 && c == 'r';
    }

private:
    int toChild_[2] = {-1, -1}, toParent_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false, released_ = false;
};

TEST_F(RecordEditTest, ARecordAnotherUserHoldsGivesTheRetryQuestion) {
    stock(names({"Adams", "Baker"}));
    openWindow("stock.dbf");
    OtherUser other("stock.dbf", [] { return RLOCK(); });  // record 1
    ASSERT_TRUE(other.holding());

    // N changes nothing.
    h().pause(5);
    h().key('N');
    command(kCmdChangeRecord);
    EXPECT_TRUE(snaps_->seen(kAskRecordLock));
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_FALSE(snaps_->seen(kEditMarker));

    // Y retries; once the other user lets go the edit goes on.
    const int ticker = addWaitTicker([&] {
        if (snaps_->seen(kAskRecordLock)) other.release();
    });
    h().pause(5);
    h().key('Y');
    h().pause(3500);
    h().key(kKeyCtrlY);
    h().keys("Second");
    h().key(kKeyEnter);
    h().key(kKeyEsc);
    snaps_ = std::make_unique<WaitSnapshots>();
    EVENTPROCE(kCmdChangeRecord);
    removeWaitTicker(ticker);
    EXPECT_TRUE(snaps_->seen(kEditMarker));
    // Esc in the second entry: the first entry's stored change is written.
    EXPECT_EQ(workArea(1)->lockedRecords().size(), 0u);
    EXPECT_EQ(fieldOf(1, 1).s, "Second    ");
}

TEST_F(RecordEditTest, TwoUsersAddingAtTheSameTimeBothKeepTheirRecords) {
    stock({});
    openWindow("stock.dbf");
    constexpr int kEach = 40;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DBSELECTAR(2);
        if (!DBUSEAREA(false, "", "stock.dbf", "OTHER", true, false)) _exit(1);
        for (int i = 0; i < kEach; ++i) {
            for (;;) {
                NETERR(false);
                DBAPPEND();
                if (!NETERR()) break;
                usleep(1000);
            }
            FIELDPUT(1, Value::chr("C" + std::to_string(i)));
            DBUNLOCK();
        }
        _exit(0);
    }
    // While the other user holds the append lock the question may come:
    // it is answered Y.
    const int ticker = addWaitTicker([&] {
        if (h().pending() == 0 && cells(4, 10, 58).find("Retry") != std::string::npos) h().key('Y');
    });
    for (int i = 0; i < kEach; ++i) {
        h().keys("P" + std::to_string(i));
        h().key(kKeyCtrlW);
        command(kCmdAddRecord);
    }
    removeWaitTicker(ticker);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A jump reads the count from the file.
    DBGOBOTTOM();
    const uint32_t last = RECNO();
    std::set<std::string> seen;
    for (uint32_t n = 1; n <= last; ++n) seen.insert(trim(fieldOf(n, 1).s));
    EXPECT_EQ(last, 2u * kEach);
    EXPECT_EQ(seen.size(), 2u * kEach);
}

TEST_F(RecordEditTest, InsertWhileAnotherUserHasTheTableOpenAsksAndNChangesNothing) {
    stock(names({"Adams", "Baker", "Clark"}));
    auto v = openWindow("stock.dbf");
    OtherUser other("stock.dbf", [] { return true; });  // open, nothing locked
    ASSERT_TRUE(other.holding());
    DBGOTO(2);
    h().pause(5);
    h().key('N');
    command(kCmdInsertKey);
    EXPECT_TRUE(snaps_->seen(kAskExclusive));
    EXPECT_EQ(workArea(1)->lastRec(), 3u);
    EXPECT_EQ(trim(fieldOf(2, 1).s), "Baker");
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_TRUE(workArea(1)->shared());
    EXPECT_TRUE(WINDOW_ACT());
    EXPECT_EQ(WINOBJ(), v) << "the window still shows its table";
}

TEST_F(RecordEditTest, ARefusedReopenAfterInsertClosesTheWindowWithAMessage) {
    stock(names({"Adams", "Baker", "Clark"}));
    // The window's table open exclusively; a second process started now
    // shares that open (and its lock) until it ends, so neither reopen of
    // the insert can be had.
    openWindow("stock.dbf");
    DBCLOSEARE();
    ASSERT_TRUE(DBUSEAREA(false, "", "stock.dbf", "", false, false));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        close(go[1]);
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    close(go[0]);
    DBGOTO(2);
    h().pause(5);
    h().key('N');  // no exclusive use
    h().pause(5);
    h().key('N');  // no shared open either
    h().pause(5);
    h().key(' ');  // the message
    command(kCmdInsertBlank);
    close(go[1]);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(snaps_->seen(kAskExclusive));
    EXPECT_TRUE(snaps_->seen(kAskShared));
    EXPECT_TRUE(snaps_->seen("The table could not be opened again after the insert."));
    EXPECT_EQ(h().pending(), 0u);
    EXPECT_TRUE(ALIAS(1).empty());
    EXPECT_TRUE(WINFILENAM(1).empty()) << "the window is closed, not left looking like data";
    EXPECT_FALSE(WINDOW_ACT());
    EXPECT_EQ(cells(8, 3, 5), std::string(5, '\xB1')) << "the desktop shows where the window was";
    // Nothing was changed.
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", "stock.dbf", "", true, false));
    EXPECT_EQ(LASTREC(), 3u);
    DBGOTO(2);
    EXPECT_EQ(trim(FIELDGET(1).s), "Baker");
}

// ---- the text seam ---------------------------------------------------------

TEST(EditText, AnEntrysTextIsStoredAsItStandsExceptAMemosEndMark) {
    const std::string all = [] {
        std::string s;
        for (int b = 0x20; b < 0x100; ++b) s += static_cast<char>(b);
        return s;
    }();
    EXPECT_EQ(entryTextToTable(all, false), all);
    EXPECT_EQ(entryTextToTable(all, true), all);
    // A memo never holds its end mark, whatever the code page.
    TextRefusal why;
    EXPECT_FALSE(entryTextToTable("one\x1Atwo", true, &why));
    EXPECT_EQ(why.at, 3u);
    EXPECT_TRUE(entryTextToTable("one\x1Atwo", false));
}

}  // namespace
}  // namespace dovrel
