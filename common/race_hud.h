// What a race tells the player on screen: speed, time, lap, place, best lap, boost, the minimap, the big
// centre message, hints, lap banners, stunt pop-ups and the mirror. Every call does nothing here; the
// race HUD overrides what it shows, so the race never depends on how it is drawn.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "engine/core/color.h"
#include "engine/core/math.h"

namespace engine {
class RenderTexture;
}
class RoutePath;

class RaceHud {
  public:
    virtual ~RaceHud() = default;

    // What engine::Weak<RaceHud> watches: a HUD that is a component answers with its node's token, so
    // a race or mirror holding it reads none once the HUD is gone. The silent HUD never goes.
    virtual std::weak_ptr<const char> LifeToken() const {
        static const std::shared_ptr<const char> forever = std::make_shared<const char>(0);
        return forever;
    }

    // The shared do-nothing HUD, for races nobody watches (tests, benchmarks, before the HUD exists).
    static RaceHud& None() {
        static RaceHud none;
        return none;
    }

    virtual void SetSpeed(float /*kmh*/, float /*maxKmh*/) {}
    virtual void SetTime(float /*seconds*/) {}
    virtual void SetLap(int /*lap*/, int /*total*/) {}
    virtual void SetPosition(int /*pos*/, int /*count*/) {}
    virtual void SetBestLap(float /*seconds*/) {}
    virtual void SetBoost(bool /*on*/) {}
    virtual void SetWeather(int /*weather*/) {}
    virtual void SetSubtitle(std::string_view /*text*/) {}
    virtual void SetBonus(int /*points*/) {}
    virtual void SetupMinimap(const RoutePath& /*route*/) {}
    // Called every frame with every car's position and colour in grid order.
    virtual void UpdateMinimap(std::span<const engine::Vec3> /*positions*/,
                               std::span<const engine::Color> /*colours*/, int /*playerIndex*/) {}
    virtual void Flash(std::string_view /*text*/, float /*seconds*/) {}
    virtual void Hint(std::string_view /*text*/, float /*seconds*/) {}
    // The lap now begun, of total, with the previous lap's time as the race clock shows it.
    virtual void LapBanner(int /*lap*/, int /*total*/, std::string_view /*time*/) {}
    virtual void Stunt(std::string_view /*text*/) {}
    // Called by the rear mirror every frame: its picture, and whether to show it.
    virtual void SetMirror(const std::shared_ptr<engine::RenderTexture>& /*texture*/, bool /*on*/) {}
};
