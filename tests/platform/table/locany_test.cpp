// DBLOCANY: a search whose condition changes nothing, tested in file order
// with an index controlling, finds exactly the record (and leaves exactly
// the flags) that the walk in index order does.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/files/error.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::makeTable;
using test::TempDir;

// File order M C X A Q C B Z K A; by NAME: A4 A10 B7 C2 C6 K9 M1 Q5 X3 Z8.
const std::vector<std::string> kNames = {"M", "C", "X", "A", "Q", "C", "B", "Z", "K", "A"};

struct Outcome {
    uint32_t recno;
    bool found, eof, bof;
    size_t errors;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "recno " << o.recno << " found " << o.found << " eof " << o.eof << " bof " << o.bof << " errors "
              << o.errors;
}

class LocateAnyOrder : public ::testing::Test {
protected:
    void SetUp() override {
        makeTable(path_, kNames);
        ASSERT_TRUE(DBUSEAREA(true, "", path_, "", false));
        ASSERT_TRUE(ORDCREATE(index_, "", "NAME"));
    }
    // The records (by file position, which AMOUNT holds) the condition
    // holds for; on the positions in `failing` it raises an error first.
    static std::shared_ptr<CodeBlock> holdsOn(std::set<int> on, std::set<int> failing = {}) {
        return blockOf([on, failing] {
            const int at = static_cast<int>(FIELDGET(2).n);
            if (failing.count(at)) {
                ErrorObject e = baseError(EG_ARG, "argument error");
                raiseError(e);
            }
            return Value::logic(on.count(at) != 0);
        });
    }
    Outcome run(uint32_t start, const std::shared_ptr<CodeBlock>& cond, bool fast,
                const std::function<bool()>& stop = nullptr) {
        log_.errors.clear();
        DBGOTO(start);
        if (fast)
            DBLOCANY(cond, stop);
        else
            DBLOCATE(cond, stop ? blockOf([stop] { return Value::logic(!stop()); }) : nullptr, std::nullopt,
                     std::nullopt, true);
        return {RECNO(), FOUND(), DBEOF(), BOF(), log_.errors.size()};
    }
    ErrorLog log_;
    TempDir dir_;
    std::string path_ = (dir_ / "names.dbf").string();
    std::string index_ = (dir_ / "names.ntx").string();
};

TEST_F(LocateAnyOrder, FindsTheFirstMatchInIndexOrderAsTheWalkDoes) {
    struct Case {
        const char* what;
        uint32_t start;
        std::set<int> on, failing;
        uint32_t endsAt;  // 11 = the phantom record
    } cases[] = {
        {"no record matches", 4, {}, {}, 11},
        {"the earlier in index order, not in file order", 4, {3, 4}, {}, 4},
        {"the start's own match is taken", 7, {7, 2}, {}, 7},
        {"matches before the start in index order are not", 10, {3, 4}, {}, 3},
        {"a match only before the start", 5, {4, 1}, {}, 11},
        {"two equal keys: the one after the start", 4, {10, 2}, {}, 10},
        {"from the middle", 9, {8, 1, 6}, {}, 1},
        {"at the phantom record", 11, {1}, {}, 11},
        {"an error past the match in index order is never met", 4, {4}, {3}, 4},
        {"an error before the match is met once", 4, {3}, {9}, 3},
        {"an error on the match's own record", 4, {9}, {9}, 9},
    };
    for (const Case& c : cases) {
        const Outcome walk = run(c.start, holdsOn(c.on, c.failing), false);
        const Outcome any = run(c.start, holdsOn(c.on, c.failing), true);
        EXPECT_EQ(any, walk) << c.what;
        EXPECT_EQ(any.recno, c.endsAt) << c.what;
    }
}

TEST_F(LocateAnyOrder, AConditionOnTheKeyFindsWhatTheWalkFinds) {
    const auto isC = blockOf([] { return Value::logic(FIELDGET(1).s.substr(0, 1) == "C"); });
    const Outcome walk = run(4, isC, false);
    EXPECT_EQ(run(4, isC, true), walk);
    EXPECT_EQ(walk.recno, 2u);
    const Outcome after = run(2, blockOf([] { return Value::logic(FIELDGET(1).s.substr(0, 1) == "Z"); }), true);
    EXPECT_EQ(after.recno, 8u);
}

