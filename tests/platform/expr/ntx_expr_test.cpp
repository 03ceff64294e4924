// Index orders whose keys are xBase expressions, compiled by the expression
// services: the compound keys of real files verify against their tables,
// and indexes created on expressions stay right through edits.
#include <gtest/gtest.h>

#include <random>

#include "platform/expr/expr.h"
#include "platform/table/ntxbuilder.h"
#include "platform/table/ntxorder.h"
#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/tabletest.h"
#include "platform/table/workarea.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::TempDir;

// Looks at whichever area is current, so it has to run while the table is still open and selected.
// An empty list means no disagreement was found between the table and its orders.
std::vector<std::string> verifyAll() { return verifyOrders(currentArea()); }

class NtxExpr : public ::testing::Test {
protected:
    // Key texts can only be compiled once these services are in place, so they are installed
    // before a test body opens or creates an index.
    void SetUp() override { installExpressionServices(); }
    ErrorLog log_;
    TempDir dir_;
};

TEST_F(NtxExpr, CompoundKeysOfRealFilesMatchTheirTables) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    struct Case {
        const char* table;
        const char* alias;
        std::vector<const char*> extra;  // companions to copy
        const char* index;
        // Record numbers at the top and bottom in key order, not the lowest and highest numbers:
        // STOCK_D starts at record 317 and ends at 1330.
        uint32_t first, last;
    } cases[] = {
        {"pwotds/Stock.dbf", "STOCK", {}, "pwotds/STOCK_D.NTX", 317, 1330},
        {"pwotds/Stock.dbf", "STOCK", {}, "pwotds/STOCK_P.NTX", 317, 1330},
        {"pwotds/Pro_part.dbf", "PRO_PART", {}, "pwotds/PRO_PART.NTX", 1, 2781},
        {"pwotds/Pro_part.dbf", "PRO_PART", {}, "pwotds/PRO_PORD.NTX", 1, 2784},
        {"pwotds/Pla_cuen.dbf", "PLA_CUEN", {}, "pwotds/PLAN_STR.NTX", 1, 5},
        {"oohg-samples/test2.dbf", "TEST2", {"oohg-samples/test2.dbt"}, "oohg-samples/test2com.ntx", 52, 80},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.index);
        // A fresh directory for each case, because Stock.dbf and Pro_part.dbf are each copied
        // twice and the second copy must not meet the first.
        TempDir dir;
        auto table = test::copyReal(c.table, dir.path());
        for (auto* e : c.extra) test::copyReal(e, dir.path());
        auto index = test::copyReal(c.index, dir.path());
        ASSERT_TRUE(DBUSEAREA(true, "", table.string(), c.alias, false));
        ASSERT_TRUE(ORDLISTADD(index.string()));
        DBGOTOP();
        EXPECT_EQ(RECNO(), c.first);
        DBGOBOTTOM();
        EXPECT_EQ(RECNO(), c.last);
        EXPECT_EQ(verifyAll(), std::vector<std::string>{});
        // Closing here frees the alias, which the next case may use again, and releases the files
        // before their directory goes out of scope.
        DBCLOSEARE();
    }
    // A seek on the concatenated key of first and last names.
    TempDir dir;
    auto table = test::copyReal("oohg-samples/test2.dbf", dir.path());
    test::copyReal("oohg-samples/test2.dbt", dir.path());
    auto index = test::copyReal("oohg-samples/test2com.ntx", dir.path());
    ASSERT_TRUE(DBUSEAREA(true, "", table.string(), "TEST2", false));
    ASSERT_TRUE(ORDLISTADD(index.string()));
    // The value is shorter than the joined key, so the seek has to match on leading characters
    // alone.
    ASSERT_TRUE(DBSEEK(Value::chr("Homer")));
    EXPECT_EQ(RECNO(), 1u);
    // The text after << is evaluated only when the check fails, that is when the list holds an
    // error, so front() is not called on an empty list.
    EXPECT_TRUE(log_.errors.empty()) << log_.errors.front().DESCRIPTIO.value_or("");
}

