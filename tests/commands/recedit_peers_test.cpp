// What the record editor writes, read by independent programs: after a row
// edit, a field edit of a memo, an add, a duplicate and an insert, the
// Python libraries dbf and dbfread read exactly what was typed, the
// program's own verifier finds the table and its index sound, and Perl
// XBase lists the index in key order. Each peer that is not installed is
// skipped.
#include <sstream>

#include "commands/editfixture.h"
#include "commands/recedit.h"
#include "support/subprocess.h"
#include "views/recview.h"

namespace dovrel {
namespace {

using namespace test;

class RecordEditPeersTest : public EditFixture {};

TEST_F(RecordEditPeersTest, PeersReadWhatWasTypedAndTheIndexStaysRight) {
    makeTable(
        "peers.dbf",
        {{"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NOTES", 'M', 10, 0}},
        {{{C("Adams"), N(1), D(1980, 1, 1), L(false), M("first")}},
         {{C("Baker"), N(2), D(1981, 2, 2), L(true), M("second")}, true},
         {{C("Clark"), N(3), D(1982, 3, 3), L(false), M("")}}});
    makeIndex("peers.dbf", "peers.ntx", "NAME");
    auto v = openWindow("peers.dbf", "peers.ntx");

    // Row edit of Adams: every kind of field typed.
    h().key(kKeyCtrlY);
    h().keys("Young");
    h().key(kKeyEnter);
    h().keys("12.5");
    h().key(kKeyEnter);
    h().keys("070499");
    h().keys("T");
    h().key(kKeyEnter);
    command(kCmdChangeRecord);
    // Field edit of its memo, which grows past its old length.
    command(kCmdVertical);
    command(kCmdBottom);
    h().key(kKeyEnd);
    h().keys(" and more, with | bar");
    h().key(kKeyEnter);
    command(kCmdChangeRecord);
    command(kCmdHorizontal);
    // Add a record, typed at once.
    h().keys("Added");
    h().key(kKeyEnter);
    h().keys("7");
    h().key(kKeyEnter);
    h().key(kKeyEsc);
    command(kCmdAddRecord);
    // Duplicate the deleted Baker; insert before record 2.
    DBGOTO(2);
    command(kCmdDuplicate);
    // The inserted record is blank as an appended one is: spaces in every
    // field, which the peers read as empty values.
    DBGOTO(2);
    command(kCmdInsertBlank);
    ASSERT_EQ(h().pending(), 0u);
    (void)v;
    DBCLOSEALL();

    // The inserted record is blank in every field, as an appended one is;
    // the added record's logical, never typed into, stays unset.
    const std::string expected =
        "count=6\n"
        " |Young|12.5000|19990704|T|first and more, with \\| bar\n"
        " |||||\n"
        "*|Baker|2.0000|19810202|T|second\n"
        " |Clark|3.0000|19820303|F|\n"
        " |Added|7.0000|||\n"
        " |Baker|2.0000|19810202|T|second\n";
    // dbfread lists the live records first, then the deleted one.
    const std::string expectedLiveFirst =
        "count=6\n"
        " |Young|12.5000|19990704|T|first and more, with \\| bar\n"
        " |||||\n"
        " |Clark|3.0000|19820303|F|\n"
        " |Added|7.0000|||\n"
        " |Baker|2.0000|19810202|T|second\n"
        "*|Baker|2.0000|19810202|T|second\n";
    for (const char* name : {"python dbf", "dbfread"}) {
        const PeerReader& p = peerReader(name);
        if (!installed(p)) continue;
        EXPECT_EQ(peerRead(p, "peers.dbf"), p.liveFirst ? expectedLiveFirst : expected) << p.name;
    }
    {
        int st;
        runProgram({(binaryDir() / "dovrel").string(), "--verify", "peers.dbf", "peers.ntx"}, st);
        EXPECT_EQ(st, 0) << "dovrel --verify";
    }
    if (programSucceeds({kPerl, "-MXBase::Index", "-e", "1"})) {
        int st;
        const std::string out = runProgram({kPerl, "-MXBase", "-MXBase::Index", "-e",
                                            "my $i = XBase::Index->new('peers.ntx', type => 'ntx') or die;"
                                            "$i->prepare_select; while (my ($k, $r) = $i->fetch) {"
                                            " $k =~ s/ +$//; print \"$k|$r\\n\" }"},
                                           st);
        EXPECT_EQ(st, 0);
        // Keys in order; equal keys in either order of their records.
        std::vector<std::pair<std::string, int>> entries;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t bar = line.find('|');
            ASSERT_NE(bar, std::string::npos) << line;
            entries.emplace_back(line.substr(0, bar), std::stoi(line.substr(bar + 1)));
        }
        if (entries.size() == 6 && entries[2].second > entries[3].second) std::swap(entries[2], entries[3]);
        const std::vector<std::pair<std::string, int>> want = {{"", 2},      {"Added", 5}, {"Baker", 3},
                                                               {"Baker", 6}, {"Clark", 4}, {"Young", 1}};
        EXPECT_EQ(entries, want) << "Perl XBase:\n" << out;
    }
}

}  // namespace
}  // namespace dovrel
