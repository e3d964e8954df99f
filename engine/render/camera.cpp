/*
 * Cameras and lights register with the RenderSystem while enabled and leave it when disabled, and
 * the main camera is found by its tag on each call, not cached.
 */
#include "engine/render/camera.h"

#include "engine/core/engine.h"
#include "engine/render/light.h"
#include "engine/render/render_system.h"

namespace engine {

Camera* Camera::Main() {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return nullptr;
    Node* n = e->FindWithTag("MainCamera");
    // Null too when the tagged node has no Camera.
    return n ? n->GetComponent<Camera>() : nullptr;
}

void Camera::OnEnable() { GetEngine().Get<RenderSystem>().Add(this); }
void Camera::OnDisable() { GetEngine().Get<RenderSystem>().Remove(this); }

void Light::OnEnable() { GetEngine().Get<RenderSystem>().Add(this); }
void Light::OnDisable() { GetEngine().Get<RenderSystem>().Remove(this); }

}  // namespace engine
