// Composes and renders the menu track "Music/RacingGameMenu" at build time: a bright, driving rock
// tune in A major, 128 beats a minute, 32 bars (exactly 60 s), written as a 16-bit stereo WAV.
// Usage: compose_music OUT.wav
//
// The piece is rendered onto a circle: whatever rings past the last bar (cymbal and guitar tails, the
// lead's echoes) is added to the first bars, and the echo runs twice round so its state where the
// loop closes is the state it started with. So the loop has no seam to hide.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/wav_file.h"

namespace {

constexpr int Rate = 44100;
constexpr double Bpm = 128;
constexpr int Bars = 32;
constexpr double BeatSec = 60.0 / Bpm;
constexpr double BarSec = 4 * BeatSec;
constexpr double EighthSec = BeatSec / 2;
constexpr size_t Frames = size_t(Bars * BarSec * Rate + 0.5);  // 2 646 000
constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2 * Pi;

double Midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

// A small deterministic noise source, so every build writes the same file.
struct Noise {
    uint32_t s = 0x2545F491u;
    double Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return double(s) / 2147483648.0 - 1.0;
    }
};

// One stereo bus on the loop's circle.
struct Bus {
    std::vector<float> l = std::vector<float>(Frames), r = std::vector<float>(Frames);
    void Add(size_t frame, double v, double pan) {  // pan -1 left .. 1 right, equal power
        const double a = (pan + 1) * Pi / 4;
        const size_t i = frame % Frames;
        l[i] += float(v * std::cos(a));
        r[i] += float(v * std::sin(a));
    }
};

size_t At(double seconds) {
    return size_t(std::llround(seconds * Rate));
}

// Band-limited saw and pulse (polyBLEP), so high notes do not fizz.
double Blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}
double Saw(double phase, double dt) {
    return 2 * phase - 1 - Blep(phase, dt);
}
double Pulse(double phase, double dt, double width) {
    double p2 = phase + (1 - width);
    p2 -= std::floor(p2);
    return Saw(phase, dt) - Saw(p2, dt);
}

// A two-pole low-pass (state-variable form), re-tunable per sample.
struct LowPass {
    double lowState = 0, band = 0;
    double Run(double x, double cutoff, double q = 0.7) {
        const double f = 2 * std::sin(Pi * std::min(cutoff, Rate / 6.0) / Rate);
        lowState += f * band;
        const double high = x - lowState - band / q;
        band += f * high;
        return lowState;
    }
};

// --- The score -----------------------------------------------------------------------------------

// Chords by bar as MIDI roots (A2 = 45) and whether they are minor.
struct Chord {
    int root;
    bool minor;
};
constexpr Chord A{45, false}, E{40, false}, Fsm{42, true}, D{38, false};
constexpr std::array<Chord, Bars> Progression = {
    A,   E, Fsm, D, A,   E, D, E,  // intro: band alone
    A,   E, Fsm, D, A,   E, D, E,  // the hook
    Fsm, D, A,   E, Fsm, D, E, E,  // the lift: sustained chords and the arpeggio
    A,   E, Fsm, D, A,   E, D, E,  // the hook again, higher and busier, and a fill back to the top
};

struct Note {
    int bar;
    double start;   // in eighths from the bar's start
    double length;  // in eighths
    int pitch;      // MIDI
};

// The hook, eight bars; the lift's tune, eight bars.
const std::vector<Note> Hook = {
    {0, 0, 2, 76}, {0, 2, 1, 73}, {0, 3, 1, 76}, {0, 4, 2, 81}, {0, 6, 1, 80}, {0, 7, 1, 78}, {1, 0, 3, 76},
    {1, 3, 1, 71}, {1, 4, 2, 68}, {1, 6, 2, 71}, {2, 0, 2, 73}, {2, 2, 1, 69}, {2, 3, 1, 73}, {2, 4, 2, 78},
    {2, 6, 1, 76}, {2, 7, 1, 73}, {3, 0, 3, 74}, {3, 3, 1, 73}, {3, 4, 2, 71}, {3, 6, 2, 69}, {4, 0, 2, 76},
    {4, 2, 1, 73}, {4, 3, 1, 76}, {4, 4, 2, 81}, {4, 6, 1, 83}, {4, 7, 1, 85}, {5, 0, 3, 83}, {5, 3, 1, 80},
    {5, 4, 2, 76}, {5, 6, 2, 80}, {6, 0, 2, 78}, {6, 2, 1, 76}, {6, 3, 1, 74}, {6, 4, 2, 78}, {6, 6, 2, 81},
    {7, 0, 4, 80}, {7, 4, 2, 83},
};
const std::vector<Note> Lift = {
    {0, 0, 4, 85}, {0, 4, 4, 81}, {1, 0, 4, 78}, {1, 4, 4, 81}, {2, 0, 4, 76}, {2, 4, 4, 85},
    {3, 0, 6, 83}, {3, 6, 2, 80}, {4, 0, 4, 81}, {4, 4, 4, 85}, {5, 0, 4, 86}, {5, 4, 2, 85},
    {5, 6, 2, 83}, {6, 0, 8, 83}, {7, 0, 4, 80}, {7, 4, 4, 83},
};

