// The loading screen while a stage and a race are prepared: the percentage, a bar that eases towards
// the reported progress and never moves back, and a turning ring of dots.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {
constexpr float kBarWidth = 600, kBarHeight = 14;
constexpr float kBarSpeed = 1.2f;  // bar lengths a second
}  // namespace

engine::Node* MenuUI::BuildLoading() {
    engine::Node* p = NewPanel("Loading");
    UiKit::Img(p, "Dim", CC, {0, 0}, {4000, 1300}, {0, 0, 0, 0.85f});
    loadText = UiKit::Txt(p, "Text", "YÜKLENİYOR  %0", 80, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, CC,
                          {0, 30}, {1400, 120});
    engine::Image* bg = UiKit::Img(p, "BarBg", CC, {0, -70}, {kBarWidth, kBarHeight}, {1, 1, 1, 0.15f},
                                   UiKit::Rounded());
    bg->type = engine::ImageType::Sliced;
    loadFill = UiKit::Img(&bg->GetNode(), "Bar", LC, {0, 0}, {0, kBarHeight}, UiKit::Accent, UiKit::Rounded());
    loadFill->type = engine::ImageType::Sliced;

    loadSpin = &UiKit::Rect(p, "Spin", CC, {0, 190}, {120, 120})->GetNode();
    constexpr float kPi = 3.14159265f;
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 45.0f * kPi / 180.0f;
        engine::Image* dot = UiKit::Img(loadSpin, "D" + std::to_string(i), CC, {46 * std::cos(a), 46 * std::sin(a)},
                                        {18, 18}, {1, 0.62f, 0.2f, 0.25f + 0.75f * float(i) / 7.0f},
                                        UiKit::Rounded());
        dot->type = engine::ImageType::Sliced;
    }
    return p;
}

void MenuUI::ShowLoading() {
    SetLoadProgress(0);
    Show(loadingP, "loading", false);
}

void MenuUI::SetLoadProgress(float v) {
    loadTarget = std::clamp(v, 0.0f, 1.0f);
    // Only a fresh start empties the bar; a lower report later leaves it where it is.
    if (v <= 0) loadShown = 0;
    loadProgress = loadTarget;
    ApplyLoad();
}

void MenuUI::ApplyLoad() {
    if (loadText) loadText->SetText("YÜKLENİYOR  %" + std::to_string(int(std::nearbyint(loadShown * 100))));
    if (loadFill) engine::UiRect::Of(&loadFill->GetNode())->sizeDelta = {loadShown * kBarWidth, kBarHeight};
}

float MenuUI::EaseLoad(float shown, float target, float dt) {
    if (shown >= target) return shown;
    return std::min(target, shown + kBarSpeed * std::max(0.0f, dt));
}

void MenuUI::FrameLoading(float realTime, float dt) {
    if (loadSpin) engine::UiRect::Of(loadSpin)->SetRotation(-360.0f * std::fmod(realTime, 1.0f));
    if (loadShown < loadTarget) {
        loadShown = EaseLoad(loadShown, loadTarget, dt);
        ApplyLoad();
    }
}
