/*
 * Loads the player's settings from the preference store into static fields, saves them back, and
 * turns them into engine quality values. Loading only fills the fields; nothing reaches the engine
 * until Apply copies the chosen quality row and goes on to the active terrain and the stage's
 * renderers. Those stage changes act on what is loaded at that moment, so a newly loaded stage
 * needs them applied again. The terrain's own material is remembered between calls, so that the
 * ground can switch to a cheaper copy and back.
 */
#include "common/game_settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/terrain.h"
#include "engine/platform/assets.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain_renderer.h"

namespace {

// A stored value outside its range is brought back into it, with one line saying so.
int ReadRange(engine::Prefs& p, const char* key, int absent, int lo, int hi) {
    int v = p.GetInt(key, absent);
    if (v < lo || v > hi) {
        // The store itself is not corrected, so the warning returns on every load until a Save
        // writes the field. A volume of 14 is used as 10, and one of -1 as 0.
        int fixed = std::clamp(v, lo, hi);
        engine::Log::Warn("SETTINGS|{} = {} is out of {}..{}; using {}", key, v, lo, hi, fixed);
        return fixed;
    }
    return v;
}

// Only a stored 1 counts as true; 2 or -1 reads as false.
bool ReadBool(engine::Prefs& p, const char* key, bool absent) { return p.GetInt(key, absent ? 1 : 0) == 1; }

// kQuality fills this by position, so the field order here and the columns there must change
// together.
struct QualityRow {
    engine::ShadowMode shadows;
    engine::ShadowResolution shadowResolution;
    int cascades;
    int antiAliasing;
    float shadowDistance;
    bool anisotropic;
    float lodBias;
    int pixelLights;
    float mobileResolutionScale;
};

// Indexed by Quality, 0 to 2. The last column takes effect on mobile devices alone.
constexpr QualityRow kQuality[3] = {
    {engine::ShadowMode::Off, engine::ShadowResolution::Low, 1, 0, 30, false, 0.4f, 0, 0.6f},
    {engine::ShadowMode::Off, engine::ShadowResolution::Medium, 1, 0, 45, true, 0.55f, 2, 0.75f},
    {engine::ShadowMode::HardAndSoft, engine::ShadowResolution::High, 2, 2, 100, true, 1.2f, 4, 1.0f},
};

}  // namespace

// A mobile device never starts at 2, and needs both the memory and at least six processors for 1:
// 4000 MB with five processors still gets 0.
int GameSettings::DefaultQuality(const engine::DeviceInfo& d) {
    if (!d.mobile) return 2;
    return (d.memoryMb >= 3500 && d.processors > 5) ? 1 : 0;
}

int GameSettings::DefaultQuality() { return DefaultQuality(engine::QueryDevice()); }

void GameSettings::Load() {
    engine::Prefs& p = engine::Engine::Current().prefs;
    // Runs once per store: a quality saved before the marker existed is replaced by the device's
    // default. The marker is written along with it, so a choice the player makes afterwards
    // survives later loads.
    if (p.GetInt("perf.v2", 0) == 0) {
        p.SetInt("set.quality", DefaultQuality());
        p.SetInt("perf.v2", 1);
        p.Flush();
    }
    Quality = ReadRange(p, "set.quality", DefaultQuality(), 0, 2);
    Volume = ReadRange(p, "set.volume", 8, 0, 10);
    Fps = p.GetInt("set.fps", 60);
    // Two separate values rather than a range, so clamping would not do: a stored 45 becomes 60.
    if (Fps != 30 && Fps != 60) {
        engine::Log::Warn("SETTINGS|set.fps = {} is neither 30 nor 60; using 60", Fps);
        Fps = 60;
    }
    ShowControls = ReadBool(p, "set.showcontrols", engine::kPhoneBuild);
    ControlOpacity = ReadRange(p, "set.ctrlop", 10, 0, 10);
    ControlMode = ReadRange(p, "set.control", 0, 0, 2);
    TiltInvert = ReadBool(p, "set.tiltinvert", false);
    Mirror = ReadBool(p, "set.mirror", true);
    SensitivityStep = ReadRange(p, "set.sens", 5, 0, 10);
    Laps = ReadRange(p, "race.laps", 2, 1, 10);
    AiCount = ReadRange(p, "race.ai", 3, 0, 20);
    Difficulty = ReadRange(p, "race.diff", 1, 0, 2);
}

// Writes the fields as they stand, leaving range checks to the next Load. It does not set perf.v2,
// so a quality saved before the first Load is replaced by that Load.
void GameSettings::Save() {
    engine::Prefs& p = engine::Engine::Current().prefs;
    p.SetInt("set.quality", Quality);
    p.SetInt("set.volume", Volume);
    p.SetInt("set.fps", Fps);
    p.SetInt("set.showcontrols", ShowControls ? 1 : 0);
    p.SetInt("set.ctrlop", ControlOpacity);
    p.SetInt("set.control", ControlMode);
    p.SetInt("set.tiltinvert", TiltInvert ? 1 : 0);
    p.SetInt("set.mirror", Mirror ? 1 : 0);
    p.SetInt("set.sens", SensitivityStep);
    p.SetInt("race.laps", Laps);
    p.SetInt("race.ai", AiCount);
    p.SetInt("race.diff", Difficulty);
    p.Flush();
}

