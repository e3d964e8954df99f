// RearMirror: its camera, texture and half-rate drawing.
#include "vehicle/rear_mirror.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "common/game_settings.h"
#include "common/race_hud.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_input.h"

RearMirror* RearMirror::Create(CarController* car, RaceHud* hud, std::function<bool()> isLive) {
    engine::Node* n = engine::Engine::Current().CreateNode("RearMirror");
    auto* m = n->AddComponent<RearMirror>();
    m->car = car;
    m->hud = hud;
    m->isLive = std::move(isLive);
    return m;
}

RaceHud& RearMirror::Hud() const {
    RaceHud* h = hud.Get();
    return h ? *h : RaceHud::None();
}

void RearMirror::Start() {
    rt = std::make_shared<engine::RenderTexture>(Width, Height, true, 1);
    rt->name = "RearMirror";
    cam = GetNode().AddComponent<engine::Camera>();
    cam->fieldOfView = Fov;
    cam->nearClip = 0.3f;
    cam->farClip = 220;
    cam->allowMsaa = false;
    // A picture this small shows no shadow worth a second shadow map every other frame.
    cam->drawShadows = false;
    cam->depth = -5;
    cam->targetTexture = rt;
    if (engine::Camera* main = engine::Camera::Main()) {
        cam->clear = main->clear;
        cam->background = main->background;
    }
    // Drawn by hand: the camera is switched on only for the frames it draws.
    cam->SetEnabled(false);
}

bool RearMirror::Active() const {
    if (!GameSettings::Mirror || !car.Get() || CarInput::LookBackHeld()) return false;
    // A race built on its own, with nobody to say, runs unless the clock is stopped.
    if (isLive) return isLive();
    return GetEngine().time.timeScale > 0;
}

bool RearMirror::Drawing() const {
    return cam && cam->Enabled();
}

void RearMirror::LateUpdate() {
    bool active = Active() || (warmFrames > 0 && GameSettings::Mirror && car.Get());
    if (warmFrames > 0) --warmFrames;
    Hud().SetMirror(rt, active);
    if (!cam) return;
    if (!active) {
        cam->SetEnabled(false);
        return;
    }
    bool draw = frame % 2 == 0;
    ++frame;
    if (draw) {
        CarController* c = car.Get();
        const engine::Node& cn = c->GetNode();
        GetNode().SetPositionAndRotation(cn.TransformPoint(c->RearOffset()),
                                         cn.Rotation() * engine::AngleAxis(180, engine::kUp));
    }
    cam->SetEnabled(draw);
}

void RearMirror::OnDestroy() {
    Hud().SetMirror(nullptr, false);
    if (cam) cam->targetTexture.reset();
    rt.reset();
}
