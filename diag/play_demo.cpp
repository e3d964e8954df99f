// The scripted game of a run without a display.
#include "diag/play_demo.h"

#include <fmt/format.h>

#include "diag/input_player.h"
#include "diag/input_script.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "race/race_manager.h"

std::string PlayDemo::Script(const std::string& dir) {
    // Waits hold the script until a screen is up, so a slow machine only takes longer; the times
    // after a wait are then already past and run at once, in order. A race that earned points opens
    // its result under the double-points offer, which covers "TEKRAR": the wait takes either. The
    // offer's "HAYIR" is tapped by its place: without the offer the tap lands on a plain card.
    return fmt::format(R"(1 shot {0}/play_1_consent.png
1.5 press EVET
2 wait BAŞLA 30
2.5 field İSMİNİ YAZ
3 text PILOT
3.5 press BAŞLA
4 wait GEÇ 30
4.5 press GEÇ
5 wait HIZLI YARIŞ 60
6 shot {0}/play_2_main.png
6.5 press HIZLI YARIŞ
6.9 shot {0}/play_3_loading.png
7 wait KAM 180
10 shot {0}/play_4_race.png
10 wait TEKRAR|HAYIR 1200
13 shot {0}/play_5_result.png
13.5 tap 1135 660
14 shot {0}/play_6_result.png
14.5 press ANA MENÜ
15 wait HIZLI YARIŞ 180
17 shot {0}/play_7_menu.png
17.5 quit
)",
                       dir);
}

bool PlayDemo::Install(engine::Engine& e, const std::string& dir) {
    InputScript script = ParseInputScript(Script(dir));
    if (!script.problems.empty()) {
        engine::Log::Warn("PLAY|the built-in script has a bad line {}: {}", script.problems[0].line,
                          script.problems[0].why);
        return false;
    }
    if (!engine::Args::Has("-fastclock")) e.time.fastClock = 0.05f;
    RaceManager::DebugAutopilot = RaceManager::Pilot::On;
    InputPlayer::Install(e, std::move(script), "play");
    engine::Log::Info("PLAY|a short game through the menus; pictures go to {}/play_1_consent.png ... play_7_menu.png",
                      dir);
    return true;
}
