// The window table's initial values, its accessors and the stack.
#include "desktop/wintable.h"

#include <gtest/gtest.h>

#include "views/qelviewit.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Drives the window table through its free accessor functions: a call with a window number reads
// that slot, a further argument stores a value first, and a call without a number goes to the
// current window. The tests write through one call and read back through another, through
// WINDOWS(), or through helpers such as shownFields() that build on the same slots. The table
// lives outside the fixture, so InitialValues depends on finding it in its starting state.
class WinTableTest : public test::Scenario {
protected:
    int rows() const override { return 0; }
};

TEST_F(WinTableTest, InitialValues) {
    struct Case {
        int n;
        const char* colour;
        int top, left, bottom, right;
    };
    // Window 2 starts at 3, 1, 16, 72 and a step of n adds n to all four edges: window 5 gets 6,
    // 4, 19, 75 and window 9 gets 10, 8, 23, 79. Window 1 has a frame of its own.
    const Case cases[] = {
        {1, "W+/B,GR+/RB,,,W+/B", 4, 2, 20, 75},
        {2, "N/W,W+/R,,,N/W", 3, 1, 16, 72},
        {5, "N/G,R+/RB,,,N/W", 6, 4, 19, 75},
        {9, "R/W,GR+/RB,,,N/W", 10, 8, 23, 79},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WINCOLOR(c.n), c.colour) << c.n;
        EXPECT_EQ(WINTOP(c.n), c.top) << c.n;
        EXPECT_EQ(WINLEFT(c.n), c.left) << c.n;
        EXPECT_EQ(WINBOTTOM(c.n), c.bottom) << c.n;
        EXPECT_EQ(WINRIGHT(c.n), c.right) << c.n;
        EXPECT_EQ(WINFILENAM(c.n), "") << c.n;
        // A free slot holds one empty string here, not an empty vector, so front() is valid on it.
        EXPECT_EQ(WININDEXFI(c.n), std::vector<std::string>{""}) << c.n;
        EXPECT_EQ(WINVIEWFIE(c.n), std::vector<std::string>{""}) << c.n;
        EXPECT_TRUE(WINVIEWSTR(c.n).empty()) << c.n;
        EXPECT_EQ(WINOBJ(c.n), nullptr) << c.n;
    }
    // Windows 2..9 cascade one row down and one column right per number.
    for (int n = 3; n <= 9; ++n) {
        // The loop starts at 3 because window 1 is outside the cascade: its top is 4, below window
        // 2's 3.
        EXPECT_EQ(WINTOP(n), WINTOP(n - 1) + 1) << n;
        EXPECT_EQ(WINRIGHT(n), WINRIGHT(n - 1) + 1) << n;
    }
    EXPECT_EQ(WINDOWS().size(), 9u);
    EXPECT_EQ(CURRENT_WI(), 1);
    EXPECT_FALSE(WINDOW_ACT());
    EXPECT_TRUE(WIN_STACK().empty());
}

TEST_F(WinTableTest, AccessorsDefaultToTheCurrentWindow) {
    CURRENT_WI(4);
    EXPECT_EQ(WINFILENAM(4, "CUST.DBF"), "CUST.DBF");
    EXPECT_EQ(WINFILENAM(), "CUST.DBF");
    WININDEXFI(4, {"CUSTNAME.NTX", "CUSTZIP.NTX"});
    EXPECT_EQ(WININDEXFI().front(), "CUSTNAME.NTX");
    EXPECT_EQ(WINTOP(4, 11), 11);
    EXPECT_EQ(WINTOP(), 11);
    WINVIEWSTR(4, {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}});
    EXPECT_EQ(WINVIEWSTR().at(1), (ViewField{"AMOUNT", 'N', 12, 2}));
    EXPECT_EQ(WINFILENAM(1), "");  // other slots untouched
    auto view = std::make_shared<QelViewit>(5, 3, 19, 74);
    WINOBJ(4, view);
    EXPECT_EQ(WINOBJ(), view);
    // WINDOWS() counts from zero, so window 4 is element 3. Equal shared pointers mean the very
    // same view object.
    EXPECT_EQ(WINDOWS()[3].data.view, view);

    // Numbers outside 1..9 read as free slots and store nothing.
    EXPECT_EQ(WINFILENAM(0, "X"), "X");
    EXPECT_EQ(WINFILENAM(10), "");
    EXPECT_EQ(WINOBJ(12), nullptr);
    EXPECT_EQ(WINTOP(-1), 0);
}

