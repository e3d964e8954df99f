// A race's steady frames, HUD, mirror and effects drawn, make no heap allocation: the whole game on
// the flat stage, offscreen, past the start and the first seconds in which ribbons and pools grow.
// When it fails, the allocation trace names the stacks that allocated.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/alloc_trace.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "flat_game.h"
#include "game/game_flow.h"
#include "race/race_manager.h"

namespace {

TEST(RaceAllocations, SteadyDrawnFramesOfARaceAllocateNothing) {
    engine::Engine e;
    auto backend = BootFlatGame(e, 480, 270);
    ASSERT_TRUE(backend);
    engine::Args::Set({"-flat", "-noads"});
    RaceManager::DebugAutopilot = RaceManager::Pilot::On;
    GameFlow* flow = GameFlow::Instance;
    flow->DebugStartRace(0, 3, 9, 1, 0, 1);
    ASSERT_TRUE(e.RunUntil([flow] { return flow->InRace() && !flow->busy; }, 600));
    RaceManager* race = flow->race.Get();
    ASSERT_TRUE(race);
    auto frame = [&] {
        e.Frame(0);
        backend->Present(e, nullptr);
    };
    // The countdown and the first twenty seconds of racing: the tyre tracks reach their length, every
    // view has drawn what it draws, the HUD has shown each place the cars pass through.
    for (int i = 0; i < 30 * 24; ++i) frame();
    ASSERT_FALSE(race->IsFinished());

    // The main thread's, which runs the frame: the software renderer's and the sound mixer's own
    // threads are the drivers' business.
    engine::StartAllocationTrace();
    for (int i = 0; i < 30 * 4; ++i) frame();
    engine::StopAllocationTrace();
    uint64_t made = engine::AllocationTraceTotal();
    if (made) {
        engine::AllocationSite sites[16];
        size_t n = engine::AllocationSites(sites, 16);
        for (size_t i = 0; i < n; ++i) {
            std::string where = engine::DescribeAllocationSite(sites[i]);
            // Bullet's island lists grow to the largest knot of touching cars so far and no setting
            // reserves them: a pile-up is an event, not a steady frame.
            if (where.find("btSimulationIslandManager") != std::string::npos) {
                made -= sites[i].count;
                continue;
            }
            ADD_FAILURE() << sites[i].count << " allocations from\n" << where;
        }
    }
    engine::ClearAllocationTrace();
    EXPECT_EQ(made, 0u) << "four seconds of a steady race allocated";
    engine::Args::Set(std::vector<std::string>{});
    RaceManager::DebugAutopilot = RaceManager::Pilot::Off;
}

}  // namespace
