// The "-drive -autopilot" run on the fallback ring, heard through the sound device's wave output: the
// engine's pitch, measured from the recording, climbs through each gear and falls at each upshift.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/args.h"
#include "engine/render/camera.h"
#include "tests/support/audio_probe.h"
#include "tests/vehicle/car_scene.h"
#include "diag/drive_session.h"

namespace {

// The fundamental that best explains a window of the recording: the candidate whose first three
// harmonics carry the most energy (the engine's half-frequency undertone is too weak to win).
double DominantPitch(const engine::WavData& d, double atSeconds) {
    const size_t n = 2048;
    size_t start = size_t(atSeconds * d.sampleRate) - n / 2;
    if (start + n > d.Frames()) return 0;
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        double hann = 0.5 - 0.5 * std::cos(6.283185307179586 * double(i) / double(n - 1));
        x[i] = d.samples[(start + i) * size_t(d.channels)] * hann;
    }
    auto mag = [&](double hz) {
        double re = 0, im = 0, w = 6.283185307179586 * hz / d.sampleRate;
        for (size_t i = 0; i < n; ++i) {
            re += x[i] * std::cos(w * double(i));
            im += x[i] * std::sin(w * double(i));
        }
        return std::sqrt(re * re + im * im);
    };
    double best = 0, bestScore = -1;
    for (double f = 70; f <= 260; f += 1) {
        double score = mag(f) + mag(2 * f) + mag(3 * f);
        if (score > bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

TEST(EngineDriveSound, PitchRisesThroughEachGearAndDropsAtEachUpshift) {
    audio_probe::Rig rig("drive");
    engine::Engine& e = rig.engine;
    car_test::ResetGlobals();
    engine::Node* ground = e.CreateNode("TestGround");
    ground->AddComponent<engine::PlaneCollider>();
    engine::Node* routeNode = e.CreateNode("Route");
    auto* route = routeNode->AddComponent<RoutePath>();
    for (int i = 0; i < car_test::RingPoints; ++i) {
        double a = 2 * 3.14159265358979323846 * i / car_test::RingPoints;
        route->points.push_back(car_test::RingCentre +
                                engine::Vec3(float(car_test::RingRadius * std::cos(a)), 0,
                                             float(car_test::RingRadius * std::sin(a))));
    }
    engine::Node* cam = e.CreateNode("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    engine::Args::Set(std::vector<std::string>{"karvelo", "-drive", "-autopilot"});
    DriveSession* drive = DriveSession::Begin(e);
    ASSERT_NE(drive, nullptr);
    CarController* car = drive->car.Get();

    // Gear changes by the engine clock, which the wave output mixes in step with.
    struct Shift {
        double at;
        int gear;
    };
    std::vector<Shift> shifts;
    int gear = car->Gear();
    for (int frame = 0; frame < 60 * 14; ++frame) {
        rig.Frames(1);
        if (car->Gear() != gear) {
            gear = car->Gear();
            shifts.push_back({e.time.realTime, gear});
        }
    }
    engine::WavData d = rig.Recorded();
    ASSERT_GT(d.Frames(), size_t(13 * d.sampleRate));
    // By the rule the car holds about 84 km/h on this ring: up from gear 0 to gear 3, never down.
    ASSERT_EQ(shifts.size(), 3u);
    for (size_t i = 0; i < shifts.size(); ++i) EXPECT_EQ(shifts[i].gear, int(i) + 1);

    double from = 0.5;
    for (size_t i = 0; i <= shifts.size(); ++i) {
        double to = i < shifts.size() ? shifts[i].at : 13.5;
        double early = DominantPitch(d, from + 0.3), late = DominantPitch(d, to - 0.08);
        SCOPED_TRACE(testing::Message() << "gear " << i << " " << from << ".." << to << " s: " << early
                                        << " -> " << late << " Hz");
        if (i < shifts.size()) {
            EXPECT_GT(late, early * 1.15) << "the pitch climbs through the gear";
            double after = DominantPitch(d, to + 0.3);
            EXPECT_LT(after, late * 0.9) << "and drops at the upshift, to " << after << " Hz";
        } else {
            EXPECT_GE(late, early * 0.95) << "in the last gear it holds its pitch at a steady speed";
        }
        from = to;
    }
    // At the top of a gear at full throttle the voice runs at about 2.4 x 76 Hz.
    EXPECT_NEAR(DominantPitch(d, shifts[1].at - 0.08), 2.4 * 76, 22);
    engine::Args::Set(std::vector<std::string>{});
}

}  // namespace
