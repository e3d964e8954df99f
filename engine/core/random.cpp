/*
 * Expands one 64-bit seed into four 32-bit state words and steps them for each draw, so the same
 * seed and the same calls give the same numbers. The global generator starts from the clock until
 * it is seeded.
 */
#include "engine/core/random.h"

#include <chrono>

namespace engine {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
}  // namespace

void Rng::Seed(uint64_t seed) {
    uint64_t a = SplitMix(seed), b = SplitMix(seed);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32) | 1u;  // never all zero
}

uint32_t Rng::Next() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

float Rng::Value() { return float(Next() >> 8) * (1.0f / 16777216.0f); }

float Rng::Range(float lo, float hi) {
    // 24 bits over the closed interval, so both ends can come up.
    return lo + (hi - lo) * (float(Next() >> 8) * (1.0f / 16777215.0f));
}

// An empty range returns lo without a draw, so the sequence does not advance. Otherwise the draw
// is scaled by the span and the high half kept: for 10 to 13, 0x80000000 gives (3 * 2^31) >> 32 =
// 1, so 11.
int Rng::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
    return int(int64_t(lo) + int64_t((uint64_t(Next()) * span) >> 32));
}

namespace Random {
Rng& Global() {
    static Rng rng(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return rng;
}
void Seed(uint64_t seed) { Global().Seed(seed); }
}  // namespace Random

}  // namespace engine
