// The synthesised engine voice: each catalogue car's fundamental, pitch scale and loudness, the shared
// clip cache, the loop's shape, the bursts, and the per-frame pitch and volume.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_source.h"
#include "tests/support/physics_scene.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/car_rules.h"

using car_test::Scene;
using Mode = CarController::Mode;

namespace {

// Magnitude of one frequency in a clip (a single-bin Fourier sum over whole seconds).
double Magnitude(const engine::AudioClip& clip, double hz) {
    // Correlates the clip with a cosine and a sine of the wanted frequency. Over a whole second,
    // different whole frequencies cancel out, so a component at 76 Hz adds nothing at 79 Hz.
    double re = 0, im = 0;
    size_t n = clip.Frames();
    for (size_t i = 0; i < n; ++i) {
        double ph = 6.283185307179586 * hz * double(i) / clip.SampleRate();
        re += clip.Sample(i) * std::cos(ph);
        im += clip.Sample(i) * std::sin(ph);
    }
    // Dividing by the sample count makes the result independent of clip length; a sine of
    // amplitude A reads as A / 2.
    return std::sqrt(re * re + im * im) / double(n);
}

// The fundamentals fit a line from 92 Hz at 900 kg to 38 Hz at 2200 kg, rounded to an even number:
// 1300 kg gives 75.4, so 76. Pitch scale fits (1300 / weight)^0.4, and volume runs from 0.9 to
// 1.25 over the same weights.
TEST(EngineVoice, EveryCatalogueCarHasItsFundamentalPitchAndLoudness) {
    struct Row {
        const char* id;
        float weight;
        int f0;
        float pitch, volume;
    };
    const Row rows[] = {
        {"Dakar", 1300, 76, 1.0f, 1.008f},        {"Wrangler", 1500, 68, 0.944f, 1.062f},
        {"Safari", 1650, 60, 0.909f, 1.102f},     {"Warthog", 2000, 46, 0.842f, 1.196f},
        {"Pickup", 1450, 70, 0.957f, 1.048f},     {"Buggy", 1000, 88, 1.111f, 0.927f},
        {"MonsterTruck", 2200, 38, 0.81f, 1.25f}, {"DuneBuggy", 950, 90, 1.134f, 0.913f},
        {"RallyA", 1150, 82, 1.05f, 0.967f},      {"BajaBug", 900, 92, 1.158f, 0.9f},
        {"Trophy", 1500, 68, 0.944f, 1.062f},     {"RaptorRunner", 1550, 64, 0.932f, 1.075f},
        {"RallyB", 1200, 80, 1.033f, 0.981f},     {"GroupB", 1100, 84, 1.069f, 0.954f},
        {"NeonRally", 1000, 88, 1.111f, 0.927f},  {"FuturoRally", 950, 90, 1.134f, 0.913f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const CarDef& d = Roster::Get(r.id);
        // This weight is separate from the rigid body's mass: the Dakar sounds like 1300 kg but is
        // simulated at 1000.
        float w = CarRules::EngineWeight(&d);
        EXPECT_EQ(w, r.weight);
        EXPECT_EQ(CarRules::EngineFundamental(w), r.f0);
        EXPECT_NEAR(CarRules::EnginePitchScale(w), r.pitch, 0.0006f);
        EXPECT_NEAR(CarRules::EngineVolumeFactor(&d), r.volume, 0.0006f);
    }
    // No car definition means the weight at which the pitch scale is 1. The volume factor is then
    // exactly 1, not the 1.008 that 1300 kg would give.
    EXPECT_EQ(CarRules::EngineWeight(nullptr), 1300);
    EXPECT_EQ(CarRules::EngineVolumeFactor(nullptr), 1);
    // The extremes: heavy engines at 38 Hz throb at 7 Hz, light ones at 92 Hz at 13 Hz.
    EXPECT_EQ(CarRules::EngineFundamental(2600), 38);
    EXPECT_EQ(CarRules::EngineTremolo(2600), 7);
    // Weights outside 900 to 2200 are held at the end values, so 700 kg gets 92 Hz and not more.
    EXPECT_EQ(CarRules::EngineFundamental(700), 92);
    EXPECT_EQ(CarRules::EngineTremolo(700), 13);
}

TEST(EngineVoice, CarsOfOneFundamentalShareOneCachedClip) {
    engine::AudioClip trophy = CarController::EngineClip(1500);
    // Counted after the first request, because that one may itself have added the clip to the
    // cache.
    size_t count = CarController::EngineClipCount();
    engine::AudioClip wrangler = CarController::EngineClip(1500);
    EXPECT_TRUE(trophy == wrangler);
    // The name carries the fundamental and not the weight, so different weights that round to the
    // same frequency can share a clip.
    EXPECT_EQ(trophy.Name(), "engine68");
    EXPECT_EQ(CarController::EngineClipCount(), count);
    // 32.5 rounds to the even 32: 64 Hz, not 66.
    EXPECT_EQ(CarController::EngineClip(1550).Name(), "engine64");
    // One second exactly, so a component at a whole number of hertz ends its last cycle at the
    // loop point. The even fundamental keeps its half frequency whole as well.
    EXPECT_EQ(trophy.Frames(), 44100u);
    EXPECT_EQ(trophy.SampleRate(), 44100);
    EXPECT_EQ(trophy.Channels(), 1);
}

TEST(EngineVoice, TheLoopIsHarmonicsOfItsFundamentalWithoutASeam) {
    struct Case {
        float weight;
        int f0;
        bool subHarmonic;
    };
    const Case cases[] = {{1300, 76, true}, {900, 92, false}, {2200, 38, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.weight);
        engine::AudioClip c = CarController::EngineClip(k.weight);
        double peakAll = 0;
        for (size_t i = 0; i < c.Frames(); ++i) peakAll = std::max(peakAll, double(std::abs(c.Sample(i))));
        EXPECT_LE(peakAll, 0.5 + 1e-6);
        double f1 = Magnitude(c, k.f0), f2 = Magnitude(c, 2 * k.f0);
        // The small constant keeps the tenfold comparison meaningful when the measured value is
        // almost 0.
        double off = Magnitude(c, k.f0 + 3) + 1e-4;  // no component lies there
        EXPECT_GT(f1, 10 * off);
        EXPECT_GT(f2, 10 * off);
        // The undertone at half the fundamental is expected in the 1300 and 2200 kg engines and
        // missing from the light 900 kg one.
        EXPECT_EQ(Magnitude(c, k.f0 / 2.0) > 0.01, k.subHarmonic);
        // The last sample leads smoothly into the first.
        float step = std::abs(c.Sample(0) - c.Sample(c.Frames() - 1));
        float typical = std::abs(c.Sample(1) - c.Sample(0)) + 0.05f;
        // A jump larger than an ordinary step between neighbouring samples would be heard as a
        // click on each pass of the loop.
        EXPECT_LT(step, typical);
    }
}

TEST(EngineVoice, BurstsAreShortSeededAndBounded) {
    engine::AudioClip a = CarController::MakeBurst("pop", 0.5f, 55, 4, 2);
    engine::AudioClip b = CarController::MakeBurst("pop", 0.5f, 55, 4, 2);
    engine::AudioClip shift = CarController::MakeBurst("shift", 0.28f, 70, 0, 1);
    EXPECT_EQ(a.Frames(), 11025u);
    EXPECT_EQ(a.SampleRate(), 22050);
    // The conversion cuts off the fraction, so the expected count uses the same float product to
    // avoid being one sample out.
    EXPECT_EQ(shift.Frames(), size_t(0.28f * 22050));
    bool same = true, crackle = false;
    for (size_t i = 0; i < a.Frames(); ++i) {
        // Exact equality is right here: the same arguments and seed must repeat the noise sample
        // for sample.
        same = same && a.Sample(i) == b.Sample(i);
        EXPECT_LE(std::abs(a.Sample(i)), 0.8f + 1e-6f);
    }
    EXPECT_TRUE(same) << "one seed, one burst";
    // The crackles add noise late in the burst, where the thump has died away.
    for (size_t i = size_t(0.2 * 22050); i < a.Frames(); ++i)
        crackle = crackle || std::abs(a.Sample(i)) > 0.01f;
    EXPECT_TRUE(crackle);
    // The shift burst has no crackles and must have faded to near silence at its end, or it would
    // stop with a click.
    EXPECT_LT(std::abs(shift.Sample(shift.Frames() - 1)), 0.01f);
    physics_test::LogCatcher log;
    // A negative length must still yield a usable clip and leave a message in the log. The catcher
    // is created first so that it sees that message.
    EXPECT_TRUE(CarController::MakeBurst("bad", -1, 50, 2, 1));
    EXPECT_TRUE(log.Has("burst"));
}

// Pitch is revs * 1.5 + 0.75, plus 0.15 at full throttle, all times the car's pitch scale. At idle
// that is 0.3 * 1.5 + 0.75 = 1.2.
TEST(EngineVoice, PitchAndVolumeFollowRevsAndThrottle) {
    Scene s;
    CarController* player = s.Car(Mode::Player, "Dakar");
    CarController* ai = s.Car(Mode::AI, "MonsterTruck", {10, 0, 0});
    engine::AudioSource* src = player->EngineSource();
    ASSERT_NE(src, nullptr);
    // Read before any step has run, so these are the starting volumes: 0.3 for the player's car
    // and 0.35 for an AI car, each times its loudness factor.
    EXPECT_NEAR(src->volume, 0.3f * 1.0077f, 1e-3f);
    EXPECT_NEAR(ai->EngineSource()->volume, 0.35f * 1.25f, 1e-3f);
    EXPECT_TRUE(ai->EngineSource()->spatial);
    EXPECT_FLOAT_EQ(ai->EngineSource()->minDistance, 8);
    EXPECT_FLOAT_EQ(ai->EngineSource()->maxDistance, 150);
    EXPECT_EQ(ai->EngineSource()->clip.Name(), "engine38");
    // Idle: revs 0.3, no throttle: the target is 1.2 and the volume 30 % of the base.
    s.Seconds(3);
    EXPECT_NEAR(src->pitch, 1.2f * player->voice.enginePitchScale, 0.01f);
    EXPECT_NEAR(src->volume, 0.3f * player->voice.engineBaseVol, 0.01f);
    // The same idle target of 1.2 lowered by the heavy engine's scale: 1.2 * 0.81 = 0.972.
    EXPECT_NEAR(ai->EngineSource()->pitch, 1.2f * 0.81f, 0.01f);
    // Full throttle at a held 15 km/h (first gear, revs 0.78): louder, and higher by the revs.
    player->inputEnabled = true;
    CarInput::Gas = true;
    for (int i = 0; i < 200; ++i) {
        // Full gas would speed the car up and shift gears, so the speed is set back to 15 km/h
        // before each step while pitch and volume approach their targets.
        player->Body()->SetVelocity(player->Body()->Forward() * (15 / 3.6f));
        s.Steps(1);
    }
    EXPECT_EQ(player->Gear(), 0);
    // First gear ends at 118 * 0.2^1.045, about 21.95 km/h. At 15 km/h the revs are 0.3 + 0.7 * 15
    // / 21.95 = 0.778, which makes the pitch target below about 2.07.
    EXPECT_NEAR(player->Rpm(), 0.3f + 0.7f * 15 / (118 * std::pow(0.2f, 1.045f)), 0.01f);
    float target = player->Rpm() * 1.5f + 0.75f + 0.15f;
    EXPECT_NEAR(src->pitch / player->voice.enginePitchScale, target, 0.01f);
    EXPECT_GT(src->volume, 0.9f * player->voice.engineBaseVol);
}

}  // namespace