TEST_F(NtxExpr, VerifierFindsTheRecordsPastTheHeaderCount) {
    DOVREL_REQUIRE_REAL_TESTDATA();
    // The table's header counts 11,581 records; its index also holds the 34
    // records written past that count.
    auto table = test::copyReal("pwotds/Costos.dbf", dir_.path());
    auto index = test::copyReal("pwotds/COSTPRVE.NTX", dir_.path());
    ASSERT_TRUE(DBUSEAREA(true, "", table.string(), "COSTOS", false));
    ASSERT_TRUE(ORDLISTADD(index.string()));
    // Walking the index passes over the entries of records past the count.
    size_t walked = 0;
    for (DBGOTOP(); !DBEOF(); DBSKIP(1)) ++walked;
    EXPECT_EQ(walked, 11581u);
    DBGOBOTTOM();
    // Record 1 has the highest key among the records within the count; the bottom of an order says
    // nothing about record numbers.
    EXPECT_EQ(RECNO(), 1u);
    size_t back = 0;
    // Skipping back from the first record sets BOF and ends the loop, so each record is counted
    // once and the total must equal the forward one.
    for (DBGOBOTTOM(); !BOF(); DBSKIP(-1)) ++back;
    EXPECT_EQ(back, 11581u);
    auto problems = verifyAll();
    ASSERT_FALSE(problems.empty());
    size_t outside = 0;
    // Two kinds of message are allowed: one for a single entry outside the table, and the total of
    // 34. A counted record with a wrong key would give some other text and fail here.
    for (auto& p : problems) {
        if (p.find("which the table does not have") != std::string::npos)
            ++outside;
        else
            EXPECT_NE(p.find("34 entries of records the table does not have in all"), std::string::npos) << p;
    }
    EXPECT_EQ(outside, 20u);  // listed one by one up to 20, then counted
    // Every record within the count is in the index under its own key, so a
    // rebuild leaves exactly those.
    ASSERT_TRUE(ORDLISTREB());
    EXPECT_EQ(verifyAll(), std::vector<std::string>{});
    DBGOBOTTOM();
    EXPECT_EQ(RECNO(), 1u);
}

