// The gearbox on a real stage: the autopilot's bend rule lifts and brakes, so the speed swings by a
// few km/h around the 4th/5th threshold; a gear must still not chatter back and forth. Without the
// downshift margin it does, within 0.1-0.7 s: the upshift's torque cut drops the car back under the
// threshold it has just crossed. With it, the changes left are the bend rule's own, 4-20 s apart.
#include <gtest/gtest.h>

#include <vector>

#include "diag/drive_session.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "tests/support/stage_loading.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/car_controller.h"
#include "world/stage_file.h"

namespace {

TEST(GearHunt, TheAutopilotOnTheSandStageNeverShiftsBackWithinTwoSeconds) {
    engine::Engine e;
    car_test::ResetGlobals();
    StageFiles::Register(e);
    if (!stage_test::Load(e, "kum")) GTEST_SKIP() << "the generated stages are not built";
    engine::Node* cam = e.CreateNode("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<engine::Camera>();
    engine::Args::Set(std::vector<std::string>{"karvelo", "-drive", "-autopilot"});
    DriveSession* drive = DriveSession::Begin(e);
    ASSERT_NE(drive, nullptr);
    CarController* car = drive->car.Get();
    struct Shift {
        double at;
        int from, to;
    };
    std::vector<Shift> shifts;
    int gear = car->Gear();
    e.time.fastClock = 1.0f / 60;
    for (int frame = 0; frame < 60 * 150; ++frame) {
        e.Frame(0);
        if (car->Gear() != gear) {
            shifts.push_back({e.time.gameTime, gear, car->Gear()});
            gear = car->Gear();
        }
    }
    engine::Args::Set(std::vector<std::string>{});
    ASSERT_GE(shifts.size(), 4u) << "it drove through its gears";
    int chatter = 0;
    for (size_t i = 1; i < shifts.size(); ++i)
        if (shifts[i].to == shifts[i - 1].from && shifts[i].at - shifts[i - 1].at < 2.0) {
            ++chatter;
            ADD_FAILURE() << "back to gear " << shifts[i].to + 1 << " " << shifts[i].at - shifts[i - 1].at
                          << " s after leaving it, at " << shifts[i].at << " s";
        }
    EXPECT_EQ(chatter, 0) << shifts.size() << " shifts in 150 s";
}

}  // namespace
