// The smoke test's machinery: errors counted, the watchdog's limit, a wait that times out.
#include "diag/smoke_test.h"

#include <gtest/gtest.h>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

TEST(SmokeTest, CountsErrorsAndQuitsWithTwoWhenTheMenuNeverComes) {
    engine::Args::Set({"-smoke"});
    engine::Engine e;
    e.time.fastClock = 1;  // a second of real time a frame
    SmokeTest* s = SmokeTest::Start(e);
    e.Frame(0);
    engine::Log::Error("TEST|something broke");
    engine::Log::Warn("TEST|a warning is not an error");
    EXPECT_EQ(s->errors, 1);
    for (int i = 0; i < 95 && !e.QuitRequested(); ++i) e.Frame(0);
    EXPECT_TRUE(e.QuitRequested()) << "no game flow: the wait for the menu times out after 90 s";
    EXPECT_EQ(e.ExitCode(), 2);
    EXPECT_EQ(SmokeTest::WatchdogFor(4), 340);
    EXPECT_EQ(s->watchdogSeconds, SmokeTest::WatchdogFor(20));
    engine::Args::Set(std::vector<std::string>{});
}

}  // namespace
