// Parameter slots, the configuration file and the colour palettes.
#include "ui/params.h"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/wintable.h"
#include "platform/console/backend.h"
#include "platform/value/valueset.h"
#include "shell/eventloop.h"
#include "support/testenv.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

class ParamsTest : public test::Scenario {
protected:
    int rows() const override { return 0; }
    void writeFile(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary);
        f << bytes;
    }
    test::TempDir dir_;
};

TEST_F(ParamsTest, WordsAreSortedIntoSlots) {
    struct Case {
        std::vector<std::string> words;
        std::array<std::string, 5> slots;
    };
    const Case cases[] = {
        {{"cust.dbf", "name.ntx"}, {"cust.dbf", "name.ntx", "", "", ""}},
        {{"a", "b", "c"}, {"a", "c", "", "", ""}},  // a third plain word replaces the second
        {{"/43/C2"}, {"", "", "/43/C2", "", ""}},
        {{"/43", "/C2"}, {"", "", "/43/C2", "", ""}},
        {{"@myview", "@setup.ini"}, {"", "", "", "@myview", "@setup.ini"}},
        {{"@Setup.Ini"}, {"", "", "", "", "@Setup.Ini"}},
        {{"@data"}, {"", "", "", "@data", ""}},  // "@" without ".INI" is a view
        {{"/m", "t", "@v", "/25"}, {"t", "", "/m/25", "@v", ""}},
        // Absolute paths name files, not switches; unknown one-piece switches stay switches.
        {{"/home/ann/cust.dbf", "/home/ann/name.ntx", "/25"},
         {"/home/ann/cust.dbf", "/home/ann/name.ntx", "/25", "", ""}},
        {{"/data/cust", "/X"}, {"/data/cust", "", "/X", "", ""}},
        {{"/cust.dbf"}, {"/cust.dbf", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        resetParams();
        for (const auto& w : c.words) PARAMPLACE(w);
        PARAMPLACE(std::nullopt);  // an absent word changes nothing
        EXPECT_EQ(DOSPARAMLI(), c.slots) << c.words[0];
    }
}

// Slot numbers start at 1: writing slot 2 fills array element 1. Reading outside 1 to 5 gives no
// value, and writing there is dropped.
TEST_F(ParamsTest, SlotAccessor) {
    DOSPARAMLI(2, "idx");
    EXPECT_EQ(DOSPARAMLI(2), "idx");
    EXPECT_FALSE(DOSPARAMLI(0).has_value());
    EXPECT_FALSE(DOSPARAMLI(6).has_value());
    DOSPARAMLI(9, "ignored");
    // Comparing the whole array shows that the write to slot 9 did not land in another slot.
    EXPECT_EQ(DOSPARAMLI(), (std::array<std::string, 5>{"", "idx", "", "", ""}));
}

TEST_F(ParamsTest, ConfigurationText) {
    struct Case {
        const char* text;
        std::array<std::string, 5> slots;
    };
    // Keys match in either case, but only when the colon follows directly, so "file :y" and
    // "FILENAME:x" set nothing. Values are upper-cased and lose trailing blanks. A repeated FILE
    // replaces the value, a repeated MODE appends to it, and VIEW puts "@" in front.
    const Case cases[] = {
        {"file:cust\r\nindex:custname\r\n", {"CUST", "CUSTNAME", "", "", ""}},
        // blanks before the key and after the colon: the key still matches, the
        // value keeps its blank
        {"   file: cust  \r\n", {" CUST", "", "", "", ""}},
        // Linux line ends (LF alone) separate lines as CR LF does, also mixed
        {"FILE:a\nINDEX:b\n", {"A", "B", "", "", ""}},
        {"FILE:a\r\nINDEX:b\nMODE:/m", {"A", "B", "/M", "", ""}},
        // a lone CR is no line end
        {"FILE:a\rINDEX:b", {"A\rINDEX:B", "", "", "", ""}},
        {"MODE:/43\r\nMODE:/m\r\nVIEW:short\r\n", {"", "", "/43/M", "@SHORT", ""}},
        {"FILE:one\r\nFILE:two\r\n", {"TWO", "", "", "", ""}},
        {"FILENAME:x\r\nno colon here\r\n:\r\nfile :y\r\n", {"", "", "", "", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        resetParams();
        applyConfigText(c.text);
        EXPECT_EQ(DOSPARAMLI(), c.slots) << '"' << c.text << '"';
    }
}

TEST_F(ParamsTest, DateKeysOfTheConfiguration) {
    struct Case {
        const char* text;
        bool century;
        int epoch;
    };
    const Case cases[] = {
        {"CENTURY:ON\r\n", true, 1900},
        {"century:on\r\nCENTURY:OFF\r\n", false, 1900},
        {"CENTURY: on \r\nEPOCH: 1950\r\n", true, 1950},
        {"EPOCH:2000", false, 2000},
        {"EPOCH:100\nEPOCH:9899", false, 9899},
        // not a year of the calendar's four digits, or not one at all
        {"CENTURY:YES\r\nEPOCH:50\r\n", false, 1900},
        {"EPOCH:9900\r\nEPOCH:19500\r\nEPOCH:19x0\r\nEPOCH:\r\nEPOCH:-1950", false, 1900},
    };
    for (const Case& c : cases) {
        resetValueSettings();
        applyConfigText(c.text);
        EXPECT_EQ(SETCENTURY(), c.century) << '"' << c.text << '"';
        EXPECT_EQ(SETEPOCH(), c.epoch) << '"' << c.text << '"';
    }
    resetValueSettings();
    // The start-up epoch: the hundred years ending 20 years on.
    EXPECT_EQ(programEpoch(2027), 1948);
    EXPECT_EQ(programEpoch(2080), 2001);
}

TEST_F(ParamsTest, ConfigFileWinsOverWordsAndAddsSwitches) {
    writeFile(dir_ / "setup.ini", "FILE:orders\r\nMODE:/C1\r\n");
    PARAMPLACE("cust");
    PARAMPLACE("name");
    PARAMPLACE("/50");
    // The ".ini" ending sends this word to slot 5; without it the "@" would make it a view in slot
    // 4.
    PARAMPLACE("@" + (dir_ / "setup.ini").string());
    EXPECT_TRUE(CONFIG());
    EXPECT_EQ(DOSPARAMLI(1), "ORDERS");
    // The file has no INDEX line, so the index word given earlier survives.
    EXPECT_EQ(DOSPARAMLI(2), "name");
    EXPECT_EQ(DOSPARAMLI(3), "/50/C1");
}

TEST_F(ParamsTest, OnlyTheFirst1024BytesAreRead) {
    std::string text = "MODE:/43\r\n";
    // The MODE line takes 10 bytes, so 1010 blanks and CR LF bring the text to 1022, leaving room
    // for just two bytes of the next line.
    text += std::string(1024 - text.size() - 4, ' ') + "\r\n";  // padding line
    text += "FILE:far\r\n";                                     // starts at byte 1022
    writeFile(dir_ / "long.ini", text);
    DOSPARAMLI(5, "@" + (dir_ / "long.ini").string());
    EXPECT_TRUE(CONFIG());
    EXPECT_EQ(DOSPARAMLI(3), "/43");
    // "FI" lies within the first 1024 bytes, the rest does not: no key matches.
    EXPECT_EQ(DOSPARAMLI(1), "");
}

TEST_F(ParamsTest, MissingConfigFileIsIgnored) {
    DOSPARAMLI(1, "keep");
    DOSPARAMLI(5, "@" + (dir_ / "absent.ini").string());
    EXPECT_FALSE(CONFIG());
    EXPECT_EQ(DOSPARAMLI(1), "keep");
    // An empty slot 5 gives the same false result as a file that cannot be found.
    DOSPARAMLI(5, "");
    EXPECT_FALSE(CONFIG());
}

TEST_F(ParamsTest, MonochromePalette) {
    // A colour display is needed here, so that the monochrome strings further down can come only
    // from the "/m" switch.
    auto session = startHeadless(25, /*color=*/true);
    COLORSETUP("/43");
    EXPECT_EQ(TITLE_COLO(), "W+/B");
    EXPECT_EQ(WINCOLOR(1), "W+/B,GR+/RB,,,W+/B");

    COLORSETUP("/c2/m");
    EXPECT_EQ(TITLE_COLO(), "N/W");
    EXPECT_EQ(DESKTOP_CO(), "N/N,N/W");
    EXPECT_EQ(POPUP_COLO(), "N/W,W+/N,,,N/W");
    EXPECT_EQ(BAR_COLOR(), "N/W,W/N,,N+/W,W+/N");
    EXPECT_EQ(MESSAGE_CO(), "W+/N");
    EXPECT_EQ(DESKTOP_CH(), "\xB1");
    // The windows' colours are the start-up's: the configuration code leaves
    // them alone.
    EXPECT_EQ(WINCOLOR(1), "W+/B,GR+/RB,,,W+/B");
    // Unlike COLORSETUP, this call does reach the window colours, and the loop checks each slot
    // from 1 to kWindowSlots.
    startupColours("/m");
    for (int n = 1; n <= kWindowSlots; ++n) EXPECT_EQ(WINCOLOR(n), "W/N,N/W,,,W/N") << n;
}

TEST_F(ParamsTest, DisplayWithoutColourGetsMonochrome) {
    auto session = startHeadless(25, /*color=*/false);
    // No switch is passed, so the display alone brings about the monochrome palette.
    COLORSETUP("");
    EXPECT_EQ(TITLE_COLO(), "N/W");
}

TEST_F(ParamsTest, BarPalettes) {
    struct Case {
        const char* switches;
        std::optional<std::string> palette;
    };
    const Case cases[] = {
        {"/C1", "N/BG*,GR+/RB"}, {"/c2", "N/W*,R+/BG*"},     {"/43/C3/M", "W+/B*,G+/N"},
        {"/C4", "N/G*, GR+/GR"}, {"/C4/C1", "N/BG*,GR+/RB"}, {"/43", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(barPaletteFor(c.switches), c.palette) << c.switches;
}

TEST_F(ParamsTest, ColourAccessorsStoreAndReturn) {
    EXPECT_EQ(BAR_COLOR(), "R/BG,W+/R,,W+/BG,W+/R");
    EXPECT_EQ(BAR_COLOR("N/W"), "N/W");
    // The call without an argument shows that the value was stored, not just handed back by the
    // call before.
    EXPECT_EQ(BAR_COLOR(), "N/W");
    EXPECT_EQ(POPUP_COLO(), "W+/RB,W+/B,,W+/RB");
    EXPECT_EQ(DESKTOP_CO(), "W+/N*");
    EXPECT_EQ(MESSAGE_CO(), "W+/R");
    resetColours();
    EXPECT_EQ(BAR_COLOR(), "R/BG,W+/R,,W+/BG,W+/R");
}

}  // namespace
}  // namespace dovrel
