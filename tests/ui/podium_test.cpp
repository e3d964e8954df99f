// The podium ceremony: what it builds for however many finishers there are, the tap window, cars
// standing on their steps whatever their wheels are called, the player's selected car, and a clean-up
// that leaves the scene, the camera and the stage as they were.
#include "ui/podium/podium.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_system.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "ui/podium/podium_assets.h"
#include "ui/podium/podium_crowd.h"
#include "ui/ui_kit.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"
#include "world/stage_file.h"

namespace {

using engine::Vec3;

// Counts the node itself and everything under it, inactive nodes included.
size_t CountNodes(const engine::Node& n) {
    size_t c = 1;
    for (size_t i = 0; i < n.ChildCount(); ++i) c += CountNodes(*n.Child(i));
    return c;
}

// Both scenes are counted, so an object left behind in the persistent scene shows up as well.
// Tests compare the count before and after a ceremony.
size_t CountNodes(engine::Engine& e) {
    size_t c = 0;
    for (engine::Scene* s : {&e.StartScene(), &e.PersistentScene()})
        for (size_t i = 0; i < s->RootCount(); ++i) c += CountNodes(*s->Root(i));
    return c;
}

// A headless world with a main camera, the site on a slight rise and across turned off the axes.
struct Stage {
    engine::Engine e;
    engine::Camera* cam = nullptr;
    Vec3 center{30, 2, -12};
    // Flattened, this is the direction (0.6, 0, 0.8), which already has length 1.
    Vec3 across = glm::normalize(Vec3(0.6f, 0.3f, 0.8f));  // not flat: Play flattens it
    int doneCalls = 0;

    Stage() {
        engine::Args::Set(std::vector<std::string>{});
        e.Get<engine::UiSystem>().SetScreenSize(1280, 720);
        e.input.SetScreenSize(1280, 720);
        engine::Node* c = e.CreateNode("Main Camera");
        c->SetTag("MainCamera");
        cam = c->AddComponent<engine::Camera>();
        // A known starting value, which the clean-up test expects back after the ceremony has used
        // its own near plane.
        cam->nearClip = 0.1f;
        UiKit::EnsureEventSystem();
    }
    Podium* Play(std::vector<int> top, const std::string& head = "ŞAMPİYON!") {
        return Podium::Play(center, across, std::move(top), head, [this] { ++doneCalls; });
    }
    void Frame() { e.Frame(1.0f / 30); }
    // Frames until the ceremony's clock reads at least t (or it is over).
    void RunTo(Podium* p, engine::Weak<Podium> alive, float t) {
        // alive is asked before p is touched, because the podium destroys itself at its end and p
        // would then point to nothing. The limit of 2000 frames, about 67 s, stops the loop if the
        // clock never gets to t.
        for (int i = 0; i < 2000 && alive.Get() && !p->finished && p->t < t; ++i) Frame();
    }
};

std::vector<int> FirstDrivers(int n) {
    std::vector<int> top;
    for (int i = 0; i < n; ++i) top.push_back(i);
    return top;
}

// The lowest point in the world of what a car stands on: its wheels, or its body when it has none
// (the placeholder body of a run without car models).
float LowestWheel(const engine::Node& car) {
    std::vector<engine::MeshRenderer*> rs;
    car.GetComponentsInChildren<engine::MeshRenderer>(rs, true);
    // 1e9 means that nothing was found yet; the last line takes anything below 1e8 as a real
    // height.
    float wheels = 1e9f, all = 1e9f;
    for (engine::MeshRenderer* r : rs) {
        if (!r->mesh || r->GetNode().Name() == "BlobShadow") continue;
        bool wheel = false;
        // The walk goes from the mesh up to the car, because the wheel's name may be on a parent:
        // a mesh named Tyre under WheelVisual0 counts as a wheel.
        for (const engine::Node* n = &r->GetNode(); n && n != &car; n = n->Parent())
            if (n->Name().rfind("Wheel", 0) == 0) wheel = true;
        float low = r->mesh->GetBounds().Transformed(r->GetNode().LocalToWorld()).min.y;
        all = std::min(all, low);
        if (wheel) wheels = std::min(wheels, low);
    }
    return wheels < 1e8f ? wheels : all;
}

TEST(Podium, AlwaysBuildsThreeStepsButOnlyTheCarsAndTagsOfThoseWhoFinished) {
    for (int n : {0, 1, 2, 3}) {
        Stage s;
        Podium* p = s.Play(FirstDrivers(n));
        engine::Weak<Podium> alive(p);
        // Play only prepares the ceremony; the arena is built in the next frame, so built is
        // checked after one.
        s.Frame();
        ASSERT_TRUE(p->built) << n;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NE(s.e.Find("Step" + std::to_string(k)), nullptr) << n << " step " << k;
            EXPECT_NE(s.e.Find("Ramp" + std::to_string(k)), nullptr) << n << " ramp " << k;
        }
        EXPECT_EQ(p->runners.size(), size_t(n));
        // Each ramp's top face runs from the ground behind its step up to the step's back edge.
        for (int k = 1; k <= 3; ++k) {
            engine::Node* ramp = s.e.Find("Ramp" + std::to_string(k));
            ASSERT_NE(ramp, nullptr);
            // The nodes are numbered from 1 and the arrays from 0, so Step1 and Ramp1 use index 0.
            float u = Podium::StepU[size_t(k - 1)], h = Podium::StepH[size_t(k - 1)];
            // In the ramp's own space, a unit cube, y = 0.5 is the top face, and z runs from -0.5
            // at the low end to 0.5 at the high end. The ends must meet the ground 6.6 behind the
            // middle and the step's edge at 3.2, or cars would jump at a joint.
            Vec3 low = ramp->TransformPoint({0, 0.5f, -0.5f}), high = ramp->TransformPoint({0, 0.5f, 0.5f});
            EXPECT_LT(glm::length(low - p->W(u, 6.6f, 0)), 1e-3f) << "ramp " << k;
            EXPECT_LT(glm::length(high - p->W(u, 3.2f, h)), 1e-3f) << "ramp " << k;
        }
        s.RunTo(p, alive, 12);
        int tagsShown = 0;
        // The tags are weak references, so an empty one is skipped before its active flag is read.
        for (auto& w : p->tags)
            if (engine::Node* tag = w.Get(); tag && tag->ActiveSelf()) ++tagsShown;
        EXPECT_EQ(tagsShown, n) << "every finisher's tag is up by 12 s";
        EXPECT_EQ(s.doneCalls, 0);
    }
}

