// The car catalogue and its unlock rules, read against the profile.
#include "vehicle/roster.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "progress/profile.h"

namespace {

// Every catalogue car has its dampers matched to its brakes, and a synthesised engine voice.
constexpr CarDef Car(std::string_view id, std::string_view name, float torque, float topSpeed, float grip,
                     float steer, float mass, float engineMass, float suspensionAndBrake, int unlockType,
                     int points = 0, int stunt = 0, int titles = 0) {
    CarDef c;
    c.id = id;
    c.name = name;
    c.torque = torque;
    c.topSpeed = topSpeed;
    c.grip = grip;
    c.steer = steer;
    c.mass = mass;
    c.engineMass = engineMass;
    c.suspension = suspensionAndBrake;
    c.brake = suspensionAndBrake;
    // unlockType selects which of points, stunt and titles count, so a car that needs a later one
    // passes 0 for those before it: OnStunt, 0, 150 asks for 150 stunt points.
    c.unlockType = unlockType;
    c.unlockValue = points;
    c.unlockStunt = stunt;
    c.unlockTitles = titles;
    return c;
}

constexpr int Open = CarDef::Always, OnPoints = CarDef::ByPoints, OnStunt = CarDef::ByStunt,
              OnTitles = CarDef::ByTitles, OnAllThree = CarDef::ByAll;

constexpr std::string_view Sep = "  ·  ";

// have is capped at need, so 55 points towards 40 read 40/40 rather than 55/40.
std::string Progress(int have, int need) {
    return std::to_string(std::min(have, need)) + "/" + std::to_string(need);
}

}  // namespace

// clang-format off
constexpr std::array<CarDef, Roster::Count> Roster::All{{
    Car("Dakar", "KUM FIRTINASI", 1.00f, 118, 1.00f, 1.25f, 1000, 1300, 1.00f, Open),
    Car("Wrangler", "ÇÖL ŞAHİNİ", 1.06f, 122, 1.03f, 1.22f, 1067, 1500, 1.03f, OnPoints, 40),
    Car("Safari", "SAFARİ KARTALI", 1.12f, 126, 1.06f, 1.19f, 1133, 1650, 1.05f, OnPoints, 100),
    Car("Warthog", "ÇELİK KALKAN", 1.18f, 130, 1.09f, 1.16f, 1200, 2000, 1.08f, OnStunt, 0, 150),
    Car("Pickup", "RÜZGAR PİKABI", 1.24f, 134, 1.12f, 1.13f, 1267, 1450, 1.11f, OnPoints, 280),
    Car("Buggy", "BOZKIR BUGGY'Sİ", 1.30f, 138, 1.15f, 1.10f, 1333, 1000, 1.13f, OnStunt, 0, 400),
    Car("MonsterTruck", "DEV GÖVDE", 1.36f, 142, 1.18f, 1.07f, 1400, 2200, 1.16f, OnPoints, 540),
    Car("DuneBuggy", "KUM ALEVİ", 1.42f, 146, 1.21f, 1.04f, 1467, 950, 1.19f, OnStunt, 0, 900),
    Car("RallyA", "GÖK GÜRÜLTÜSÜ", 1.48f, 150, 1.24f, 1.01f, 1533, 1150, 1.21f, OnPoints, 900),
    Car("BajaBug", "BAJA ŞİMŞEĞİ", 1.54f, 154, 1.27f, 0.98f, 1600, 900, 1.24f, OnTitles, 0, 0, 1),
    Car("Trophy", "ALTIN BAJA", 1.60f, 158, 1.30f, 0.95f, 1667, 1500, 1.27f, OnAllThree, 800, 600, 1),
    Car("RaptorRunner", "ÖNCÜ ALEV", 1.66f, 162, 1.33f, 0.92f, 1733, 1550, 1.29f, OnTitles, 0, 0, 2),
    Car("RallyB", "ALEV RALLİSİ", 1.72f, 166, 1.36f, 0.89f, 1800, 1200, 1.32f, OnStunt, 0, 1500),
    Car("GroupB", "EFSANE 80'LER", 1.78f, 170, 1.39f, 0.86f, 1867, 1100, 1.35f, OnAllThree, 1000, 1200, 3),
    Car("NeonRally", "NEON RALLİ", 1.84f, 174, 1.42f, 0.83f, 1933, 1000, 1.37f, OnAllThree, 1100, 2000, 4),
    Car("FuturoRally", "GELECEK RALLİSİ", 1.90f, 178, 1.45f, 0.80f, 2000, 950, 1.40f, OnAllThree,
        1400, 3000, 6),
}};
// clang-format on