double BarStart(int bar) {
    return bar * BarSec;
}

// --- Instruments -----------------------------------------------------------------------------------

void Kick(Bus& b, double at, double gain) {
    const size_t s = At(at), n = At(0.45);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        phase += (48 + 120 * std::exp(-t * 30)) / Rate;
        const double v =
            std::sin(TwoPi * phase) * std::exp(-t * 6.5) + (t < 0.004 ? 0.4 * (1 - t / 0.004) : 0);
        b.Add(s + i, v * gain, 0);
    }
}

void Snare(Bus& b, Noise& rnd, double at, double gain, double pan = 0) {
    const size_t s = At(at), n = At(0.32);
    double prev = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double w = rnd.Next();
        const double bright = w - prev;  // a first difference: the noise without its low end
        prev = w;
        const double body = (std::sin(TwoPi * 185 * t) + 0.5 * std::sin(TwoPi * 330 * t)) * std::exp(-t * 22);
        const double v = 0.55 * body + 0.5 * bright * std::exp(-t * 13);
        b.Add(s + i, v * gain, pan);
    }
}

void Tom(Bus& b, double at, double pitchHz, double gain, double pan) {
    const size_t s = At(at), n = At(0.35);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        phase += pitchHz * (1 + 0.6 * std::exp(-t * 25)) / Rate;
        b.Add(s + i, std::sin(TwoPi * phase) * std::exp(-t * 9) * gain, pan);
    }
}

void Hat(Bus& b, Noise& rnd, double at, double decay, double gain, double pan) {
    const size_t s = At(at), n = At(std::min(6.0 / decay, 0.6));
    double prev = 0, prev2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double w = rnd.Next();
        const double high = w - 2 * prev + prev2;  // second difference: only the hiss
        prev2 = prev;
        prev = w;
        b.Add(s + i, 0.25 * high * std::exp(-t * decay) * gain, pan);
    }
}

void Crash(Bus& b, Noise& rnd, double at, double gain) {
    const size_t s = At(at), n = At(2.4);
    double prevL = 0, prevR = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double wl = rnd.Next(), wr = rnd.Next();
        const double env = std::exp(-t * 2.0) * gain * 0.22;
        b.Add(s + i, (wl - prevL) * env, -0.6);
        b.Add(s + i, (wr - prevR) * env, 0.6);
        prevL = wl;
        prevR = wr;
    }
}

// Eighth-note bass: a filtered saw over a sine an octave down, plucked.
void Bass(Bus& b, double at, double len, int pitch, double gain) {
    const size_t s = At(at), n = At(len + 0.05);
    const double f = Midi(pitch), dt = f / Rate;
    double phase = 0;
    LowPass lp;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double env =
            std::min(t / 0.003, 1.0) * std::exp(-t * 3) * (t > len ? std::exp(-(t - len) * 90) : 1);
        const double saw = lp.Run(Saw(phase, dt), 500 + 1700 * std::exp(-t * 14), 0.9);
        const double sub = std::sin(TwoPi * phase);
        phase += dt;
        phase -= std::floor(phase);
        b.Add(s + i, (0.7 * saw + 0.55 * sub) * env * gain, 0);
    }
}

// A power chord (root, fifth, octave) through a fuzz: muted eighths, or let ring.
void Guitar(Bus& b, double at, double len, int root, bool muted, double gain, double pan, double detune) {
    const size_t s = At(at), n = At(len + (muted ? 0.04 : 0.5));
    const double freqs[3] = {Midi(root + 12) * detune, Midi(root + 19) * detune, Midi(root + 24) * detune};
    double phase[3] = {0.1, 0.4, 0.7};
    LowPass tone;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        double x = 0;
        for (int k = 0; k < 3; ++k) {
            const double dt = freqs[k] / Rate;
            x += Saw(phase[k], dt) * (k == 2 ? 0.6 : 1.0);
            phase[k] += dt;
            phase[k] -= std::floor(phase[k]);
        }
        const double fuzz = std::tanh(3.2 * x) * 0.6;
        const double body = muted ? std::exp(-t * 11) : std::exp(-t * 0.9);
        const double release = t > len ? std::exp(-(t - len) * (muted ? 120 : 9)) : 1;
        const double cutoff = muted ? 1400 + 1600 * std::exp(-t * 20) : 3200;
        b.Add(s + i, tone.Run(fuzz, cutoff, 0.8) * std::min(t / 0.002, 1.0) * body * release * gain, pan);
    }
}

