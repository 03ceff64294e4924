// The shared-access requests against a second work area of this process
// holding the table (its locks conflict just as another user's do): the
// question each one asks, N giving up, any other key retrying until the
// other holder lets go, and a damaged table refused without a question.
#include "locking/locking.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>
#include <functional>
#include <iterator>
#include <string>

#include "platform/console/backend.h"
#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/files/error.h"
#include "platform/table/locks.h"
#include "platform/table/selectedarea.h"
#include "platform/table/workarea.h"
#include "support/testenv.h"
#include "ui/errorsys.h"
#include "ui/params.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

constexpr int kMine = 1, kHolder = 2;

class LockingTest : public test::Scenario {
public:
    void SetUp() override {
        Scenario::SetUp();
        prevBlock_ = ERRORBLOCK([](ErrorObject& e) { return DEFERROR(e); });
        path_ = (dir_ / "shared.dbf").string();
        ASSERT_TRUE(DBCREATE(path_, std::vector<FieldSpec>{{"NAME", 'C', 8, 0}}));
        DBSELECTAR(kMine);
        ASSERT_TRUE(DBUSEAREA(false, "", path_, "", false, false));
        DBAPPEND();
        DBAPPEND();
        DBCLOSEARE();
        // The questions seen, as the box shows them while it waits.
        ticker_ = addWaitTicker([this] {
            const std::string row = session_->backend().rowText(4);
            if (row.find("Retry (Y/N)") != std::string::npos) lastDetail_ = session_->backend().rowText(5);
            if (row.find("Retry (Y/N)") != std::string::npos && row != lastQuestionRow_) ++questions_;
            lastQuestionRow_ = row.find("Retry (Y/N)") != std::string::npos ? row : std::string();
            if (release_ && session_->backend().pending() == 0) {
                auto r = std::move(release_);
                release_ = nullptr;
                r();
            }
        });
    }
    void TearDown() override {
        Scenario::TearDown();
        removeWaitTicker(ticker_);
        ERRORBLOCK(prevBlock_);
    }
    void openIn(int area, bool shared, const std::string& alias) {
        DBSELECTAR(area);
        ASSERT_TRUE(DBUSEAREA(false, "", path_, alias, shared, false));
    }
    HeadlessBackend& h() { return session_->backend(); }

    test::TempDir dir_;
    std::string path_;
    ErrorBlock prevBlock_;
    int ticker_ = 0;
    int questions_ = 0;
    std::string lastQuestionRow_;
    std::string lastDetail_;  // the question box's second line
    // Run once the script is used up (during the pause after the last
    // answer): the other holder lets go.
    std::function<void()> release_;
};

struct Case {
    const char* name;
    const char* question;
    std::function<void(LockingTest&)> hold;           // the other holder's grip, in area 2
    std::function<void()> letGo;                      // run with area 2 selected
    std::function<bool(const std::string&)> request;  // run in area 1
};

const Case kCases[] = {
    {"FFLOCK", kAskFileLock,
     [](LockingTest& t) {
         t.openIn(kHolder, true, "HOLDER");
         ASSERT_TRUE(FLOCK());
         t.openIn(kMine, true, "");
     },
     [] { DBUNLOCK(); }, [](const std::string&) { return FFLOCK(); }},
    {"RRLOCK", kAskRecordLock,
     [](LockingTest& t) {
         t.openIn(kHolder, true, "HOLDER");
         DBGOTO(1);
         ASSERT_TRUE(RLOCK());
         t.openIn(kMine, true, "");
         DBGOTO(1);
     },
     [] { DBUNLOCK(); }, [](const std::string&) { return RRLOCK(); }},
    {"FFEXCL", kAskExclusive,
     [](LockingTest& t) {
         t.openIn(kHolder, true, "HOLDER");
         t.openIn(kMine, true, "");
     },
     [] { DBCLOSEARE(); }, [](const std::string& p) { return FFEXCL(p); }},
    {"FFSHARE", kAskShared,
     [](LockingTest& t) {
         t.openIn(kHolder, false, "HOLDER");
         DBSELECTAR(kMine);
     },
     [] { DBCLOSEARE(); }, [](const std::string& p) { return FFSHARE(p); }},
    {"FFADD", kAskAppend,
     [](LockingTest& t) {
         t.openIn(kHolder, true, "HOLDER");
         ASSERT_TRUE(FLOCK());
         t.openIn(kMine, true, "");
     },
     [] { DBUNLOCK(); }, [](const std::string&) { return FFADD(); }},
};

TEST_F(LockingTest, NoGivesUpAtTheFirstQuestion) {
    for (const Case& c : kCases) {
        for (int key : {'N', 'n'}) {
            SCOPED_TRACE(std::string(c.name) + " key " + static_cast<char>(key));
            questions_ = 0;
            lastQuestionRow_.clear();
            c.hold(*this);
            const std::string before = h().rowText(4);
            h().key(key);
            EXPECT_FALSE(c.request(path_));
            EXPECT_EQ(questions_, 1);
            EXPECT_EQ(h().pending(), 0u);
            EXPECT_EQ(h().rowText(4), before) << "the question box is removed";
            DBCLOSEALL();
        }
    }
}

