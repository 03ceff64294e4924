// Table names: found without regard to case, extensions added in the case
// of the name, memo files found beside the table whatever their case.
#include "platform/table/tablepath.h"

#include <gtest/gtest.h>

#include "tabletest.h"

namespace dovrel {
namespace {

// The folder and files are made in mixed case, so a path that is found shows the spelling on disk,
// not the one typed.
TEST(TablePath, NamesAreFoundWithoutRegardToCase) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "Data");
    test::writeFile(dir / "Data" / "CUSTOMER.DBF", "x");
    test::writeFile(dir / "Data" / "CUSTOMER.dbt", "x");
    test::writeFile(dir / "Data" / "plain", "x");
    const std::string d = dir.path().string();
    // Backslashes count as separators, and a file without an extension is found under its bare
    // name. An absent name and a folder both give an empty result.
    struct Case {
        std::string typed, found;
    } cases[] = {
        {d + "/data/customer", d + "/Data/CUSTOMER.DBF"},
        {d + "\\DATA\\Customer.dbf", d + "/Data/CUSTOMER.DBF"},
        {d + "/Data/CUSTOMER.DBF", d + "/Data/CUSTOMER.DBF"},
        {d + "/Data/plain", d + "/Data/plain"},
        {d + "/Data/missing", ""},
        {d + "/Data", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tablepath::findTable(c.typed), c.found) << c.typed;

    bool exists = false;
    EXPECT_EQ(tablepath::memoFor(d + "/Data/CUSTOMER.DBF", exists, ".DBT"), d + "/Data/CUSTOMER.dbt");
    EXPECT_TRUE(exists);
    // With no memo file there, the name is built: all-lowercase orders turns .DBT into .dbt, while
    // Orders keeps .FPT as given.
    EXPECT_EQ(tablepath::memoFor(d + "/Data/orders.dbf", exists, ".DBT"), d + "/Data/orders.dbt");
    EXPECT_FALSE(exists);
    EXPECT_EQ(tablepath::memoFor(d + "/Data/Orders.dbf", exists, ".FPT"), d + "/Data/Orders.FPT");

    EXPECT_EQ(tablepath::newTable(d + "/data/new"), d + "/Data/new.dbf");
    EXPECT_EQ(tablepath::newTable(d + "/data/NEW"), d + "/Data/NEW.DBF");
    EXPECT_EQ(tablepath::newTable(d + "/data/customer.dbf"), d + "/Data/CUSTOMER.DBF")
        << "never doubled in two cases";

    // An alias drops folder and extension, is capitalised, and gets an underscore for a hyphen or
    // before a leading digit.
    struct Alias {
        const char* path;
        const char* alias;
    } aliases[] = {{"/x/customer.dbf", "CUSTOMER"}, {"c:\\x\\Pro-leye.DBF", "PRO_LEYE"}, {"/x/2024.dbf", "_2024"}};
    for (const Alias& a : aliases) EXPECT_EQ(tablepath::aliasFor(a.path), a.alias) << a.path;
}

}  // namespace
}  // namespace dovrel
