// A writer killed at random moments while it edits, adds, duplicates and
// inserts records through the editor's commands, with three indexes open:
// the table it leaves opens in Dovrel and in python3-dbf, and every change
// it reported done is there. The writer reports each command before and
// after it runs; the one under way when the kill came may show in part (an
// insert's records moved up to some point), never at the cost of a
// reported one.
//
// DOVREL_CRASH_RUNS sets the number of kills (default 12).
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "commands/editfixture.h"
#include "commands/recedit.h"
#include "support/subprocess.h"

namespace dovrel {
namespace {

using namespace test;

class RecordEditCrashTest : public EditFixture {
protected:
    // The writer: commands chosen by seed, each reported "B kind n name"
    // before and "E" after it, until killed.
    [[noreturn]] void writer(int out, unsigned seed) {
        std::mt19937 rng(seed);
        openWindow("crash.dbf", "crname.ntx");
        WININDEXFI(1, {"CRNAME.NTX", "CRQTY.NTX", "CRUP.NTX"});
        ATTACHINDE(WININDEXFI(1));
        for (int step = 0;; ++step) {
            const uint32_t last = workArea(1)->lastRec();
            const int kind = static_cast<int>(rng() % 4);
            const uint32_t n = 1 + static_cast<uint32_t>(rng() % last);
            const std::string name = "W" + std::to_string(seed % 1000) + "_" + std::to_string(step);
            const std::string begin = "B " + std::to_string(kind) + " " + std::to_string(n) + " " + name + "\n";
            if (write(out, begin.data(), begin.size()) != static_cast<ssize_t>(begin.size())) _exit(3);
            AreaSelection sel(1);
            DBGOTO(n);
            switch (kind) {
                case 0:  // change the name in place
                    h().key(kKeyCtrlY);
                    h().keys(name);
                    h().key(kKeyEnter);
                    h().key(kKeyEsc);
                    EVENTPROCE(kCmdChangeRecord);
                    break;
                case 1:  // add, and type the name
                    h().key(kKeyCtrlY);
                    h().keys(name);
                    h().key(kKeyEnter);
                    h().key(kKeyEsc);
                    EVENTPROCE(kCmdAddRecord);
                    break;
                case 2: EVENTPROCE(kCmdDuplicate); break;
                default: EVENTPROCE(kCmdInsertBlank); break;
            }
            if (write(out, "E\n", 2) != 2) _exit(3);
        }
    }
};

TEST_F(RecordEditCrashTest, AKilledWriterLosesNoReportedChange) {
    const PeerReader& pythonDbf = peerReader("python dbf");
    const bool python = installed(pythonDbf);
    int runs = 12;
    if (const char* r = std::getenv("DOVREL_CRASH_RUNS")) runs = std::max(1, std::atoi(r));
    std::mt19937 rng(20261225);
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        DBCLOSEALL();
        std::vector<Row> rows;
        std::vector<std::string> model;
        for (int i = 1; i <= 12; ++i) {
            rows.push_back({{C("R" + std::to_string(i)), N(i), M("memo " + std::to_string(i))}});
            model.push_back("R" + std::to_string(i));
        }
        makeTable("crash.dbf", {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"NOTES", 'M', 10, 0}}, rows);
        makeIndex("crash.dbf", "crname.ntx", "NAME");
        makeIndex("crash.dbf", "crqty.ntx", "QTY");
        makeIndex("crash.dbf", "crup.ntx", "UPPER(NAME)");

        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        const unsigned seed = static_cast<unsigned>(rng());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipefd[0]);
            writer(pipefd[1], seed);
        }
        close(pipefd[1]);
        // Read reports until the chosen one, then kill at once or a little
        // later, so the kill lands anywhere inside a command.
        const int stopAfter = 1 + static_cast<int>(rng() % 24);
        const int lateUs = static_cast<int>(rng() % 3000);
        FILE* in = fdopen(pipefd[0], "r");
        ASSERT_NE(in, nullptr);
        struct Op {
            int kind;
            uint32_t n;
            std::string name;
        };
        std::optional<Op> pending;
        int begun = 0;
        char line[256];
        auto apply = [&](const Op& op) {
            switch (op.kind) {
                case 0: model[op.n - 1] = op.name; break;
                case 1: model.push_back(op.name); break;
                case 2: model.push_back(model[op.n - 1]); break;
                default: model.insert(model.begin() + (op.n - 1), ""); break;
            }
        };
        bool killed = false;
        while (std::fgets(line, sizeof line, in)) {
            if (line[0] == 'E' && pending) {
                apply(*pending);
                pending.reset();
                continue;
            }
            if (line[0] != 'B') continue;
            std::istringstream s(line + 2);
            Op op;
            s >> op.kind >> op.n >> op.name;
            pending = op;
            if (++begun == stopAfter) {
                if (lateUs) usleep(static_cast<useconds_t>(lateUs));
                kill(child, SIGKILL);
                killed = true;
                // Reports already written still count.
                while (std::fgets(line, sizeof line, in))
                    if (line[0] == 'E' && pending) {
                        apply(*pending);
                        pending.reset();
                    } else if (line[0] == 'B') {
                        std::istringstream s2(line + 2);
                        Op next;
                        s2 >> next.kind >> next.n >> next.name;
                        pending = next;
                    }
                break;
            }
        }
        fclose(in);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(killed) << "the writer ended by itself";

        // The table opens, here and in a peer.
        DBSELECTAR(1);
        ASSERT_TRUE(DBUSEAREA(false, "", "crash.dbf", "", true, false)) << "Dovrel cannot open the table";
        if (python) {
            int st;
            peerRead(pythonDbf, "crash.dbf", st);
            EXPECT_EQ(st, 0) << "python3-dbf cannot read the table";
        }
        DBGOBOTTOM();
        std::vector<std::string> table;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) table.push_back(trim(FIELDGET(1).s));
        const size_t count = table.size();

        // Every reported change is there; the one under way may show in part.
        const int kind = pending ? pending->kind : -1;
        if (kind < 0) {
            EXPECT_EQ(table, model);
        } else if (kind == 0) {
            ASSERT_EQ(count, model.size());
            for (size_t i = 0; i < count; ++i)
                if (i + 1 != pending->n) {
                    EXPECT_EQ(table[i], model[i]) << "record " << i + 1;
                }
            EXPECT_TRUE(table[pending->n - 1] == model[pending->n - 1] || table[pending->n - 1] == pending->name ||
                        table[pending->n - 1].empty());
        } else {
            ASSERT_TRUE(count == model.size() || count == model.size() + 1) << count << " records";
            const size_t intact = kind == 3 ? pending->n - 1 : model.size();
            for (size_t i = 0; i < intact; ++i) EXPECT_EQ(table[i], model[i]) << "record " << i + 1;
            // An insert moves records up one at a time: none is lost.
            std::map<std::string, int> have, want;
            for (const auto& t : table) ++have[t];
            for (const auto& m : model) ++want[m];
            for (const auto& [name, k] : want)
                if (!name.empty()) {
                    EXPECT_GE(have[name], k) << name;
                }
        }
        DBCLOSEALL();
    }
}

}  // namespace
}  // namespace dovrel
