// Device tilt: SDL's accelerometer readings as the pull of gravity, the smoothing that stands in for a
// gravity sensor, and a desktop having no sensors at all.
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/input/sdl_input.h"

namespace {

// One reading and the answer expected for it. A device at rest measures the push that holds it up,
// so gravity is the opposite vector, and the unit changes from m/s² to g.
struct AccelCase {
    const char* name;
    float sdl[3];          // m/s², as SDL reports the device held still
    engine::Vec3 gravity;  // what the game reads, in g
};

TEST(InputTilt, AccelerometerReadingsBecomeThePullOfGravityInG) {
    const float G = SDL_STANDARD_GRAVITY;
    // Each answer is the reading divided by G and negated: {0.5 G, 0, 0.866 G} becomes {-0.5, 0,
    // -0.866}.
    const AccelCase cases[] = {
        {"face_up_on_a_table", {0, 0, G}, {0, 0, -1}},
        {"upright_in_portrait", {0, G, 0}, {0, -1, 0}},
        {"landscape_left_edge_down", {-G, 0, 0}, {1, 0, 0}},
        {"landscape_right_edge_down", {G, 0, 0}, {-1, 0, 0}},
        {"tilted_half_way", {0.5f * G, 0, 0.866f * G}, {-0.5f, 0, -0.866f}},
    };
    for (const AccelCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Vec3 g = engine::GravityFromSdlAccelerometer(c.sdl);
        EXPECT_NEAR(g.x, c.gravity.x, 1e-5);
        EXPECT_NEAR(g.y, c.gravity.y, 1e-5);
        EXPECT_NEAR(g.z, c.gravity.z, 1e-5);
    }
}

TEST(InputTilt, GravityIsTheSmoothedAccelerometerUnlessThePlatformReportsIt) {
    engine::Input in;
    in.ReportSensors(true, false);
    const engine::Vec3 landscape{1, 0, 0};
    in.ReportAcceleration(landscape);
    in.NewFrame();
    EXPECT_TRUE(in.Tilt().accelerometer);
    EXPECT_FALSE(in.Tilt().gyroscope);
    EXPECT_EQ(in.Tilt().acceleration, landscape) << "raw is raw";
    // The smoothed value starts near x = 0, so a single reading of 1 may close less than half the
    // gap.
    EXPECT_LT(in.Tilt().gravity.x, 0.5f) << "one shake does not turn gravity round";
    // Smoothing advances per reading, not per frame: these 40 reports share one NewFrame and still
    // have to bring gravity within 0.001 of the input.
    for (int i = 0; i < 40; ++i) in.ReportAcceleration(landscape);
    in.NewFrame();
    EXPECT_NEAR(in.Tilt().gravity.x, 1, 1e-3);
    EXPECT_NEAR(in.Tilt().gravity.z, 0, 1e-3);

    // A real gravity reading wins from then on.
    in.ReportGravity({0, -1, 0});
    // Sent after the gravity reading on purpose: smoothing that still ran would pull x away from 0
    // here.
    in.ReportAcceleration(landscape);
    in.NewFrame();
    EXPECT_EQ(in.Tilt().gravity, engine::Vec3(0, -1, 0));
}

TEST(InputTilt, ReadingsThatAreNotNumbersAreDroppedWithOneLine) {
    engine::Input in;
    int warnings = 0;
    // The hook holds a reference to the local counter, so it has to be removed before the test
    // returns.
    int hook = engine::Log::AddHook(
        [&](engine::LogLevel l, std::string_view) { warnings += l != engine::LogLevel::Info; });
    in.ReportAcceleration({0, 0, -1});
    for (int i = 0; i < 5; ++i) in.ReportAcceleration({std::nanf(""), 0, 0});
    in.ReportTouch(1, engine::TouchPhase::Began, {INFINITY, 0});
    engine::Log::RemoveHook(hook);
    in.NewFrame();
    // Five NaN readings and one infinite touch share a single warning, which keeps a broken sensor
    // from flooding the log.
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(in.Tilt().acceleration, engine::Vec3(0, 0, -1));
    EXPECT_EQ(in.TouchCount(), 0);
}

TEST(InputTilt, ADesktopHasNoTiltSensors) {
    engine::Input in;
    engine::StartSdlInput(in);
    in.NewFrame();
    EXPECT_FALSE(in.Tilt().accelerometer);
    EXPECT_FALSE(in.Tilt().gyroscope);
    EXPECT_EQ(in.Tilt().gravity, engine::Vec3(0, 0, -1)) << "a phone lying flat: no tilt";
    engine::StopSdlInput();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

}  // namespace
