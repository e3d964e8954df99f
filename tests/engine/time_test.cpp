// Fixed steps per frame follow the frame time and the time scale, with a cap.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/time.h"

namespace {

// Checks how the clock cuts frame time into fixed steps of 0.01 s. Each table row drives a fresh
// clock through equal frames and compares the step counts Advance returns, so a remainder carried
// between frames shows: at 1/60 s about 1.67 steps fall due, giving 1, then 2, then 2. The later
// tests read the clock's totals instead.
struct StepCase {
    const char* name;
    float frameTime;
    float timeScale;
    int frames;
    std::vector<int> steps;  // per frame
};

class FixedSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(FixedSteps, PerFrame) {
    const StepCase& c = GetParam();
    engine::Time t;
    t.timeScale = c.timeScale;
    std::vector<int> got;
    for (int i = 0; i < c.frames; ++i) got.push_back(t.Advance(c.frameTime));
    EXPECT_EQ(got, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Time, FixedSteps,
    ::testing::Values(StepCase{"exact", 0.01f, 1, 3, {1, 1, 1}}, StepCase{"sixty", 1.0f / 60, 1, 6, {1, 2, 2, 1, 2, 2}},
                      StepCase{"thirty", 1.0f / 30, 1, 3, {3, 3, 4}}, StepCase{"twice", 0.02f, 1, 2, {2, 2}},
                      StepCase{"half_speed", 0.01f, 0.5f, 4, {0, 1, 0, 1}},
                      StepCase{"paused", 0.05f, 0, 3, {0, 0, 0}},
                      StepCase{"long_frame_capped", 0.5f, 1, 2, {10, 10}},
                      StepCase{"fast_forward_capped", 0.05f, 4, 2, {10, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Time, FastClockIgnoresTheWallClockAndScalesOnlyGameTime) {
    engine::Time t;
    t.fastClock = 0.02f;
    t.timeScale = 0.5f;
    // The arguments add up to 75 s, but 50 frames of 0.02 s make 1 s of real time and, halved, 0.5
    // s of game time.
    for (int i = 0; i < 50; ++i) t.Advance(i % 2 ? 3.0f : 0.0f);
    EXPECT_NEAR(t.realTime, 1.0, 1e-6);
    EXPECT_NEAR(t.gameTime, 0.5, 1e-6);
    EXPECT_EQ(t.frameCount, 50u);
}

// The cap is ten steps of 0.01 s, hence 0.1 s.
TEST(Time, ALongFrameAdvancesGameTimeByTheCapOnly) {
    engine::Time t;
    t.Advance(2.0f);
    EXPECT_NEAR(t.realTime, 2.0, 1e-6);
    EXPECT_NEAR(t.gameTime, 0.1, 1e-6);
}

}  // namespace
