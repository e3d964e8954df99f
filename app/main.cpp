// The game's entry: reads the command line, builds the App and hands the engine to the bootstrap, with
// the diagnostics' test switches hooked in first.
#include "diag/diagnostics.h"
#include "diag/play_demo.h"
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
    {V::Required, "-out"},   {V::None, "-flat"},       {V::None, "-drive"},     {V::Optional, "-autopilot", "full|best"},
    {V::Required, "-race"},  {V::None, "-noassist"},   {V::None, "-softgrip"}, {V::Required, "-surfacegrip"},
    {V::None, "-nowarmup"},
    // The diagnostics drivers and the project's test switches.
    {V::None, "-noads"},     {V::Required, "-input"},  {V::None, "-smoke"},     {V::Required, "-stage"},
    {V::None, "-forfeittest"}, {V::None, "-weathertest"}, {V::None, "-nettest"}, {V::None, "-menushot"},
    {V::Required, "-shots"}, {V::None, "-podiumshot"}, {V::None, "-podiumrace"}, {V::None, "-perf"},
    {V::Required, "-pstage"}, {V::Required, "-tod"},   {V::Required, "-weather"}, {V::None, "-result"},
    {V::None, "-netresult"}, {V::None, "-jump"},       {V::Required, "-lanhost"}, {V::Required, "-lanbots"},
    {V::Required, "-lanstage"}, {V::Required, "-lanlaps"}, {V::Required, "-lanjoin"}, {V::Required, "-lanname"},
    {V::Required, "-lanleave"}, {V::None, "-introshot"},
    {V::None, "-logoshot"},  {V::None, "-tailshot"}, {V::None, "-paintshot"}, {V::None, "-hoodshot"}, {V::None, "-ortho"},
    {V::None, "-storeshot"}, {V::Required, "-storeonly"}, {V::None, "-storeprobe"},
    {V::None, "-leaguetest"}, {V::None, "-seasontest"}, {V::Required, "-seasonlaps"},
    {V::None, "-fixedscale"}, {V::Required, "-scenescale"},
};
}  // namespace

int main(int argc, char** argv) {
    engine::Args::Set(argc, argv);
    engine::Args::Check(kSwitches);
    engine::AppOptions options = engine::AppOptions::FromArgs();
    // With no display, "make play" plays a short scripted game and leaves its pictures.
    options.noDisplayPlay = [](engine::Engine& e, const std::string& dir) { return PlayDemo::Install(e, dir); };
    engine::App app(std::move(options));
    return app.Run([](engine::Engine& e) {
        Diagnostics::Install(e);
        GameBootstrap::Init(e);
    });
}
