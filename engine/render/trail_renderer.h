// Trails: a ribbon of points laid behind a moving node (the tyre tracks), each fading and thinning with
// its age until it expires, drawn as a world-space triangle strip.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

namespace engine {

// View: the ribbon turns to face the camera. TransformZ: it lies in the node's x-y plane with its front
// towards the node's -z (as a quad faces), so a node pitched +90° about x lays a flat track on the ground.
enum class TrailAlignment { View, TransformZ };

struct TrailDef {
    float time = 5;                    // s a point lives
    float minVertexDistance = 0.1f;    // m the node moves before the next point is laid
    Curve width = Curve::Constant(1);  // m, over a point's age / time (0 just laid, 1 expiring)
    Gradient color;                    // over a point's age / time, as vertex colours
    bool emitting = true;              // the starting value of TrailRenderer::emitting
    TrailAlignment alignment = TrailAlignment::View;
    bool useUnscaledTime = false;
    int maxPoints = 1000;  // the ring; when it is full the oldest point goes first
};

template <class T>
class LateStepper;
struct EffectFrame;

class TrailRenderer : public Renderer {
public:
    TrailRenderer();
    explicit TrailRenderer(const TrailDef& def);
    ~TrailRenderer() override;

    std::shared_ptr<Material> material;
    // Off: no new points (a break in the ribbon when it comes back on); the points laid age out.
    bool emitting = true;

    // Replaces the definition (validated, clamped and logged) and clears the trail.
    void Setup(const TrailDef& def);
    const TrailDef& Def() const { return def_; }

    // Removes every point, for a node that was put somewhere else.
    void Clear();
    // Points laid and not yet expired (the live head at the node is not one of them).
    int PointCount() const { return int(count_); }
    // Point i, 0 the oldest.
    Vec3 PointPosition(int i) const;
    float PointAge(int i) const;

    // Ages the points by dt and lays one at the node when it has moved far enough. The engine calls it
    // once a frame after all LateUpdates; tests may call it directly.
    void Simulate(float dt);

    // Grown as points are laid; shrunk only once a good share of them has expired, so it may be a
    // little larger than the points.
    Bounds WorldBounds() const override;
    // A world-space mesh (model matrix identity): two vertices per point plus the live head, two
    // triangles between neighbours of the same stretch.
    void Collect(const CameraView& view, std::vector<DrawItem>& out) override;
    bool CullBeforeCollect() const override { return true; }

protected:
    void Awake() override;
    void OnRendererEnable() override;
    void OnRendererDisable() override;

private:
    friend class LateStepper<TrailRenderer>;
    struct Point {
        Vec3 position{0};
        Vec3 facing{0, 0, -1};  // the ribbon's front for TransformZ, in world space
        double born = 0;        // on the trail's clock: a point's age is clock_ - born
        bool startsStretch = false;  // no ribbon joins it to the point before
    };
    void StepFrame(const EffectFrame& f);
    void RecomputeBounds();
    void Lay(Vec3 position, Vec3 facing, bool startsStretch);
    const Point& At(size_t i) const { return points_[(start_ + i) % points_.size()]; }
    Mesh& MeshForThisCall();
    std::string_view OwnerName() const;
    void WarnOnce(bool& flag, std::string_view what) const;

    TrailDef def_;
    std::vector<Point> points_;  // a ring of maxPoints
    size_t start_ = 0, count_ = 0;
    bool breakNext_ = true;  // the next point laid starts a new stretch
    Vec3 head_{0}, headFacing_{0, 0, -1};
    bool headLive_ = false;
    float maxHalfWidth_ = 0.5f;
    double clock_ = 0;  // seconds the trail has run
    LifetimeTable overLife_;  // width and colour over a point's age / time
    Bounds bounds_;
    size_t expiredSinceBounds_ = 0;
    bool awake_ = false;
    LateStepper<TrailRenderer>* stepper_ = nullptr;

    // The points plus the head, in order, for one Collect: one list for every trail (all draw on
    // the main thread, one after another), as long as the longest ring.
    static std::vector<Point>& Scratch();
    std::vector<std::unique_ptr<Mesh>> meshes_;  // one per camera drawn in a frame
    uint64_t meshFrame_ = ~0ull;
    size_t meshNext_ = 0;
    mutable bool warnedFull_ = false, warnedMaterial_ = false, warnedMeshes_ = false;
};

}  // namespace engine
