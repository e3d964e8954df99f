// RaceManager's rules on their own: the computer drivers' speeds by difficulty, the rubber band,
// the tutorial hints and stepping along the route.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/game_settings.h"
#include "common/mats.h"
#include "common/net_link.h"
#include "common/race_hud.h"
#include "common/race_time.h"
#include "common/route_path.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/physics/terrain.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "progress/profile.h"
#include "race/ai_driver.h"
#include "race/race_manager.h"
#include "vehicle/autopilot.h"
#include "vehicle/car_input.h"
#include "vehicle/follow_camera.h"
#include "vehicle/rear_mirror.h"
#include "vehicle/roster.h"
#include "world/stages.h"

using engine::Vec3;

namespace {
int Clamp02(int d) {
    return std::clamp(d, 0, 2);
}

// The rubber band by difficulty: how far ahead or behind a computer car may be before its cruise
// changes, over how many metres the change grows, and how far it goes.
struct Band {
    float aheadLimit, aheadSpan, slowest, behindLimit, behindSpan, fastest;
};
constexpr std::array<Band, 3> kBands{{
    {-25, 195, 0.82f, 25, 135, 1.40f},
    {-40, 180, 0.90f, 18, 92, 1.20f},
    {-30, 170, 0.92f, 8, 57, 1.33f},
}};
}  // namespace

const char* RaceManager::StateName(State s) {
    switch (s) {
        case State::Countdown:
            return "Countdown";
        case State::Racing:
            return "Racing";
        case State::Finished:
            return "Finished";
    }
    return "?";
}

float RaceManager::CruiseFactor(int d) {
    // The easiest level's cruise sits below the player's own top speed: at 0.98 of it (and up to 8 %
    // more for a faster car) the quickest computer cars could not be passed on a straight, and a good
    // driver starting from the back lost most easy races.
    return d <= 0 ? EasyCruise : 0.98f + 0.085f * float(d) - (d > 1 ? 0.075f : 0.0f);
}

float RaceManager::SpeedCapFactor(int d) {
    constexpr std::array<float, 3> caps{1.15f, 1.2f, 1.3f};
    return caps[size_t(Clamp02(d))];
}

float RaceManager::TorqueFactor(int d) {
    return d > 1 ? 1.45f : 1 + 0.45f * std::clamp(float(d) / 2, 0.0f, 1.0f);
}

float RaceManager::DefendFor(int d) {
    constexpr std::array<float, 3> defend{0, 0.45f, 1};
    return defend[size_t(Clamp02(d))];
}

float RaceManager::CarShare(float topSpeed) {
    return std::clamp((topSpeed - 108) / 68, 0.0f, 1.0f);
}

float RaceManager::RubberFactor(float gap, int difficulty) {
    const Band& b = kBands[size_t(Clamp02(difficulty))];
    if (gap < b.aheadLimit) {
        float t = std::clamp((b.aheadLimit - gap) / b.aheadSpan, 0.0f, 1.0f);
        return 1 + (b.slowest - 1) * t;
    }
    if (gap > b.behindLimit) {
        float t = std::clamp((gap - b.behindLimit) / b.behindSpan, 0.0f, 1.0f);
        return 1 + (b.fastest - 1) * t;
    }
    return 1;
}

std::string_view RaceManager::HintText(int step, int controlMode) {
    switch (step) {
        case 0:
            return "Sağdaki GAZ tuşuna basılı tut";
        case 1:
            if (controlMode == 1) return "Soldaki direksiyonu çevirerek dön";
            if (controlMode == 2) return "Telefonu yana yatırarak dön";
            return "Sol ve sağ tuşlarla dön";
        case 2:
            return "Virajdan önce FREN ile yavaşla";
        case 3:
            return "EL FRENİ ile sert virajlarda kay";
        case 4:
            return "Yoldaki ödülleri topla: ekstra puan ve hız";
        case 5:
            return "3 saniye pist dışında kalırsan araç geri döner";
        case 6:
            return "Vites otomatik: hızlandıkça yükselir";
        case 7:
            return "Turu bitir ve eğitimi tamamla!";
        default:
            return {};
    }
}

float RaceManager::HintPause(int step) {
    constexpr std::array<float, HintCount> pauses{5, 8, 9, 10, 10, 10, 10, 999};
    return step >= 0 && step < HintCount ? pauses[size_t(step)] : 999;
}

int RaceManager::StepBetween(int from, int to, int count) {
    int step = to - from;
    if (step > count / 2)
        step -= count;
    else if (step < -(count / 2))
        step += count;
    return step;
}
