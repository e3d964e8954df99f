// The interface sounds: the clips' sizes and shapes, which one a label plays, and what the recorded
// mix holds for a click and a thunder clap.
#include "ui/ui_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"
#include "support/audio_probe.h"

namespace {

using audio_probe::Rig;

// Energy of a tone at freq over samples [from, to) (Goertzel).
double ToneEnergy(const std::vector<float>& s, size_t from, size_t to, double freq, double rate) {
    // `k` is the filter's only coefficient, so one pass over the samples measures a single
    // frequency without a full transform.
    const double k = 2 * std::cos(2 * 3.14159265358979 * freq / rate);
    double a = 0, b = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) {
        double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    // The squared strength of the tone, not divided by the window's length, so only results from
    // windows of the same length can be compared.
    return a * a + b * b - k * a * b;
}

// Root mean square of the samples in [from, to). There is no bounds check: `to` must be above
// `from` and at most the vector's size.
double WindowRms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

struct ClipCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
    // clips through UiSound's static members.
    engine::AudioClip (*make)();
    size_t samples;
    const char* clipName;
};

TEST(UiSound, ClipsHaveTheirExactSampleCounts) {
    engine::Engine e;
    // Fills the shared click and back clips, which the last two rows of the table read.
    UiSound::Ensure();
    const ClipCase cases[] = {
        {"click", [] { return UiSound::Make(480, 660, 0.11f); }, 2426, "ui"},
        {"back", [] { return UiSound::Make(330, 210, 0.14f); }, 3087, "ui"},
        {"thunder", [] { return engine::AudioClip::Create("thunder", UiSound::ThunderSamples(), 22050); },
         66150, "thunder"},
        {"ensured_click", [] { return UiSound::click; }, 2426, "ui"},
        {"ensured_back", [] { return UiSound::back; }, 3087, "ui"},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::AudioClip clip = c.make();
        ASSERT_TRUE(clip);
        // The counts are length times rate: 0.11 * 22050 = 2425.5 is rounded up to 2426, 0.14 *
        // 22050 = 3087, and three seconds give 66150.
        EXPECT_EQ(clip.Frames(), c.samples);
        EXPECT_EQ(clip.SampleRate(), 22050);
        EXPECT_EQ(clip.Channels(), 1);
        EXPECT_EQ(clip.Name(), c.clipName);
        // ASSERT ends the test at the first sample out of range, which avoids thousands of equal
        // failures for one clip.
        for (size_t i = 0; i < clip.Frames(); ++i) ASSERT_LE(std::fabs(clip.Sample(i)), 1.0f);
    }
}

struct SweepCase {
    const char* name;
    float f0, f1, len;
};

TEST(UiSound, ClicksSweepBetweenTheirPitchesAndDieAway) {
    const SweepCase cases[] = {{"click_rises", 480, 660, 0.11f}, {"back_falls", 330, 210, 0.14f}};
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> s = UiSound::ClickSamples(c.f0, c.f1, c.len);
        ASSERT_EQ(s, UiSound::ClickSamples(c.f0, c.f1, c.len)) << "the same every time";
        const size_t n = s.size(), w = 441;  // 20 ms windows at the start and the end
        // The window starts at sample 60 to leave out the noise burst. Four times the energy means
        // twice the amplitude, so the starting pitch has to dominate clearly; the next line asks
        // the same of the end pitch.
        EXPECT_GT(ToneEnergy(s, 60, 60 + w, c.f0, 22050), 4 * ToneEnergy(s, 60, 60 + w, c.f1, 22050));
        EXPECT_GT(ToneEnergy(s, n - w, n, c.f1, 22050), 4 * ToneEnergy(s, n - w, n, c.f0, 22050));
        // exp(-24 t): the level 50 ms later is e^-1.2 of the earlier one (the tone's level stays put).
        const double early = WindowRms(s, 220, 661), late = WindowRms(s, 220 + 1102, 661 + 1102);
        // e^-1.2 is about 0.30, so the later window must have between 0.24 and 0.36 of the earlier
        // level.
        EXPECT_NEAR(late / early, std::exp(-1.2), 0.06);
        // The noise burst is the first 60 samples only: after it the curve is smooth (small second
        // differences), in it rough.
        auto bend = [&](size_t i) { return std::fabs(double(s[i + 1]) - 2.0 * s[i] + s[i - 1]); };
        double noisy = 0, smooth = 0;
        // `bend(i)` reads one sample on each side, so this loop stays within samples 0 to 59 and
        // the next one starts at 61 to stay clear of them.
        for (size_t i = 1; i < 59; ++i) noisy = std::max(noisy, bend(i));
        for (size_t i = 61; i + 1 < n; ++i) smooth = std::max(smooth, bend(i));
        EXPECT_GT(noisy, 4 * smooth);
    }
}

TEST(UiSound, ThunderSwellsThenFadesOverThreeSeconds) {
    std::vector<float> s = UiSound::ThunderSamples();
    ASSERT_EQ(s.size(), 66150u);
    const double swell = WindowRms(s, 0, 551), full = WindowRms(s, 2756, 8820);  // 0-25 ms, 125-400 ms
    const double tail = WindowRms(s, 55125, 66150);                              // 2.5-3 s
    EXPECT_LT(swell, 0.5 * full);
    EXPECT_LT(tail, 0.25 * full);
    // The end is quiet but not silent: the thunder fades out over its whole length and is not cut
    // off early.
    EXPECT_GT(tail, 0.0);
    EXPECT_EQ(s, UiSound::ThunderSamples());
}

struct LabelCase {
    const char* label;
    bool back;
};