TEST_F(NtxExpr, ExpressionIndexesStayRightThroughEdits) {
    std::string path = (dir_ / "ex.dbf").string();
    ASSERT_TRUE(
        DBCREATE(path, {{"NAME", 'C', 8, 0}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}}));
    ASSERT_TRUE(DBUSEAREA(true, "", path, "EX", false));
    // The fixed seed repeats the same draws on every run, so a step number in a failure message
    // leads back to the same edit.
    std::mt19937 rng(5);
    // Overwrites all four fields of the current record. Only 45 names are possible (a to e with 0
    // to 8), so 150 records are bound to share some and the indexes must cope with duplicates.
    auto fill = [&] {
        FIELDPUT(1, Value::chr(std::string(1, static_cast<char>('a' + rng() % 5)) + std::to_string(rng() % 9)));
        // The draw is unsigned and must become an int before 10000 is taken off, or small draws
        // would wrap. A draw of 2500 gives -75.00; the range is -100.00 to 100.00.
        FIELDPUT(2, Value::num(static_cast<double>(static_cast<int>(rng() % 20001) - 10000) / 100.0));
        // Days stop at 28 so that the date exists in every month, February included.
        FIELDPUT(3,
                 Value::dateOf(dateFromYmd(1990 + static_cast<int>(rng() % 20), 1 + rng() % 12, 1 + rng() % 28)));
        FIELDPUT(4, Value::logic(rng() % 2 == 0));
    };
    for (int i = 0; i < 150; ++i) {
        DBAPPEND();
        fill();
    }
    // The keys cover character, numeric, logical and date results. The last one also depends on
    // RECNO(), so its value changes when a pack renumbers a record, even if no field was edited.
    const char* keys[] = {"UPPER(NAME)+DTOS(BORN)",        "AMOUNT*2", "IIF(OK,'Y','N')+NAME", "OK", "BORN",
                          "STR(AMOUNT,8,2)+STR(RECNO(),6)"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        ASSERT_TRUE(ORDCREATE((dir_ / ("k" + std::to_string(i))).string(), "", keys[i])) << keys[i];
        // Clearing the list keeps each index from being open while the next is made. The loop
        // below then adds them in array order, which fixes the positions used later.
        ORDLISTCLE();
    }
    for (size_t i = 0; i < std::size(keys); ++i)
        ASSERT_TRUE(ORDLISTADD((dir_ / ("k" + std::to_string(i))).string()));
    // ORDKEY counts from 1 while orders() counts from 0, so ORDKEY(2) and orders()[1] are the same
    // order, keys[1].
    EXPECT_EQ(ORDKEY(2), "AMOUNT*2");
    EXPECT_EQ(currentArea().orders()[1]->keyType(), 'N');
    EXPECT_EQ(currentArea().orders()[3]->keyType(), 'L');
    EXPECT_EQ(currentArea().orders()[4]->keyType(), 'D');
    for (int step = 0; step < 200; ++step) {
        // Of ten draws, 0 to 2 append, 3 to 7 rewrite a record, 8 marks one as deleted and 9
        // packs, which removes the marked records and renumbers those after them.
        unsigned what = rng() % 10;
        if (what < 3) {
            DBAPPEND();
            fill();
        } else if (what < 8) {
            // Gives 1 to LASTREC(), both included; the remainder needs a table with at least one
            // record.
            DBGOTO(1 + rng() % LASTREC());
            fill();
        } else if (what < 9) {
            DBGOTO(1 + rng() % LASTREC());
            DBDELETE();
        } else {
            DBPACK();
        }
        DBCOMMIT();
        // Asserted after each edit, so the run stops at the step that broke an order and not at a
        // later one.
        ASSERT_EQ(verifyAll(), std::vector<std::string>{}) << "step " << step;
    }
    // Numeric expression keys are sought by value, negatives included.
    ORDSETFOCU(2);
    DBGOTOP();
    double lowest = FIELDGET(2).n;
    DBGOTO(LASTREC() / 2);
    double middle = FIELDGET(2).n;
    // The key is AMOUNT*2, so an amount of -75.00 is sought as -150. Amounts may repeat, so the
    // field is compared and not the record number.
    ASSERT_TRUE(DBSEEK(Value::num(middle * 2)));
    EXPECT_DOUBLE_EQ(FIELDGET(2).n, middle);
    ASSERT_TRUE(DBSEEK(Value::num(lowest * 2)));
    EXPECT_DOUBLE_EQ(FIELDGET(2).n, lowest);
    ORDSETFOCU(4);
    ASSERT_TRUE(DBSEEK(Value::logic(true)));
    EXPECT_TRUE(FIELDGET(4).l);
    EXPECT_TRUE(log_.errors.empty()) << log_.errors.front().DESCRIPTIO.value_or("");
}

TEST_F(NtxExpr, KeysThatDoNotFitTheTableAreRefused) {
    test::makeTable((dir_ / "m.dbf").string(), {"a", "b"}, true);
    ASSERT_TRUE(DBUSEAREA(true, "", (dir_ / "m.dbf").string(), "M", false));
    // A memo key.
    EXPECT_FALSE(ORDCREATE((dir_ / "memo").string(), "", "NOTES"));
    ASSERT_FALSE(log_.errors.empty());
    EXPECT_EQ(log_.errors.back().GENCODE, EG_DATATYPE);
    EXPECT_TRUE(currentArea().orders().empty());
    // An index made for a table with another field.
    NtxBuilder b(5);
    b.sort();
    NtxFile::create((dir_ / "other.ntx").string(), "CUSTNO", 0, b, false);
    // A refusal may come back as false or arrive as a thrown Break; both end with added set to
    // false.
    bool added = true;
    try {
        added = ORDLISTADD((dir_ / "other.ntx").string());
    } catch (const Break&) {
        added = false;
    }
    EXPECT_FALSE(added);
    EXPECT_TRUE(currentArea().orders().empty());
    // A key that does not compile.
    size_t before = log_.errors.size();
    EXPECT_FALSE(ORDCREATE((dir_ / "bad").string(), "", "NAME+("));
    EXPECT_GT(log_.errors.size(), before);
}

}  // namespace
}  // namespace dovrel
