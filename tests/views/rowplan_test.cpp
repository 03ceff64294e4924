// The browse's row plan against the line expression: for every kind of
// column and whatever bytes a record holds, a row the plan makes is the
// expression's value cut or filled to the width, and the plan declines
// rather than make a row the expression would not.
#include "views/rowplan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/expr/expr.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "platform/value/valueset.h"
#include "support/testenv.h"
#include "views/dviewdbf.h"

namespace dovrel {
namespace {

class RowPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        installExpressionServices();
        path_ = (dir_ / "t.dbf").string();
        ASSERT_TRUE(DBCREATE(path_, fields_));
        DBSELECTAR(1);
        ASSERT_TRUE(DBUSEAREA(false, "", path_, "", false, false));
        for (size_t i = 0; i < std::size(kRows); ++i) DBAPPEND();
        DBCLOSEARE();
        // The records' bytes as other programs or damage leave them.
        std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char h[12];
        f.read(reinterpret_cast<char*>(h), sizeof h);
        const size_t header = h[8] | (h[9] << 8), recLen = h[10] | (h[11] << 8);
        for (size_t i = 0; i < std::size(kRows); ++i) {
            f.seekp(static_cast<std::streamoff>(header + i * recLen + 1));
            f << kRows[i].name << kRows[i].amount << kRows[i].q << kRows[i].when << kRows[i].ok;
        }
        ASSERT_TRUE(f.good());
        f.close();
        ASSERT_TRUE(DBUSEAREA(false, "", path_, "", false, false));
    }
    void TearDown() override {
        DBCLOSEALL();
        resetValueSettings();
    }

    // The expression the browse lays out for headings (one per field), and
    // the plan laid out beside it, as the browse does.
    std::string layOut(RowPlan& plan, const std::vector<std::string>& headings) {
        dViewDBF v(5, 0, 9, kWidth - 1);
        v.Structure = fields_;
        v.Headings = headings;
        v.Activate();
        plan.begin();
        for (size_t i = 0; i < fields_.size(); ++i)
            EXPECT_TRUE(plan.addColumn(&currentArea(), fields_[i], columnWidth(fields_[i], headings[i]), 1));
        plan.finish(true, 1, v.ColSep);
        return v.LineExpression();
    }

    static constexpr int kWidth = 78;
    struct Bytes {
        const char *name, *amount, *q, *when, *ok;
    };
    static constexpr Bytes kRows[] = {
        {"Oslo  ", "   12.50", " 42", "20240229", "T"},    {"      ", "        ", "   ", "        ", " "},
        {"\xB3]+x  ", "   -0.00", "-0 ", "2024133 ", "?"}, {"abcdef", "  3.5   ", "042", "19991231", "y"},
        {"zz    ", "********", "1e3", "00000000", "F"},    {"q     ", "-1234.56", "999", "20000101", "t"},
    };
    const std::vector<FieldSpec> fields_{{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 8, 2}, {"Q", 'N', 3, 0},
                                         {"WHEN", 'D', 8, 0}, {"OK", 'L', 1, 0},     {"NOTES", 'M', 10, 0}};
    test::TempDir dir_;
    std::string path_;
};

TEST_F(RowPlanTest, EveryRowItMakesIsTheLineExpressionsValue) {
    const std::vector<std::vector<std::string>> layouts = {
        {"NAME", "AMOUNT", "Q", "WHEN", "OK", "NOTES"},
        {"N", "AMOUNT_WIDE", "QUANTITY", "WHEN_WIDE", "OK_WIDE", "NOTES_WIDE"},
    };
    for (const auto& headings : layouts) {
        for (const char* picture : {"MM/DD/YY", "DD.MM.YYYY"}) {
            SETDATEFMT(picture);
            RowPlan plan;
            const std::string line = layOut(plan, headings);
            ASSERT_TRUE(plan.goodFor(1));
            const auto block = compileBlock("{||" + line + "}");
            ASSERT_TRUE(block) << line;
            int made = 0;
            for (int r = 1; r <= static_cast<int>(std::size(kRows)); ++r) {
                DBGOTO(r);
                const Value v = block->eval({});
                ASSERT_TRUE(v.isChar());
                std::string want = v.s;
                want.resize(kWidth, ' ');
                if (!plan.make(currentArea(), kWidth)) continue;
                ++made;
                EXPECT_EQ(plan.row(), want) << headings[1] << " " << picture << ", record " << r;
            }
            // Only a number the expression writes wider than its field (the
            // overflowing one) is left to the block.
            EXPECT_GE(made, static_cast<int>(std::size(kRows)) - 1) << headings[1] << " " << picture;
        }
    }
}

TEST_F(RowPlanTest, DeclinesWhenTheTableIsNoLongerTheOneItWasLaidOutFor) {
    RowPlan plan;
    layOut(plan, {"NAME", "AMOUNT", "Q", "WHEN", "OK", "NOTES"});
    DBGOTO(1);
    ASSERT_TRUE(plan.make(currentArea(), kWidth));
    EXPECT_FALSE(plan.goodFor(2));  // another compiled line
    // The same name now a number of another width: the plan was laid out
    // for other bytes.
    DBCLOSEARE();
    const std::string other = (dir_ / "o.dbf").string();
    ASSERT_TRUE(DBCREATE(other, std::vector<FieldSpec>{{"NAME", 'C', 8, 0}, {"AMOUNT", 'N', 8, 2}}));
    ASSERT_TRUE(DBUSEAREA(false, "", other, "", false, false));
    DBAPPEND();
    EXPECT_FALSE(plan.make(currentArea(), kWidth));
    // A field the table does not have is no column of the plan at all.
    RowPlan fresh;
    fresh.begin();
    EXPECT_FALSE(fresh.addColumn(&currentArea(), FieldSpec{"GONE", 'C', 4, 0}, 4, 1));
}

}  // namespace
}  // namespace dovrel
