/*
 * Keeps enabled renderers on the render system's list and turns a mesh renderer into draw items.
 * Collect checks that there is something to draw, picks the near or far mesh and has Item copy the
 * shared settings. The items hold raw pointers, so mesh and material must outlive the drawing.
 */
#include "engine/render/renderer.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/render_system.h"

namespace engine {

void Renderer::OnEnable() {
    GetEngine().Get<RenderSystem>().Add(this);
    OnRendererEnable();
}

// The reverse of OnEnable, so both hooks run while the renderer is on the list.
void Renderer::OnDisable() {
    OnRendererDisable();
    GetEngine().Get<RenderSystem>().Remove(this);
}

DrawItem Renderer::Item(const Mesh* mesh, const Material* material, const Mat4& model) const {
    DrawItem d;
    d.mesh = mesh;
    d.material = material;
    d.model = model;
    d.castShadows = castShadows != ShadowCasting::Off;
    d.shadowsOnly = castShadows == ShadowCasting::ShadowsOnly;
    d.receiveShadows = receiveShadows;
    d.sortingOrder = sortingOrder;
    // Wraps into 0 to 31, the bits of a 32-bit mask: layer 33 counts as 1.
    d.layer = GetNode().Layer() & 31;
    return d;
}

Bounds MeshRenderer::WorldBounds() const {
    if (!mesh) return {};
    return mesh->GetBounds().Transformed(GetNode().LocalToWorld());
}

void MeshRenderer::Collect(const CameraView& view, std::vector<DrawItem>& out) {
    if (!mesh || !material || mesh->indices.empty()) return;
    const Mat4& model = GetNode().LocalToWorld();
    const Mesh* drawn = mesh.get();
    const Mesh* caster = nullptr;
    // With farDistance 80 and a scale of 0.5, reach is 40: a centre 50 away (2500 > 1600) draws
    // the far copy.
    if (farMesh && farDistance > 0 && !farMesh->indices.empty()) {
        float reach = farDistance * GetEngine().quality.DistanceScale();
        Vec3 d = Vec3(model * Vec4(mesh->GetBounds().Center(), 1)) - view.position;
        if (glm::dot(d, d) > reach * reach) drawn = farMesh.get();
        // The shadow map's texels are coarser than the far copy's cells: it casts at every distance.
        caster = farMesh.get();
    }
    out.push_back(Item(drawn, material.get(), model));
    out.back().shadowMesh = caster;
}

}  // namespace engine
