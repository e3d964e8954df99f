// The game's entry: reads the command line, builds the App and hands the engine to the bootstrap, with
// the diagnostics' test switches hooked in first.
#include "diag/diagnostics.h"
#include "engine/core/args.h"
#include "engine/platform/app.h"
#include "game/game_bootstrap.h"

namespace {
using V = engine::Args::Switch::Value;
// Every switch of the game, so a mistyped one is named in the log instead of silently doing nothing.
const std::vector<engine::Args::Switch> kSwitches = {
    {V::None, "-headless"},  {V::None, "-offscreen"},  {V::None, "-gles"},      {V::Required, "-res"},
    {V::Required, "-prefs"}, {V::Required, "-fastclock"}, {V::Required, "-quitafter"},
    {V::Required, "-seed"},  {V::Required, "-log"},    {V::Required, "-shot"},  {V::Required, "-shotat"},
    {V::Required, "-out"},   {V::None, "-flat"},       {V::None, "-drive"},     {V::Optional, "-autopilot", "full"},
    {V::Required, "-race"},  {V::None, "-noassist"},   {V::None, "-softgrip"},
};
}  // namespace

int main(int argc, char** argv) {
    engine::Args::Set(argc, argv);
    engine::Args::Check(kSwitches);
    engine::App app(engine::AppOptions::FromArgs());
    return app.Run([](engine::Engine& e) {
        Diagnostics::Install(e);
        GameBootstrap::Init(e);
    });
}
