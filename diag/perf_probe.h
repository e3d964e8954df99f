// The performance probe ("-perf"): one race, measured frame by frame while parts of the scene are
// switched off one at a time, each measurement logged as a "PERF|" line.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"

class GameFlow;

class PerfProbe : public engine::Component {
  public:
    static bool Requested();  // "-perf"
    static PerfProbe* Start(engine::Engine& e);

    // The stage of the "Stage" object that are switched off one at a time, in this order.
    static constexpr const char* Parts[] = {"Props", "Trackside", "Arches",    "Monuments", "Items",
                                            "Tape",  "Posts",     "Flags",     "FlagPoles", "GuardWall"};
    // The measured race's stage, time of day and weather (-pstage, -tod, -weather), each clamped.
    static int ArgOr(const char* name, int fallback, int lo, int hi);

    // The "-jump" measurement, run in place of the others when the jump zones exist.
    static inline std::function<engine::Routine(GameFlow&)> JumpProbe;

  protected:
    void Awake() override;

  private:
    engine::Routine Run();
    engine::Routine Measure(std::string name);
};