TEST_F(LockingTest, AnyOtherKeyRetriesUntilTheHolderLetsGo) {
    for (const Case& c : kCases) {
        for (int key : {int('Y'), kKeyEsc, int(' ')}) {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(key));
            questions_ = 0;
            lastQuestionRow_.clear();
            c.hold(*this);
            // First answer: try again; the holder still holds on, so the
            // question comes back. Second answer: try again; meanwhile the
            // holder lets go and the next attempt succeeds, no third question
            // (which would wait for a key the script does not have).
            h().key(key);
            h().pause(3500);
            h().key(key);
            release_ = [&c] {
                const int mine = SELECT();
                DBSELECTAR(kHolder);
                c.letGo();
                DBSELECTAR(mine);
            };
            EXPECT_TRUE(c.request(path_));
            EXPECT_EQ(questions_, 2);
            EXPECT_EQ(SELECT(), kMine);
            EXPECT_FALSE(ALIAS().empty());
            release_ = nullptr;
            DBCLOSEALL();
        }
    }
}

TEST_F(LockingTest, GrantedRequestsAskNothing) {
    DBSELECTAR(kMine);
    EXPECT_TRUE(FFSHARE(path_));
    EXPECT_TRUE(RRLOCK());
    EXPECT_TRUE(FFLOCK());
    const uint32_t before = LASTREC();
    EXPECT_TRUE(FFADD());
    EXPECT_EQ(LASTREC(), before + 1);
    EXPECT_EQ(RECNO(), before + 1);
    DBUNLOCK();
    EXPECT_TRUE(FFEXCL(path_));
    EXPECT_TRUE(workArea(kMine)->exclusive());
    EXPECT_EQ(questions_, 0);
}

TEST_F(LockingTest, RefusedExclusiveThenSharedKeepsTheTableOpen) {
    openIn(kHolder, true, "HOLDER");
    openIn(kMine, true, "");
    h().key('N');
    EXPECT_FALSE(FFEXCL(path_));
    EXPECT_TRUE(ALIAS().empty()) << "a refused reopen leaves the area empty";
    EXPECT_TRUE(FFSHARE(path_));
    EXPECT_FALSE(ALIAS().empty());
    EXPECT_EQ(LASTREC(), 2u);
}

TEST_F(LockingTest, DamagedTableIsRefusedWithoutAQuestion) {
    const std::string bad = (dir_ / "bad.dbf").string();
    {
        std::ofstream f(bad, std::ios::binary);
        f << "\x03this is not a table header at all";
    }
    DBSELECTAR(kMine);
    // One key for the "Unable to Open File" popup; a question would need
    // a second one.
    h().key(' ');
    bool popupSeen = false;
    const int watch = addWaitTicker([&] {
        if (h().screenText().find("Unable to Open File") != std::string::npos) popupSeen = true;
    });
    EXPECT_FALSE(FFSHARE(bad));
    removeWaitTicker(watch);
    EXPECT_TRUE(popupSeen);
    EXPECT_EQ(questions_, 0);
    EXPECT_TRUE(ALIAS().empty());
}

