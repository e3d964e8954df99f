// Trails: validation, laying and ageing points once a frame (one late-frame hook for every live trail),
// and the ribbon mesh handed to the renderer.
#include "engine/render/trail_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/fx_common.h"

namespace engine {

namespace {

constexpr int kPointLimit = 100000;
constexpr size_t kMeshesPerFrame = 4;
constexpr float kHeadGap = 1e-4f;  // a head this close to the last point adds nothing

float Checked(float v, float lo, float hi, float fallback, std::string_view owner, const char* field) {
    return CheckedFloat(v, lo, hi, fallback, owner, std::string("trail ") + field);
}

void Validate(TrailDef& d, std::string_view owner) {
    d.time = Checked(d.time, 0.001f, 1e4f, 5, owner, "time");
    d.minVertexDistance = Checked(d.minVertexDistance, 0, 1e4f, 0.1f, owner, "minimum vertex distance");
    ValidateCurve(d.width, std::string(owner) + " trail width");
    for (CurveKey& k : d.width.keys)
        if (k.value < 0) {
            Log::Warn("FX|{}: trail width goes below 0 ({}); using 0", owner, k.value);
            k.value = 0;
        }
    ValidateGradient(d.color, std::string(owner) + " trail colour");
    if (d.alignment != TrailAlignment::View && d.alignment != TrailAlignment::TransformZ) {
        Log::Warn("FX|{}: trail alignment has the unknown value {}; facing the camera", owner,
                  int(d.alignment));
        d.alignment = TrailAlignment::View;
    }
    if (d.maxPoints < 2 || d.maxPoints > kPointLimit) {
        int c = std::clamp(d.maxPoints, 2, kPointLimit);
        Log::Warn("FX|{}: trail maxPoints {} is outside 2..{}; using {}", owner, d.maxPoints, kPointLimit, c);
        d.maxPoints = c;
    }
}

}  // namespace

TrailRenderer::TrailRenderer() {
    castShadows = ShadowCasting::Off;
    receiveShadows = false;
}

TrailRenderer::TrailRenderer(const TrailDef& def) : TrailRenderer() {
    def_ = def;
}

TrailRenderer::~TrailRenderer() {
    if (stepper_) stepper_->Remove(this);
}

void TrailRenderer::Awake() {
    awake_ = true;
    Setup(def_);
}

void TrailRenderer::OnRendererEnable() {
    breakNext_ = true;  // the node may have moved while it was off: no ribbon across that
    stepper_ = &GetEngine().Get<LateStepper<TrailRenderer>>();
    stepper_->Add(this);
}

void TrailRenderer::OnRendererDisable() {
    if (stepper_) stepper_->Remove(this);
    stepper_ = nullptr;
}

std::string_view TrailRenderer::OwnerName() const {
    return awake_ ? std::string_view(GetNode().Name()) : std::string_view("(unattached trail)");
}

void TrailRenderer::WarnOnce(bool& flag, std::string_view what) const {
    if (flag) return;
    flag = true;
    Log::Warn("FX|{}: {}", OwnerName(), what);
}

void TrailRenderer::Setup(const TrailDef& def) {
    def_ = def;
    Validate(def_, OwnerName());
    emitting = def_.emitting;
    size_t cap = size_t(def_.maxPoints);
    points_.assign(cap, Point{});
    if (Scratch().capacity() < cap + 1) Scratch().reserve(cap + 1);
    overLife_.Build(&def_.width, &def_.color);
    maxHalfWidth_ = 0.5f;  // no keys reads as 1 m
    if (!def_.width.keys.empty()) {
        maxHalfWidth_ = 0;
        for (const CurveKey& k : def_.width.keys) maxHalfWidth_ = std::max(maxHalfWidth_, k.value * 0.5f);
    }
    // The meshes grow with the ribbon and keep what they grew to: a full ring's worth up front is
    // 100 kB a mesh, and most trails (a car's tyre tracks on the road) never come near it.
    if (meshes_.empty()) {
        meshes_.push_back(std::make_unique<Mesh>());
        meshes_.back()->dynamic = true;
    }
    Clear();
}

void TrailRenderer::Clear() {
    start_ = count_ = 0;
    breakNext_ = true;
    headLive_ = false;
    bounds_ = Bounds();
    expiredSinceBounds_ = 0;
}

Vec3 TrailRenderer::PointPosition(int i) const {
    if (i < 0 || size_t(i) >= count_) return Vec3(0);
    return At(size_t(i)).position;
}

float TrailRenderer::PointAge(int i) const {
    if (i < 0 || size_t(i) >= count_) return 0;
    return float(clock_ - At(size_t(i)).born);
}

void TrailRenderer::Lay(Vec3 position, Vec3 facing, bool startsStretch) {
    if (count_ == points_.size()) {
        WarnOnce(warnedFull_, fmt::format("trail is full at {} points; the oldest go early", points_.size()));
        start_ = (start_ + 1) % points_.size();
        --count_;
        ++expiredSinceBounds_;
    }
    Point& p = points_[(start_ + count_) % points_.size()];
    p.position = position;
    p.facing = facing;
    p.born = clock_;
    p.startsStretch = startsStretch;
    ++count_;
    bounds_.Encapsulate(position);
}

void TrailRenderer::RecomputeBounds() {
    bounds_ = Bounds();
    for (size_t i = 0; i < count_; ++i) bounds_.Encapsulate(At(i).position);
    if (headLive_) bounds_.Encapsulate(head_);
    expiredSinceBounds_ = 0;
}

void TrailRenderer::StepFrame(const EffectFrame& f) {
    // With nothing drawing (headless) a trail is never seen: it lays nothing. Drawn, it runs seen or
    // not, since a frame of it costs a point at most and the tracks must be there when looked back at.
    if (!f.drawing && !f.simulateUnseen) return;
    const Time& t = GetEngine().time;
    Simulate(def_.useUnscaledTime ? std::min(t.realDelta, t.maxDelta) : t.gameDelta);
}

void TrailRenderer::Simulate(float dt) {
    if (!awake_) return;
    if (dt > 0) {
        clock_ += dt;
        // Points are laid in order, so the expired ones are all at the old end.
        size_t before = count_;
        while (count_ > 0 && clock_ - points_[start_].born >= def_.time) {
            start_ = (start_ + 1) % points_.size();
            --count_;
        }
        if (count_ > 0) points_[start_].startsStretch = true;
        expiredSinceBounds_ += before - count_;
    }

    const Node& node = GetNode();
    head_ = node.Position();
    headFacing_ = -node.Forward();
    if (emitting) {
        if (breakNext_ || count_ == 0) {
            Lay(head_, headFacing_, true);
        } else {
            const Point& last = At(count_ - 1);
            if (glm::length(head_ - last.position) >= std::max(def_.minVertexDistance, kHeadGap))
                Lay(head_, headFacing_, false);
        }
        breakNext_ = false;
        headLive_ = true;
    } else {
        breakNext_ = true;
        headLive_ = false;
    }

    if (count_ == 0) {
        bounds_ = Bounds();
        expiredSinceBounds_ = 0;
    } else if (expiredSinceBounds_ * 4 > count_) {
        RecomputeBounds();  // a quarter of what the box was grown for is gone
    }
    if (headLive_) bounds_.Encapsulate(head_);
}

Bounds TrailRenderer::WorldBounds() const {
    if (bounds_.empty || count_ == 0) return {};
    Bounds b = bounds_;
    b.min -= Vec3(maxHalfWidth_);
    b.max += Vec3(maxHalfWidth_);
    return b;
}

std::vector<TrailRenderer::Point>& TrailRenderer::Scratch() {
    static std::vector<Point> points;
    return points;
}

Mesh& TrailRenderer::MeshForThisCall() {
    uint64_t frame = GetEngine().time.frameCount;
    if (frame != meshFrame_) {
        meshFrame_ = frame;
        meshNext_ = 0;
    }
    if (meshNext_ >= meshes_.size()) {
        if (meshes_.size() >= kMeshesPerFrame) {
            WarnOnce(warnedMeshes_,
                     "drawn by more cameras in one frame than it keeps meshes for; sharing one");
            return *meshes_.back();
        }
        auto m = std::make_unique<Mesh>();
        m->dynamic = true;
        meshes_.push_back(std::move(m));
    }
    return *meshes_[meshNext_++];
}

void TrailRenderer::Collect(const CameraView& view, std::vector<DrawItem>& out) {
    if (!awake_ || count_ == 0) return;
    if (!material) {
        WarnOnce(warnedMaterial_, "trail has points but no material; nothing drawn");
        return;
    }
    std::vector<Point>& scratch_ = Scratch();
    scratch_.clear();
    for (size_t i = 0; i < count_; ++i) scratch_.push_back(At(i));
    if (headLive_ && glm::length(head_ - scratch_.back().position) > kHeadGap)
        scratch_.push_back(Point{head_, headFacing_, clock_, false});
    size_t n = scratch_.size();
    if (n < 2) return;

    Mesh& m = MeshForThisCall();
    if (m.positions.capacity() < n * 2) {
        // Grown in few steps (from room for 128 points, then doubling up to the ring), not the
        // dozen a vector takes from two: each step is an allocation in the middle of a race.
        size_t points = std::min(points_.size() + 1, std::max({n, size_t(128), m.positions.capacity()}));
        points = std::max(points, n);
        m.positions.reserve(points * 2);
        m.uvs.reserve(points * 2);
        m.colors.reserve(points * 2);
        m.indices.reserve(points * 6);
    }
    m.positions.resize(n * 2);
    m.uvs.resize(n * 2);
    m.colors.resize(n * 2);
    m.indices.clear();

    bool faceCamera = def_.alignment == TrailAlignment::View;
    Vec3 lastSide = view.right;
    for (size_t j = 0; j < n; ++j) {
        const Point& p = scratch_[j];
        // Direction along the ribbon from the neighbours within the same stretch.
        size_t prev = p.startsStretch || j == 0 ? j : j - 1;
        size_t next = j + 1 < n && !scratch_[j + 1].startsStretch ? j + 1 : j;
        Vec3 along = scratch_[next].position - scratch_[prev].position;
        Vec3 front = faceCamera ? view.position - p.position : p.facing;
        // cross(front, along) makes the ribbon's quads wind counter-clockwise as seen from the front.
        Vec3 side = glm::cross(front, along);
        float sl = glm::length(side);
        side = sl > 1e-9f ? side / sl : lastSide;
        lastSide = side;
        float t = Clamp01(float(clock_ - p.born) / def_.time);
        float width;
        Color c;
        overLife_.Sample(t, width, c);
        float half = width * 0.5f;
        Vec4 col{c.r, c.g, c.b, c.a};
        m.positions[2 * j] = p.position - side * half;
        m.positions[2 * j + 1] = p.position + side * half;
        m.uvs[2 * j] = {t, 0};
        m.uvs[2 * j + 1] = {t, 1};
        m.colors[2 * j] = m.colors[2 * j + 1] = col;
        if (j > 0 && !p.startsStretch) {
            uint32_t a = uint32_t(2 * (j - 1)), b = a + 1, d = a + 2, e = a + 3;
            m.indices.insert(m.indices.end(), {a, b, e, a, e, d});
        }
    }
    if (m.indices.empty()) return;
    m.Apply();
    out.push_back(Item(&m, material.get(), Mat4(1)));
}

}  // namespace engine