bool CarDef::IsUnlocked() const {
    // Thresholds are inclusive. The three tests run whatever the type, but the switch uses just
    // the ones that apply: Trophy opens at 800 points, 600 stunt points and 1 title together, and
    // two of the three leave it locked.
    bool points = Profile::Points() >= unlockValue;
    bool stunt = Profile::StuntTotal() >= unlockStunt;
    bool titles = Profile::LeagueTitles() >= unlockTitles;
    switch (unlockType) {
        case ByPoints:
            return points;
        case ByStunt:
            return stunt;
        case ByTitles:
            return titles;
        case ByAll:
            return points && stunt && titles;
        // Always lands here, and so does a number outside the enum, since unlockType is a plain
        // int.
        default:
            return true;
    }
}

std::string CarDef::UnlockText() const {
    std::string points = std::to_string(unlockValue) + " PUAN";
    std::string stunt = std::to_string(unlockStunt) + " AKROBASİ PUANI";
    std::string titles = std::to_string(unlockTitles) + " DÜNYA ŞAMPİYONLUĞU";
    switch (unlockType) {
        case ByPoints:
            return points;
        case ByStunt:
            return stunt;
        case ByTitles:
            return titles;
        case ByAll:
            // Sep is a string_view, which does not join to a std::string with +, hence the
            // conversion.
            return points + std::string(Sep) + stunt + std::string(Sep) + titles;
        default:
            return "";
    }
}

// Uses the same cases and order as UnlockText, so the two strings line up part by part; keep both
// in step with IsUnlocked when a rule is added.
std::string CarDef::UnlockProgress() const {
    switch (unlockType) {
        case ByPoints:
            return Progress(Profile::Points(), unlockValue);
        case ByStunt:
            return Progress(Profile::StuntTotal(), unlockStunt);
        case ByTitles:
            return Progress(Profile::LeagueTitles(), unlockTitles);
        case ByAll:
            return Progress(Profile::Points(), unlockValue) + std::string(Sep) +
                   Progress(Profile::StuntTotal(), unlockStunt) + std::string(Sep) +
                   Progress(Profile::LeagueTitles(), unlockTitles);
        default:
            return "";
    }
}

std::string CarDef::BakedResource() const {
    std::string i(id);
    // Dakar gives Cars/Dakar/Dakar_Baked, so the id has to match both the folder and the file
    // name.
    return "Cars/" + i + "/" + i + "_Baked";
}

const CarDef& Roster::Get(std::string_view id) {
    auto it = std::find_if(All.begin(), All.end(), [&](const CarDef& c) { return c.id == id; });
    // The reference points into the static table, so callers may keep it. The fallback is an
    // Always car, which lets Selected rely on All[0] being open.
    return it != All.end() ? *it : All[0];
}

bool Roster::Unlocked(int index) {
    // Tested before the cast below, which would turn a negative index into a huge one.
    if (index < 0 || index >= Count) {
        engine::Log::Warn("ROSTER|no car at index {}; counted as locked", index);
        return false;
    }
    return All[size_t(index)].IsUnlocked();
}

const CarDef& Roster::Selected() {
    const CarDef& car = Get(Profile::SelectedCar());
    // The stored choice may name a car whose threshold is not met. The profile is not rewritten
    // here, so that choice takes effect again once the car is unlocked.
    return car.IsUnlocked() ? car : All[0];
}

const CarDef& Roster::RandomOpponent(engine::Rng& rng, std::string_view exclude) {
    std::array<const CarDef*, Count> candidates{};
    int n = 0;
    for (const CarDef& c : All)
        if (c.id != exclude) candidates[size_t(n++)] = &c;
    // The upper bound must be exclusive: entries from n on are null, or past the end when exclude
    // matches no car and n is 16. Otherwise n is 15, so there is always a car to draw. Locked cars
    // can be drawn too.
    return *candidates[size_t(rng.Range(0, n))];
}
