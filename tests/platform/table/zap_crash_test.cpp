// Zap killed before each of its write steps in turn: the table, its memo
// file and its indexes are either exactly as they were or the table is
// empty; the table always opens, no record is left without its memos, and
// an index that still names records the emptied table no longer has is
// reported by the checker and mended by a rebuild.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/table/orders.h"
#include "platform/table/rawio.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "tabletest.h"

namespace dovrel {
namespace {

using test::ErrorLog;
using test::TempDir;

void makeFixture(const TempDir& dir) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("N" + std::to_string(100 - i));
    const std::string table = (dir / "z.dbf").string();
    test::makeTable(table, names, true);
    ASSERT_TRUE(DBUSEAREA(true, "", table, "Z", false));
    for (uint32_t r = 1; r <= 20; ++r) {
        DBGOTO(r);
        FIELDPUT(5, Value::memo("memo of record " + std::to_string(r)));
    }
    ASSERT_TRUE(ORDCREATE((dir / "zname.ntx").string(), "", "NAME"));
    ASSERT_TRUE(ORDCREATE((dir / "zamt.ntx").string(), "", "AMOUNT"));
    DBCLOSEARE();
}

TEST(ZapCrash, AKillAtAnyStepLeavesTheOldTableOrAnEmptyOne) {
    ErrorLog log;
    TempDir dir;
    const std::vector<std::string> files{"z.dbf", "z.dbt", "zname.ntx", "zamt.ntx"};
    bool finished = false;
    int killedOld = 0, killedEmpty = 0;
    for (int64_t step = 1; step < 200 && !finished; ++step) {
        SCOPED_TRACE("kill before write step " + std::to_string(step));
        for (const std::string& f : files) std::filesystem::remove(dir / f);
        makeFixture(dir);
        std::vector<std::string> before;
        for (const std::string& f : files) before.push_back(test::readFile(dir / f));

        const pid_t pid = fork();
        if (pid == 0) {
            ERRORBLOCK([](ErrorObject&) { return ErrorAnswer::byDefault(); });
            if (!DBUSEAREA(true, "", (dir / "z.dbf").string(), "Z", false)) _exit(2);
            if (!ORDLISTADD((dir / "zname.ntx").string()) || !ORDLISTADD((dir / "zamt.ntx").string())) _exit(2);
            rawio::killAtWriteStep(step);
            DBZAP();
            _exit(LASTREC() == 0 ? 0 : 3);
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        const bool killed = WIFSIGNALED(st);
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(st));
            ASSERT_EQ(WEXITSTATUS(st), 0);
            finished = true;
        }

        ASSERT_TRUE(DBUSEAREA(true, "", (dir / "z.dbf").string(), "Z", true, true));
        const uint32_t count = LASTREC();
        DBCLOSEARE();
        if (count == 20) {
            // Killed before the table took its new name: nothing changed.
            ASSERT_TRUE(killed);
            ++killedOld;
            for (size_t i = 0; i < files.size(); ++i)
                EXPECT_TRUE(test::readFile(dir / files[i]) == before[i]) << files[i];
        } else {
            ASSERT_EQ(count, 0u);
            if (killed) ++killedEmpty;
            for (const char* ntx : {"zname.ntx", "zamt.ntx"}) {
                const std::string index = (dir / ntx).string();
                if (verifyIndexFile((dir / "z.dbf").string(), index).empty()) continue;
                // A stale index: its rebuild mends it.
                ASSERT_TRUE(killed) << ntx;
                ASSERT_TRUE(DBUSEAREA(true, "", (dir / "z.dbf").string(), "Z", false));
                ASSERT_TRUE(ORDLISTADD(index));
                EXPECT_TRUE(ORDLISTREB());
                DBCLOSEARE();
                EXPECT_TRUE(verifyIndexFile((dir / "z.dbf").string(), index).empty()) << ntx;
            }
        }
    }
    EXPECT_TRUE(finished) << "the zap never ran to its end";
    // The kills fell both before and after the table changed.
    EXPECT_GT(killedOld, 0);
    EXPECT_GT(killedEmpty, 0);
}

}  // namespace
}  // namespace dovrel
