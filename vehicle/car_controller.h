// One car of the game, whoever drives it (the player, a computer driver, or nobody in the menu's
// showcase): its physics on four ray-cast wheels, gearbox, stunts and recovery, engine voice and body.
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
#include "engine/physics/physics_listener.h"
#include "engine/render/mesh.h"
#include "vehicle/baked_car.h"
#include "vehicle/car_paint.h"
#include "vehicle/roster.h"

namespace engine {
class AudioSource;
class Light;
class Material;
class Node;
class ParticleSystem;
class RenderTexture;
class RigidBody;
class Texture;
class TrailRenderer;
class WheelCollider;
}  // namespace engine

class RoutePath;

class CarController : public engine::Component, public engine::PhysicsListener {
  public:
    enum class Mode { Player = 0, AI = 1, Showcase = 2 };
    // What a pickup hands over.
    enum class Kind { Boost = 0, Slow = 1, Point = 2, Extra = 3 };
    enum class Primitive { Cube, Quad, Cylinder };

    // "-noassist": no climb or drive assist; "-softgrip": fixed grip whatever the stage and car.
    static inline bool NoAssist = false;
    static inline bool SoftGrip = false;
    // "-surfacegrip G": every stage's surface grip is G instead (0: the stage's own), to measure what
    // a surface costs against the same bends at another grip.
    static inline float SurfaceGrip = 0;
    // The least share of firm ground's grip that a stage's surface and the weather leave together.
    static inline float MinGroundGrip = 0.15f;
    static constexpr int CarLayer = 2;
    // Recorded engine clips are switched off in this game: every car sings the synthesised voice.
    static constexpr bool UseRecordedEngines = false;
    static constexpr float HoodHeight = 0.5f;
    static constexpr float HoodBack = -0.03f;
    static constexpr float BrakingTorque = 250;  // brake torque above this lights the brake lamps

    // Reads "-noassist" and "-softgrip"; Create calls it too, so a car always sees the command line.
    static void ReadSwitches();

    // The car object named "RallyCar", "AiCar" or "ShowcaseCar", with everything it shows and does.
    static CarController* Create(Mode mode, const CarDef& def, int livery);

    // Catalogue stats (and the player's upgrades) to physics parameters, from the defaults up.
    void ApplyStats(const CarDef& def, bool upgrades);
    void Collect(Kind kind, int amount);
    // Called every physics step while the car is inside a water splash.
    void InWater();
    static void SetStiffness(engine::WheelCollider& wheel, float forward, float sideways);
    // Puts the car 1.3 m above the ground under position, still, facing along rotation.
    void Respawn(engine::Vec3 position, engine::Quat rotation);
    // Respawn, then down onto its wheels as they would hold it at rest, so a grid stands still from its
    // first frame instead of dropping the 1.3 m while the count runs.
    void PlaceAtRest(engine::Vec3 position, engine::Quat rotation);
    // How high the body's origin stands above flat ground at rest on its springs, m.
    float RestHeight() const;

    // Gearbox, air and recovery.
    void SetupGearbox(const CarDef& def);
    float GearFactor(float thr);
    void TrackAir(bool inAir);
    void CheckRecovery();

    // Body, lamps and effects.
    bool BuildModel(engine::Node* parent, const CarDef& def);
    void BuildPlaceholder(engine::Node* parent);
    static engine::Node* Part(engine::Node* parent, engine::Vec3 position, engine::Vec3 scale,
                              std::shared_ptr<engine::Material> material, Primitive kind,
                              const std::string& name = "Part");
    void BuildBlobShadow(engine::Node* root);
    void BuildTailLights(engine::Node* root);
    void UpdateTailLights();
    engine::Vec3 HeadlightCentre() const;
    void AddHeadlights(engine::Node* root, engine::Vec3 at);
    void AddCheapLamps(engine::Node* root, engine::Vec3 at);
    void SetLights(bool on);
    bool LightsOn() const { return lightsOn_; }
    void BuildDust(engine::Node* parent);
    void BuildWheels();
    static void SetLayerRecursively(engine::Node* node, int layer);
    // Camera points in the car's frame: the bonnet, and just behind the rear end.
    engine::Vec3 HoodOffset(engine::Vec3 fallback) const;
    engine::Vec3 RearOffset() const;

