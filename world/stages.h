// The twenty race stages, in their fixed order: races and rooms name a stage by index, stored data by
// its id. A stage's world is the scene "Stage_" + id.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/core/color.h"

struct StageDef {
    std::string_view id;
    std::string_view name;         // display name, Turkish, in capitals
    std::string_view description;  // one line, Turkish
    engine::Color dust{0.95f, 0.86f, 0.70f, 0.60f};

    std::string SceneName() const { return "Stage_" + std::string(id); }
};

namespace Stages {

extern const std::array<StageDef, 20> All;

inline constexpr int Count = 20;
// An index out of range is clamped into the catalogue (below 0 gives 0, above 19 gives 19).
int Clamp(int index);
const StageDef& At(int index);
// The first stage with that id; 0 when none has it (the flat fallback stage's "fallback" included).
int IndexOf(std::string_view id);

}  // namespace Stages
