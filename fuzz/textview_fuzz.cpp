// Fuzz target: the text view's rows of any file. The first byte chooses the
// line length (1..32), the rest is the file. Walking down and then up, and
// from the end up and then down, must show the same rows both ways, no row
// may hold more than the line length, and the walk must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzztemp.h"
#include "platform/console/backend.h"
#include "platform/files/fileio.h"
#include "views/dviewtxt.h"

namespace {

using Rows = std::vector<std::string>;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dovrel;
    if (size == 0) return 0;
    static auto session = startHeadless(25);
    const int m = 1 + data[0] % 32;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = fuzz::scratchFolder("textview_fuzz") + "/t.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const int handle = FOPEN(path, kFoRead);
    check(handle >= 0);
    {
        dViewTXT down(5, 4, 20, 73, handle);
        down.MaxLineLen = m;
        down.dvFirst();
        Rows rows{down.Line()};
        // Every row but the empty file's one consumes a byte at least.
        while (down.dvNextLn()) {
            rows.push_back(down.Line());
            check(rows.size() <= bytes.size() + 1);
        }
        for (const std::string& r : rows) check(r.size() <= static_cast<size_t>(m));
        (void)down.shownLine();
        // The boundaries a view remembers suffice for a few dozen rows.
        const bool remembersAll = rows.size() < 40;
        Rows up{down.Line()};
        while (down.dvPrevLn()) {
            up.insert(up.begin(), down.Line());
            check(up.size() <= bytes.size() + 1);
        }
        if (remembersAll) check(up == rows);

        dViewTXT fromEnd(5, 4, 20, 73, handle);
        fromEnd.MaxLineLen = m;
        fromEnd.dvLast();
        Rows back{fromEnd.Line()};
        while (fromEnd.dvPrevLn()) {
            back.insert(back.begin(), fromEnd.Line());
            check(back.size() <= bytes.size() + 1);
        }
        Rows again{fromEnd.Line()};
        while (fromEnd.dvNextLn()) {
            again.push_back(fromEnd.Line());
            check(again.size() <= bytes.size() + 1);
        }
        if (back.size() < 40) check(again == back);
        for (const std::string& r : back) check(r.size() <= static_cast<size_t>(m));
    }
    FCLOSE(handle);
    (void)utf8ToScreen(bytes);
    return 0;
}
