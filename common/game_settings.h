// The player's preferences: loaded from and saved to the preference store, and applied to the engine
// (frame rate, resolution, volume, the quality table) and to the loaded stage.
#pragma once

#include <memory>

#include "engine/core/lifetime.h"
#include "engine/platform/device.h"

namespace engine {
class Engine;
class Material;
class Terrain;
}  // namespace engine

struct GameSettings {
    static inline int Quality = 2;           // 0 low ("DÜŞÜK"), 1 medium ("ORTA"), 2 high ("YÜKSEK")
    static inline int Volume = 8;            // 0..10
    static inline int Fps = 60;              // 30 or 60
    static inline bool ShowControls = engine::kPhoneBuild;  // the touch controls; on by default on phones
    static inline int ControlOpacity = 10;   // 0..10
    static inline int ControlMode = 0;       // 0 buttons, 1 steering wheel, 2 tilt
    static inline bool TiltInvert = false;
    static inline bool Mirror = true;
    static inline int SensitivityStep = 5;   // 0..10
    static inline int Laps = 2;              // 1..10
    static inline int AiCount = 3;           // 0..20
    static inline int Difficulty = 1;        // 0..2
    // The terrain whose own material is remembered, and that material.
    static inline engine::Weak<engine::Terrain> terrainOf;
    static inline std::shared_ptr<engine::Material> terrainOriginal;
    // The cheap version of terrainOriginal for low quality: its colour map on the "TerrainCheap"
    // shader, made when first needed for that terrain.
    static inline std::shared_ptr<engine::Material> terrainCheap;
    // The optional low-quality ground shader, a GLSL fragment body shipped with the game.
    static constexpr const char* CheapTerrainShader = "TerrainCheap";

    // Reads every key. The first run on a device sets the quality to the device's default once.
    static void Load();
    // Writes every key and flushes the store.
    static void Save();
    // Pushes the settings to the engine and to the loaded stage; at night the lamps need per-pixel
    // lights, so the caller says whether the stage is lit for night.
    static void Apply(bool night);

    static float Sensitivity() { return SensitivityStep * 0.1f + 0.5f; }
    static int DefaultQuality();
    static int DefaultQuality(const engine::DeviceInfo& device);
    // The terrain and "Stage" part of Apply.
    static void ApplyToStage(engine::Engine& e);
    // The "TerrainCheap" shader registered with the renderer, read from "Shaders/TerrainCheap.glsl"
    // among the assets the first time; false (with one log line per missing file) when it is absent.
    static bool CheapTerrainReady(engine::Engine& e);
    // Puts every field back to its value before any Load (tests, a wiped store).
    static void ResetFields();
};
