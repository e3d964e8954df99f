// The unattended smoke test ("-smoke"): plays through the menus and races on every stage (or one
// job of its own), counts the error lines the game logs, and quits with an exit code: 0 passed,
// 1 errors logged, 2 a wait timed out, 3 the watchdog fired.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"

class GameFlow;

class SmokeTest : public engine::Component {
  public:
    static bool Requested();  // "-smoke"
    // The object "SmokeTest", kept across scene loads.
    static SmokeTest* Start(engine::Engine& e);

    int errors = 0;
    int idx = 0;  // the autopilot's route point hint
    bool driving = false;
    bool fullThrottle = false;
    double watchdogSeconds = 0;  // set from the stage count at start
    // Whether a wait has failed (the run is ending with exit code 2).
    bool Stopped() const { return stopped_; }
    // Ends the run with this exit code (a job's own end).
    void Quit(int code) { Finish(code); }

    // The watchdog's limit: 70 s a stage and 60 s besides.
    static double WatchdogFor(int stages) { return stages * 70.0 + 60.0; }
    // Waits until the condition holds, for at most `seconds` of real time; then logs
    // "SMOKE|TIMEOUT waiting for WHAT" and quits with 2.
    engine::Routine WaitFor(std::function<bool()> condition, double seconds, std::string what);
    // The autopilot on the player's car, as the "-autopilot" race drives it.
    void Drive();
    void Release();
    // The screens "-menushot" pictures, in order ("-shots" picks some of them).
    static const std::vector<std::string>& MenuShotScreens();
    // The last frame drawn, as a raw dump (3 bytes a pixel, bottom row first); false when nothing is
    // drawn in this run or the file cannot be written.
    bool DumpScreen(const std::string& path, int& width, int& height);
    // A picture job's raw pixels into path, its folder made first; false (and one log line) when the
    // file cannot be written.
    static bool WriteRaw(const std::string& path, const std::vector<uint8_t>& pixels);

  protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void FixedUpdate() override;

  private:
    engine::Routine Run();
    engine::Routine DefaultJob(GameFlow& flow);
    engine::Routine ForfeitJob(GameFlow& flow);
    engine::Routine WeatherJob(GameFlow& flow);
    engine::Routine NetJob(GameFlow& flow);
    engine::Routine MenuShotJob(GameFlow& flow);
    engine::Routine RaceOn(GameFlow& flow, int stage, int laps, int ai, int tod, int weather, int diff);
    engine::Routine ToMenu(GameFlow& flow);
    void Finish(int code);

    int hook_ = -1;
    double startReal_ = 0;
    bool stopped_ = false;
    bool inHook_ = false;
};