TEST(Podium, ATapEndsTheCeremonyOnlyAfterItsFirstMoments) {
    // Each input is tried at 2 s, and key and touch also at 1 s, so the tap window opens somewhere
    // between. The test does not fix the exact moment.
    const struct {
        const char* what;
        float at;
        std::function<void(engine::Input&)> tap;
        bool ends;
    } cases[] = {
        {"key at 1 s", 1.0f, [](engine::Input& in) { in.ReportDown(engine::Key::Space); }, false},
        {"touch at 1 s", 1.0f, [](engine::Input& in) { in.ReportTouch(1, engine::TouchPhase::Began, {600, 300}); },
         false},
        {"key at 2 s", 2.0f, [](engine::Input& in) { in.ReportDown(engine::Key::Space); }, true},
        {"mouse at 2 s", 2.0f,
         [](engine::Input& in) { in.ReportPointerButton(engine::MouseButton::Left, true); }, true},
        {"touch at 2 s", 2.0f, [](engine::Input& in) { in.ReportTouch(1, engine::TouchPhase::Began, {600, 300}); },
         true},
    };
    for (const auto& c : cases) {
        Stage s;
        s.Frame();
        // Counted before Play: this is the number the scene has to return to when the ceremony
        // ends.
        size_t before = CountNodes(s.e);
        Podium* p = s.Play({0, 1, 2});
        engine::Weak<Podium> alive(p);
        s.RunTo(p, alive, c.at);
        // The input is reported between frames and is read by the next one.
        c.tap(s.e.input);
        s.Frame();
        s.Frame();  // the destroys of the frame that ended it are done at its end
        EXPECT_EQ(s.doneCalls, c.ends ? 1 : 0) << c.what;
        EXPECT_EQ(alive.Get() == nullptr, c.ends) << c.what;
        if (c.ends) {
            EXPECT_EQ(CountNodes(s.e), before) << c.what << ": every object is removed";
        }
    }
}