// The lead: a narrow pulse and a saw, with vibrato that comes in as the note holds.
void Lead(Bus& b, double at, double len, int pitch, double gain, double pan, double brightness) {
    const size_t s = At(at), n = At(len + 0.12);
    const double f = Midi(pitch);
    double phase = 0;
    LowPass lp;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double vib =
            1 + 0.009 * std::min(std::max(t - 0.18, 0.0) / 0.2, 1.0) * std::sin(TwoPi * 5.6 * t);
        const double dt = f * vib / Rate;
        const double x = 0.6 * Pulse(phase, dt, 0.3) + 0.4 * Saw(phase, dt);
        phase += dt;
        phase -= std::floor(phase);
        const double env = std::min(t / 0.008, 1.0) * (0.75 + 0.25 * std::exp(-t * 8)) *
                           (t > len ? std::exp(-(t - len) * 40) : 1);
        b.Add(s + i, lp.Run(x, brightness * (1 + 0.5 * std::exp(-t * 10)), 0.9) * env * gain, pan);
    }
}

// Sixteenth-note plucks over the chord's tones.
void Arp(Bus& b, double at, int pitch, double gain, double pan) {
    const size_t s = At(at), n = At(0.2);
    const double f = Midi(pitch);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / Rate;
        const double dt = f / Rate;
        const double x = Pulse(phase, dt, 0.5) * 0.5 + std::sin(TwoPi * phase) * 0.5;
        phase += dt;
        phase -= std::floor(phase);
        b.Add(s + i, x * std::min(t / 0.002, 1.0) * std::exp(-t * 22) * gain, pan);
    }
}

