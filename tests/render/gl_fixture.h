// A real GL context offscreen (Mesa's software renderer here) for picture tests: build a tiny scene,
// draw one frame, read pixels back and compare them within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/capture.h"
#include "engine/render/camera.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"

class GlPicture : public ::testing::Test {
protected:
    int W = 128, H = 96;
    // Picture size; fixtures whose pictures people look at ask for more.
    virtual std::pair<int, int> Size() const { return {128, 96}; }

    void SetUp() override {
        std::tie(W, H) = Size();
        backend = engine::MakeOffscreenBackend(e, W, H, UseEs());
        ASSERT_TRUE(backend) << "no offscreen GL here";
        e.quality.antiAliasing = 0;
        // Tests step many frames before they draw one: effects must not wait to be seen.
        e.quality.simulateUnseenEffects = true;
        camNode = e.CreateNode("Cam");
        cam = camNode->AddComponent<engine::Camera>();
        cam->clear = engine::ClearMode::SolidColor;
        cam->background = {0, 0, 1, 1};
        cam->fieldOfView = 60;
        e.Get<engine::RenderSettings>().ambientSky = {0, 0, 0, 1};
        e.Get<engine::RenderSettings>().ambientEquator = {0, 0, 0, 1};
        e.Get<engine::RenderSettings>().ambientGround = {0, 0, 0, 1};
    }
    void TearDown() override {
        cam = nullptr;
    }
    virtual bool UseEs() const { return false; }

    void Draw() {
        e.Frame(0.016f);
        backend->Present(e, nullptr);
        pixels.clear();
        ASSERT_TRUE(e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, true));
        // KARVELO_TEST_PICTURES=DIR keeps each frame as a PNG to look at.
        if (const char* dir = std::getenv("KARVELO_TEST_PICTURES")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            engine::WritePng(std::string(dir) + "/" + info->test_suite_name() + "." + info->name() + "." +
                                 std::to_string(++shot) + ".png",
                             W, H, 4, pixels);
        }
    }
    int shot = 0;
    // Pixel (x, y) from the bottom-left, as 0..1 floats.
    engine::Color At(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * W + size_t(x)) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    // The pixel a world point lands on, for the camera as it stands.
    engine::Color AtWorld(engine::Vec3 p) const {
        engine::Vec3 local = camNode->InverseTransformPoint(p);
        float t = std::tan(cam->fieldOfView * 3.14159265f / 360.0f);
        float ndcY = local.y / (local.z * t), ndcX = local.x / (local.z * t * float(W) / H);
        int x = std::clamp(int((ndcX * 0.5f + 0.5f) * W), 0, W - 1);
        int y = std::clamp(int((ndcY * 0.5f + 0.5f) * H), 0, H - 1);
        return At(x, y);
    }
    static void ExpectNear(engine::Color got, engine::Color want, float tol = 0.03f) {
        EXPECT_NEAR(got.r, want.r, tol);
        EXPECT_NEAR(got.g, want.g, tol);
        EXPECT_NEAR(got.b, want.b, tol);
    }

    engine::Engine e;
    std::unique_ptr<engine::Backend> backend;
    engine::Node* camNode = nullptr;
    engine::Camera* cam = nullptr;
    std::vector<uint8_t> pixels;
};
