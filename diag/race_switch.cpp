// RaceSwitch: reading "-race" and writing the finish line.
#include "diag/race_switch.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "progress/profile.h"
#include "race/race_manager.h"
#include "vehicle/car_controller.h"

bool RaceSwitch::Requested() {
    return engine::Args::Has("-race");
}

// Reads six comma-separated numbers by position. A field that is empty, missing or not a whole
// number keeps RaceConfig's own default and is warned about: "4,,3" sets stage 4 and ai 3, leaves
// laps alone and warns for laps, tod, weather and difficulty. Only the form is checked here, not
// the range.
RaceConfigPtr RaceSwitch::Parse(std::string_view text) {
    auto c = std::make_shared<RaceConfig>();
    static constexpr std::array<const char*, 6> names{"stage", "laps", "ai", "tod", "weather", "difficulty"};
    // The order is that of the text and has to match names, which supplies the word for the
    // warning.
    const std::array<int*, 6> fields{&c->stage,     &c->laps,    &c->aiCount,
                                     &c->timeOfDay, &c->weather, &c->difficulty};
    std::string_view rest = text;
    for (size_t i = 0; i < fields.size(); ++i) {
        size_t comma = rest.find(',');
        std::string_view word = rest.substr(0, comma);
        // After the last comma rest becomes empty, so the remaining turns of the loop see empty
        // words.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        int v = 0;
        auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (word.empty() || ec != std::errc() || ptr != word.data() + word.size()) {
            engine::Log::Warn("RACE|-race {}: {} \"{}\" is not a whole number; using {}", text, names[i],
                              word, *fields[i]);
            continue;
        }
        *fields[i] = v;
    }
    if (!rest.empty())
        engine::Log::Warn("RACE|-race {}: \"{}\" after the sixth field is ignored", text, rest);
    return c;
}

// Null means no race was asked for. "-race" without a value still gives a race, made of defaults,
// with six warnings.
RaceConfigPtr RaceSwitch::FromArgs() {
    if (!Requested()) return nullptr;
    return Parse(engine::Args::After("-race").value_or(""));
}

std::string RaceSwitch::FinishedLine(const RaceResult& r) {
    return fmt::format("RACE|finished pos={}/{} time={:.2f} best={:.2f} points={} cup={} forfeited={}",
                       r.position, r.count, r.time, r.bestLap, r.points, r.cup, r.forfeited ? 1 : 0);
}

std::string RaceSwitch::DetailLine(const RaceResult& r) {
    int last = 0;
    // Finds the last place worth printing: an entry counts if its index is below count or its
    // value is not 10. With count 3 and 2,1,3 followed by 10s, "2,1,3" is printed; a 5 at index 5
    // would stretch the list to six entries, the 10s between included. There is no early exit,
    // because the last match is wanted.
    for (int i = 0; i < RaceResult::MaxDrivers; ++i)
        if (r.driverPlaces[size_t(i)] != 10 || i < r.count) last = i;
    std::string places;
    for (int i = 0; i <= last; ++i) places += fmt::format("{}{}", i ? "," : "", r.driverPlaces[size_t(i)]);
    return fmt::format("RACE|detail fastest={} placepoints={} bonus={} places={}", r.fastestLap ? 1 : 0,
                       r.positionPoints, r.bonusPoints, places);
}

std::string RaceSwitch::ProfileLine() {
    engine::Prefs& p = engine::Engine::Current().prefs;
    return fmt::format("RACE|profile races={} wins={} points={} cups={},{},{} bestlap={:.2f}",
                       Profile::Races(), Profile::Wins(), Profile::Points(), Profile::Cups(1),
                       Profile::Cups(2), Profile::Cups(3), p.GetFloat("BestLap", 0));
}

std::vector<std::string> RaceSwitch::CarLines(const RaceManager& race) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < race.racers.size(); ++i) {
        const RaceManager::Racer& r = race.racers[i];
        const CarController* c = r.car.Get();
        // The player and racers without a car get no line, but the grid number stays the index
        // plus one. With the player third of four, the lines carry 1, 2 and 4.
        if (r.isPlayer || !c) continue;
        // The grid placed every car once.
        lines.push_back(fmt::format("RACE|car grid={} laps={} best={:.2f} putbacks={}", i + 1,
                                    std::max(0, r.maxLap), r.bestLap, std::max(0, c->Respawns() - 1)));
    }
    return lines;
}