    // Paint and livery (car_paint.cpp). Each change runs the body texture once through the "RallyHue"
    // material into a render texture the body then shows; nothing is recoloured per frame.
    using Scheme = car_paint::Scheme;
    using Swatch = car_paint::Swatch;
    static constexpr const std::array<Scheme, 6>& Schemes = car_paint::Schemes;
    static constexpr const std::array<Swatch, 11>& BodyPaints = car_paint::BodyPaints;
    static constexpr const std::array<Swatch, 6>& TrimPaints = car_paint::TrimPaints;
    static constexpr const std::array<std::string_view, 6>& LightBodies = car_paint::LightBodies;
    static constexpr const char* HueShader = "RallyHue";
    static int LiveryCount() { return int(Schemes.size()); }
    static std::string_view LiveryName(int i);
    // Index wraps both ways; livery 0 and a body without a paint area show the body's own texture.
    void SetLivery(int index);
    // Indices -1 for none; both none shows the livery. Indices past a table's end wrap.
    void SetPaint(int body, int trim);
    void SetRawPaint(int body, int trim);
    // The garage's darkened look of a car not yet owned.
    void SetLocked(bool locked);
    int LiveryIndex() const { return liveryIndex_; }

    // Engine voice.
    void BuildEngineAudio(engine::Node* parent);
    static engine::AudioClip EngineClip(float weight);
    static engine::AudioClip MakeBurst(const std::string& name, float length, float lowFreq, int crackles,
                                       float seed);
    void CreateFx(engine::Node* parent);
    void EngineExtras(float thr);
    void UpdateEngineSound(float dt);
    // Clips made so far, by fundamental (tests).
    static size_t EngineClipCount();

    // Read-only properties.
    float SpeedKmh() const { return speedKmh_; }
    engine::RigidBody* Body() const { return body_; }
    const CarDef& Def() const { return def_; }
    Mode GetMode() const { return mode_; }
    bool WantsRespawn() const { return wantsRespawn_; }
    bool Boosting() const { return boostTimer > 0; }
    float AirTime() const { return air.airTime; }
    int Gear() const { return gear_; }
    float Rpm() const { return rpm_; }
    engine::WheelCollider* Wheel(int i) const { return wheels_[size_t(i)]; }
    // A wheel's visual, placed at its wheel first when nothing draws (frames then leave them be).
    engine::Node* Visual(int i) const;
    engine::Node* TailLightsRoot() const { return tailRoot_.Get(); }
    engine::Node* BlobShadow() const { return blob_.Get(); }
    engine::AudioSource* EngineSource() const { return engine_; }
    engine::ParticleSystem* Dust(int i) const { return dust_[size_t(i)]; }
    engine::TrailRenderer* Trail(int i) const { return trails_[size_t(i)]; }
    const std::vector<engine::Light*>& Headlights() const { return headlights_; }
    const std::vector<engine::Node*>& CheapLamps() const { return cheapLamps_; }
    bool HasBounds() const { return body.hasBounds; }
    const engine::Bounds& ModelBounds() const { return body.modelBounds; }
    // Motor and brake torque per wheel of the latest physics step, before the handbrake's rear brake.
    float MotorNow() const { return motorNow_; }
    float BrakeNow() const { return brakeNow_; }
    int GroundedNow() const { return groundedNow_; }
    // Times the car was put back (the drive log counts them).
    int Respawns() const { return respawns_; }
    // Where the tail lamps were placed (the right one; the left mirrors x), and their size.
    engine::Vec3 TailSpot() const { return tailSpot_; }
    engine::Vec2 TailSize() const { return tailSize_; }

    // Tuning (per car).
    float motorTorque = 1000;  // N·m per driven wheel
    float brakeTorque = 3500;  // N·m per wheel
    float maxSteer = 30;       // degrees
    float maxSpeedKmh = 125;
    float antiRoll = 6000;  // N per unit of travel difference
    float damper = 9500;
    float gripForward = 2.0f;
    float gripSide = 1.5f;
    float bodyWidth = 1.9f, bodyLength = 4.0f;
    std::array<engine::Vec3, 4> wheelPos{engine::Vec3{-0.95f, 0.45f, 1.4f},
                                         {0.95f, 0.45f, 1.4f},
                                         {-0.95f, 0.45f, -1.4f},
                                         {0.95f, 0.45f, -1.4f}};
    std::array<float, 4> wheelRadius{0.45f, 0.45f, 0.45f, 0.45f};
    std::array<engine::Vec3, 4> visualOffset{};

    // Driving state.
    bool inputEnabled = false;
    bool autoPark = false;
    float aiThrottle = 0, aiSteer = 0;
    float throttle = 0, steerIn = 0;
    bool handbrake = false;
    float smoothThrottle = 0, steerSmooth = 0, steerAngle = 0;
    float climbSmooth = 0;
    float boostTimer = 0, mudTimer = 0, waterTimer = 0, calmTimer = 0;
    double lastCrash = -1e9;
    bool braking = false;