TEST_F(WinTableTest, ClosingKeepsColourFrameAndView) {
    auto view = std::make_shared<QelViewit>(8, 3, 19, 74);
    WINFILENAM(2, "ORDERS.DBF");
    WININDEXFI(2, {"ORD.NTX"});
    WINVIEWFIE(2, {"NAME        C   20    0"});
    WINCOLOR(2, "W/N");
    WINOBJ(2, view);
    clearWindowSlot(2);
    EXPECT_EQ(WINFILENAM(2), "");
    EXPECT_EQ(WININDEXFI(2), std::vector<std::string>{""});
    EXPECT_EQ(WINVIEWFIE(2), std::vector<std::string>{""});
    // Clearing leaves one blank-named field, unlike the empty structure of a new table. The
    // assertion stops the test before element 0 is read from an empty vector.
    ASSERT_EQ(WINVIEWSTR(2).size(), 1u);
    EXPECT_EQ(WINVIEWSTR(2)[0].name, "");
    EXPECT_EQ(WINCOLOR(2), "W/N");
    EXPECT_EQ(WINOBJ(2), view);
    EXPECT_EQ(WINTOP(2), 3);
}

TEST_F(WinTableTest, ShownFieldsAreTheViewStructure) {
    // A free slot's placeholder shows nothing; work area 3 holds no table.
    clearWindowSlot(3);
    EXPECT_TRUE(shownFields(3).empty());
    EXPECT_TRUE(shownFields(0).empty());
    // Setting them stores the structure and its lines in one step.
    const std::vector<ViewField> chosen = {{"AMOUNT", 'N', 12, 2}, {"NAME", 'C', 20, 0}};
    setShownFields(3, chosen);
    EXPECT_EQ(WINVIEWSTR(3), chosen);
    EXPECT_EQ(WINVIEWFIE(3), STRU_LOAD(chosen));
    EXPECT_EQ(shownFields(3), chosen);
    CURRENT_WI(3);
    EXPECT_EQ(shownFields(), chosen);
}

TEST_F(WinTableTest, StackUpMovesToTheTop) {
    struct Case {
        std::vector<int> start;
        int up;
        std::vector<int> expected;
    };
    // An entry already in the stack is moved, not doubled: raising 1 in 1, 2, 3 gives 2, 3, 1. A
    // window not yet there, such as 5, is appended.
    const Case cases[] = {
        {{}, 3, {3}},           {{1, 2, 3}, 1, {2, 3, 1}}, {{1, 2, 3}, 2, {1, 3, 2}}, {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2}, 5, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        WIN_STACK(c.start);
        WINSTACKUP(c.up);
        EXPECT_EQ(WIN_STACK(), c.expected) << c.up;
    }
}

TEST_F(WinTableTest, LayoutIsReadFromTheViewsUserSlot) {
    QelViewit view(5, 3, 19, 74);
    struct Case {
        Value slot;
        bool horizontal;
    };
    // Only a nonzero number as the second element turns the layout away from horizontal. An unset
    // slot, a missing or unset second element and a zero all count as horizontal.
    const Case cases[] = {
        {Value(), true},
        {Value::array({Value::chr("title")}), true},
        {Value::array({Value::chr("title"), Value()}), true},
        {Value::array({Value::chr("title"), Value::num(3)}), false},
        {Value::array({Value::chr("title"), Value::num(0)}), true},
    };
    for (const Case& c : cases) {
        view.UserSlot = c.slot;
        EXPECT_EQ(isHorizontalLayout(view), c.horizontal);
    }
}

}  // namespace
}  // namespace dovrel