// A table that may not be changed (here: its header flags a production
// index) refuses every request with its reason, once, and nothing asks
// other users to let go of it: no request is worth repeating.
TEST_F(LockingTest, ReadOnlyTableRefusesEveryRequestWithoutAQuestion) {
    {
        std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(28);
        f.put('\x01');
    }
    std::ifstream in(path_, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    int popups = 0;
    bool wasShowing = false;
    const int watch = addWaitTicker([&] {
        const bool showing = h().screenText().find("This table is read-only") != std::string::npos;
        if (showing && !wasShowing) ++popups;
        wasShowing = showing;
    });
    struct Request {
        const char* what;
        std::function<bool()> request;
    };
    const Request cases[] = {
        {"FFLOCK", [] { return FFLOCK(); }},
        {"RRLOCK", [] { return RRLOCK(); }},
        {"FFADD", [] { return FFADD(); }},
    };
    for (const Request& c : cases) {
        SCOPED_TRACE(c.what);
        openIn(kMine, true, "");
        popups = 0;
        wasShowing = false;
        h().key(' ');  // the popup's key; a question would need another
        EXPECT_FALSE(c.request());
        EXPECT_EQ(popups, 1);
        EXPECT_EQ(questions_, 0);
        EXPECT_EQ(h().pending(), 0u);
        DBCLOSEARE();
    }
    removeWaitTicker(watch);
    std::ifstream again(path_, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

// The question names a holder of this computer by program and process,
// whether it holds through the engine (open-file-description locks, which
// name no process) or with a classic lock as other programs take them.
TEST_F(LockingTest, TheQuestionNamesTheHolderOnThisComputer) {
    struct Holder {
        const char* what;
        std::function<bool(const std::string&)> hold;  // run in the child
        std::function<bool(const std::string&)> request;
        const char* question;
    };
    const Holder holders[] = {
        {"record lock",
         [](const std::string& p) {
             DBSELECTAR(3);
             if (!DBUSEAREA(false, "", p, "CHILD", true, false)) return false;
             DBGOTO(1);
             return RLOCK();
         },
         [this](const std::string&) {
             openIn(kMine, true, "");
             DBGOTO(1);
             return RRLOCK();
         },
         kAskRecordLock},
        {"classic lock of another program",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_RDWR);
             struct flock fl = {};
             fl.l_type = F_WRLCK;
             fl.l_whence = SEEK_SET;
             fl.l_start = tablelock::kLockBase + 2;
             fl.l_len = 1;
             return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0;
         },
         [this](const std::string&) {
             openIn(kMine, true, "");
             return FFLOCK();
         },
         kAskFileLock},
        {"exclusive open",
         [](const std::string& p) {
             DBSELECTAR(3);
             return DBUSEAREA(false, "", p, "CHILD", false, false);
         },
         [](const std::string& p) {
             DBSELECTAR(kMine);
             return FFSHARE(p);
         },
         kAskShared},
    };
    for (const Holder& c : holders) {
        SCOPED_TRACE(c.what);
        int ready[2], done[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const char ok = c.hold(path_) ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            char c2;
            (void)!read(done[0], &c2, 1);  // until the parent closes its end
            _exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, '1');
        std::ifstream commFile("/proc/" + std::to_string(child) + "/comm");
        std::string comm;
        std::getline(commFile, comm);
        lastDetail_.clear();
        h().key('N');
        EXPECT_FALSE(c.request(path_));
        EXPECT_NE(lastQuestionRow_.find(c.question), std::string::npos) << lastQuestionRow_;
        EXPECT_NE(
            lastDetail_.find("held by " + comm + ", process " + std::to_string(child) + ", on this computer"),
            std::string::npos)
            << lastDetail_;
        ::close(done[1]);
        ::close(ready[0]);
        int status = 0;
        waitpid(child, &status, 0);
        DBCLOSEALL();
    }
}

// A user waiting for the file lock is not kept out by users who keep
// taking record locks: marked as waiting, the others take no new ones, and
// the file lock follows as soon as they let go of theirs. The 2 s bound is
// a starvation bound, generous for a loaded machine: without the mark the
// wait lasts as long as the writers run.
TEST_F(LockingTest, AWaitingFileLockIsNotStarvedByRecordLockers) {
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    std::vector<pid_t> writers;
    for (uint32_t rec : {1u, 2u}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(stop[1]);
            fcntl(stop[0], F_SETFL, O_NONBLOCK);
            DBSELECTAR(3 + static_cast<int>(rec));
            if (!DBUSEAREA(false, "", path_, "W" + std::to_string(rec), true, false)) _exit(1);
            // Until the parent closes its end: a record lock every millisecond.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            char c;
            while (read(stop[0], &c, 1) < 0 && std::chrono::steady_clock::now() < end) {
                DBGOTO(rec);
                if (RLOCK()) {
                    usleep(1000);
                    DBUNLOCK();
                }
            }
            _exit(0);
        }
        writers.push_back(child);
    }
    ::close(stop[0]);
    openIn(kMine, true, "");
    usleep(100000);  // both writers at work
    h().key('Y');    // the first question: try again
    h().pause(5000);
    h().key('N');  // a second question gives up
    const auto began = std::chrono::steady_clock::now();
    const bool got = FFLOCK();
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_TRUE(got);
    EXPECT_EQ(questions_, 1);
    EXPECT_LT(waited, std::chrono::seconds(2));
    DBUNLOCK();
    ::close(stop[1]);
    for (pid_t w : writers) {
        int status = 0;
        waitpid(w, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DBCLOSEALL();
    clearTypeahead();
    while (h().pending() != 0) INKEY(0.01);
}

// The seconds waited are shown on the message line while the file lock is
// waited for, before the question.
TEST_F(LockingTest, TheFileLockWaitShowsTheSecondsWaited) {
    openIn(kHolder, true, "HOLDER");
    ASSERT_TRUE(FLOCK());
    openIn(kMine, true, "");
    std::string seen;
    const int watch = addWaitTicker([&] {
        const std::string row = h().rowText(MAXROW());
        if (row.find(kWaitingForFileLock) != std::string::npos) seen = row;
    });
    h().key('Y');
    h().pause(3500);
    h().key('N');
    EXPECT_FALSE(FFLOCK());
    removeWaitTicker(watch);
    EXPECT_EQ(questions_, 2);
    EXPECT_NE(seen.find(std::string(kWaitingForFileLock) + "2 s"), std::string::npos) << seen;
    EXPECT_EQ(h().rowText(MAXROW()).find(kWaitingForFileLock), std::string::npos) << "the line is given back";
}

}  // namespace
}  // namespace dovrel
