// Boots the real game on the flat stage with an offscreen GL back end, up to the menu, for picture tests
// of what a player would see.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "common/game_settings.h"
#include "ui/intro/intro_ui.h"

inline std::unique_ptr<engine::Backend> BootFlatGame(engine::Engine& e, int width, int height) {
    engine::Args::Set({"-flat", "-noads"});  // no consent dialog over the pictures
    GameSettings::ResetFields();
    IntroUI::Suppressed = true;  // the pictures are of the game, not of the title card over it
    auto backend = engine::MakeOffscreenBackend(e, width, height, false);
    if (!backend) return nullptr;
    e.time.fastClock = 1.0f / 30;
    e.quality.simulateUnseenEffects = true;  // frames run undrawn before a picture is taken
    GameBootstrap::Init(e);
    if (!e.RunUntil([] { return GameFlow::Instance && GameFlow::Instance->InMenu(); }, 600)) return nullptr;
    return backend;
}