TEST(Podium, CarsArriveInTurnAndStandOnTheirStepsWithTheirWheels) {
    Stage s;
    Podium* p = s.Play({0, 1, 2});
    engine::Weak<Podium> alive(p);
    s.Frame();
    ASSERT_EQ(p->runners.size(), 3u);
    // Place 3 starts at 0.4 s and stands at 4.8 s, place 2 at 6.9 s, the winner at 9 s.
    const float standsAt[3] = {9.0f, 6.9f, 4.8f};
    // The loop goes from third place to first because the ceremony's clock only runs forward.
    for (int p3 = 2; p3 >= 0; --p3) {
        const Podium::Runner& r = p->runners[size_t(p3)];
        s.RunTo(p, alive, standsAt[p3] - 0.5f);
        engine::Node* car = r.car.Get();
        ASSERT_NE(car, nullptr);
        // Only the ground distance to the runner's end point b is measured here; the height has
        // its own check below.
        Vec3 flat = car->Position() - r.b;
        flat.y = 0;
        EXPECT_GT(glm::length(flat), 0.05f) << "place " << p3 + 1 << " still on its way";
        s.RunTo(p, alive, standsAt[p3] + 0.05f);
        flat = car->Position() - r.b;
        flat.y = 0;
        EXPECT_LT(glm::length(flat), 0.01f) << "place " << p3 + 1 << " on its step";
        // The centre is at height 2, so the wheels must be at 2 plus the height of that step.
        EXPECT_NEAR(LowestWheel(*car), s.center.y + Podium::StepH[size_t(p3)], 0.02f)
            << "place " << p3 + 1 << " stands on the step, neither floating nor sunk";
    }
}

TEST(Podium, HeightAboveWheelsTakesTheWheelsOrElseTheLowestMesh) {
    // The part is a unit cube stretched to height h around y, so it reaches down to y - h / 2.
    auto part = [](engine::Engine& e, engine::Node* parent, const char* name, float y, float h) {
        engine::Node* n = e.CreateNode(name, parent);
        n->SetLocalPosition({0, y, 0});
        n->SetLocalScale({1, h, 1});
        auto* r = n->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Cube();
        return n;
    };
    const struct {
        const char* what;
        std::function<void(engine::Engine&, engine::Node*)> build;
        float height;
    } cases[] = {
        // A mud flap hangs lower than the wheels' bottom, which is what the car stands on.
        {"built wheels", [&](engine::Engine& e, engine::Node* car) {
             part(e, car, "Body", 1.0f, 0.6f);
             part(e, car, "MudFlap", 0.1f, 0.4f);  // down to -0.1
             // WheelVisual0 has no mesh of its own. The tyre under it reaches down to 0.4 - 0.35 =
             // 0.05, and the result is that height with its sign turned, -0.05: what must be added
             // to stand the car on the ground.
             engine::Node* w = e.CreateNode("WheelVisual0", car);
             w->SetLocalPosition({0, 0.4f, 0});
             part(e, w, "Tyre", 0, 0.7f);  // down to 0.05
         }, -0.05f},
        {"model wheels", [&](engine::Engine& e, engine::Node* car) {
             // The heights add up through the parents: 0.2 for the model, 0.1 for the wheel, less
             // half of 0.6, gives 0.
             engine::Node* m = e.CreateNode("Model", car);
             m->SetLocalPosition({0, 0.2f, 0});
             part(e, m, "Body", 0.8f, 0.6f);
             part(e, m, "Wheel_RL", 0.1f, 0.6f);  // down to -0.2 + 0.2 = 0
         }, 0.0f},
        {"no wheel meshes", [&](engine::Engine& e, engine::Node* car) {
             // With no wheel to go by, the lowest mesh counts: the bumper at 0.45 - 0.125 = 0.325,
             // not the body at 0.375.
             part(e, car, "Body", 0.65f, 0.55f);      // down to 0.375
             part(e, car, "Bumper", 0.45f, 0.25f);    // down to 0.325
         }, -0.325f},
        {"no meshes at all", [](engine::Engine&, engine::Node*) {}, 0.0f},
    };
    for (const auto& c : cases) {
        engine::Engine e;
        engine::Node* car = e.CreateNode("Car");
        // The car stands at height 3 and is turned by 40 degrees, so the result is right only if
        // it is measured from the car itself and not from the world's ground.
        car->SetPositionAndRotation({5, 3, 1}, engine::AngleAxis(40, engine::kUp));
        c.build(e, car);
        EXPECT_NEAR(Podium::HeightAboveWheels(*car), c.height, 1e-4f) << c.what;
    }
}

