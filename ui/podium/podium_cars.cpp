// The podium's cars: who drives which model, where each run starts and bends, and the drive in and up
// the ramp onto the step.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "progress/league.h"
#include "progress/profile.h"
#include "ui/podium/podium.h"
#include "vehicle/car_controller.h"
#include "vehicle/roster.h"

using engine::Vec3;

namespace {

// Puts the first three finishers, or fewer, into cars and drives them onto their steps. BuildCars
// creates a hidden car for each place and stores its path, start time and ride height in runners.
// MoveCars then reads those records against the clock t and sets each car's position and heading.
// Ease turns elapsed time into progress along the path, while Climb turns the distance left into
// height on the ramp. BuildCars has to come first, since MoveCars does nothing while runners is
// empty.
bool IsWheelName(const std::string& n) { return n.rfind("WheelVisual", 0) == 0 || n.rfind("Wheel_", 0) == 0; }

// Stops before the car's root, so the car's own name never makes a mesh count as a wheel.
bool UnderWheel(const engine::Node* n, const engine::Node* car) {
    for (; n && n != car; n = n->Parent())
        if (IsWheelName(n->Name())) return true;
    return false;
}

// The lowest point, in the car's frame, of the meshes that pass the filter.
float Lowest(const engine::Node& car, const std::vector<engine::MeshRenderer*>& rs, bool wheelsOnly, bool& any) {
    // Stays at this huge value when no mesh passes, so callers must check any first.
    float low = std::numeric_limits<float>::max();
    any = false;
    engine::Mat4 toCar = car.WorldToLocal();
    for (engine::MeshRenderer* r : rs) {
        if (!r->mesh || r->mesh->GetBounds().empty) continue;
        const engine::Node& n = r->GetNode();
        // The blob shadow lies flat under the car: it is not something the car stands on.
        if (n.Name() == "BlobShadow") continue;
        if (wheelsOnly && !UnderWheel(&n, &car)) continue;
        engine::Bounds b = r->mesh->GetBounds().Transformed(toCar * n.LocalToWorld());
        low = std::min(low, b.min.y);
        any = true;
    }
    return low;
}

}  // namespace

// Starts fast and settles slowly, with a ripple that fades out by the end: e = 0.5 gives 0.782 +
// 0.01 = 0.792.
float Podium::Ease(float e) {
    e = std::clamp(e, 0.0f, 1.0f);
    float s = 1 - std::pow(1 - e, 2.2f) + (1 - e) * 0.02f * std::sin(5 * 3.14159265f * e);
    return std::clamp(s, 0.0f, 1.0f);
}

// Zero while m is 6.1 or more, then a smoothstep up to 1; a quarter of the way up the ramp gives
// 0.156 of the height.
float Podium::Climb(float m) {
    float x = std::clamp((6.1f - m) / RampLen, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

float Podium::HeightAboveWheels(const engine::Node& car) {
    std::vector<engine::MeshRenderer*> rs;
    car.GetComponentsInChildren<engine::MeshRenderer>(rs, true);
    bool any = false;
    float low = Lowest(car, rs, true, any);
    if (!any) low = Lowest(car, rs, false, any);
    if (!any) return 0;
    // A lowest point at -0.3 becomes a lift of 0.3, which MoveCars adds to the car's height.
    return -low;
}

void Podium::BuildCars() {
    int player = League::PlayerIndex();
    for (size_t p = 0; p < std::min<size_t>(3, top.size()); ++p) {
        int driver = top[p];
        CarController* car = nullptr;
        if (driver == player) {
            const CarDef& def = Roster::Selected();
            car = CarController::Create(CarController::Mode::Showcase, def, Profile::GetLivery(def.id));
            const int body = Profile::GetBodyPaint(def.id), trim = Profile::GetTrimPaint(def.id);
            if (car && (body >= 0 || trim >= 0)) car->SetPaint(body, trim);
        } else {
            const CarDef& def = Roster::All[size_t(engine::Random::Range(0, Roster::Count))];
            car = CarController::Create(CarController::Mode::Showcase, def,
                                        engine::Random::Range(0, CarController::LiveryCount()));
        }
        // A skipped place leaves no gap in runners, so an index there is not always a finishing
        // place.
        if (!car) continue;
        engine::Node& n = car->GetNode();
        Vec3 d = engine::AngleAxis(Lean[p], engine::kUp) * -across;
        Runner r;
        r.car = &n;
        r.b = W(StepU[p], PodiumV, 0);
        // The bend point lies straight behind the stop, so the car arrives facing along d even
        // when its start is shifted sideways.
        r.c = r.b - d * 9.0f;
        float side = p == 0 ? 0.0f : (p == 1 ? 2.5f : -2.5f);
        r.a = r.b - d * 34.0f - along * side;
        r.h = StepH[p];
        r.start = ArriveStart[p];
        n.SetPositionAndRotation(r.a, engine::LookRotation(d, engine::kUp));
        r.yOff = HeightAboveWheels(n);
        n.SetActive(false);
        tagAt[p] = r.b + engine::kUp * (StepH[p] + 3.1f);
        runners.push_back(r);
    }
}

void Podium::MoveCars() {
    for (Runner& r : runners) {
        engine::Node* n = r.car.Get();
        if (!n) continue;
        float e = (t - r.start) / ArriveTime;
        if (e <= 0) continue;
        if (!n->ActiveSelf()) n->SetActive(true);
        float s = Ease(std::min(e, 1.0f));
        // A quadratic Bezier curve from a to b, pulled towards c: at s = 0.5 the winner is 0.5 * 9
        // + 0.25 * 34 = 13 from the stop.
        Vec3 p = glm::mix(glm::mix(r.a, r.c, s), glm::mix(r.c, r.b, s), s);
        Vec3 dir = 2 * (1 - s) * (r.c - r.a) + 2 * s * (r.b - r.c);
        dir.y = 0;
        Vec3 heading = glm::length(dir) < 0.01f ? -across : glm::normalize(dir);
        Vec3 flat = p - r.b;
        flat.y = 0;
        float m = glm::length(flat);
        // A negative m keeps Climb at 1, so the car holds the step's height.
        if (glm::dot(flat, heading) > 0) m = -m;  // past the stop point
        Vec3 face = heading;
        if (m > 2.7f && m < 6.1f) face = glm::normalize(heading + engine::kUp * (r.h / RampLen));
        p.y += Climb(m) * r.h + r.yOff;
        n->SetPositionAndRotation(p, engine::LookRotation(face, engine::kUp));
    }
}