TEST_F(LocateAnyOrder, AStaleEntryIsPassedOverAsTheWalkPassesIt) {
    // Record 9 (K) becomes B while the index is closed: its entry stays
    // under K, where the walk passes over it, and no entry has B.
    ORDLISTCLE();
    DBGOTO(9);
    FIELDPUT(1, Value::chr("B"));
    DBCOMMIT();
    ASSERT_TRUE(ORDLISTADD(index_));
    for (uint32_t start : {4u, 7u}) {
        for (const std::set<int>& on : {std::set<int>{9}, std::set<int>{9, 5}, std::set<int>{9, 3}}) {
            const Outcome walk = run(start, holdsOn(on), false);
            EXPECT_EQ(run(start, holdsOn(on), true), walk) << "from " << start;
            EXPECT_NE(walk.recno, 9u) << "from " << start;
        }
    }
}

TEST_F(LocateAnyOrder, TestsTheRecordsInFileOrderAndReadsAgainOnlyTheMatches) {
    std::vector<int> tested;
    const auto note = [&](std::set<int> on) {
        return blockOf([&tested, on] {
            const int at = static_cast<int>(FIELDGET(2).n);
            tested.push_back(at);
            return Value::logic(on.count(at) != 0);
        });
    };
    run(7, note({}), true);
    EXPECT_EQ(tested, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Then the two matches after the start (B7) in index order, the first
    // of them (M1) found: Q5 is never tested again.
    tested.clear();
    EXPECT_EQ(run(7, note({1, 5}), true).recno, 1u);
    EXPECT_EQ(tested, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}));
}

TEST_F(LocateAnyOrder, StoppingLeavesThePointerWhereItStarted) {
    int asked = 0;
    const auto stopAtThird = [&] { return ++asked >= 3; };
    const Outcome any = run(7, holdsOn({}), true, stopAtThird);
    EXPECT_EQ(any.recno, 7u);
    EXPECT_FALSE(any.found);
    EXPECT_FALSE(any.eof);
    EXPECT_EQ(asked, 3);
}

TEST_F(LocateAnyOrder, ARecordAnotherUserAppendedIsFoundInItsPlace) {
    // Two users of the table and its index, each with an area of its own.
    DBCLOSEALL();
    DBSELECTAR(1);
    ASSERT_TRUE(DBUSEAREA(false, "", path_, "MINE", true, false));
    ASSERT_TRUE(ORDLISTADD(index_));
    DBSELECTAR(2);
    ASSERT_TRUE(DBUSEAREA(false, "", path_, "THEIRS", true, false));
    ASSERT_TRUE(ORDLISTADD(index_));
    DBSELECTAR(1);
    DBGOTOP();  // A4, the count of ten read
    DBSELECTAR(2);
    DBAPPEND();
    ASSERT_FALSE(NETERR());
    FIELDPUT(1, Value::chr("AB"));  // between A10 and B7
    FIELDPUT(2, Value::num(11));
    DBUNLOCK();
    DBSELECTAR(1);
    for (const bool fast : {false, true}) {
        DBGOTO(4);
        if (fast)
            DBLOCANY(holdsOn({8, 11}), nullptr);
        else
            DBLOCATE(holdsOn({8, 11}), nullptr, std::nullopt, std::nullopt, true);
        EXPECT_EQ(RECNO(), 11u) << (fast ? "file order" : "index order");
        EXPECT_TRUE(FOUND());
    }
    EXPECT_TRUE(log_.errors.empty());
}

TEST_F(LocateAnyOrder, WithoutAnIndexItIsThePlainWalk) {
    ORDLISTCLE();
    for (uint32_t start : {1u, 5u}) {
        const Outcome walk = run(start, holdsOn({3, 4}), false);
        EXPECT_EQ(run(start, holdsOn({3, 4}), true), walk);
        EXPECT_EQ(walk.recno, start == 1 ? 3u : 11u);
    }
}

}  // namespace
}  // namespace dovrel