TEST(Podium, ACarWithoutWheelMeshesStillStandsOnItsStep) {
    Stage s;
    Podium* p = s.Play({0});
    engine::Weak<Podium> alive(p);
    s.Frame();
    ASSERT_EQ(p->runners.size(), 1u);
    engine::Node* car = p->runners[0].car.Get();
    // Strip the wheels: what is left stands on its lowest point.
    std::vector<engine::Node*> wheels;
    // The search stops at a wheel, since its children leave with it. The wheels are gathered
    // first, because taking them off during the walk would change the child list being read.
    std::function<void(engine::Node*)> find = [&](engine::Node* n) {
        for (size_t i = 0; i < n->ChildCount(); ++i) {
            engine::Node* c = n->Child(i);
            if (c->Name().rfind("Wheel", 0) == 0) wheels.push_back(c);
            else find(c);
        }
    };
    find(car);
    // Destroyed nodes go at the end of the frame; taking them off the car first means that it is
    // without wheels at once.
    for (engine::Node* w : wheels) w->SetParent(nullptr), s.e.Destroy(w);
    s.Frame();
    // The offset was measured while the car had wheels, so it is measured again for the body
    // alone. The car is placed with this value on its way to the step.
    p->runners[0].yOff = Podium::HeightAboveWheels(*car);
    // The only car is the winner's, which stands at 9 s.
    s.RunTo(p, alive, 9.5f);
    std::vector<engine::MeshRenderer*> rs;
    car->GetComponentsInChildren<engine::MeshRenderer>(rs, true);
    float low = 1e9f;
    for (engine::MeshRenderer* r : rs)
        if (r->mesh && r->GetNode().Name() != "BlobShadow")
            low = std::min(low, r->mesh->GetBounds().Transformed(r->GetNode().LocalToWorld()).min.y);
    EXPECT_NEAR(low, s.center.y + Podium::StepH[0], 0.02f);
}

TEST(Podium, ThePlayersPlaceShowsTheSelectedCarAndThePlayersName) {
    Stage s;
    Profile::AddPoints(100);  // opens the second car of the catalogue
    Profile::SetSelectedCar(Roster::All[1].id);
    Profile::SetPlayerName("DENEME");
    // Checked first, because a car that is still locked would make the comparisons below
    // meaningless.
    ASSERT_EQ(Roster::Selected().id, Roster::All[1].id);
    int player = League::PlayerIndex();
    for (int place = 0; place < 3; ++place) {
        std::vector<int> top = {0, 1, 2};
        // The player takes each place in turn, so the car and the tag must follow the place and
        // not a fixed index.
        top[size_t(place)] = player;
        Podium* p = s.Play(top);
        s.Frame();
        engine::Node* car = p->runners[size_t(place)].car.Get();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->GetComponent<CarController>()->Def().id, Roster::All[1].id) << "place " << place + 1;
        auto* tag = p->tags[size_t(place)].Get()->GetComponent<engine::Label>();
        EXPECT_EQ(tag->text, std::to_string(place + 1) + ".  DENEME");
        EXPECT_EQ(tag->color.r, UiKit::Accent.r);
        // Finish ends the ceremony early, and the frame after it removes its objects before the
        // next round calls Play in the same world.
        p->Finish();
        s.Frame();
    }
}

TEST(Podium, TheCleanUpLeavesTheSceneTheCameraAndTheStageAsTheyWere) {
    Stage s;
    // Makes a cube that carries StageProp, the component that stage scenery has, so the podium can
    // find it.
    auto prop = [&](const char* name, Vec3 at) {
        engine::Node* n = s.e.CreateNode(name);
        n->SetPosition(at);
        auto* r = n->AddComponent<StageProp>();
        r->mesh = engine::Mesh::Cube();
        return n;
    };
    // This is the horizontal direction at right angles to the flattened across, here (0.8, 0,
    // -0.6). One rock stands 4 along it, on the site, and the other 80, well clear of it.
    Vec3 along = glm::normalize(glm::cross(engine::kUp, glm::normalize(Vec3(s.across.x, 0, s.across.z))));
    engine::Node* inside = prop("RockOnTheSite", s.center + along * 4.0f);
    engine::Node* outside = prop("RockFarAway", s.center + along * 80.0f);
    s.Frame();
    // Counted with both rocks in place. Hidden nodes count too, so moving a rock aside does not
    // change the number.
    size_t before = CountNodes(s.e);
    Podium* p = s.Play({0, 1, 2});
    engine::Weak<Podium> alive(p);
    s.Frame();
    EXPECT_FALSE(inside->ActiveSelf()) << "a prop on the site is moved aside";
    EXPECT_TRUE(outside->ActiveSelf());
    EXPECT_FLOAT_EQ(s.cam->nearClip, Podium::NearClip);
    EXPECT_GT(p->crowdCount, 200);
    EXPECT_NE(p->GetNode().GetComponent<engine::AudioSource>(), nullptr);
    // No tap is given: the ceremony must end by itself before 20 s and call back exactly once. The
    // extra frame lets its last destroys happen.
    s.RunTo(p, alive, 20);
    s.Frame();
    EXPECT_EQ(alive.Get(), nullptr);
    EXPECT_EQ(s.doneCalls, 1);
    EXPECT_EQ(CountNodes(s.e), before);
    EXPECT_TRUE(inside->ActiveSelf());
    EXPECT_FLOAT_EQ(s.cam->nearClip, 0.1f);
}