    std::function<void(int points, float seconds, int turns)> onStunt;
    std::function<void(Kind kind, int amount)> onPickup;

    // Gearbox.
    struct GearboxState {
        int gearCount = 6;
        float shiftLength = 0.4f;
        float gearSpread = 0.85f;
        float shiftTimer = 0;
    } gearbox;
    // Air, for the stunt when the wheels touch down again.
    struct AirState {
        float airTime = 0;
        float airAngle = 0;  // degrees turned in the air
    } air;
    // Recovery.
    // A car that stays within StillRadius of one spot for StillSeconds is put back a little further on,
    // whatever holds it there (a rock, a wall, no gas): the off-road, wrong-way and flip checks all miss
    // a car that stands upright on the road facing the right way.
    static constexpr float StillSeconds = 5, StillRadius = 1.5f;
    static constexpr int StillSkip = 2;  // route points past the last good one
    struct RecoveryState {
        RoutePath* rp = nullptr;
        int recIdx = -1;
        int goodIdx = 0;
        float offTimer = 0, wrongTimer = 0, flipT = 0;
        float stillTimer = 0;
        engine::Vec3 stillAt{0};
    } recovery;

    // Body.
    struct RawPart {
        std::shared_ptr<engine::Material> material;
        std::shared_ptr<engine::Texture> texture;
        std::shared_ptr<engine::RenderTexture> target;
    };
    struct BodyState {
        std::unique_ptr<BakedCar> baked;
        std::shared_ptr<engine::Material> bodyMat;
        std::shared_ptr<engine::Texture> atlas;
        std::vector<RawPart> rawParts;
        std::shared_ptr<engine::Material> hueMat;
        std::shared_ptr<engine::RenderTexture> liveryRt;
        int paintRenders = 0;  // times the body went through the recolouring, this car's life
        engine::Bounds modelBounds;
        bool hasBounds = false;
        engine::Vec3 tailGlowBase{0.75f, 0.75f, 1};
        bool tailBrakeShown = false;
        engine::Color lastDust{-1, -1, -1, -1};
        std::array<engine::Vec3, 2> lastTrailPos{};
    } body;

    // Engine voice.
    struct VoiceState {
        bool recordedEngine = false;
        bool ownEngine = false;
        float engineBaseVol = 0.3f;
        float pitch = 0.8f;
        float enginePitchScale = 1;
        float engineLoad = 1;
        float lastThrottle = 0;
        float popCooldown = 0;
        int lastGear = 0;
    } voice;

    void OnContactBegin(const engine::Contact& contact) override;
    void OnContactStay(const engine::Contact& contact) override;

  protected:
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    void SampleInput();
    void PhysicsStep(float dt);
    void AntiRoll(int left, int right);
    void Stabilise(float dt, int grounded, engine::Vec3 n);
    engine::Vec3 GroundNormal(int& grounded) const;
    void UpdateDust();
    void UpdateBlob();
    void PlaceWheelVisuals() const;
    bool IsGroundCollider(const engine::Contact& c) const;
    void ClearTrails();
    bool MakeHueMat();
    void RenderPaint();

    Mode mode_ = Mode::AI;
    CarDef def_;
    engine::RigidBody* body_ = nullptr;
    std::array<engine::WheelCollider*, 4> wheels_{};
    std::array<engine::Weak<engine::Node>, 4> visuals_{};
    float speedKmh_ = 0;
    float surfaceGrip_ = 1;  // the stage's grip (1 off any stage), read by the stabilisation
    bool wantsRespawn_ = false;
    int gear_ = 0;
    float rpm_ = 0.3f;
    float motorNow_ = 0, brakeNow_ = 0;
    int groundedNow_ = 0;
    int respawns_ = 0;
    bool rearHandbrakeShown_ = false;
    bool lightsOn_ = false;
    int liveryIndex_ = 0;

    engine::Weak<engine::Node> model_;
    engine::Weak<engine::Node> blob_;
    engine::Weak<engine::Node> tailRoot_;
    std::shared_ptr<engine::Material> tailCore_, tailGlow_;
    std::array<engine::Node*, 2> tailGlowT_{};
    std::array<engine::Node*, 2> tailCoreT_{};
    engine::Vec3 tailSpot_{0};
    engine::Vec2 tailSize_{0};
    std::vector<engine::Light*> headlights_;
    std::vector<engine::Node*> cheapLamps_;
    std::array<engine::ParticleSystem*, 2> dust_{};
    std::array<engine::TrailRenderer*, 2> trails_{};
    std::array<float, 2> dustRate_{-1, -1};

    engine::AudioSource* engine_ = nullptr;
    engine::AudioSource* engineFx_ = nullptr;
};
