// LOADDIR and DIRPICK: the file picker over DIRECTORY().
//
// A list item is 24 cells: the name cut or padded to 15 cells, then
// "  <dir>  " for a directory or nine blanks for a file. A name longer than
// 15 cells is shown cut with a "»" in its last cell; the choice always
// gives back the whole name.
#include "views/dirpick.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/console/screen.h"
#include "platform/files/fileio.h"
#include "platform/files/paths.h"
#include "screen/box.h"
#include "ui/display.h"
#include "views/arrayview.h"

namespace dovrel {

namespace {

constexpr int kNameCells = 15;
const std::string kDirMark = "<dir>";

struct PickEntry {
    std::string name;  // the real name on disk
    bool dir = false;
    std::string item;  // the list line
};

std::string listItem(const std::string& name, bool dir) {
    std::string shown = name;
    if (shown.size() > static_cast<size_t>(kNameCells)) {
        shown.resize(kNameCells - 1);
        shown += '\xAF';  // the name goes on beyond the column
    }
    shown.resize(kNameCells, ' ');
    return shown + (dir ? "  <dir>  " : std::string(9, ' '));
}

// Sort key: the name padded to the column as the list shows it, then the
// kind, so that the order is the order of the list lines, but two long names
// that look alike are ordered by their whole text.
std::string sortKey(const PickEntry& e) {
    std::string key = e.name;
    if (key.size() < static_cast<size_t>(kNameCells)) key.resize(kNameCells, ' ');
    return key + (e.dir ? "  <dir>  " : std::string(9, ' '));
}

}  // namespace

std::string patternDirectory(const std::string& pattern) {
    const std::string p = normalizeSeparators(pattern);
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    size_t k = slash + 1;
    const size_t wild = p.find_first_of("*?");
    if (wild != std::string::npos) k = std::min(k, wild);
    return p.substr(0, k);
}

std::string LOADDIR(const std::string& pattern, std::optional<int> topArg, std::optional<int> leftArg) {
    const int top = topArg.value_or(4);
    const int left = leftArg.value_or(26);
    const std::vector<DirEntry> entries = DIRECTORY(normalizeSeparators(pattern), "D");
    if (entries.empty()) return "";

    const int n = static_cast<int>(entries.size());
    // The box reaches down to show every entry, up to five rows above the
    // screen's last row (the list then scrolls).
    const int boxBottom = std::min(MAXROW() - 5, top + 5 + n);
    const int saveBottom = std::min(MAXROW() - 4, top + 6 + n);
    const int saveRight = left + 32;
    ScreenRegion saved(top, left, saveBottom, saveRight);

    WINBOX(top, left, boxBottom, left + 30, std::nullopt, Frame(4), true, false);
    const std::string placement = "center," + std::to_string(left) + "," + std::to_string(left + 30);
    QELMESG("Loading files", boxBottom - 1, placement);

    std::vector<PickEntry> list;
    list.reserve(entries.size());
    for (const DirEntry& e : entries) list.push_back({e.name, e.isDir(), listItem(e.name, e.isDir())});
    QELMESG("Sorting files", boxBottom - 1, placement);
    std::stable_sort(list.begin(), list.end(),
                     [](const PickEntry& a, const PickEntry& b) { return sortKey(a) < sortKey(b); });

    std::vector<std::string> items;
    items.reserve(list.size());
    for (const PickEntry& e : list) items.push_back(e.item);

    const int listTop = top + 3, listLeft = left + 2, listBottom = boxBottom - 3, listRight = left + 27;
    const int chosen =
        ARRAYDSP(items, "Select a File", "Number of Files: " + std::to_string(n), listTop, listLeft, listBottom,
                 listRight, 1, 0, false, {}, mouseListReader(listTop, listLeft, listBottom, listRight));
    saved.restore();
    if (chosen < 1 || chosen > static_cast<int>(list.size())) return "";
    const PickEntry& e = list[static_cast<size_t>(chosen - 1)];
    return e.name + (e.dir ? kDirMark : std::string(5, ' '));
}

std::string DIRPICK(const std::string& pattern, std::optional<int> top, std::optional<int> left) {
    const std::string choice = LOADDIR(pattern, top, left);
    const std::string dir = patternDirectory(pattern);
    const bool isDirChoice = choice.size() >= kDirMark.size() &&
                             choice.compare(choice.size() - kDirMark.size(), kDirMark.size(), kDirMark) == 0;
    if (!isDirChoice) return dir + choice;

    // A directory was chosen: build the new pattern from an absolute path,
    // relative directory parts being taken from the current directory.
    const std::string name = choice.substr(0, choice.size() - kDirMark.size());
    std::string base = dir;
    if (base.empty() || base[0] != '/') base = "/" + CURDIR() + "/" + base;
    std::filesystem::path path(base);
    if (name == "..")
        path = (path / "..").lexically_normal();  // the root's parent is the root
    else if (name != ".")
        path = (path / name).lexically_normal();
    else
        path = path.lexically_normal();
    std::string result = path.string();
    if (result.empty() || result.back() != '/') result += '/';
    return result + "*.*";
}

}  // namespace dovrel