TEST(Podium, WithoutItsAssetsTheArenaHasNoCrowdAndIsSilent) {
    Stage s;
    Podium* p = s.Play({0, 1, 2});
    // The assets are taken away between Play and the first frame, the one moment when they are
    // loaded and not yet used for building.
    p->crowdSet.reset();
    p->cheer = engine::AudioClip();
    p->textMaterial.reset();
    engine::Weak<Podium> alive(p);
    s.Frame();
    EXPECT_EQ(p->crowdCount, 0);
    EXPECT_EQ(s.e.Find("Crowd"), nullptr);
    EXPECT_EQ(p->GetNode().GetComponent<engine::AudioSource>(), nullptr);
    // The title over the arch is made even without its text material.
    EXPECT_NE(s.e.Find("ArchTitle"), nullptr);
    s.RunTo(p, alive, 20);
    EXPECT_EQ(s.doneCalls, 1);
}

TEST(PodiumAssets, TheCheerLoopsWithoutASeamAndStaysInRange) {
    std::vector<float> a = PodiumAssets::CheerSamples();
    ASSERT_EQ(a.size(), size_t(PodiumAssets::CheerSeconds * PodiumAssets::CheerRate));
    float peak = 0, jumps = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a[i]));
        peak = std::max(peak, std::fabs(a[i]));
        // The largest step between neighbours is the measure for the loop point. The first sample
        // has no neighbour before it and is skipped.
        if (i) jumps = std::max(jumps, std::fabs(a[i] - a[i - 1]));
    }
    EXPECT_LE(peak, 0.9f + 1e-5f);
    EXPECT_GT(peak, 0.5f) << "loud enough to be a crowd";
    // The step from the last sample back to the first is no bigger than steps within the clip.
    EXPECT_LE(std::fabs(a.front() - a.back()), jumps);
    // The samples must be equal value for value, so nothing in them may depend on the run.
    EXPECT_EQ(PodiumAssets::CheerSamples(), a) << "the same cheer every run";
}

TEST(PodiumCrowd, FiguresStandBeforeTheStepsAndBehindBothFencesFacingInwards) {
    // 8 is the number of different figures to choose from, so each spot's figure lies in 0 to 7.
    std::vector<CrowdSpot> spots = PodiumCrowd::Layout(8);
    ASSERT_GT(spots.size(), 250u);
    EXPECT_EQ(spots, PodiumCrowd::Layout(8)) << "seeded: the same crowd every time";
    int front = 0, left = 0, right = 0;
    for (const CrowdSpot& c : spots) {
        EXPECT_GE(c.figure, 0);
        EXPECT_LT(c.figure, 8);
        // A scale below 1 marks the figures before the steps. Their v is negative, while the ramps
        // lie at positive v behind the steps, so the two never meet.
        if (c.scale < 1) {
            ++front;
            EXPECT_LT(c.uv.y, -5.5f);
        } else {
            // Outside the fence lines, never on the podium's floor.
            EXPECT_GT(std::fabs(c.uv.x), 8.0f);
            (c.uv.x < 0 ? left : right)++;
        }
    }
    EXPECT_EQ(front, 16);
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);
    // With no figures to choose from, the layout is empty, and no spot points to a figure that
    // does not exist.
    EXPECT_TRUE(PodiumCrowd::Layout(0).empty());
}

}  // namespace
