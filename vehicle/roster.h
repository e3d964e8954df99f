// The sixteen cars: their stats for the driving model and the engine voice, and what unlocks each.
// Stored data and the car body assets name a car by its id.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace engine {
class Rng;
}

struct CarDef {
    enum Unlock { Always = 0, ByPoints = 1, ByStunt = 2, ByTitles = 3, ByAll = 4 };

    std::string_view id;
    std::string_view name;  // shown, Turkish
    float torque = 1;
    float topSpeed = 125;  // km/h; also picks the gear count
    float grip = 1;
    float steer = 1;
    float mass = 1300;             // kg
    std::string_view engineSound;  // a recorded clip under "Audio/Engines/"; none synthesises the voice
    float engineMass = 0;          // the weight the engine voice is made for; 0: mass
    float suspension = 1;
    float brake = 1;
    int unlockType = Always;
    int unlockValue = 0;   // points (ByPoints, ByAll)
    int unlockStunt = 0;   // lifetime stunt points (ByStunt, ByAll)
    int unlockTitles = 0;  // championship titles (ByTitles, ByAll)

    // Read from the profile every time, so a car opens the moment its threshold is reached.
    bool IsUnlocked() const;
    // What the garage's lock card asks for, e.g. "40 PUAN".
    std::string UnlockText() const;
    // How far the profile is towards it, e.g. "25/40".
    std::string UnlockProgress() const;
    // The asset path of the car's pre-built body.
    std::string BakedResource() const;
};

namespace Roster {

inline constexpr int Count = 16;
extern const std::array<CarDef, Count> All;

// The first car with that id; "Dakar" (All[0]) when none has it.
const CarDef& Get(std::string_view id);
bool Unlocked(int index);  // an index outside the catalogue is never unlocked
// The profile's selected car, or "Dakar" while that one is locked or unknown.
const CarDef& Selected();
// One car other than exclude, drawn with a single call of rng.
const CarDef& RandomOpponent(engine::Rng& rng, std::string_view exclude);

}  // namespace Roster
