// Diagnostics: reading the test switches once and hooking them into the game flow.
#include "diag/diagnostics.h"

#include "diag/drive_session.h"
#include "diag/perf_probe.h"
#include "diag/input_player.h"
#include "diag/lan_switch.h"
#include "diag/race_switch.h"
#include "diag/smoke_test.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/game_flow.h"
#include "race/race_manager.h"
#include "ui/intro/intro_ui.h"

namespace {
// "-race": started once, at the first menu; its end is logged and goes back to the menu.
bool raceDone = false;
bool raceRunning = false;
}  // namespace

void Diagnostics::Install(engine::Engine& e) {
    raceDone = false;
    raceRunning = false;
    RaceManager::DebugAutopilot = RaceManager::Pilot::Off;
    if (engine::Args::Has("-autopilot"))
    {
        const std::string how = engine::Args::After("-autopilot").value_or("");
        RaceManager::DebugAutopilot = how == "full"   ? RaceManager::Pilot::Full
                                      : how == "best" ? RaceManager::Pilot::Best
                                                      : RaceManager::Pilot::On;
    }

    LanSwitch::Install(e);
    GameFlow::DebugOnMenu = [](GameFlow& flow) {
        if (LanSwitch* lan = LanSwitch::Instance) return lan->OnMenu(flow);
        // "-drive": the player's car on this stage without a race.
        if (DriveSession::Requested() && !DriveSession::Instance) DriveSession::Begin(flow.GetEngine());
        if (raceDone || !RaceSwitch::Requested()) return false;
        raceDone = true;
        raceRunning = true;
        flow.StartFree(RaceSwitch::FromArgs());
        return true;
    };
    GameFlow::DebugOnFinished = [](GameFlow& flow, const RaceResult& r) {
        if (LanSwitch* lan = LanSwitch::Instance; lan && lan->OnFinished(flow, r)) return true;
        if (!raceRunning) return false;
        raceRunning = false;
        engine::Log::Info("{}", RaceSwitch::FinishedLine(r));
        engine::Log::Info("{}", RaceSwitch::DetailLine(r));
        engine::Log::Info("{}", RaceSwitch::ProfileLine());
        if (const RaceManager* race = flow.race.Get())
            for (const std::string& line : RaceSwitch::CarLines(*race)) engine::Log::Info("{}", line);
        flow.ToMenu();
        return true;
    };
    // "-smoke": the unattended run, started once the game exists.
    if (SmokeTest::Requested()) SmokeTest::Start(e);
    if (PerfProbe::Requested()) PerfProbe::Start(e);
    // The drivers that need the menu at once go without the intro (the smoke test by its own rule).
    IntroUI::Suppressed = engine::Args::Has("-race") || engine::Args::Has("-perf") || engine::Args::Has("-drive") ||
                          engine::Args::Has("-lanhost") || engine::Args::Has("-lanjoin");
    // "-input FILE": the scripted player, from the first frame on.
    InputPlayer::InstallFromArgs(e);
    // While "-drive" runs, its own chase view has the camera.
    GameFlow::DebugHoldsCamera = [] { return DriveSession::Instance != nullptr; };
}
