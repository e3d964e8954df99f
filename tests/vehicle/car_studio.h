// The car pictures' studio: a sand-coloured ground plane under a soft-shadowed sun from behind on the
// right, where the cameras stand, a cool sky light, and a narrow sky-cleared camera to frame a car.
#pragma once

#include "common/mats.h"
#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"

namespace car_test {

// Builds the studio in e and returns the camera's node.
inline engine::Node* Studio(engine::Engine& e) {
    engine::Node* ground = e.CreateNode("TestGround");
    ground->SetLocalScale({100, 1, 100});
    auto* gr = ground->AddComponent<engine::MeshRenderer>();
    gr->mesh = engine::Mesh::Plane();
    gr->material = Mats::Make({0.78f, 0.7f, 0.58f, 1}, 0.05f, 0);
    engine::Node* sun = e.CreateNode("Sun");
    sun->SetEulerAngles({45, 300, 0});
    sun->AddComponent<engine::Light>()->shadows = engine::LightShadows::Soft;
    auto& rs = e.Get<engine::RenderSettings>();
    rs.ambientSky = {0.55f, 0.6f, 0.7f, 1};
    rs.ambientEquator = {0.45f, 0.43f, 0.4f, 1};
    rs.ambientGround = {0.25f, 0.22f, 0.2f, 1};
    engine::Node* camNode = e.CreateNode("Cam");
    auto* cam = camNode->AddComponent<engine::Camera>();
    cam->clear = engine::ClearMode::Sky;
    cam->fieldOfView = 30;
    return camNode;
}

}  // namespace car_test
