// The sixteen generated car bodies, each as the game builds it: the model file with its four wheel
// nodes and BakedCar data, a texture with the paint's own hue, physics wheels that match the modelled
// ones and stand the car level, rear lamps modelled where the lamp glows are put, and few enough
// triangles for a full grid of cars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "tests/vehicle/car_scene.h"
#include "tests/vehicle/paint_hue.h"
#include "vehicle/car_model_asset.h"

namespace {

using engine::Vec3;
using Mode = CarController::Mode;

// Share of the texture's pixels that a livery would recolour: the paint's hue, saturated.
float PaintShare(const engine::Texture& t, float hue) {
    int hits = 0;
    for (int y = 0; y < t.Height(); ++y)
        for (int x = 0; x < t.Width(); ++x) {
            engine::Color c = t.GetPixel(x, y);
            float h, s, v;
            paint_hue::ToHsv(c.r, c.g, c.b, h, s, v);
            hits += s > 0.3f && v > 0.25f && paint_hue::Distance(h, hue) < 0.07f;
        }
    return float(hits) / float(t.Width() * t.Height());
}

// Mean colour of the texture under the body's rear-facing triangles that lie inside the lamp's
// rectangle, within 3 cm in front of the lamp glow's plane; false when there are none.
bool LampColour(const engine::Mesh& m, const engine::Texture& t, Vec3 spot, engine::Vec2 size,
                engine::Color& out) {
    out = {0, 0, 0, 0};
    int n = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        Vec3 mid = (a + b + c) / 3.0f;
        Vec3 normal = glm::cross(c - a, b - a);
        if (normal.z > -0.5f * glm::length(normal)) continue;  // not facing backwards
        if (std::abs(std::abs(mid.x) - spot.x) > size.x / 2 || std::abs(mid.y - spot.y) > size.y / 2) continue;
        if (mid.z < spot.z || mid.z > spot.z + 0.03f) continue;
        engine::Vec2 uv = (m.uvs[m.indices[i]] + m.uvs[m.indices[i + 1]] + m.uvs[m.indices[i + 2]]) / 3.0f;
        engine::Color px = t.GetPixel(int(uv.x * float(t.Width())), int(uv.y * float(t.Height())));
        out.r += px.r;
        out.g += px.g;
        out.b += px.b;
        ++n;
    }
    if (!n) return false;
    out.r /= float(n);
    out.g /= float(n);
    out.b /= float(n);
    return true;
}

TEST(CarModels, EveryCarHasItsBodyWheelsPaintAndRearLamps) {
    for (const CarDef& def : Roster::All) {
        std::string id(def.id);
        SCOPED_TRACE(id);
        ASSERT_TRUE(CarModelAsset::Exists(def.BakedResource())) << CarModelAsset::PathFor(def.BakedResource());
        car_test::Scene s;
        CarController* c = s.Car(Mode::AI, def.id);
        engine::Node* model = c->GetNode().Find("Model");
        ASSERT_NE(model, nullptr);

        // BakedCar: sizes of a car, four radii in range, the lamps given.
        ASSERT_NE(c->body.baked, nullptr);
        const BakedCar& b = *c->body.baked;
        EXPECT_TRUE(b.length > 3.2f && b.length < 5.8f) << b.length;
        EXPECT_TRUE(b.width > 1.5f && b.width < 2.8f) << b.width;
        EXPECT_TRUE(b.height > 1.1f && b.height < 3.2f) << b.height;
        ASSERT_EQ(b.wheelRadius.size(), 4u);
        for (float r : b.wheelRadius) EXPECT_TRUE(r >= 0.25f && r <= 0.9f) << r;
        EXPECT_TRUE(b.hasTail);

        // The four wheel nodes are the model's own children, each a mesh centred on its node whose
        // half height is the radius it claims; the physics wheels stand where they are modelled.
        static constexpr const char* names[4] = {"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
        for (int i = 0; i < 4; ++i) {
            engine::Node* w = c->Visual(i);
            ASSERT_NE(w, nullptr) << names[i];
            EXPECT_EQ(w->Name(), names[i]);
            EXPECT_EQ(w->Parent(), model);
            auto* r = w->GetComponent<engine::MeshRenderer>();
            ASSERT_TRUE(r && r->mesh);
            const engine::Bounds& mb = r->mesh->GetBounds();
            EXPECT_NEAR(mb.Size().y / 2, b.wheelRadius[size_t(i)], 1e-3f) << names[i];
            EXPECT_LT(glm::length((mb.min + mb.max) * 0.5f), 1e-3f) << names[i] << " is not centred";
            EXPECT_LT(glm::length(c->visualOffset[size_t(i)]), 1e-4f) << names[i];
            EXPECT_NEAR(c->wheelPos[size_t(i)].y, c->wheelRadius[size_t(i)], 1e-3f) << "tyre on the ground";
        }
        EXPECT_LT(c->wheelPos[0].x, 0) << "the front-left wheel is on the left";
        float wheelbase = c->wheelPos[0].z - c->wheelPos[2].z;
        EXPECT_TRUE(wheelbase > 2.35f && wheelbase < 3.05f) << wheelbase;
        for (int axle : {0, 2}) {
            float track = 2 * c->wheelPos[size_t(axle) + 1].x;
            EXPECT_TRUE(track > 1.45f && track < 2.15f) << "track " << track;
        }

        // One texture for the whole car, wearing the paint a livery recolours.
        ASSERT_TRUE(c->body.bodyMat && c->body.atlas);
        float share = PaintShare(*c->body.atlas, b.paintHue);
        if (b.hasPaint)
            EXPECT_GT(share, 0.05f) << "too little paint of hue " << b.paintHue;
        else
            EXPECT_LT(share, 0.05f) << "a body without a paint area shows one";

        // The glows go on the modelled lamps: red under them, on the body's rear half.
        Vec3 spot = c->TailSpot();
        EXPECT_NEAR(spot.x, b.tail.x, 1e-3f);
        EXPECT_NEAR(spot.y, b.tail.y, 1e-3f);
        EXPECT_NEAR(spot.z, b.tail.z - 0.012f, 0.02f) << "the lamp glow floats off the modelled lamp";
        EXPECT_LT(spot.z, 0);
        auto* body = model->GetComponent<engine::MeshRenderer>();
        ASSERT_TRUE(body && body->mesh);
        engine::Color lamp;
        ASSERT_TRUE(LampColour(*body->mesh, *c->body.atlas, spot, c->TailSize(), lamp)) << "no lamp under the glow";
        EXPECT_TRUE(lamp.r > 0.5f && lamp.r > 3 * lamp.g && lamp.r > 3 * lamp.b)
            << lamp.r << ", " << lamp.g << ", " << lamp.b;

        // A race draws up to 21 cars, each twice more into the shadow cascades, within a frame's
        // budget that the ground and props need most of: a car is at most 1,000 triangles.
        size_t triangles = body->mesh->TriangleCount();
        for (int i = 0; i < 4; ++i)
            triangles += c->Visual(i)->GetComponent<engine::MeshRenderer>()->mesh->TriangleCount();
        EXPECT_LE(triangles, 1000u);

        // Dropped on flat ground it settles level on all four wheels.
        s.Steps(120);
        EXPECT_EQ(c->GroundedNow(), 4);
        EXPECT_GT(c->GetNode().Up().y, 0.995f);
    }
}

}  // namespace
