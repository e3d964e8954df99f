// The podium ceremony staged beside the route after a race: a temporary arena built in code, the top
// three cars driving in and up onto their steps, confetti, a sweeping camera, the title and name tags,
// then everything removed again before control goes back to the game flow.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"

namespace engine {
struct Bounds;
class Camera;
class Canvas;
class Label;
class Material;
class Node;
class ParticleSystem;
}  // namespace engine

class CarController;
struct CrowdFigure;

class Podium : public engine::Component {
  public:
    static constexpr float ArriveTime = 4.4f;  // s from the start of a car's run to standing on its step
    static constexpr float StepW = 4.3f;
    static constexpr float StepD = 5.4f;
    static constexpr float PodiumV = 0.5f;
    static constexpr float RampLen = 3.4f;
    static constexpr std::array<float, 3> StepH{0.95f, 0.62f, 0.45f};
    static constexpr std::array<float, 3> StepU{0, -4.3f, 4.3f};
    static constexpr std::array<float, 3> Lean{0, -9, 9};  // degrees away from straight ahead
    static constexpr engine::Vec2 FenceNear{13, -14};      // (u, v); u mirrored for the other side
    static constexpr engine::Vec2 FenceFar{8.6f, 11};
    static constexpr std::array<float, 3> ArriveStart{4.6f, 2.5f, 0.4f};  // places 1, 2, 3
    static constexpr float EndTime = 17;
    static constexpr float TapAfter = 1.5f;  // taps before this are taken for the race's last touches
    static constexpr float NearClip = 4;

    // One arriving car.
    struct Runner {
        engine::Weak<engine::Node> car;
        engine::Vec3 a{0}, c{0}, b{0};  // start, curve control point, stop on the step at ground height
        float yOff = 0;                 // the car's origin above its wheels' lowest point
        float h = 0;                    // the step's height
        float start = 0;
    };

    // Makes the object "Podium"; the ceremony builds itself on its first frame and calls done once it
    // is over and everything it made is gone.
    static Podium* Play(engine::Vec3 center, engine::Vec3 across, std::vector<int> top, std::string head,
                        std::function<void()> done);

    // The arena's frame: u along the podium row, v towards where the cars come from, y up.
    engine::Vec3 W(float u, float v, float y) const;

    // The run's progress along its curve for e = elapsed / ArriveTime (an ease-out with a faint wobble).
    static float Ease(float e);
    // How much of the step's height a car has climbed at horizontal distance m before its stop point.
    static float Climb(float m);
    // The height of a car's origin above the lowest point of its wheel meshes (named, or under a node
    // named, "WheelVisual…" or "Wheel_…"); without those above its lowest mesh point; 0 without meshes.
    static float HeightAboveWheels(const engine::Node& car);

    // What the ceremony draws with. Play fills them from the generated assets; empty ones leave the
    // arena without a crowd, silent, or with the font's own material on its labels.
    std::shared_ptr<const std::vector<CrowdFigure>> crowdSet;
    engine::AudioClip cheer;
    std::shared_ptr<engine::Material> textMaterial;

    engine::Vec3 center{0}, across{0, 0, 1}, along{1, 0, 0};
    float gy = 0;
    float savedNear = 0.1f;
    float t = 0;  // unscaled seconds since the ceremony started
    std::vector<int> top;
    std::string head;
    std::function<void()> done;
    bool built = false;
    bool confettiOn = false;
    bool finished = false;
    double buildMs = 0;  // how long building the arena took

    std::vector<engine::Weak<engine::Node>> built_;  // every object made, for removal
    std::vector<engine::Weak<engine::Node>> hiddenProps;
    std::vector<Runner> runners;
    std::array<engine::Weak<engine::Node>, 3> tags;
    std::array<engine::Vec3, 3> tagAt{};
    engine::Weak<engine::Camera> cam;
    engine::Weak<engine::Canvas> canvas;
    engine::Weak<engine::Node> title;
    engine::Weak<engine::ParticleSystem> confetti;
    int crowdCount = 0;

    // Ends the ceremony now: removes everything, restores the camera and the stage, calls done.
    void Finish();
    // The same, for a game that has moved on (to the menu, to a race): done is not called.
    void Stop();

  protected:
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    void Build();
    engine::Node* Box(const std::string& name, engine::Vec3 size, engine::Vec3 at,
                      const std::shared_ptr<engine::Material>& m);
    engine::Node* Label3D(const std::string& name, const std::string& text, engine::Vec3 at, float charSize,
                          engine::Color c);
    void HideProps();
    bool InArena(const engine::Bounds& worldBounds) const;  // meets the arena's footprint
    void BuildGround();
    void BuildFences();
    void BuildArch();
    void BuildSteps();
    void BuildCars();
    void BuildCrowd();
    void BuildConfetti();
    void BuildTexts();
    void MoveCars();
    void MoveCamera(float dt);
    void PlaceTags();
    bool Tapped() const;
    engine::Quat Facing() const;  // width along u, height along y, depth along v
};