// A stereo echo on the circle: run twice round so the line is warm where the loop starts.
void Echo(Bus& in, Bus& out, double delaySec, double feedback, double wet) {
    const size_t d = At(delaySec);
    std::vector<float> lineL(d), lineR(d);
    size_t w = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < Frames; ++i) {
            const float dl = lineL[w], dr = lineR[w];
            // Ping-pong: each repeat crosses to the other side.
            lineL[w] = float(in.l[i] + feedback * dr);
            lineR[w] = float(in.r[i] + feedback * dl);
            w = (w + 1) % d;
            if (pass == 1) {
                out.l[i] += float(in.l[i] + wet * dl);
                out.r[i] += float(in.r[i] + wet * dr);
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_music OUT.wav\n");
        return 2;
    }
    const std::string out = argv[1];
    Noise rnd;
    Bus drums, bass, guitars, lead, arp;

    for (int bar = 0; bar < Bars; ++bar) {
        const double t0 = BarStart(bar);
        const int section = bar / 8;
        const bool lastBar = bar == Bars - 1, lift = section == 2, finale = section == 3;
        const Chord c = Progression[size_t(bar)];

        // Drums: kick on 1, the "and" of 2 and 3; snare on 2 and 4; eighth hats, sixteenths in the finale.
        if (bar % 8 == 0) Crash(drums, rnd, t0, 0.9);
        const int fillFrom = lastBar ? 4 : 8;  // the last bar turns into a fill from beat 3
        for (int e = 0; e < 8; ++e) {
            const double t = t0 + e * EighthSec;
            if (e >= fillFrom) break;
            if (e == 0 || e == 3 || e == 4 || (lift && e == 7)) Kick(drums, t, 0.9);
            if (e == 2 || e == 6) Snare(drums, rnd, t, 0.75);
            const bool open = e == 7 && !lift;
            Hat(drums, rnd, t, open ? 10 : 55, e % 2 ? 0.9 : 0.6, 0.3);
            if (finale) Hat(drums, rnd, t + EighthSec / 2, 70, 0.35, 0.35);
        }
        if (lastBar) {
            // Toms down the kit, then snare sixteenths into the crash at the top of the loop.
            const double f = t0 + 2 * BeatSec, s16 = EighthSec / 2;
            Tom(drums, f, 196, 0.8, 0.4);
            Tom(drums, f + s16, 196, 0.7, 0.4);
            Tom(drums, f + 2 * s16, 147, 0.8, 0);
            Tom(drums, f + 3 * s16, 147, 0.7, 0);
            Tom(drums, f + 4 * s16, 110, 0.85, -0.4);
            Tom(drums, f + 5 * s16, 110, 0.75, -0.4);
            for (int k = 6; k < 8; ++k) Snare(drums, rnd, f + k * s16, 0.55 + 0.1 * (k - 6));
            Kick(drums, f, 0.8);
            Kick(drums, f + 4 * s16, 0.8);
        }

        // Bass: driving eighths on the root, the octave on the last eighth.
        for (int e = 0; e < 8; ++e) {
            const int pitch = c.root + (e == 7 ? 12 : 0);
            Bass(bass, t0 + e * EighthSec, EighthSec * 0.85, pitch, lift && e % 2 ? 0.6 : 0.8);
        }

        // Rhythm guitars, double-tracked left and right: muted eighths, ringing chords in the lift.
        if (lift) {
            Guitar(guitars, t0, BarSec * 0.95, c.root, false, 0.32, -0.75, 1.0);
            Guitar(guitars, t0 + 0.012, BarSec * 0.95, c.root, false, 0.32, 0.75, 1.003);
        } else {
            for (int e = 0; e < 8; ++e) {
                const double t = t0 + e * EighthSec;
                const bool accent = e == 0 || e == 3 || e == 6;
                const double g = accent ? 0.36 : 0.24;
                Guitar(guitars, t, EighthSec * 0.8, c.root, !accent || section == 0, g, -0.75, 1.0);
                Guitar(guitars, t + 0.009, EighthSec * 0.8, c.root, !accent || section == 0, g, 0.75, 1.003);
            }
        }

        // Arpeggio in the lift: root, third, fifth, octave up and down in sixteenths.
        if (lift) {
            const int third = c.minor ? 3 : 4;
            const int shape[8] = {0, third, 7, 12, 19, 12, 7, third};
            for (int k = 0; k < 16; ++k)
                Arp(arp, t0 + k * EighthSec / 2, c.root + 24 + shape[k % 8], 0.2, k % 2 ? 0.5 : -0.5);
        }
    }

    // The tunes: the hook in bars 9-16 and, an octave up with a lower double, in 25-32; the lift in
    // between.
    for (const Note& n : Hook) {
        const double at = BarStart(8 + n.bar) + n.start * EighthSec, len = n.length * EighthSec * 0.92;
        Lead(lead, at, len, n.pitch, 0.32, 0, 3600);
        Lead(lead, BarStart(24 + n.bar) + n.start * EighthSec, len, n.pitch + 12, 0.22, 0.15, 5200);
        Lead(lead, BarStart(24 + n.bar) + n.start * EighthSec, len, n.pitch, 0.2, -0.15, 3000);
    }
    for (const Note& n : Lift)
        Lead(lead, BarStart(16 + n.bar) + n.start * EighthSec, n.length * EighthSec * 0.95, n.pitch, 0.26, 0,
             4200);

    Bus mix;
    Echo(lead, mix, 3 * EighthSec, 0.32, 0.35);
    for (size_t i = 0; i < Frames; ++i) {
        mix.l[i] += 0.9f * drums.l[i] + 0.85f * bass.l[i] + 0.75f * guitars.l[i] + arp.l[i];
        mix.r[i] += 0.9f * drums.r[i] + 0.85f * bass.r[i] + 0.75f * guitars.r[i] + arp.r[i];
    }

    // Loudness: a gentle saturation, the kick's clicks' offset taken out, then the peak set to -1 dBFS.
    double meanL = 0, meanR = 0;
    for (size_t i = 0; i < Frames; ++i) {
        mix.l[i] = float(std::tanh(1.2 * mix.l[i]));
        mix.r[i] = float(std::tanh(1.2 * mix.r[i]));
        meanL += mix.l[i];
        meanR += mix.r[i];
    }
    meanL /= double(Frames);
    meanR /= double(Frames);
    double peak = 0;
    for (size_t i = 0; i < Frames; ++i) {
        mix.l[i] = float(mix.l[i] - meanL);
        mix.r[i] = float(mix.r[i] - meanR);
        peak = std::max({peak, double(std::fabs(mix.l[i])), double(std::fabs(mix.r[i]))});
    }
    const double scale = peak > 0 ? std::pow(10.0, -1.0 / 20) / peak : 1;
    std::vector<float> interleaved(2 * Frames);
    for (size_t i = 0; i < Frames; ++i) {
        interleaved[2 * i] = float(mix.l[i] * scale);
        interleaved[2 * i + 1] = float(mix.r[i] * scale);
    }

    std::error_code ec;
    if (auto dir = std::filesystem::path(out).parent_path(); !dir.empty())
        std::filesystem::create_directories(dir, ec);
    std::string error;
    if (!engine::WriteWav(out, Rate, 2, engine::WavEncoding::Pcm16, interleaved, error)) {
        std::fprintf(stderr, "compose_music: %s\n", error.c_str());
        return 1;
    }
    std::printf("compose_music: %s, %.1f s, %d bars at %.0f bpm, stereo %d Hz\n", out.c_str(),
                double(Frames) / Rate, Bars, Bpm, Rate);
    return 0;
}
