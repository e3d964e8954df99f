// The performance probe's jump test through the real game flow headless on a generated stage: the drive
// from 180 m before the first jump zone, and the air-time lines of the jump it throws, in slow motion.
#include "diag/jump_probe.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "race/jump_replay.h"
#include "world/stage_file.h"

namespace {

TEST(JumpProbe, TheAirLineHasTwoDecimalsForTimeAndScaleAndNoneForSpeed) {
    EXPECT_EQ(JumpProbe::AirLine(0.534f, 91.6f, 0.3312f), "PERF|air 0.53 s, speed 92, slowmo 0.33");
    EXPECT_EQ(JumpProbe::AirLine(1.2f, 130, 1), "PERF|air 1.20 s, speed 130, slowmo 1.00");
}

TEST(JumpProbe, DrivesAtTheFirstJumpAndLogsTheFlightInSlowMotion) {
    // The arguments are global to the process, so the test puts an empty list back once the probe
    // has ended.
    engine::Args::Set(std::vector<std::string>{"-noads"});
    GameSettings::ResetFields();
    engine::Engine e;
    // Each frame counts as 1/30 s of real time, so the run does not depend on how fast the machine
    // is.
    e.time.fastClock = 1.0f / 30;
    std::vector<std::string> lines;
    int hook = engine::Log::AddHook([&](engine::LogLevel, std::string_view line) {
        if (line.starts_with("PERF|")) lines.emplace_back(line);
    });
    GameBootstrap::Init(e);
    GameFlow* flow = GameFlow::Instance;
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(e.RunUntil([&] { return flow->InMenu(); }, 3000));
    flow->DebugStartRace(0, 2, 3, 2, 0, 1);
    // Being in the race is not enough: the player's car must exist and the flow must have finished
    // its own work before the probe takes over.
    ASSERT_TRUE(e.RunUntil([&] { return flow->InRace() && flow->DebugPlayer() && !flow->busy; }, 3000));
    ASSERT_EQ(flow->loadedStage, "kum") << "the build generates the stages";
    engine::RoutineRef probe = flow->GetNode().StartRoutine(JumpProbe::Run(*flow));
    // 40 * 30 frames of 1/30 s give the probe 40 s to drive up, jump and finish.
    ASSERT_TRUE(e.RunUntil([&] { return !probe.Running(); }, 40 * 30, 1.0f / 30));
    engine::Log::RemoveHook(hook);
    engine::Args::Set(std::vector<std::string>{});

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "PERF|jump test: autopilot from 180 m before the crest");
    // The groups are the air time, the speed and the time scale, in the form AirLine writes.
    const std::regex air(R"(PERF\|air (\d+\.\d\d) s, speed (\d+), slowmo (\d\.\d\d))");
    // Both start at values that fail the final checks, so a run without any air line cannot pass.
    float longest = 0, slowest = 1;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, air)) << lines[i];
        // Hops shorter than 0.2 s are not expected in the log.
        EXPECT_GE(std::stof(m[1]), 0.2f);
        longest = std::max(longest, std::stof(m[1]));
        slowest = std::min(slowest, std::stof(m[3]));
    }
    EXPECT_GT(longest, 0.8f) << "the jump zone threw the car";
    EXPECT_LT(slowest, 0.4f) << "and the chase camera slowed the game for it";
}

}  // namespace
