// The game's entry: reads the command line, builds the App and hands the engine to the bootstrap, with
// the diagnostics' test switches hooked in first.
#include "diag/diagnostics.h"
#include "diag/play_demo.h"
#include "engine/core/args.h"
#include "engine/platform/app.h"
#include "game/game_bootstrap.h"

int main(int argc, char** argv) {
    engine::Args::Set(argc, argv);
    engine::AppOptions options = engine::AppOptions::FromArgs();
    // With no display, "make play" plays a short scripted game and leaves its pictures.
    options.noDisplayPlay = [](engine::Engine& e, const std::string& dir) { return PlayDemo::Install(e, dir); };
    engine::App app(std::move(options));
    return app.Run([](engine::Engine& e) {
        Diagnostics::Install(e);
        GameBootstrap::Init(e);
    });
}
