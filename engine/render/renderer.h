// What the forward renderer draws: every Renderer component on an active node hands it draw items
// for the camera being drawn. MeshRenderer is the plain one; particles, trails and text build their
// meshes here too.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/frustum.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

enum class ShadowCasting { Off, On, TwoSided, ShadowsOnly };

// The camera a renderer is collected for: billboards face it, distance culling measures from it.
struct CameraView {
    Vec3 position{0};
    Vec3 forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
    float fieldOfView = 60;
    int pixelHeight = 720;
    Frustum frustum{};  // the camera's view volume, when hasFrustum
    bool hasFrustum = false;
};

struct DrawItem {
    const Mesh* mesh = nullptr;
    const Mesh* shadowMesh = nullptr;  // drawn into the shadow map instead of mesh, when set
    const Material* material = nullptr;
    Mat4 model{1};
    bool castShadows = true;
    bool shadowsOnly = false;
    bool receiveShadows = true;
    int sortingOrder = 0;
    int layer = 0;  // the node's, for the lights' culling masks
    // A soft transparent draw that may go to the half-resolution pass of a scaled-down scene.
    bool lowResolution = false;
};

class Renderer : public Component {
public:
    ShadowCasting castShadows = ShadowCasting::On;
    bool receiveShadows = true;
    int sortingOrder = 0;  // transparent draws go by this first, then back to front

    virtual Bounds WorldBounds() const = 0;
    // Appends this frame's draws for the camera (nothing when there is nothing to draw).
    virtual void Collect(const CameraView& view, std::vector<DrawItem>& out) = 0;

    // Renderers that build their mesh in Collect (particles, trails) are culled before it, against
    // CullBounds: the box they may draw in, which can be larger than what they hold now.
    virtual bool CullBeforeCollect() const { return false; }
    virtual Bounds CullBounds() const { return WorldBounds(); }
    // The last frame a camera had this renderer in view (set for those culled before Collect; 0:
    // never). Effects pause while nobody looks.
    uint64_t LastSeenFrame() const { return seenFrame_; }

protected:
    // Every enabled renderer is on the render system's list; subclasses hook in below instead.
    void OnEnable() final;
    void OnDisable() final;
    virtual void OnRendererEnable() {}
    virtual void OnRendererDisable() {}
    DrawItem Item(const Mesh* mesh, const Material* material, const Mat4& model) const;

private:
    friend class RenderSystem;
    uint64_t seenFrame_ = 0;
    size_t listIndex_ = 0;  // its place in the render system's list while on it
};

class MeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    // A coarser mesh drawn instead of mesh when the camera is farther than farDistance from the mesh's
    // centre (the lower qualities' level-of-detail bias brings that nearer, to half), and cast into
    // the shadow map at every distance.
    std::shared_ptr<Mesh> farMesh;
    float farDistance = 0;

    Bounds WorldBounds() const override;
    void Collect(const CameraView& view, std::vector<DrawItem>& out) override;
};

}  // namespace engine
