// The scope guard runs its function exactly once on every way out of its
// scope, at once with now(), and never after dismiss().
#include "platform/files/onexit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace dovrel {
namespace {

TEST(OnExit, RunsOnceOnEveryWayOut) {
    int runs = 0;
    {
        auto g = onExit([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1) << "at the end of the scope";
    try {
        auto g = onExit([&] { ++runs; });
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2) << "while an exception unwinds";
    {
        auto g = onExit([&] { ++runs; });
        g.now();
        EXPECT_EQ(runs, 3) << "now() runs it at once";
        g.now();
    }
    EXPECT_EQ(runs, 3) << "and not again, neither by a second now() nor at the end";
    {
        auto g = onExit([&] { ++runs; });
        g.dismiss();
    }
    EXPECT_EQ(runs, 3) << "dismiss() keeps it from running";
}

}  // namespace
}  // namespace dovrel
