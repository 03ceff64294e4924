// Tables in code pages other than 437: what the windows show of them, what
// their entries store, which code page a table gets, and searches typed in
// the table's code page. The 866 and 1252 tables are written by python-dbf
// (skipped when it is not installed) and read back by it.
#include <fstream>

#include "commands/editfixture.h"
#include "commands/search.h"
#include "platform/console/codepage.h"
#include "support/subprocess.h"
#include "ui/codepages.h"

namespace dovrel {
namespace {

using namespace test;

bool pythonDbf() { return installed(peerReader("python dbf")); }

std::string peer() { return interopScript("codepage_table.py"); }

// The python-dbf table of names in a Python codec's code page.
void peerTable(const std::string& file, const std::string& codec, const std::vector<std::string>& names) {
    std::vector<std::string> argv = {kPython3, peer(), "write", file, codec};
    argv.insert(argv.end(), names.begin(), names.end());
    int st;
    runProgram(argv, st);
    ASSERT_EQ(st, 0) << "python-dbf could not write " << file;
}

std::string peerNames(const std::string& file, const std::string& codec) {
    int st;
    const std::string out = runProgram({kPython3, peer(), "read", file, codec}, st);
    EXPECT_EQ(st, 0);
    return out;
}

class CodePageTest : public EditFixture {
protected:
    void SetUp() override {
        EditFixture::SetUp();
        unsetenv("DOVREL_CODEPAGE");
    }
    bool screenHas(const std::string& utf8) const { return h_().screenText().find(utf8) != std::string::npos; }
    const HeadlessBackend& h_() const { return session_->backend(); }
    // The bytes of field 1 of record n.
    static std::string name(uint32_t n) { return trim(fieldOf(n, 1).s); }
    static void setDriver(const std::string& file, uint8_t driver) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(29);
        f.put(static_cast<char>(driver));
    }
};

TEST_F(CodePageTest, A866TableShowsItsCyrillicAndStoresWhatIsTypedAsItsBytes) {
    if (!pythonDbf()) GTEST_SKIP() << "python3-dbf is not installed";
    peerTable("ru.dbf", "cp866", {"Иванов", "Ёжиков"});
    openWindow("ru.dbf");
    // The names as the table holds them, the headings and frames as ever,
    // and the code page on the status row.
    EXPECT_TRUE(screenHas("Иванов")) << h_().screenText();
    EXPECT_TRUE(screenHas("Ёжиков"));
    EXPECT_TRUE(screenHas("NAME"));
    EXPECT_TRUE(screenHas("CP866"));
    EXPECT_TRUE(screenHas("\u2550\u2550\u2550")) << "the heading line stays a double line";

    // Typed in Cyrillic into the row's entry: stored as the 866 bytes.
    h().key(kKeyCtrlY);
    h().typed("Жуков");
    h().key(kKeyEnter);
    command(kCmdChangeRecord);
    EXPECT_EQ(name(1), "\x86\xE3\xAA\xAE\xA2");
    EXPECT_TRUE(screenHas("Жуков"));

    // A character 866 has no byte for is refused, with a message, and the
    // text left as it was typed so far; Esc then stores nothing.
    h().key(kKeyCtrlY);
    h().typed("Mé");
    h().pause(5);
    h().key(kKeyEsc);
    snaps_->clear();
    command(kCmdChangeRecord);
    EXPECT_FALSE(snaps_->with("Code page 866 has no such character").empty());
    EXPECT_EQ(name(1), "\x86\xE3\xAA\xAE\xA2");

    // The vertical layout shows the field in the table's code page, and the
    // Environment Summary names the code page beside the table.
    command(kCmdVertical);
    EXPECT_TRUE(screenHas("Name......:Жуков")) << h_().screenText();
    h().pause(5);
    h().key(kKeyEsc);
    snaps_->clear();
    EVENTPROCE(kCmdSummary);
    const std::string summary = snaps_->with("Environment Summary");
    EXPECT_NE(summary.find("1. RU.DBF"), std::string::npos) << summary;
    EXPECT_NE(summary.find("CP866"), std::string::npos) << summary;
    DBCLOSEALL();
    EXPECT_EQ(peerNames("ru.dbf", "cp866"), "Жуков\nЁжиков\n");
}

TEST_F(CodePageTest, ALanguageDriverByteChoosesTheCodePageWithoutAnyChoice) {
    if (!pythonDbf()) GTEST_SKIP() << "python3-dbf is not installed";
    peerTable("w.dbf", "cp1252", {"Müller", "Œuvre"});
    AreaSelection probe(200);
    ASSERT_TRUE(DBUSEAREA(false, "", "w.dbf", "", true, true));
    EXPECT_EQ(currentArea().languageDriver(), 0x03);
    DBCLOSEARE();
    applyConfigText("CODEPAGE=866\r\n");  // names a default, which the byte overrides
    openWindow("w.dbf");
    EXPECT_EQ(tableCodePage(1), 1252);
    EXPECT_TRUE(screenHas("Müller")) << h_().screenText();
    EXPECT_TRUE(screenHas("Œuvre"));
    EXPECT_TRUE(screenHas("CP1252"));
}

// An unmarked table: 437 by default, the configuration's CODEPAGE next,
// the environment after it, and the Open dialog's "/CPnnn" over all.
TEST_F(CodePageTest, TheChoiceAtOpenTheConfigurationAndTheEnvironmentInThatOrder) {
    makeTable("dk.dbf", {{"NAME", 'C', 12, 0}}, {{{C("S\x9Brensen")}}});  // ø in 850, ¢ in 437
    openWindow("dk.dbf");
    EXPECT_TRUE(screenHas("S¢rensen"));
    EXPECT_FALSE(screenHas("CP"));
    DBCLOSEALL();

    setenv("DOVREL_CODEPAGE", "cp865", 1);
    EXPECT_EQ(defaultCodePage(), 865);
    applyConfigText("FILE:x.dbf\r\nCODEPAGE=850\r\n");
    EXPECT_EQ(defaultCodePage(), 850);
    applyConfigText("codepage: 999\r\n");  // no such code page: ignored
    EXPECT_EQ(defaultCodePage(), 850);
    openWindow("dk.dbf");
    EXPECT_TRUE(screenHas("Sørensen")) << h_().screenText();
    EXPECT_TRUE(screenHas("CP850"));
    unsetenv("DOVREL_CODEPAGE");

    // The Open dialog: "/cp1252" after the name wins for that table.
    DBCLOSEALL();
    resetWindows();
    h().pause(5);
    h().key('1');
    h().keys("dk.dbf /cp1252");
    h().key(kKeyEnter);
    EVENTPROCE(kCmdOpenTable);
    ASSERT_EQ(h().pending(), 0u);
    WINOBJ()->Stabilize();
    EXPECT_EQ(tableCodePage(1), 1252);
    EXPECT_TRUE(screenHas("S›rensen")) << h_().screenText();  // 0x9B in 1252
    EXPECT_TRUE(screenHas("CP1252"));

    // A word naming no code page is refused and opens nothing.
    DBCLOSEALL();
    h().pause(5);
    h().key('2');
    h().keys("dk.dbf /CP1234");
    h().key(kKeyEnter);
    h().pause(5);
    h().key(' ');
    snaps_->clear();
    EVENTPROCE(kCmdOpenTable);
    EXPECT_FALSE(snaps_->with("Unknown code page").empty());
    EXPECT_TRUE(ALIAS(2).empty());
}

TEST_F(CodePageTest, SeekAndLocateTypedInThe850TablesCodePageFindItsAccentedNames) {
    // ø is 0x9B in 850; 437 has no ø at all, so it comes as its own key.
    makeTable("eu.dbf", {{"NAME", 'C', 12, 0}},
              {{{C("Adams")}}, {{C("M\x81ller")}}, {{C("S\x9Brensen")}}, {{C("Zorn")}}});
    setDriver("eu.dbf", 0x02);
    makeIndex("eu.dbf", "eu.ntx", "NAME");
    openWindow("eu.dbf", "eu.ntx");
    ASSERT_EQ(tableCodePage(1), 850);

    h().typed("Sør");
    h().key(kKeyEnter);
    command(kCmdSeek);
    EXPECT_EQ(RECNO(), 3u);

    DBGOTO(1);
    h().typed("NAME = \"Müller\"");
    h().key(kKeyEnter);
    command(kCmdLocate);
    EXPECT_EQ(RECNO(), 2u);
    EXPECT_EQ(lastLocateCondition(), "NAME = \"M\x81ller\"");

    // UPPER changes only a-z: the accented letters stay as stored.
    DBGOTO(1);
    h().typed("UPPER(NAME) = \"SøRENSEN\"");
    h().key(kKeyEnter);
    command(kCmdLocate);
    EXPECT_EQ(RECNO(), 3u);
}

// A popup over a table's text gives the same glyphs back when it goes.
TEST(CodePageScreen, SavedRegionsKeepTheirCodePages) {
    auto session = startHeadless(25);
    CellScreen& s = videoScreen();
    s.write(3, 0, "\x86\xE3\xAA", 0x07, screenTagOf(866));
    s.write(3, 3, "\xC4", 0x07);
    EXPECT_EQ(session->backend().rowText(3, 0, 3), "Жук─");
    const std::string saved = SAVESCREEN(3, 0, 3, 3);
    EXPECT_EQ(saved.size(), 12u) << "pairs and then a tag a cell";
    EXPECT_EQ(SAVESCREEN(4, 0, 4, 3).size(), 8u) << "the program's own text stays pairs";
    SCROLL(3, 0, 3, 10);
    RESTSCREEN(3, 0, 3, 3, saved);
    EXPECT_EQ(session->backend().rowText(3, 0, 3), "Жук─");
    // The attribute can be changed without touching the tags.
    SETATTR(3, 0, 3, 3, 0x70);
    EXPECT_EQ(session->backend().rowText(3, 0, 3), "Жук─");
    EXPECT_EQ(videoScreen().at(3, 1).attr, 0x70);
    s.putAttr(3, 0, 0x07);  // the mouse pointer's way of reversing a cell
    EXPECT_EQ(session->backend().rowText(3, 0, 0), "Ж");
    // No control byte reaches the terminal: low bytes of any tag show the
    // screen's symbols, undefined bytes the replacement character.
    EXPECT_EQ(cellGlyph(0x01, screenTagOf(1252)), U'\u263A');
    EXPECT_EQ(cellGlyph(0x81, screenTagOf(1252)), U'\uFFFD');
}

}  // namespace
}  // namespace dovrel
