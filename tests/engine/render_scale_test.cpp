// The automatic render scale against simulated devices: how far and how fast it steps, where it
// settles, and what it shrugs off.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/render_scale.h"

namespace {

using engine::RenderScaleGovernor;

struct Trace {
    std::vector<std::pair<double, float>> changes;  // (time s, new scale)
    float final = 1;
};

// Frames of the device's cost at the current scale, each as long as its work or the frame rate's pace.
Trace Simulate(RenderScaleGovernor& g, double seconds, int fps, const std::function<double(float, double)>& costMs,
             double start = 0) {
    Trace r;
    for (double t = start; t < start + seconds;) {
        double ms = costMs(g.Scale(), t);
        double wall = std::max(ms, 1000.0 / fps) / 1000.0;
        if (g.Feed(ms, wall, fps)) r.changes.emplace_back(t, g.Scale());
        t += wall;
    }
    r.final = g.Scale();
    return r;
}

TEST(RenderScale, ASlowDeviceStepsDownATenthAtATimeToTheFloorAndStaysThere) {
    RenderScaleGovernor g;
    // Five times the budget whatever the scale: nothing helps, and it must stop at the floor.
    Trace r = Simulate(g, 60, 30, [](float, double) { return 170.0; });
    ASSERT_EQ(r.changes.size(), 4u);
    const float want[] = {0.9f, 0.8f, 0.7f, 0.6f};
    for (size_t i = 0; i < r.changes.size(); ++i) EXPECT_FLOAT_EQ(r.changes[i].second, want[i]) << i;
    // Slowly: two judged windows a step and the window after a change left alone.
    EXPECT_GE(r.changes[0].first, 1.8);
    for (size_t i = 1; i < r.changes.size(); ++i) EXPECT_GE(r.changes[i].first - r.changes[i - 1].first, 2.9) << i;
    EXPECT_FLOAT_EQ(r.final, RenderScaleGovernor::kFloor);
}

TEST(RenderScale, SettlesWhereTheFrameFitsWithoutFlickering) {
    // A frame of 5 ms fixed work and 40 ms of pixels at full scale, against 30 fps (33.3 ms): 0.8
    // fits (30.6 ms); 0.85 might not (34.5 ms at worst), so it must never try it.
    RenderScaleGovernor g;
    Trace r = Simulate(g, 300, 30, [](float s, double) { return 5 + 40.0 * s * s; });
    EXPECT_FLOAT_EQ(r.final, 0.8f);
    ASSERT_FALSE(r.changes.empty());
    EXPECT_LT(r.changes.back().first, 20.0) << "still changing after settling";
    for (auto [t, s] : r.changes) EXPECT_GE(s, 0.8f) << "went below where it fits at " << t;
}

TEST(RenderScale, ClimbsBackSlowlyWhenTheLoadGoesAway) {
    RenderScaleGovernor g;
    // Busy for half a minute (a pack in thick dust), then an empty stretch where anything fits.
    Trace r = Simulate(g, 120, 30, [](float s, double t) { return t < 30 ? 150.0 * s * s : 12.0 * s * s; });
    EXPECT_FLOAT_EQ(r.final, 1.0f);
    double firstUp = -1;
    int downsAfterUp = 0;
    for (size_t i = 1; i < r.changes.size(); ++i) {
        bool up = r.changes[i].second > r.changes[i - 1].second;
        if (up && firstUp < 0) firstUp = r.changes[i].first;
        if (!up && firstUp >= 0) ++downsAfterUp;
        if (up) EXPECT_NEAR(r.changes[i].second - r.changes[i - 1].second, RenderScaleGovernor::kStepUp, 1e-4);
    }
    EXPECT_GE(firstUp, 34.0) << "stepped up before five calm windows";
    EXPECT_EQ(downsAfterUp, 0);
}

TEST(RenderScale, StallsBadSamplesAndAMissingFrameRateDoNotMoveIt) {
    RenderScaleGovernor g;
    // At 60 fps (a rate of 0 reads as 60): 10 ms frames with one two-second stall every ten seconds.
    Trace r = Simulate(g, 60, 60, [](float, double t) { return std::fmod(t, 10.0) < 0.02 ? 2000.0 : 10.0; });
    EXPECT_TRUE(r.changes.empty());
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(g.Feed(std::numeric_limits<double>::quiet_NaN(), 0.1, 0));
        EXPECT_FALSE(g.Feed(-5, 0.1, 0));
        EXPECT_FALSE(g.Feed(10, std::numeric_limits<double>::infinity(), 0));
    }
    EXPECT_FLOAT_EQ(g.Scale(), 1.0f);
    // With no frame rate set the budget is 60 fps's: 25 ms frames are too slow for it.
    RenderScaleGovernor h;
    for (int i = 0; i < 200; ++i) h.Feed(25, 0.025, 0);
    EXPECT_LT(h.Scale(), 1.0f);
    h.Reset();
    EXPECT_FLOAT_EQ(h.Scale(), 1.0f);
}

TEST(RenderScale, StartsFromTheLastRunsScaleHeldToItsRange) {
    struct Case {
        float stored, start;
    } cases[] = {{0.7f, 0.7f}, {0.6f, 0.6f}, {1.0f, 1.0f}, {0.733f, 0.73f}, {0.3f, 1.0f}, {5.0f, 1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {-1.0f, 1.0f}};
    for (const Case& c : cases) {
        RenderScaleGovernor g;
        g.StartAt(c.stored);
        EXPECT_FLOAT_EQ(g.Scale(), c.start) << c.stored;
    }
    // From the stored floor on a device with room to spare, it climbs back as from any other.
    RenderScaleGovernor g;
    g.StartAt(0.6f);
    Trace r = Simulate(g, 80, 30, [](float s, double) { return 10.0 * s * s; });
    EXPECT_FLOAT_EQ(r.final, 1.0f);
    ASSERT_FALSE(r.changes.empty());
    EXPECT_GE(r.changes[0].first, 5.0) << "stepped up before the start-up window and five calm ones";
}

}  // namespace
