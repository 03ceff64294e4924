// The engine's work tick: an index build, a pack's index rebuild and the
// record copies of Insert and Pack call the installed ticker as they go,
// every kWorkTickCalls steps, and nothing is called without one.
#include "platform/table/worktick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/table/orders.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

TEST(TableWorkTick, IndexBuildsPacksAndInsertsTickAsTheyGo) {
    test::TempDir dir;
    test::ErrorLog log;
    const int n = 3 * static_cast<int>(kWorkTickCalls);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("N" + std::to_string(i));
    const std::string table = (dir / "t.dbf").string();
    test::makeTable(table, names);
    ASSERT_TRUE(DBUSEAREA(true, "", table, "T", false));
    int ticks = 0;
    setTableWorkTicker([&] { ++ticks; });
    // Each key is a step when it is added and when it is written.
    ASSERT_TRUE(ORDCREATE((dir / "t.ntx").string(), "", "NAME"));
    EXPECT_GE(ticks, 2 * n / static_cast<int>(kWorkTickCalls) - 1);
    const int afterBuild = ticks;
    DBGOTO(1);
    DBDELETE();
    DBPACK();
    EXPECT_GE(ticks - afterBuild, 2 * (n - 1) / static_cast<int>(kWorkTickCalls) - 1);
    EXPECT_EQ(LASTREC(), static_cast<uint32_t>(n - 1));
    // Without an index the record copies of Pack and Insert tick too.
    ORDLISTCLE();
    int before = ticks;
    ASSERT_TRUE(currentArea().insertBlank(1));
    EXPECT_GE(ticks - before, 1);  // at least once: the copy goes a block at a time
    EXPECT_EQ(LASTREC(), static_cast<uint32_t>(n));
    before = ticks;
    DBGOTO(1);
    DBDELETE();
    DBPACK();
    EXPECT_GE(ticks - before, 1);
    EXPECT_EQ(LASTREC(), static_cast<uint32_t>(n - 1));
    setTableWorkTicker({});
    before = ticks;
    for (unsigned i = 0; i < 2 * kWorkTickCalls; ++i) tableWorkTick();
    EXPECT_EQ(ticks, before);
    DBCLOSEARE();
    EXPECT_TRUE(log.errors.empty());
}

}  // namespace
}  // namespace dovrel