void GameSettings::Apply(bool night) {
    engine::Engine& e = engine::Engine::Current();
    engine::QualitySettings& q = e.quality;
    // The fields can be set directly, without passing through Load, so the index is clamped again
    // before it reaches the table.
    const QualityRow& row = kQuality[std::clamp(Quality, 0, 2)];

    q.targetFrameRate = Fps;
    q.vSync = false;
    q.resolutionScale = engine::QueryDevice().mobile ? row.mobileResolutionScale : 1.0f;
    q.masterVolume = std::clamp(Volume, 0, 10) / 10.0f;
    q.shadows = row.shadows;
    q.shadowResolution = row.shadowResolution;
    q.shadowCascades = row.cascades;
    q.antiAliasing = row.antiAliasing;
    q.shadowDistance = row.shadowDistance;
    q.anisotropicFiltering = row.anisotropic;
    q.lodBias = row.lodBias;
    q.pixelLightCount = row.pixelLights;
    // At night the two lower rows, with 0 and 2 lights, both end at 2, while the top row keeps its
    // 4. This has to follow the row copy, which would otherwise overwrite it.
    if (night && q.pixelLightCount < 3) q.pixelLightCount = 2;
    ApplyToStage(e);
}

void GameSettings::ApplyToStage(engine::Engine& e) {
    int qi = std::clamp(Quality, 0, 2);
    if (engine::Terrain* t = engine::Terrain::Active()) {
        auto* tr = t->GetNode().GetComponent<engine::TerrainRenderer>();
        // A different terrain: its material is taken before any swap below. Taken later, it could
        // be the cheap copy, and the original would be lost. The old copy is dropped because it
        // was made from the previous terrain's material.
        if (terrainOf.Get() != t) {
            terrainOf = t;
            terrainOriginal = tr ? tr->material : nullptr;
            terrainCheap.reset();
        }
        // Below high quality the ground is drawn without its detail patterns when the cheap shader is
        // shipped; without it, and at high quality, the terrain keeps its own material.
        if (tr && terrainOriginal) {
            // Quality is tested first, so at high quality the shader file is never looked for.
            if (qi < 2 && CheapTerrainReady(e)) {
                if (!terrainCheap) {
                    // A copy, so removing the maps leaves the original intact for the way back to
                    // high quality. It is made once per terrain and reused on later calls.
                    terrainCheap = std::make_shared<engine::Material>(*terrainOriginal);
                    terrainCheap->shader = CheapTerrainShader;
                    terrainCheap->name = terrainOriginal->name + "Cheap";
                    terrainCheap->detailMap.reset();
                    terrainCheap->normalMap.reset();
                }
                tr->material = terrainCheap;
            } else {
                tr->material = terrainOriginal;
            }
        }
        constexpr float pixelError[3] = {32, 20, 6}, detail[3] = {40, 80, 150}, baseMap[3] = {50, 110, 500};
        t->pixelError = pixelError[qi];
        if (tr) {
            tr->detailDistance = detail[qi];
            tr->baseMapDistance = baseMap[qi];
            // The ground's share of a frame: a software renderer draws about 40k triangles a frame at
            // 30 fps, and the cars, props and shadows need the rest.
            constexpr int budget[3] = {9000, 10000, 10000};
            tr->triangleBudget = budget[qi];
            tr->castShadows = qi == 2 ? engine::ShadowCasting::On : engine::ShadowCasting::Off;
        }
    }
    // The stage's own renderers: no shadows below high quality. Shadows switched off here stay off
    // until the stage is loaded again, since nothing remembers which ones cast before.
    if (engine::Node* stage = e.Find("Stage")) {
        std::vector<engine::Renderer*> renderers;
        stage->GetComponentsInChildren(renderers, true);
        // At high quality any mode other than Off becomes plain On, and Off is left alone, so a
        // renderer meant to cast nothing does not start casting.
        for (engine::Renderer* r : renderers) {
            if (qi < 2)
                r->castShadows = engine::ShadowCasting::Off;
            else if (r->castShadows != engine::ShadowCasting::Off)
                r->castShadows = engine::ShadowCasting::On;
        }
    }
}

bool GameSettings::CheapTerrainReady(engine::Engine& e) {
    auto& rs = e.Get<engine::RenderSystem>();
    if (rs.HasShader(CheapTerrainShader)) return true;
    // Asked again on every Apply at low quality: a missing file is read and reported once per path.
    static std::string missingPath;
    std::string path = engine::Assets::Path(std::string("Shaders/") + CheapTerrainShader, ".glsl");
    // The failed path is kept for the life of the process, so a file added there later goes
    // unnoticed; a different path is tried afresh.
    if (path == missingPath) return false;
    std::ifstream in(path, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves the body empty, so this one test covers both a missing
    // file and one that is no shader. It only looks for the text and compiles nothing.
    if (body.find("void main") == std::string::npos) {
        missingPath = path;
        engine::Log::Warn("SETTINGS|{} missing or not a shader; the ground keeps its own material at low quality",
                          path);
        return false;
    }
    missingPath.clear();
    engine::ShaderSource src;
    src.fragment = std::move(body);
    src.lamps = true;
    rs.RegisterShader(CheapTerrainShader, std::move(src));
    return true;
}

// The same defaults Load uses for absent keys, except that quality is always 2 whatever the
// device. Neither the store nor the engine is touched, so Apply has to follow.
void GameSettings::ResetFields() {
    Quality = 2;
    Volume = 8;
    Fps = 60;
    ShowControls = engine::kPhoneBuild;
    ControlOpacity = 10;
    ControlMode = 0;
    TiltInvert = false;
    Mirror = true;
    SensitivityStep = 5;
    Laps = 2;
    AiCount = 3;
    Difficulty = 1;
}
