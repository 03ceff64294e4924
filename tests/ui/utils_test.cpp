// The shared text, colour and list helpers.
#include "ui/utils.h"

#include <gtest/gtest.h>

namespace dovrel {
namespace {

// Checks the small text and value helpers by table and by example; none of the tests needs a
// fixture, a screen or an order of calls.
TEST(Filebase, Cases) {
    struct Case {
        std::optional<std::string> path;
        const char* ext;
        const char* expected;
    };
    // The name starts after the last backslash, slash or colon and is upper-cased with its
    // extension; ext is added only when the name has none. An absent path gives blanks, an empty
    // one an empty string.
    const Case cases[] = {
        {std::string("c:\\data\\cust"), ".DBF", "CUST.DBF"},
        {std::string("cust.dat"), ".DBF", "CUST.DAT"},
        {std::string("/home/ann/Sales.dbf"), ".DBF", "SALES.DBF"},
        {std::string("data/sub\\orders"), ".dbf", "ORDERS.DBF"},
        {std::string("c:cust"), ".DBF", "CUST.DBF"},
        {std::string("c:\\data\\"), ".DBF", ""},  // empty name: extension dropped
        {std::string("archive.tar.gz"), "", "ARCHIVE.TAR.GZ"},
        {std::string(""), ".DBF", ""},
        {std::nullopt, ".DBF", "            "},
    };
    for (const Case& c : cases) EXPECT_EQ(FILEBASE(c.path, c.ext), c.expected) << (c.path ? *c.path : "<none>");
}

TEST(Strip, RemovesEveryListedCharacter) {
    EXPECT_EQ(STRIP("\r\n", "a\r\nb\nc\r"), "abc");
    EXPECT_EQ(STRIP("+*", "GR+*"), "GR");
    EXPECT_EQ(STRIP("", "keep"), "keep");
}

TEST(StrToArray, Cases) {
    struct Case {
        std::string text, sep;
        bool clean;
        std::vector<std::string> expected;
    };
    // A text with n separators gives n + 1 pieces, so ",a," makes three with empty ends. Blanks
    // around a piece go in both modes; line ends go only when clean is true.
    const Case cases[] = {
        {"W+/B, N/W", ",", true, {"W+/B", "N/W"}},
        {"no separator", ",", true, {"no separator"}},
        {",a,", ",", true, {"", "a", ""}},
        {"\\nUnable\\n", "\\n", true, {"", "Unable", ""}},
        {" a\r\n , b\n", ",", true, {"a", "b"}},
        {" a\r , b\n", ",", false, {"a\r", "b\n"}},
        {"FILE:A\r\nINDEX:B\r\n", "\r\n", false, {"FILE:A", "INDEX:B", ""}},
        {"", ",", true, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(STRTOARRAY(c.text, c.sep, c.clean), c.expected) << '"' << c.text << '"';
}

TEST(AClone, CopiesNestedArraysDeeply) {
    Value inner = Value::array({Value::num(1), Value::chr("x")});
    Value outer = Value::array({inner, Value::logic(true)});
    Value copy = ACLONE(outer);
    ASSERT_TRUE(copy.isArray());
    ASSERT_EQ(copy.arr->size(), 2u);
    EXPECT_NE(copy.arr.get(), outer.arr.get());
    // The nested array must be a new one too, or the change made through the copy below would
    // reach inner.
    EXPECT_NE((*copy.arr)[0].arr.get(), inner.arr.get());
    (*(*copy.arr)[0].arr)[1].s = "changed";
    EXPECT_EQ((*inner.arr)[1].s, "x");
    EXPECT_TRUE(ACLONE(Value::num(3)).isNil());
}

}  // namespace
}  // namespace dovrel
