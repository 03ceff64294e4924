// QEL_K_WAIT: keys, the lone Alt press, Alt combinations and time-outs.
#include "screen/kwait.h"

#include <gtest/gtest.h>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/input.h"
#include "platform/console/keys.h"
#include "screen/keybdstat.h"
#include "support/scenario.h"

namespace dovrel {
namespace {

// Feeds QEL_K_WAIT events queued on the headless backend and measures the wait with SECONDS. No
// argument or -1 returns at once, 0 waits without limit, and a positive number is a limit in
// seconds; a result of 0 means that no key came. Pauses in the queue place later events in time,
// and the order of events tells a lone Alt from a combination.
class KWaitTest : public test::Scenario {
protected:
    HeadlessBackend& be() { return session_->backend(); }
};

TEST_F(KWaitTest, NothingWaitingGivesZeroAtOnce) {
    const double before = SECONDS();
    EXPECT_EQ(QEL_K_WAIT(), 0);
    EXPECT_EQ(QEL_K_WAIT(-1), 0);
    EXPECT_EQ(SECONDS(), before);
}

TEST_F(KWaitTest, KeysAreReturned) {
    be().keys("a");
    be().key(kKeyEnter);
    EXPECT_EQ(QEL_K_WAIT(), 'a');
    EXPECT_EQ(QEL_K_WAIT(0), kKeyEnter);
}

TEST_F(KWaitTest, LoneAltCountsOnlyAfterItsRelease) {
    be().setFlags(kFlagAlt);
    be().pause(300);
    be().setFlags(0);
    const double before = SECONDS();
    EXPECT_EQ(QEL_K_WAIT(0), kKeyAltAlone);
    EXPECT_GE(SECONDS() - before, 0.29);  // not before the release
    EXPECT_EQ(KEYBD_STAT(3), 0);
}

TEST_F(KWaitTest, AltCombinationReplacesTheLoneAlt) {
    be().setFlags(kFlagAlt);
    be().pause(100);
    // Queued between Alt going down and coming up, so the release no longer counts as a lone Alt.
    be().key(kKeyAlt('X'));
    be().setFlags(0);
    EXPECT_EQ(QEL_K_WAIT(0), kKeyAlt('X'));
}

TEST_F(KWaitTest, TimeOutGivesZero) {
    const double before = SECONDS();
    EXPECT_EQ(QEL_K_WAIT(2), 0);
    const double waited = SECONDS() - before;
    EXPECT_GE(waited, 2.0);
    EXPECT_LT(waited, 2.5);
    be().pause(500);
    be().keys("k");
    EXPECT_EQ(QEL_K_WAIT(2), 'k');
}

// With no limit and no events left the wait could never end; the exception keeps the test from
// hanging.
TEST_F(KWaitTest, UnlimitedWaitOnUsedUpInputEnds) { EXPECT_THROW(QEL_K_WAIT(0), ScriptEnded); }

}  // namespace
}  // namespace dovrel
