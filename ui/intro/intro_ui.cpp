// The start-up intro: building its canvas, its timeline each frame, its exit and its clean-up.
#include "ui/intro/intro_ui.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_rect.h"
#include "loc/loc.h"
#include "ui/intro/intro_paint.h"
#include "ui/loc_text.h"
#include "ui/menu_music.h"
#include "ui/ui_kit.h"
#include "ui/ui_style.h"

using engine::Color;
using engine::Vec2;

namespace {

constexpr Vec2 C{0.5f, 0.5f};       // anchored at the screen's centre
constexpr Vec2 Bottom{0.5f, 0.0f};  // at the bottom edge's middle
constexpr float Pi = 3.14159265f;
constexpr int PuffPool = 80;    // a puff lives 1.6 s and one comes every 0.022 s: 73 at most
constexpr int GrainPool = 160;  // the landing throws at most this many
constexpr float PuffEvery = 0.022f, PuffLife = 1.6f, GrainLife = 1.6f, GrainFor = 1.34f;
constexpr float GroundY = -205;  // where the tyres meet the sand

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

Color WithAlpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}

// Sets a colour only when it changed, so a still piece does not rebuild its mesh; a piece faded out
// entirely is switched off, so the software renderer does not blend it over the screen for nothing.
void SetColor(engine::Image* img, Color c) {
    if (!img) return;
    if (!(img->color == c)) img->color = c;
    engine::Node& n = img->GetNode();
    if (n.ActiveSelf() != (c.a > 0.002f)) n.SetActive(c.a > 0.002f);
}

bool HasDisplay(engine::Engine& e) {
    return e.Get<engine::RenderSystem>().HasGl();
}

}  // namespace

float IntroUI::Smooth(float x) {
    const float c = Clamp01(x);
    return c * c * (3 - 2 * c);
}

