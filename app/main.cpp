// The game's entry: reads the command line, builds the App and hands the engine to the bootstrap, with
// the diagnostics' test switches hooked in first.
#include "diag/diagnostics.h"
#include "engine/core/args.h"
#include "engine/platform/app.h"
#include "game/game_bootstrap.h"

int main(int argc, char** argv) {
    engine::Args::Set(argc, argv);
    engine::App app(engine::AppOptions::FromArgs());
    return app.Run([](engine::Engine& e) {
        Diagnostics::Install(e);
        GameBootstrap::Init(e);
    });
}
