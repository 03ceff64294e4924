// The file picker in a temporary directory tree: the paths a chosen
// directory, "..", "." or file give, Esc, empty matches, patterns typed with
// "\" and in another case, relative patterns, the root, and long names.
#include "views/dirpick.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console/backend.h"
#include "platform/console/color.h"
#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "screen/box.h"
#include "screen/qelmouse.h"
#include "support/testenv.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

namespace fs = std::filesystem;

// Runs DIRPICK and LOADDIR against real files in a temporary tree and compares the strings they
// return. Keystrokes are queued in the headless backend first, and the picker call then consumes
// them, so a test must queue a full choice, ending in 13 or 27, before each call that opens a
// list. The fixture builds DATA with one subdirectory and three files of mixed case. Tests that
// change the process's current directory put it back before comparing.
class PickerTest : public test::Scenario {
protected:
    void SetUp() override {
        Scenario::SetUp();
        SETCOLOR("W/B,N/W");
        fs::create_directories(dir_.path() / "DATA" / "SUB");
        for (const char* name : {"X.DBF", "y.dbf", "notes.txt"}) std::ofstream(dir_.path() / "DATA" / name) << "x";
        data_ = dir_.path().string() + "/DATA/";
    }
    void keys(std::initializer_list<int> codes) {
        for (int c : codes) session_->backend().key(c);
    }

    test::TempDir dir_;
    // Ends in a slash, so a test appends just the pattern, and an expected file result is this
    // string plus the name and five blanks.
    std::string data_;
};

// The listing of DATA/*.* is ".", "..", "SUB", "X.DBF", "notes.txt", "y.dbf".
TEST_F(PickerTest, ChoicesGiveAFileOrANewPattern) {
    const std::string root = dir_.path().string();
    // Key 24 moves the bar down one entry and 13 accepts it: {24, 24, 13} goes from "." past ".."
    // to SUB. A letter jumps to an entry starting with it, and 30 reaches the last one.
    // Directories come back as a new pattern ending in "*.*", files with five trailing blanks.
    const struct {
        std::initializer_list<int> keys;
        std::string expected;
    } cases[] = {
        {{24, 24, 13}, data_ + "SUB/*.*"},
        {{24, 13}, root + "/*.*"},
        {{13}, data_ + "*.*"},
        {{'X', 13}, data_ + "X.DBF     "},
        {{'n', 13}, data_ + "notes.txt     "},
        {{30, 13}, data_ + "y.dbf     "},
    };
    for (const auto& c : cases) {
        keys(c.keys);
        EXPECT_EQ(DIRPICK(data_ + "*.*"), c.expected) << "expected " << c.expected;
    }
}

TEST_F(PickerTest, EscGivesTheDirectoryPartAndLastKeyEsc) {
    // The bar is moved before Esc to show that the highlighted entry does not leak into the
    // result.
    keys({24, 27});
    EXPECT_EQ(DIRPICK(data_ + "*.DBF"), data_);
    EXPECT_EQ(LASTKEY(), 27);
}

TEST_F(PickerTest, PatternMatchesWithoutRegardToCaseAndBackslashesAreSeparators) {
    std::string typed = data_ + "*.dbf";
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    keys({24, 13});  // X.DBF, y.dbf: the second
    EXPECT_EQ(DIRPICK(typed), data_ + "y.dbf     ");
}

TEST_F(PickerTest, EmptyMatchReturnsTheDirectoryPartWithoutDrawing) {
    SCROLL();
    // Read after SCROLL, so that the clearing itself is not counted as drawing by the picker. No
    // keys are queued, as an empty match returns without waiting for one.
    const uint64_t before = videoScreen().generation();
    EXPECT_EQ(LOADDIR(data_ + "*.zzz"), "");
    EXPECT_EQ(DIRPICK(data_ + "*.zzz"), data_);
    EXPECT_EQ(videoScreen().generation(), before);
    EXPECT_EQ(DIRPICK(dir_.path().string() + "/nowhere/*.*"), dir_.path().string() + "/nowhere/");
}

TEST_F(PickerTest, RelativePatternGivesAnAbsolutePatternFromTheCurrentDirectory) {
    const fs::path old = fs::current_path();
    fs::current_path(dir_.path() / "DATA");
    keys({24, 24, 13});
    const std::string sub = DIRPICK("*.*");
    keys({24, 13});
    const std::string up = DIRPICK("*.*");
    keys({'X', 13});
    const std::string file = DIRPICK("*.*");
    // The current directory belongs to the whole process, so it is restored before the checks.
    fs::current_path(old);
    // The expected paths use the canonical form because the current directory may be reported with
    // symbolic links resolved, unlike the temporary path.
    const std::string real = fs::canonical(dir_.path()).string();
    EXPECT_EQ(sub, real + "/DATA/SUB/*.*");
    EXPECT_EQ(up, real + "/*.*");
    EXPECT_EQ(file, "X.DBF     ");  // a file keeps the pattern's (empty) directory part
}

TEST_F(PickerTest, ParentOfARelativeParentPatternIsResolved) {
    const fs::path old = fs::current_path();
    fs::current_path(dir_.path() / "DATA" / "SUB");
    keys({24, 24, 13});  // "../*.*" lists DATA: ".", "..", "SUB"
    const std::string sub = DIRPICK("..\\*.*");
    fs::current_path(old);
    // The result names DATA/SUB directly, with no ".." left in it.
    EXPECT_EQ(sub, fs::canonical(dir_.path()).string() + "/DATA/SUB/*.*");
}

TEST_F(PickerTest, ParentOfADirectoryBelowTheRootIsTheRoot) {
    // /tmp lies directly below the root and lists "." and ".." first.
    keys({24, 13});
    EXPECT_EQ(DIRPICK("/tmp/*.*"), "/*.*");
    keys({24, 13});
    EXPECT_EQ(DIRPICK("C:\\TMP\\*.*"), "/*.*");  // a drive stands for the root, any case
    keys({13});
    EXPECT_EQ(DIRPICK("/tmp/*.*"), "/tmp/*.*");
}

TEST_F(PickerTest, LongNamesAreShownCutAndGivenBackWhole) {
    const std::string name = "a_rather_long_table_name.dbf";
    std::ofstream(dir_.path() / "DATA" / name) << "x";
    keys({'a', 13});
    EXPECT_EQ(DIRPICK(data_ + "*.dbf"), data_ + name + "     ");
}

TEST_F(PickerTest, LoadDirDrawsItsBoxAndRestoresTheScreen) {
    // Dots fill the whole screen so that a cell the box fails to restore would show up in the
    // comparison.
    videoScreen().fill(0, 0, 24, 79, '.', 0x07);
    const std::string before = SAVESCREEN();
    session_->backend().key(27);
    EXPECT_EQ(LOADDIR(data_ + "*.*"), "");
    EXPECT_EQ(SAVESCREEN(), before);
}

TEST(PatternDirectory, DirectoryPartOfAPattern) {
    const struct {
        const char* pattern;
        const char* dir;
        // clang-format off
    } cases[] = {
        {"/data/*.dbf", "/data/"},  {"\\data\\*.dbf", "/data/"}, {"*.dbf", ""},
        {"data/x?.dbf", "data/"},   {"/data/sub/", "/data/sub/"}, {"C:\\DATA\\*.DBF", "/DATA/"},
        {"/d*ta/x/*.dbf", "/d"},    {"", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(patternDirectory(c.pattern), c.dir) << "pattern " << c.pattern;
}

}  // namespace
}  // namespace dovrel
