// Scoped walks (DBEVAL, DBLOCATE) and the work area's use of a controlling
// order: movement in key order and the upkeep calls around every change.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::makeTable;
using test::TempDir;

// Wraps a numeric test as a code block. The block reads field 2 afresh at each evaluation, so its
// answer follows the record the walk stands on, and it holds its own copy of the predicate. In
// this table field 2 equals the record number, which is why the cases can compare amounts with
// record numbers.
std::shared_ptr<CodeBlock> amountIs(std::function<bool(double)> pred) {
    return blockOf([pred] { return Value::logic(pred(FIELDGET(2).n)); });
}

// Gives each test a new ten-record table opened for exclusive use, which DBPACK and DBZAP need.
// dir_ must stay declared before path_, because path_ is initialised from it.
class TenRecords : public ::testing::Test {
protected:
    void SetUp() override {
        makeTable(path_, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
        ASSERT_TRUE(DBUSEAREA(true, "", path_, "", false));
    }
    ErrorLog log_;
    TempDir dir_;
    std::string path_ = (dir_ / "ten.dbf").string();
};

TEST_F(TenRecords, DbevalFollowsTheScopeRules) {
    struct Case {
        const char* what;
        uint32_t start;
        std::function<bool(double)> forPred;  // empty = no FOR
        std::function<bool(double)> whilePred;
        std::optional<long> next;
        std::optional<uint32_t> record;
        bool rest;
        std::vector<uint32_t> visited;
        uint32_t endsAt;  // 11 = the phantom record
    } cases[] = {
        {"all from the top",
         5,
         [](double a) { return static_cast<int>(a) % 2 == 0; },
         {},
         {},
         {},
         false,
         {2, 4, 6, 8, 10},
         11},
        {"while from here", 3, {}, [](double a) { return a < 8; }, {}, {}, false, {3, 4, 5, 6, 7}, 8},
        {"next 3", 4, {}, {}, 3, {}, false, {4, 5, 6}, 7},
        {"next past the end", 9, {}, {}, 3, {}, false, {9, 10}, 11},
        {"next 0", 4, {}, {}, 0, {}, false, {}, 4},
        {"one record", 2, {}, {}, {}, 9, false, {9}, 9},
        {"one record not selected", 2, [](double) { return false; }, {}, {}, 9, false, {}, 9},
        {"rest", 6, {}, {}, {}, {}, true, {6, 7, 8, 9, 10}, 11},
        {"while false at once", 6, {}, [](double) { return false; }, {}, {}, false, {}, 6},
        {"next with for", 1, [](double a) { return a > 2; }, {}, 4, {}, false, {3, 4}, 5},
    };
    for (const Case& c : cases) {
        DBGOTO(c.start);
        std::vector<uint32_t> seen;
        DBEVAL(blockOf([&] {
                   seen.push_back(RECNO());
                   return Value::nil();
               }),
               c.forPred ? amountIs(c.forPred) : nullptr, c.whilePred ? amountIs(c.whilePred) : nullptr, c.next,
               c.record, c.rest);
        EXPECT_EQ(seen, c.visited) << c.what;
        EXPECT_EQ(RECNO(), c.endsAt) << c.what;
    }
}

TEST_F(TenRecords, LocateStopsOnTheFirstMatchOrAtTheEndOfTheScope) {
    struct Case {
        const char* what;
        uint32_t start;
        double wanted;
        std::function<bool(double)> whilePred;
        std::optional<uint32_t> record;
        bool rest;
        bool found;
        uint32_t endsAt;
    } cases[] = {
        {"forward from here", 2, 7, {}, {}, true, true, 7},
        {"already passed", 8, 7, {}, {}, true, false, 11},
        {"from the top", 8, 7, {}, {}, false, true, 7},
        {"stopped by while", 1, 7, [](double a) { return a < 5; }, {}, false, false, 5},
        {"the current record matches", 7, 7, {}, {}, true, true, 7},
        {"one record, matching", 1, 3, {}, 3, false, true, 3},
        {"one record, not matching", 1, 4, {}, 3, false, false, 3},
    };
    for (const Case& c : cases) {
        DBGOTO(c.start);
        double w = c.wanted;
        bool got = DBLOCATE(amountIs([w](double a) { return a == w; }),
                            c.whilePred ? amountIs(c.whilePred) : nullptr, {}, c.record, c.rest);
        EXPECT_EQ(got, c.found) << c.what;
        EXPECT_EQ(FOUND(), c.found) << c.what;
        EXPECT_EQ(RECNO(), c.endsAt) << c.what;
    }
    DBSKIP(0);
    EXPECT_FALSE(FOUND()) << "moving clears FOUND()";
}

// An order that lists the records from the last to the first and logs the
// upkeep calls with what the area showed at the time.
class ReverseOrder : public IndexOrder {
public:
    explicit ReverseOrder(int area) : area_(area) {}
    std::string bagName() const override { return "reverse.ntx"; }
    std::string keyText() const override { return "-RECNO()"; }
    char keyType() const override { return 'N'; }
    uint32_t first() override { return LASTREC(); }
    uint32_t last() override { return LASTREC() ? 1 : 0; }
    uint32_t next(uint32_t from) override { return from > 1 ? from - 1 : 0; }
    uint32_t prev(uint32_t from) override { return from < LASTREC() ? from + 1 : 0; }
    uint32_t seek(const Value&, bool& found) override {
        found = false;
        return 0;
    }
    void beforeChange(uint32_t r) override { note("before", r); }
    bool afterWrite(uint32_t r) override {
        note("after", r);
        return true;
    }
    bool appended(uint32_t r) override {
        note("appended", r);
        return true;
    }
    void rebuild() override { log.push_back("rebuild"); }
    void cleared() override { log.push_back("cleared"); }
    std::vector<std::string> log;

private:
    void note(const char* what, uint32_t r) {
        // The area is selected and positioned on r with its bytes loaded.
        std::string name = FIELDGET(1).s;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        log.push_back(std::string(what) + " " + std::to_string(r) + " " + name +
                      (SELECT() == area_ ? "" : " NOT SELECTED") + (RECNO() == r ? "" : " NOT POSITIONED"));
    }
    int area_;
};

TEST_F(TenRecords, MovementGoesThroughTheControllingOrder) {
    WorkArea& a = currentArea();
    a.orders().push_back(std::make_unique<ReverseOrder>(a.number()));
    a.setFocus(1);
    DBGOTOP();
    EXPECT_EQ(RECNO(), 10u);
    DBSKIP(3);
    EXPECT_EQ(RECNO(), 7u);
    DBSKIP(-2);
    EXPECT_EQ(RECNO(), 9u);
    DBSKIP(-5);
    EXPECT_TRUE(BOF());
    EXPECT_EQ(RECNO(), 10u);
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 1u);
    DBSKIP();
    EXPECT_TRUE(DBEOF());
    DBSKIP(-1);
    EXPECT_EQ(RECNO(), 1u) << "back from the phantom record to the last in key order";
    std::vector<uint32_t> seen;
    DBEVAL(blockOf([&] {
               seen.push_back(RECNO());
               return Value::nil();
           }),
           nullptr, nullptr, 3);
    EXPECT_EQ(seen, (std::vector<uint32_t>{1}));
    a.setFocus(0);
    DBGOTOP();
    EXPECT_EQ(RECNO(), 1u) << "focus 0 is the natural order";
    a.setFocus(5);
    EXPECT_EQ(a.focus(), 0);
}

TEST_F(TenRecords, ChangesCallTheUpkeepHooksInOrder) {
    WorkArea& a = currentArea();
    auto order = std::make_unique<ReverseOrder>(a.number());
    ReverseOrder* o = order.get();
    a.orders().push_back(std::move(order));
    makeTable((dir_ / "other.dbf").string(), {"Q"});
    DBSELECTAR(a.number());
    DBGOTO(3);
    FIELDPUT(1, Value::chr("X"));
    FIELDPUT(1, Value::chr("Y"));
    ASSERT_TRUE(DBUSEAREA(true, "", (dir_ / "other.dbf").string(), "", false));  // another area is selected
    a.skip(1);                                                                   // the change is written here
    DBSELECTAR(a.number());
    DBDELETE();
    DBCOMMIT();
    DBAPPEND();
    FIELDPUT(1, Value::chr("NEW"));
    DBGOTOP();
    DBPACK();
    DBZAP();
    std::vector<std::string> want = {
        "before 3 C", "after 3 Y", "before 4 D", "after 4 D", "appended 11 NEW", "rebuild", "cleared",
    };
    EXPECT_EQ(o->log, want);
    EXPECT_TRUE(log_.errors.empty());
}

}  // namespace
}  // namespace dovrel
