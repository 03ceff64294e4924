// The interactive commands that write (change, add, duplicate, replace,
// pack, zap) run as a user runs them, on the headless screen with three
// indexes open, with their write steps failing from step 1, 2, 3, ... on
// (the engine's failure hook): a disk that stays full, and one failing
// write (EIO) after which the disk works again. Each run must leave the
// table, its memo file and every index as before (the user told, naming the
// file and the reason) or as after; where nothing at all can be written any
// more, not even the undoing, only what a rebuild of the indexes mends (see
// failkit.h). Each row of the table below is one command; a new command
// that writes gets a row.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "commands/editfixture.h"
#include "platform/table/rawio.h"
#include "support/failkit.h"

namespace dovrel {
namespace {

using namespace test;

const std::vector<std::string> kIndexFiles = {"sname.ntx", "sqty.ntx", "sup.ntx"};

struct Mode {
    int err;
    bool always;
    const char* name;
};
const Mode kModes[] = {{ENOSPC, true, "ENOSPC always"}, {EIO, false, "EIO once"}};

class CommandFailSweepTest : public EditFixture {
protected:
    void makeStock() {
        std::vector<Row> rows;
        for (int i = 1; i <= 24; ++i) {
            Row r{{C("N" + std::to_string(i * 7 % 24)), N(i), M(i % 3 ? "memo " + std::to_string(i) : "")}};
            r.deleted = i % 5 == 0;
            rows.push_back(r);
        }
        makeTable("stock.dbf", {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"NOTES", 'M', 10, 0}}, rows);
        makeIndex("stock.dbf", "sname.ntx", "NAME");
        makeIndex("stock.dbf", "sqty.ntx", "QTY");
        makeIndex("stock.dbf", "sup.ntx", "UPPER(NAME) + STR(QTY, 5)");
    }

    // In a child: the window on the table with its three indexes, then the
    // keys and the command of `run`, its write steps failing from failAt on
    // (0: none). The parent gets the outcome and the steps the command took.
    failkit::Outcome runChild(const std::function<void()>& run, int64_t failAt, const Mode& m, int64_t& steps) {
        int fds[2];
        failkit::Outcome out;
        if (::pipe(fds) != 0) return out;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            int messages = 0;
            bool named = false;
            std::string first;
            const std::string reason = std::strerror(m.err);
            // What the error system's alert shows the user: the file and the
            // description. Every question is answered by its default.
            ERRORBLOCK([&](ErrorObject& e) {
                if (e.CANRETRY && (e.GENCODE == EG_LOCK || e.GENCODE == EG_APPENDLOCK))
                    return ErrorAnswer::retry();
                std::string text = e.FILENAME + ": " + e.DESCRIPTIO.value_or("");
                if (messages++ == 0) first = text;
                if (!e.FILENAME.empty() && text.find(reason) != std::string::npos) named = true;
                return ErrorAnswer::byDefault();
            });
            openWindow("stock.dbf");
            WININDEXFI(1, {"SNAME.NTX", "SQTY.NTX", "SUP.NTX"});
            ATTACHINDE(WININDEXFI(1));
            DBGOTOP();
            const int64_t from = rawio::writeSteps();
            rawio::failAtWriteStep(failAt, m.err, m.always);
            try {
                run();
            } catch (...) {
                first = "an exception left the command";
                messages = -1000;
            }
            rawio::failAtWriteStep(0);
            DBCLOSEALL();
            const int64_t took = rawio::writeSteps() - from;
            std::string msg =
                std::to_string(took) + " " + std::to_string(messages) + " " + (named ? "1" : "0") + " " + first;
            (void)!::write(fds[1], msg.data(), msg.size());
            std::_Exit(0);
        }
        ::close(fds[1]);
        std::string msg;
        char buf[512];
        for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) msg.append(buf, static_cast<size_t>(r));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        long long took = 0;
        int messages = 0, named = 0, used = 0;
        out.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                     std::sscanf(msg.c_str(), "%lld %d %d %n", &took, &messages, &named, &used) == 3 &&
                     messages >= 0;
        steps = took;
        out.messages = messages;
        out.reasonNamed = named == 1;
        out.first = used > 0 ? msg.substr(static_cast<size_t>(used)) : msg;
        return out;
    }
};

