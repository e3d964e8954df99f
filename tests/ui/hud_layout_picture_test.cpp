// The HUD on phone screens of three shapes (4:3, 16:9, 19.5:9): no two of its readouts, plates and
// buttons cover each other, no text runs out of its plate or off the screen, with the mirror on and
// off, in both control modes and in a long-worded language. Drawn for real, so the text is laid out
// as the player sees it; KARVELO_TEST_PICTURES keeps the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "common/route_path.h"
#include "engine/core/node.h"
#include "engine/render/capture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "loc/loc.h"
#include "support/ui_fixture.h"
#include "ui/hud_ui.h"
#include "ui/steer_zone.h"

namespace {

using engine::Vec2;
using ui_test::GlScreen;

struct Box {
    std::string what;
    engine::Node* node;
    Vec2 min, max;
    bool text;
};

Vec2 Lo(Vec2 a, Vec2 b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
Vec2 Hi(Vec2 a, Vec2 b) { return {std::max(a.x, b.x), std::max(a.y, b.y)}; }

bool Inside(const engine::Node* n, const engine::Node* ancestor) {
    for (const engine::Node* p = n; p; p = p->Parent())
        if (p == ancestor) return true;
    return false;
}

std::string PathOf(const engine::Node* n) {
    std::string s = n->Name();
    for (const engine::Node* p = n->Parent(); p && p->Parent(); p = p->Parent()) s = p->Name() + "/" + s;
    return s;
}

// What the player sees of the HUD now: the ink of every shown text and the box of every plate and button.
// Whole-screen layers (weather, boost, lightning) and the steering zone's faint field are no element.
std::vector<Box> Boxes(HudUI& hud) {
    std::vector<Box> out;
    std::vector<engine::Label*> labels;
    hud.GetNode().GetComponentsInChildren(labels);
    for (engine::Label* l : labels) {
        if (l->text.empty() || l->color.a <= 0.01f || !l->Enabled()) continue;
        const engine::TextLayout& lay = l->Layout();
        if (lay.quads.empty()) continue;
        Box b{PathOf(&l->GetNode()) + " \"" + l->text + "\"", &l->GetNode(), Vec2(1e9f), Vec2(-1e9f), true};
        const Vec2 o = l->LayoutOrigin();
        for (const auto& q : lay.quads) {
            for (Vec2 corner : {q.min, q.max}) {
                const Vec2 p = l->Rect()->LocalToScreen(o + corner);
                b.min = Lo(b.min, p);
                b.max = Hi(b.max, p);
            }
        }
        out.push_back(b);
    }
    std::vector<engine::Image*> images;
    hud.GetNode().GetComponentsInChildren(images);
    static const char* const kLayers[] = {"Lightning", "WeatherTint", "SteerZone", "Wheel", "Edge", "Icon"};
    for (engine::Image* img : images) {
        const std::string& name = img->GetNode().Name();
        if (std::find(std::begin(kLayers), std::end(kLayers), name) != std::end(kLayers)) continue;
        if (img->color.a <= 0.01f && name != "MapBg") continue;
        engine::UiRect* r = img->Rect();
        const engine::Rect2 rect = r->GetRect();
        Box b{PathOf(&img->GetNode()), &img->GetNode(), Lo(r->LocalToScreen(rect.min), r->LocalToScreen(rect.max)),
              Hi(r->LocalToScreen(rect.min), r->LocalToScreen(rect.max)), false};
        out.push_back(b);
    }
    return out;
}

bool Overlap(const Box& a, const Box& b, float margin) {
    return a.min.x < b.max.x - margin && b.min.x < a.max.x - margin && a.min.y < b.max.y - margin &&
           b.min.y < a.max.y - margin;
}

// Every pair of elements apart unless one holds the other; every text inside the plate that holds it
// and on the screen.
void ExpectTidy(GlScreen& s, HudUI& hud, const std::string& when) {
    SCOPED_TRACE(when);
    const std::vector<Box> boxes = Boxes(hud);
    ASSERT_GT(boxes.size(), 10u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        if (a.text) {
            EXPECT_GE(a.min.x, 0) << a.what << " runs off the left edge";
            EXPECT_LE(a.max.x, float(s.w)) << a.what << " runs off the right edge";
            EXPECT_GE(a.min.y, 0) << a.what;
            EXPECT_LE(a.max.y, float(s.h)) << a.what << " runs off the top";
            for (const Box& plate : boxes)
                if (!plate.text && plate.node != a.node && Inside(a.node, plate.node))
                    EXPECT_TRUE(a.min.x >= plate.min.x - 1 && a.max.x <= plate.max.x + 1 &&
                                a.min.y >= plate.min.y - 1 && a.max.y <= plate.max.y + 1)
                        << a.what << " runs out of " << plate.what;
        }
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& b = boxes[j];
            if (Inside(a.node, b.node) || Inside(b.node, a.node)) continue;
            // Texts keep a few units from each other and from plates not theirs; plates may touch.
            EXPECT_FALSE(Overlap(a, b, a.text || b.text ? -4.0f : 2.0f)) << a.what << " [" << a.min.x << "," << a.min.y << " .. " << a.max.x
                                           << "," << a.max.y << "] covers " << b.what << " [" << b.min.x << ","
                                           << b.min.y << " .. " << b.max.x << "," << b.max.y << "]";
        }
    }
}

// Where the chase camera shows the first car at rest on the road (measured on race pictures): the
// middle of the screen's bottom edge, 0.17 of the height either side and a quarter of it up. The
// touch controls keep off it.
void ExpectCarClear(GlScreen& s, HudUI& hud, const std::string& when) {
    SCOPED_TRACE(when);
    const Box car{"the player's car", nullptr, {float(s.w) / 2 - 0.17f * float(s.h), 0},
                  {float(s.w) / 2 + 0.17f * float(s.h), 0.25f * float(s.h)}, false};
    for (const HudUI::Control& c : hud.controls) {
        if (!c.label || !c.image->GetNode().ActiveInHierarchy()) continue;
        for (const Box& b : Boxes(hud))
            if (b.node == &c.image->GetNode()) EXPECT_FALSE(Overlap(b, car, 0)) << b.what << " covers " << car.what;
    }
}

RoutePath* Ring(engine::Engine& e) {
    auto* route = e.CreateNode("Route")->AddComponent<RoutePath>();
    for (int i = 0; i < 60; ++i) {
        const float a = float(i) / 60 * 6.2831853f;
        route->points.push_back({400 * std::cos(a), 0, 250 * std::sin(a)});
    }
    return route;
}

void Keep(GlScreen& s, const std::string& name) {
    const char* dir = std::getenv("KARVELO_TEST_PICTURES");
    if (!dir) return;
    engine::WritePng(std::string(dir) + "/" + name + ".png", s.w, s.h, 4, s.pixels);
}

TEST(HudLayoutPicture, NothingCoversAnythingElseOnThreeScreenShapes) {
    const struct {
        int w;
        const char* shape;
    } screens[] = {{1440, "4x3"}, {1920, "16x9"}, {2340, "19.5x9"}};
    const int keepMode = GameSettings::ControlMode, keepLang = Loc::Language();
    const bool keepShow = GameSettings::ShowControls;
    GameSettings::ShowControls = true;  // as on a phone
    for (const auto& sc : screens) {
        for (int lang : {0, 2}) {  // Turkish and German, whose words run longest
            const std::string code = lang == 0 ? "tr" : "de";
            GlScreen s{sc.w, 1080};
            if (!s.Ok()) GTEST_SKIP() << "no offscreen GL here";
            Loc::Language(lang);
            HudUI* hud = HudUI::Create();
            RoutePath* route = Ring(s.e);
            hud->SetupMinimap(*route);
            hud->SetSpeed(188, 200);
            hud->SetPosition(11, 21);
            hud->SetLap(2, 3);
            hud->SetTime(754.3f);
            hud->SetBestLap(83.2f);
            hud->SetBonus(150);
            hud->SetSubtitle("PİRAMİTLER DİYARI");
            for (int mode : {0, 1}) {
                GameSettings::ControlMode = mode;
                for (bool mirror : {false, true}) {
                    hud->SetMirror(nullptr, mirror);
                    s.Draw(3);
                    const std::string when = std::string(sc.shape) + " " + std::string(Loc::Names[size_t(lang)]) +
                                             " mode " + std::to_string(mode) + (mirror ? " mirror" : "");
                    ExpectTidy(s, *hud, when);
                    ExpectCarClear(s, *hud, when);
                    Keep(s, "hud_" + std::string(sc.shape) + "_" + code + "_m" +
                                std::to_string(mode) + (mirror ? "_mirror" : ""));
                }
            }
        }
    }
    GameSettings::ControlMode = keepMode;
    GameSettings::ShowControls = keepShow;
    Loc::Language(keepLang);
}

}  // namespace
