// Random numbers. A small generator of our own (xoshiro128**) so that a seed gives the same sequence
// on every compiler and phone; the global one is seeded by -seed N when given.
#pragma once

#include <cstdint>

namespace engine {

class Rng {
public:
    explicit Rng(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint32_t Next();
    // [0, 1)
    float Value();
    // [lo, hi] for floats; [lo, hi) for integers (hi <= lo gives lo).
    float Range(float lo, float hi);
    int Range(int lo, int hi);

private:
    uint32_t s_[4];
};

namespace Random {
Rng& Global();
void Seed(uint64_t seed);
inline float Value() { return Global().Value(); }
inline float Range(float lo, float hi) { return Global().Range(lo, hi); }
inline int Range(int lo, int hi) { return Global().Range(lo, hi); }
}  // namespace Random

}  // namespace engine
