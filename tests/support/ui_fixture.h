// Helpers for UI tests: a headless engine whose UI lays out for a given screen, pointer and finger
// input in canvas terms, and an offscreen GL screen that draws a frame and reads it back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace ui_test {

// A UI on a screen of w x h pixels, no GL.
struct Screen {
    engine::Engine e;
    int w, h;

    Screen(int width = 1920, int height = 1080) : w(width), h(height) {
        e.Get<engine::UiSystem>().SetScreenSize(w, h);
        e.input.SetScreenSize(w, h);
    }
    engine::UiSystem& Ui() { return e.Get<engine::UiSystem>(); }
    void Frame(int n = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) e.Frame(dt);
    }
    // Window pixels (y down) of a screen point given with y up.
    engine::Vec2 Window(engine::Vec2 screen) const { return {screen.x, float(h) - screen.y}; }
    // The screen point (y up) of a point of a node's own space, as the last layout left it.
    engine::Vec2 ScreenOf(engine::Node* n, engine::Vec2 local = engine::Vec2(0)) {
        return engine::UiRect::Of(n)->LocalToScreen(local);
    }
    engine::Vec2 CentreOf(engine::Node* n) { return ScreenOf(n, engine::UiRect::Of(n)->GetRect().Center()); }
    // A finger at a screen point (y up), then one frame.
    void Finger(int64_t id, engine::TouchPhase phase, engine::Vec2 screen) {
        e.input.ReportTouch(id, phase, Window(screen));
        Frame();
    }
    void MouseTo(engine::Vec2 screen) {
        e.input.ReportPointerMove(Window(screen));
        Frame();
    }
    void Click(engine::Vec2 screen) {
        e.input.ReportPointerMove(Window(screen));
        e.input.ReportPointerButton(engine::MouseButton::Left, true);
        Frame();
        e.input.ReportPointerButton(engine::MouseButton::Left, false);
        Frame();
    }
};

// Real GL offscreen: a camera clearing to a colour, the UI drawn over it, pixels read back.
struct GlScreen {
    engine::Engine e;
    std::unique_ptr<engine::Backend> backend;
    int w, h;
    std::vector<uint8_t> pixels;

    GlScreen(int width, int height, engine::Color background = {0.1f, 0.12f, 0.16f, 1}, bool es = false)
        : w(width), h(height) {
        backend = engine::MakeOffscreenBackend(e, w, h, es);
        if (!backend) return;
        e.quality.antiAliasing = 0;
        auto* cam = e.CreateNode("Cam")->AddComponent<engine::Camera>();
        cam->clear = engine::ClearMode::SolidColor;
        cam->background = background;
    }
    ~GlScreen() {
        // Nodes (and their GPU copies) go while the context still exists.
        for (size_t i = 0; i < e.StartScene().RootCount(); ++i) e.Destroy(e.StartScene().Root(i));
        e.Frame(0.016f);
    }
    bool Ok() const { return backend != nullptr; }
    void Draw(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            e.Frame(1.0f / 60);
            backend->Present(e, nullptr);
        }
        e.Get<engine::RenderSystem>().ReadPixels(nullptr, pixels, true);
    }
    // Pixel (x, y) from the bottom-left.
    engine::Color At(int x, int y) const {
        const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    // KARVELO_TEST_PICTURES=DIR keeps the frame as DIR/name.png to look at.
    void Keep(const std::string& name) const {
        if (const char* dir = std::getenv("KARVELO_TEST_PICTURES"))
            engine::WritePng(std::string(dir) + "/" + name + ".png", w, h, 4, pixels);
    }
};

inline void ExpectColor(engine::Color got, engine::Color want, float tol = 0.04f, const char* what = "") {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
}

}  // namespace ui_test