TEST_F(CommandFailSweepTest, EveryWritingCommandIsAllOrNothingUnderAFailingDisk) {
    struct Command {
        const char* name;
        bool perRecord;  // a command over many records: each record as before or as after
        std::function<void()> run;
        // A command made of two changes, each all or nothing: the first alone
        // (none of the commands here is, since Add appends its record with
        // its first value; kept for commands that will be).
        std::function<void()> first = {};
    };
    const std::vector<Command> commands = {
        {"change record", false,
         [this] {
             DBGOTO(3);
             h().key(kKeyCtrlY);
             h().keys("RENAMED");
             h().key(kKeyEnter);
             h().key(kKeyEsc);
             command(kCmdChangeRecord);
         }},
        {"add record", false,
         [this] {
             // The record is appended with its value in one step.
             h().key(kKeyCtrlY);
             h().keys("ADDED");
             h().key(kKeyEnter);
             h().key(kKeyEsc);
             command(kCmdAddRecord);
         }},
        {"duplicate", false,
         [this] {
             DBGOTO(4);  // a record with a memo
             command(kCmdDuplicate);
         }},
        {"replace", true,
         [this] {
             // QTY (the second field) with QTY + 100, every record.
             h().pause(5);
             h().key(kKeyDown);
             h().key(kKeyEnter);
             h().keys("QTY + 100");
             for (int i = 0; i < 4; ++i) h().key(kKeyEnter);
             command(kCmdReplace);
         }},
        {"pack", false,
         [this] {
             h().pause(5);
             h().key(kKeyEnter);
             command(kCmdPack);
         }},
        {"zap", false,
         [this] {
             h().pause(5);
             h().key(kKeyEnter);
             command(kCmdZap);
         }},
        {"insert", false,
         [this] {
             DBGOTO(3);
             command(kCmdInsertBlank);
         }},
    };
    makeStock();
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path pristine = here / "pristine", mendDir = here / "mend", nextDir = here / "next";
    std::filesystem::create_directories(pristine);
    for (const char* f : {"stock.dbf", "stock.dbt", "sname.ntx", "sqty.ntx", "sup.ntx"})
        std::filesystem::copy_file(here / f, pristine / f);
    auto restore = [&] {
        for (const std::string& f : failkit::leftovers(here)) std::filesystem::remove(here / f);
        for (const auto& e : std::filesystem::directory_iterator(pristine))
            std::filesystem::copy_file(e.path(), here / e.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    };
    auto mend = [&] {
        failkit::copyFolder(pristine, mendDir);
        for (const char* f : {"stock.dbf", "stock.dbt", "sname.ntx", "sqty.ntx", "sup.ntx"})
            std::filesystem::copy_file(here / f, mendDir / f, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> ix;
        for (const std::string& i : kIndexFiles) ix.push_back((mendDir / i).string());
        failkit::reindex((mendDir / "stock.dbf").string(), ix);
        return failkit::readState((mendDir / "stock.dbf").string(), ix);
    };
    const failkit::State before = failkit::readState("stock.dbf", kIndexFiles);
    ASSERT_TRUE(before.clean()) << before.text();
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        restore();
        int64_t total = 0;
        failkit::Outcome clean = runChild(c.run, 0, kModes[0], total);
        ASSERT_TRUE(clean.exited) << clean.first;
        ASSERT_EQ(clean.messages, 0) << clean.first;
        ASSERT_GT(total, 0);
        const failkit::State after = failkit::readState("stock.dbf", kIndexFiles);
        ASSERT_TRUE(after.clean()) << after.text();
        ASSERT_FALSE(after == before) << "the command changed nothing";
        failkit::State middle;
        if (c.first) {
            restore();
            int64_t firstSteps = 0;
            ASSERT_TRUE(runChild(c.first, 0, kModes[0], firstSteps).exited);
            middle = failkit::readState("stock.dbf", kIndexFiles);
            ASSERT_TRUE(middle.clean()) << middle.text();
        }
        long leftovers = 0;
        // Every step with DOVREL_FAIL_SWEEP=full; else an even spread of
        // about 60 (a change over every record repeats its steps), the first
        // and the last among them.
        const char* sweep = std::getenv("DOVREL_FAIL_SWEEP");
        const int64_t stride = sweep && std::string(sweep) == "full" ? 1 : std::max<int64_t>(1, total / 60);
        for (const Mode& m : kModes) {
            for (int64_t k = 1; k <= total; k = (k == total || k + stride <= total) ? k + stride : total) {
                restore();
                int64_t steps = 0;
                failkit::Outcome o = runChild(c.run, k, m, steps);
                failkit::State now = failkit::readState("stock.dbf", kIndexFiles);
                std::vector<std::string> left = failkit::leftovers(here);
                if (failkit::cutShort(left)) {
                    // Committed before the failure: judged as the next open finishes it.
                    std::filesystem::remove_all(nextDir);
                    std::filesystem::create_directories(nextDir);
                    for (const auto& e : std::filesystem::directory_iterator(here))
                        if (e.is_regular_file())
                            std::filesystem::copy_file(e.path(), nextDir / e.path().filename());
                    failkit::openAlone((nextDir / "stock.dbf").string());
                    std::vector<std::string> ix;
                    for (const std::string& i : kIndexFiles) ix.push_back((nextDir / i).string());
                    now = failkit::readState((nextDir / "stock.dbf").string(), ix);
                    left = failkit::leftovers(nextDir);
                }
                failkit::Judgement j = failkit::judge(before, after, now, o, left, c.perRecord, !m.always, mend);
                if (j.verdict == failkit::Verdict::Wrong && c.first) {
                    failkit::Judgement second =
                        failkit::judge(middle, after, now, o, left, false, !m.always, mend);
                    if (second.verdict != failkit::Verdict::Wrong) j = second;
                }
                if (j.verdict == failkit::Verdict::Leftover) ++leftovers;
                ASSERT_NE(j.verdict, failkit::Verdict::Wrong)
                    << m.name << ", failing from step " << k << " of " << total << ": " << j.why;
            }
        }
        std::printf(
            "swept %-14s %3lld steps (every %lld) in each of 2 modes, %ld left what only a rebuild mends\n",
            c.name, static_cast<long long>(total), static_cast<long long>(stride), leftovers);
    }
}

// The same failure under the program's own error handler: its alert names
// the file and the reason on the screen, and the record keeps its value.
TEST_F(CommandFailSweepTest, TheAlertOfAFailedChangeNamesTheFileAndTheReason) {
    makeStock();
    const failkit::State before = failkit::readState("stock.dbf", kIndexFiles);
    const pid_t pid = ::fork();
    if (pid == 0) {
        openWindow("stock.dbf");
        WININDEXFI(1, {"SNAME.NTX", "SQTY.NTX", "SUP.NTX"});
        ATTACHINDE(WININDEXFI(1));
        DBGOTO(3);
        h().key(kKeyCtrlY);
        h().keys("RENAMED");
        h().key(kKeyEnter);
        h().key(kKeyEsc);
        h().pause(5);
        h().key('D');  // the alert's Default: the change is given up
        rawio::failAtWriteStep(1, ENOSPC, false);
        try {
            command(kCmdChangeRecord);
        } catch (...) {
            // (the script ran out at a later question: what was shown is judged)
        }
        const bool shown = snaps_->seen("No space left on device") && snaps_->seen("sname.ntx");
        rawio::failAtWriteStep(0);
        DBCLOSEALL();
        std::_Exit(shown ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the alert did not show the file and the reason";
    EXPECT_TRUE(failkit::readState("stock.dbf", kIndexFiles) == before);
}

}  // namespace
}  // namespace dovrel
