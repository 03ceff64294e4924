// Indexes written by the Index menu's commands (New, New expression,
// Recreate all) pass the checker and list their table in the same order for
// Perl's XBase::Index reader and for `dovrel --export --index`.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/cmdscenario.h"
#include "commands/index_list.h"
#include "platform/console/keys.h"
#include "support/subprocess.h"

namespace dovrel {
namespace {

class IndexInteropTest : public test::CommandScenario {};

TEST_F(IndexInteropTest, PeersReadTheCommandsIndexesInTheSameOrder) {
    if (!test::programSucceeds({test::kPerl, "-MXBase::Index", "-e", "1"}))
        GTEST_SKIP() << "Perl's XBase::Index is not installed";
    const std::string dovrel = (test::binaryDir() / "dovrel").string();
    // 180 records, ID = record number, names with ties and mixed case.
    std::mt19937 rng(5);
    const char* names[] = {"SMITH", "JONES", "adams", "Brown", "ZETA", "SMALL", "Ab", "AB"};
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 180; ++i)
        rows.push_back(
            {"'" + std::string(names[rng() % 8]) + " " + std::to_string(rng() % 10) + "'", std::to_string(i)});
    table("small.dbf", {{"NAME", 'C', 14, 0}, {"ID", 'N', 5, 0}}, rows);

    h().pause(50);
    // New on NAME, New on a second key, then NAME's key changed, then all
    // rebuilt.
    h().key(kKeyAlt('I'));
    h().key('N');
    h().keys("byname\r");
    h().keys("NAME\r");
    h().key(kKeyAlt('I'));
    h().key('N');
    h().keys("byid\r");
    h().keys("STR(ID,5)\r");
    h().key(kKeyAlt('I'));
    h().key('E');
    h().key(kKeyEnter);
    h().key(25);  // Ctrl-Y empties the offered key
    h().keys("UPPER(NAME)\r");
    h().pause(5);
    h().key(kKeyEsc);
    h().key(kKeyAlt('I'));
    h().key('R');
    h().pause(5);
    h().key(' ');
    run({"small.dbf"});
    ASSERT_EQ(WININDEXFI(1), (std::vector<std::string>{"BYNAME.NTX", "BYID.NTX"}));
    ASSERT_EQ(RAWINDEXOP("BYNAME.NTX"), "UPPER(NAME)");
    DBCLOSEALL();

    std::ofstream("list.pl") << "use strict; use XBase::Index;\n"
                                "my $i = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;\n"
                                "$i->prepare_select;\n"
                                "while (my ($k, $v) = $i->fetch) { print \"$v\\n\"; }\n";
    for (const char* ntx : {"BYNAME.NTX", "BYID.NTX"}) {
        EXPECT_EQ(verifyIndexFile("small.dbf", ntx), std::vector<std::string>{}) << ntx;
        int rc = -1;
        const std::string perl = test::runProgram({test::kPerl, "list.pl", ntx}, rc, test::Stderr::Merge);
        ASSERT_EQ(rc, 0) << perl;
        // The export's ID column is the record number (after the deleted
        // flag that --deleted adds).
        std::string ours;
        const std::string csv =
            test::runProgram({dovrel, "--export", "small.dbf", "--index", ntx, "--fields", "ID", "--deleted"}, rc,
                             test::Stderr::Keep);
        ASSERT_EQ(rc, 0) << csv;
        size_t at = csv.find('\n');
        while (at != std::string::npos && at + 1 < csv.size()) {
            const size_t end = csv.find('\n', at + 1);
            std::string line = csv.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // deleted flag, ID
            ours += line.substr(line.rfind(',') + 1) + "\n";
            at = end;
        }
        EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 180) << ntx;
        EXPECT_EQ(ours, perl) << ntx;
    }
}

}  // namespace
}  // namespace dovrel