TEST(UiSound, LabelsThatSayGeriPlayTheBackSoundInTheMix) {
    // Told apart by length in the recording: 2426 or 3087 samples at 22050 Hz, over the random pitch.
    const LabelCase cases[] = {
        {"", false},     {"<", false},    {"GERİ", true},   {"ANA MENÜYE GERİ DÖN", true},
        {"geri", false}, {"GERI", false}, {"BAŞLA", false},
    };
    // A fixed seed makes the random pitches the same on each run.
    engine::Random::Seed(77);
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig(c.back ? "back" : "click");
        rig.Frames(2);
        UiSound::Click(c.label);
        const float pitch = UiSound::src->pitch;
        EXPECT_NEAR(pitch, 1, 0.04f + 1e-6f);
        rig.Seconds(0.4);
        engine::WavData d = rig.Recorded();
        auto [from, to] = audio_probe::Audible(d, 1e-4);
        const double heard = double(to - from) / 44100;
        // A higher pitch plays the clip faster and so shorter. At the extremes a click lasts up to
        // 0.1146 s and a back sound at least 0.1346 s, so the two cannot be confused.
        const double expected = (c.back ? 3087 : 2426) / 22050.0 / pitch;
        EXPECT_NEAR(heard, expected, 0.0015);
    }
}

TEST(UiSound, ARecordedClickDecaysAsItsEnvelope) {
    Rig rig;
    UiSound::Click();
    const float pitch = UiSound::src->pitch;
    rig.Seconds(0.3);
    engine::WavData d = rig.Recorded();
    auto [from, to] = audio_probe::Audible(d);
    ASSERT_GT(to, from);
    // Windows of 10 ms from 10 ms in (past the noise): each 20 ms later is e^(-24 * 0.02 * pitch) down.
    double prev = 0;
    for (int k = 0; k < 4; ++k) {
        // At 44100 Hz, 441 samples are 10 ms and 882 are 20 ms. The last window ends 80 ms in,
        // before even the fastest click is over.
        size_t a = from + 441 + size_t(k) * 882;
        double level = audio_probe::Rms(d, a, a + 441);
        // At pitch 1 the ratio is e^-0.48, about 0.62. The first window has none before it to
        // compare with.
        if (k > 0) EXPECT_NEAR(level / prev, std::exp(-24 * 0.02 * pitch), 0.08) << "window " << k;
        prev = level;
    }
    EXPECT_GT(audio_probe::Peak(d), 0.1);
}

TEST(UiSound, TheFirstClickMakesTheNodeLaterOnesReuseIt) {
    Rig rig;
    EXPECT_EQ(rig.engine.Find("UiSound"), nullptr);
    UiSound::Click("");
    engine::Node* node = rig.engine.Find("UiSound");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetScene(), &rig.engine.PersistentScene()) << "survives stage loads";
    engine::AudioSource* s = UiSound::src.Get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(&s->GetNode(), node);
    EXPECT_FALSE(s->spatial);
    // This setting lets the click through while the game's audio is paused.
    EXPECT_TRUE(s->ignoreListenerPause);
    EXPECT_FALSE(s->IsPlaying()) << "one-shots only; the source never plays by itself";
    const engine::AudioClip click = UiSound::click;
    std::vector<float> pitches;
    for (int i = 0; i < 20; ++i) {
        // Alternates between the two clips, so both have to go through the same node and source.
        UiSound::Click(i % 2 ? "GERİ" : "");
        pitches.push_back(s->pitch);
    }
    EXPECT_EQ(UiSound::src.Get(), s);
    EXPECT_TRUE(UiSound::click == click) << "clips are made once";
    size_t nodes = 0;
    for (size_t i = 0; i < rig.engine.PersistentScene().RootCount(); ++i)
        nodes += rig.engine.PersistentScene().Root(i)->Name() == "UiSound";
    EXPECT_EQ(nodes, 1u);
    auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
    EXPECT_GE(*lo, 0.96f);
    EXPECT_LE(*hi, 1.04f);
    // A constant pitch would pass the two range checks above, so the spread is checked as well.
    EXPECT_GT(*hi - *lo, 0.02f) << "the pitch varies from click to click";
}

TEST(UiSound, ClicksAreHeardOnThePauseScreenAndThunderIsNot) {
    Rig rig;
    rig.engine.gameAudioPaused = true;
    UiSound::Click("DEVAM");
    rig.Seconds(0.3);
    EXPECT_GT(audio_probe::Peak(rig.Recorded()), 0.05) << "the click plays through the pause";

    // Thunder: pitch 1, volume 0.9, three seconds, swelling in.
    rig.engine.gameAudioPaused = false;
    // The recording runs on from the click, so the thunder's windows are counted from here.
    const size_t start = rig.Recorded().Frames();
    UiSound::Thunder();
    // The click before it left a random pitch on the shared source, so Thunder has to set its own.
    EXPECT_FLOAT_EQ(UiSound::src->pitch, 1);
    ASSERT_TRUE(UiSound::thunder);
    EXPECT_EQ(UiSound::thunder.Name(), "thunder");
    rig.Seconds(3.5);
    engine::WavData d = rig.Recorded();
    const double swell = audio_probe::Rms(d, start, start + 1100);
    const double loud = audio_probe::Rms(d, start + 6000, start + 17000);
    // Starts about 45 ms after the three seconds are over, and the 3.5 s recorded leave enough to
    // measure.
    const double after = audio_probe::Rms(d, start + 3 * 44100 + 2000, d.Frames());
    EXPECT_LT(swell, 0.5 * loud);
    EXPECT_EQ(after, 0.0) << "over after three seconds";
}

}  // namespace
