#include "race/race_manager.h"

#include <fmt/format.h>

engine::Routine RaceManager::BeginRoutine(RaceConfigPtr config, std::function<void(float)> progress) {
    cfg = std::move(config);
    if (progress) progress(0);
    co_await engine::NextFrame();
    if (progress) progress(1);
}

std::string RaceManager::DebugInfo() const {
    if (!cfg) return "race (not set up)";
    return fmt::format("race stage={} laps={} ai={} finished={}", cfg->stage, cfg->laps, cfg->aiCount,
                       finished ? 1 : 0);
}