std::string IntroUI::Spaced(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    size_t i = 0;
    while (i < s.size()) {
        const auto lead = uint8_t(s[i]);
        size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        len = std::min(len, s.size() - i);
        uint32_t code = lead;
        if (len == 2) code = (lead & 0x1Fu) << 6 | (uint8_t(s[i + 1]) & 0x3Fu);
        if (len == 3)
            code = (lead & 0x0Fu) << 12 | (uint8_t(s[i + 1]) & 0x3Fu) << 6 | (uint8_t(s[i + 2]) & 0x3Fu);
        if (len == 4) code = 0x10000;  // beyond the wide characters' start either way
        out.append(s.substr(i, len));
        if (code < 11904) out.push_back(' ');
        i += len;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool IntroUI::Inside(const std::vector<Vec2>& poly, float x, float y) {
    return intro_paint::Inside(poly, x, y);
}

std::string IntroUI::PercentText(float p) {
    const int n = int(std::nearbyint(Clamp01(p) * 100));  // the default rounding: halves to even
    return "%" + std::to_string(n);
}

bool IntroUI::Wanted(bool hasDisplay) {
    if (engine::Args::Has("-smoke") || Suppressed) return false;
    return hasDisplay || engine::Args::Has("-introshot");
}

IntroUI* IntroUI::Play() {
    engine::Engine* e = engine::Engine::CurrentOrNull();
    if (!e || Showing || !Wanted(HasDisplay(*e))) return nullptr;
    return e->CreateNode("Intro")->AddComponent<IntroUI>();
}

void IntroUI::Awake() {
    Showing = true;
    MenuMusic::introShowing = [] { return IntroUI::Showing; };
    if (engine::Args::Has("-introshot")) {
        shotDir_ = engine::Args::After("-out").value_or("IntroShots");
        std::error_code ec;
        std::filesystem::create_directories(shotDir_, ec);
        shotTarget_ = std::make_shared<engine::RenderTexture>(ShotWidth, ShotHeight, false);
        shotTarget_->name = "IntroShot";
    }
    const auto began = std::chrono::steady_clock::now();
    Build();
    DrawFrame(0);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
    engine::Log::Info("INTRO|shown (built in {:.0f} ms)", took.count());
}

void IntroUI::HideWorld(bool hide) {
    if (hide == worldHidden_) return;
    if (hide) {
        engine::Node* n = GetEngine().FindWithTag("MainCamera");
        engine::Camera* cam = n ? n->GetComponent<engine::Camera>() : nullptr;
        if (!cam || !cam->Enabled()) return;  // nothing of ours to switch back later
        cam->SetEnabled(false);
        hiddenCamera_ = cam;
    } else if (engine::Camera* cam = hiddenCamera_.Get()) {
        cam->SetEnabled(true);
    }
    hiddenCamera_ = hide ? hiddenCamera_ : engine::Weak<engine::Camera>();
    worldHidden_ = hide;
}

void IntroUI::OnDestroy() {
    HideWorld(false);
    Showing = false;
    if (engine::Node* n = canvasNode_.Get()) GetEngine().Destroy(n);
    // Only an intro that ran its course hands over to the music: one torn down with the engine or by
    // a test has no menu to play it to.
    const bool inMenu = !gameInMenu || gameInMenu();
    if (endedByFade_ && inMenu) MenuMusic::Play();
}

void IntroUI::Build() {
    desertTex_ = intro_paint::Desert();
    carTex_ = intro_paint::Car();
    tyreTex_ = intro_paint::Tyre();
    vignetteTex_ = intro_paint::Vignette();
    glowTex_ = intro_paint::Glow();
    carSprite_ = engine::Sprite::Create(carTex_);
    tyreSprite_ = engine::Sprite::Create(tyreTex_);
    glowSprite_ = engine::Sprite::Create(glowTex_);

    engine::Canvas* cv = UiKit::NewCanvas("IntroCanvas", 100);
    if (shotTarget_) {
        cv->mode = engine::CanvasMode::Texture;
        cv->targetTexture = shotTarget_;
        cv->clearTarget = true;
        cv->clearColor = {0, 0, 0, 1};
    }
    canvas_ = cv;
    engine::Node* root = &cv->GetNode();
    canvasNode_ = root;

    all = UiKit::Fill(root, "All");
    allGroup = all->GetNode().AddComponent<engine::GroupAlpha>();
    world = UiKit::Fill(&all->GetNode(), "World");
    engine::Node* w = &world->GetNode();

    // The painted desert, the dusk over it, the sand in front and the horizon's glow line.
    bg = UiKit::Fill(w, "Desert");
    bgRaw = bg->GetNode().AddComponent<engine::RawImage>();
    bgRaw->texture = desertTex_;
    bgRaw->raycastTarget = true;
    grade = UiKit::Img(w, "Grade", C, {0, 0}, {4000, 3000}, {0.02f, 0.02f, 0.06f, 0.62f});
    UiKit::Img(w, "SandFar", C, {0, -132}, {4000, 140}, {0.95f, 0.58f, 0.34f, 0.16f}, UiKit::FadeDown());
    UiKit::Img(w, "Sand", C, {0, GroundY - 170}, {4000, 340}, {0.74f, 0.48f, 0.29f, 0.42f}, UiKit::FadeUp());
    UiKit::Img(w, "SandDark", Bottom, {0, 0}, {4000, 240}, {0.16f, 0.08f, 0.05f, 0.55f}, UiKit::FadeUp());
    UiKit::Img(w, "Horizon", C, {0, -62}, {4000, 3}, {1.0f, 0.74f, 0.46f, 0.55f});

    engine::Rng rng(5);
    for (int i = 0; i < 14; ++i) {
        Piece p;
        const Vec2 size{rng.Range(160.0f, 420.0f), rng.Range(8.0f, 16.0f)};
        p.base = {rng.Range(-1200.0f, 1200.0f), rng.Range(-500.0f, GroundY - 20)};
        p.alpha = rng.Range(0.14f, 0.3f);
        p.img = UiKit::Img(w, "Ripple", C, p.base, size, {1, 0.84f, 0.62f, p.alpha}, glowSprite_);
        p.rect = p.img->Rect();
        dashes.push_back(p);
    }
    // The dust the car leaves, behind it.
    for (int i = 0; i < PuffPool; ++i) {
        Particle q;
        q.img = UiKit::Img(w, "Puff", C, {0, 0}, {60, 60}, {0.98f, 0.80f, 0.60f, 0}, glowSprite_);
        q.rect = q.img->Rect();
        q.rect->GetNode().SetActive(false);
        puffs.push_back(q);
    }
    // The car: its beam, the ghost copies that tell its speed, the body and the wheels.
    beam = UiKit::Img(w, "Beam", C, {0, 0}, {820, 200}, {1, 0.93f, 0.7f, 0}, glowSprite_);
    for (int i = 0; i < 3; ++i) {
        Piece p;
        p.img = UiKit::Img(w, "Trail", C, {0, 0}, {760, 321}, {1, 1, 1, 0}, carSprite_);
        p.rect = p.img->Rect();
        p.alpha = 0.32f / float(i + 1);
        trails.push_back(p);
    }
    engine::Image* carImg = UiKit::Img(w, "Car", C, {-1700, -50}, {760, 321}, {1, 1, 1, 1}, carSprite_);
    car = carImg->Rect();
    for (float x : {-214.0f, 214.0f})
        wheelRt.push_back(
            UiKit::Img(&car->GetNode(), "Wheel", C, {x, -65}, {192, 192}, {1, 1, 1, 1}, tyreSprite_)->Rect());

    // Speed streaks and dust motes in front of everything on the ground.
    for (int i = 0; i < 44; ++i) {
        Piece p;
        const Vec2 size{rng.Range(80.0f, 360.0f), rng.Range(2.0f, 5.0f)};
        p.base = {rng.Range(-1200.0f, 1200.0f), rng.Range(-420.0f, 380.0f)};
        p.alpha = rng.Range(0.22f, 0.6f);
        const float warm = rng.Value();
        p.img = UiKit::Img(w, "Streak", C, p.base, size,
                           {1, 0.9f + 0.1f * warm, 0.75f + 0.25f * warm, p.alpha}, glowSprite_);
        p.rect = p.img->Rect();
        lines.push_back(p);
        lineSeed.push_back(rng.Range(0.6f, 1.4f));
    }
    for (int i = 0; i < 40; ++i) {
        Piece p;
        const float s = rng.Range(4.0f, 12.0f);
        p.base = {rng.Range(-1200.0f, 1200.0f), rng.Range(-480.0f, 120.0f)};
        p.alpha = rng.Range(0.3f, 0.75f);
        p.img = UiKit::Img(w, "Mote", C, p.base, {s, s}, {1, 0.8f, 0.55f, p.alpha}, glowSprite_);
        p.rect = p.img->Rect();
        motes.push_back(p);
        moteSeed.push_back(rng.Range(0.0f, 6.2831853f));
    }
    for (int i = 0; i < GrainPool; ++i) {
        Particle q;
        q.img = UiKit::Img(w, "Grain", C, {0, 0}, {6, 6}, {0.93f, 0.72f, 0.48f, 0});
        q.rect = q.img->Rect();
        q.rect->GetNode().SetActive(false);
        grains.push_back(q);
    }

    // The title, a glint over it, the subtitle and its rule.
    for (size_t i = 0; i < WordText.size(); ++i) {
        engine::UiRect* word = UiKit::Logo(w, "Title" + std::to_string(i), WordText[i], 112,
                                           engine::TextAlign::MiddleCenter, C, {WordX[i], 270}, {700, 280});
        auto* g = word->GetNode().AddComponent<engine::GroupAlpha>();
        g->alpha = 0;
        g->blocksRaycasts = false;
        words.push_back(word);
        wordGroups.push_back(g);
    }
    glintImg = UiKit::Img(w, "Glint", C, {-780, 270}, {150, 360}, {1, 0.97f, 0.9f, 0}, glowSprite_);
    glint = glintImg->Rect();
    glint->SetRotation(16);
    sub = UiKit::Txt(w, "Sub", Spaced(Loc::T("ARABA YARIŞI")), 38, engine::TextAlign::MiddleCenter,
                     {1, 0.94f, 0.84f, 1}, C, {0, 130}, {1400, 60});
    sub->GetNode().GetComponent<LocText>()->SetEnabled(false);  // translated before it was spaced
    // Faded as a group: a label's own colour would rebuild its glyphs every frame.
    subGroup = sub->GetNode().AddComponent<engine::GroupAlpha>();
    subGroup->alpha = 0;
    ruleImg = UiKit::Img(w, "Rule", C, {0, 95}, {10, 3}, WithAlpha(UiKit::Accent, 0));
    rule = ruleImg->Rect();

    // The loading bar along the bottom, its percentage below it and the hint above.
    engine::Node* a = &all->GetNode();
    engine::Image* track = UiKit::Img(a, "Track", Bottom, {0, 190}, {1116, 26}, {0, 0, 0, 0.6f});
    track->Rect()->pivot = C;
    track->GetNode().AddComponent<UiSkew>()->slant = 0.4f;
    engine::Image* fill = UiKit::Img(a, "Fill", Bottom, {-BarWidth / 2, 190}, {10, 16}, UiKit::Accent);
    barFill = fill->Rect();
    barFill->pivot = {0, 0.5f};
    fill->GetNode().AddComponent<UiSkew>()->slant = 0.4f;
    engine::Image* head =
        UiKit::Img(a, "Head", Bottom, {-BarWidth / 2, 190}, {110, 70}, {1, 0.78f, 0.45f, 0.9f}, glowSprite_);
    barHead = head->Rect();
    barHead->pivot = C;
    percent = UiKit::Txt(a, "Percent", PercentText(0), 40, engine::TextAlign::MiddleCenter, {1, 1, 1, 1},
                         Bottom, {0, 138}, {400, 60});
    percent->Rect()->pivot = C;
    loadingHint_ = Spaced(Loc::T("YÜKLENİYOR"));
    tapHint_ = Spaced(Loc::T("DEVAM ETMEK İÇİN DOKUN"));
    hint = UiKit::Txt(a, "Hint", loadingHint_, 24, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, Bottom,
                      {0, 240}, {1400, 40});
    hint->Rect()->pivot = C;
    hint->GetNode().GetComponent<LocText>()->SetEnabled(false);
    hintGroup = hint->GetNode().AddComponent<engine::GroupAlpha>();

    // The frame over it all: the vignette, the letterbox, the landing's flash and the black it opens from.
    engine::RawImage* vig = UiKit::Fill(a, "Vignette")->GetNode().AddComponent<engine::RawImage>();
    vig->texture = vignetteTex_;
    vig->raycastTarget = false;
    barTop = UiKit::Img(a, "BarTop", {0.5f, 1}, {0, 0}, {4000, 290}, {0, 0, 0, 1})->Rect();
    barBottom = UiKit::Img(a, "BarBottom", Bottom, {0, 0}, {4000, 290}, {0, 0, 0, 1})->Rect();
    flash = UiKit::Fill(a, "Flash")->GetNode().AddComponent<engine::Image>();
    flash->color = {1, 0.95f, 0.85f, 0};
    flash->raycastTarget = false;
    blackImg = UiKit::Fill(a, "Black")->GetNode().AddComponent<engine::Image>();
    blackImg->color = {0, 0, 0, 1};
    blackImg->raycastTarget = false;
}

bool IntroUI::AnyPress() const {
    return GetEngine().input.AnyPressed();
}

void IntroUI::StartLeaving() {
    leaving = 0;
    shown = 1;
}

void IntroUI::Update() {
    const float dt = std::min(GetEngine().time.realDelta, 0.05f);
    t += dt;
    const bool ready = !gameReady || gameReady();
    if (leaving < 0) {
        if (ready && (t >= Total || (t > TapAfter && AnyPress()))) StartLeaving();
    } else {
        leaving += dt;
        if (leaving >= FadeOut) {
            endedByFade_ = true;
            engine::Log::Info("INTRO|gone after {:.2f} s", t);
            GetEngine().Destroy(&GetNode());
            return;
        }
    }
    // The bar follows the load, easing towards it and never going back; the game being ready is all of it.
    const float target = ready ? 1.0f : Clamp01(gameLoad ? gameLoad() : 1.0f);
    if (leaving >= 0) {
        shown = 1;
    } else if (target > shown) {
        shown += (target - shown) * Clamp01(10 * dt);
        if (target - shown < 0.002f) shown = target;
    }
    hintReady_ = ready && t > TapAfter;
    // While the intro covers the screen the stage behind it is not drawn: on a slow device that is
    // most of a frame, and the first load runs frame by frame. It shows again for the closing fade.
    HideWorld(leaving < 0 && !shotTarget_);
    DrawFrame(dt);
    TakeShots();
}

void IntroUI::SpawnPuff(Vec2 at, float strength) {
    Particle* pick = &puffs[0];
    for (Particle& q : puffs) {
        if (q.age < 0) {
            pick = &q;
            break;
        }
        if (q.age > pick->age) pick = &q;
    }
    engine::Rng& rng = rng_;
    pick->age = 0;
    pick->pos = at + Vec2(rng.Range(-20.0f, 20.0f), rng.Range(-8.0f, 14.0f));
    pick->vel = {rng.Range(-260.0f, -120.0f), rng.Range(20.0f, 70.0f)};
    pick->size = rng.Range(36.0f, 66.0f);
    pick->alpha = 0.7f * strength;
    pick->rect->GetNode().SetActive(true);
}

void IntroUI::SpawnGrain(Vec2 at, float side) {
    for (Particle& q : grains) {
        if (q.age >= 0) continue;
        engine::Rng& rng = rng_;
        q.age = 0;
        q.pos = at + Vec2(rng.Range(-30.0f, 30.0f), 0);
        q.vel = {side * rng.Range(180.0f, 760.0f), rng.Range(280.0f, 900.0f)};
        q.size = rng.Range(3.0f, 8.0f);
        q.alpha = rng.Range(0.6f, 1.0f);
        q.rect->GetNode().SetActive(true);
        return;
    }
}

void IntroUI::DrawFrame(float dt) {
    const float after = t - Impact;

    // The fade in from black and the closing fade.
    const float fade = leaving < 0 ? 1.0f : 1 - Smooth(leaving / FadeOut);
    allGroup->alpha = fade;
    bgRaw->raycastTarget = fade > 0.5f;  // the menu underneath takes touches again as the intro goes
    SetColor(blackImg, {0, 0, 0, 1 - Smooth(t / 0.45f)});

    // The backdrop drifts and grows slowly; the dusk lifts at the landing.
    bg->SetScale(1.14f + 0.06f * Smooth(t / Total));
    bg->offset = {-16 * std::min(t, 7.0f), 0};
    SetColor(grade, {0.02f, 0.02f, 0.06f, 0.62f - 0.5f * Smooth((after + 0.2f) / 0.8f)});

    // The car: in from the left, stopping at the centre as it lands.
    const float r = 1 - Clamp01((t - 0.25f) / 1.3f);
    const float speed = r * r;  // 1 while it races in, 0 once it stands
    const float carX = 1700 * (1 - r * r * r) - 1700;
    const float shake = t > 1.5f ? 1.6f * std::sin(15 * t) : 0;
    const float carY = -50 + shake - 6 * std::sin(Pi * Clamp01(2 * (t - 1.3f)));
    car->offset = {carX, carY};
    car->SetRotation(1.8f * std::sin(Pi * Clamp01((t - 1.2f) / 0.6f)));
    for (size_t i = 0; i < trails.size(); ++i) {
        Piece& p = trails[i];
        p.rect->offset = {carX - 70 * float(i + 1) * (0.2f + speed), carY};
        SetColor(p.img, {1, 1, 1, p.alpha * speed});
    }
    spin -= dt * (60 + 1500 * speed);
    spin = std::fmod(spin, 360.0f);
    for (engine::UiRect* wheel : wheelRt) wheel->SetRotation(spin);
    const float beamIn = Clamp01((t - 0.3f) / 0.6f);
    beam->Rect()->offset = {carX + 740, carY + 4};
    SetColor(beam, {1, 0.93f, 0.7f, 0.38f * beamIn * (0.9f + 0.1f * std::sin(47 * t) * std::sin(13 * t))});

    // Streaks, ripples and motes scroll by with the car's speed, and slow as it slows.
    const float flow = 0.06f + 0.94f * speed;
    auto wrap = [](float x) { return x < -1300 ? x + 2600 : x; };
    for (size_t i = 0; i < lines.size(); ++i) {
        Piece& p = lines[i];
        p.base.x = wrap(p.base.x - dt * 3400 * flow * lineSeed[i]);
        p.rect->offset = p.base;
        SetColor(p.img, WithAlpha(p.img->color, p.alpha * (0.15f + 0.85f * speed)));
    }
    for (Piece& p : dashes) {
        const float depth = Clamp01((GroundY - p.base.y) / 300);
        p.base.x = wrap(p.base.x - dt * (900 + 1400 * depth) * flow);
        p.rect->offset = p.base;
    }
    for (size_t i = 0; i < motes.size(); ++i) {
        Piece& p = motes[i];
        p.base.x = wrap(p.base.x - dt * (500 * flow + 30));
        p.rect->offset = {p.base.x, p.base.y + 12 * std::sin(1.7f * t + moteSeed[i])};
    }

    // Dust behind the rear wheel, from the moment the car shows.
    if (t >= 0.25f) {
        puffTimer += dt;
        while (puffTimer >= PuffEvery) {
            puffTimer -= PuffEvery;
            SpawnPuff({carX - 300, GroundY + 20}, 0.25f + 0.75f * speed);
        }
    }
    for (Particle& q : puffs) {
        if (q.age < 0) continue;
        q.age += dt;
        if (q.age >= PuffLife) {
            q.age = -1;
            q.rect->GetNode().SetActive(false);
            continue;
        }
        const float k = q.age / PuffLife;
        const float alpha = q.alpha * (1 - k) * (1 - k);
        if (alpha < 0.03f) {  // too faint to see, but at its largest: it would cost a screen's blending
            q.age = -1;
            q.rect->GetNode().SetActive(false);
            continue;
        }
        q.pos += q.vel * dt;
        q.rect->offset = q.pos;
        const float s = q.size * (1 + 2.6f * Smooth(k));
        q.rect->sizeDelta = {s * 1.4f, s};
        SetColor(q.img, WithAlpha(q.img->color, alpha));
    }

    // The landing: the shake, the flash and sand thrown both ways.
    Vec2 shakeOffset{0, 0};
    if (after >= 0) {
        const float amp = 24 * std::exp(-8 * after);
        shakeOffset = {amp * std::sin(93 * t), amp * std::cos(71 * t)};
    }
    world->offset = shakeOffset;
    const float flashK = after >= 0 && after < 0.4f ? 1 - after / 0.4f : 0;
    SetColor(flash, {1, 0.95f, 0.85f, 0.8f * flashK * flashK});
    if (after >= 0 && after < GrainFor) {
        grainTimer += dt;
        const float every = GrainFor / float(GrainPool);
        int side = 0;
        while (grainTimer >= every) {
            grainTimer -= every;
            const float dir = (side++ % 2 == 0) ? -1.0f : 1.0f;
            SpawnGrain({carX + dir * 214, GroundY + 10}, dir);
        }
    }
    for (Particle& q : grains) {
        if (q.age < 0) continue;
        q.age += dt;
        if (q.age >= GrainLife) {
            q.age = -1;
            q.rect->GetNode().SetActive(false);
            continue;
        }
        q.vel.y -= 1900 * dt;
        q.pos += q.vel * dt;
        q.rect->offset = q.pos;
        q.rect->sizeDelta = {q.size, q.size};
        SetColor(q.img, WithAlpha(q.img->color, q.alpha * (1 - q.age / GrainLife)));
    }

    // The title words slide in one after another, a glint sweeps them, the subtitle rises.
    for (size_t i = 0; i < words.size(); ++i) {
        const float u = after - WordDelay * float(i);
        const float k = Clamp01(u / WordSlide);
        const float l = 1 - Smooth(k);
        words[i]->offset = {WordX[i] - 900 * l * l, 270};
        wordGroups[i]->alpha = Clamp01(u / 0.08f);
        words[i]->SetScale(1 + 0.05f * std::sin(Pi * k) * l);
    }
    const float g = Clamp01((after - 0.55f) / 1.1f);
    glint->offset = {-780 + 1560 * g, 270};
    SetColor(glintImg, {1, 0.97f, 0.9f, (g > 0 && g < 1) ? 0.55f * std::sin(Pi * g) : 0});
    const float subIn = Smooth((after - 0.5f) / 0.5f);
    sub->Rect()->offset = {0, 130 - 14 * (1 - subIn)};
    subGroup->alpha = subIn;
    const float ruleIn = Smooth((after - 0.4f) / 0.6f);
    rule->sizeDelta = {10 + 750 * ruleIn, 3};
    SetColor(ruleImg, WithAlpha(UiKit::Accent, after >= 0.4f ? 0.9f : 0));

    // The letterbox opens after the landing.
    const float box = 290 * (1 - Smooth((t - 1.5f) / 1.1f));
    barTop->sizeDelta = {4000, box};
    barBottom->sizeDelta = {4000, box};
    barTop->GetNode().SetActive(box > 0.5f);
    barBottom->GetNode().SetActive(box > 0.5f);
    for (size_t i = 0; i < words.size(); ++i) words[i]->GetNode().SetActive(wordGroups[i]->alpha > 0);
    sub->GetNode().SetActive(subIn > 0);

    // The loading bar and its percentage.
    barFill->sizeDelta = {std::max(10.0f, shown * BarWidth), 16};
    barHead->offset = {shown * BarWidth - BarWidth / 2, 190};
    const int whole = int(std::nearbyint(Clamp01(shown) * 100));
    if (whole != shownPercent_) {
        shownPercent_ = whole;
        percent->SetText(PercentText(shown));
    }
    const std::string& wantHint = hintReady_ ? tapHint_ : loadingHint_;
    if (hint->text != wantHint) hint->SetText(wantHint);
    hintGroup->alpha = 0.75f + 0.2f * std::sin(4 * t);
}

void IntroUI::TakeShots() {
    if (!shotTarget_ || nextShot_ >= ShotTimes.size() || t < ShotTimes[nextShot_]) return;
    engine::Engine& e = GetEngine();
    // The canvas is drawn into the target after this frame's updates: read what the last frame drew.
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    const std::string path = shotDir_ + "/intro_" + std::to_string(nextShot_) + ".rgb";
    if (e.Get<engine::RenderSystem>().ReadPixels(shotTarget_.get(), px, false, &w, &h)) {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
        if (f)
            engine::Log::Info("INTRO|shot {} at {:.2f}s ({}x{})", path, t, w, h);
        else
            engine::Log::Warn("INTRO|cannot write {}", path);
    } else {
        engine::Log::Warn("INTRO|no picture for {}: nothing is drawn in this run", path);
    }
    if (++nextShot_ >= ShotTimes.size()) e.RequestQuit(0);
}
