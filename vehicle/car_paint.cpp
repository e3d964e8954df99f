// Liveries and paints: the body texture run once through the "RallyHue" recolouring material into a
// render texture that the body then shows, and the order in which a paint and a livery override each
// other. Nothing here runs per frame.
#include "vehicle/car_paint.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/assets.h"
#include "engine/render/material.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "vehicle/car_controller.h"

using engine::Color;

namespace car_paint {

// Undoes FromHsv, then divides saturation and value by 0.9 so that the tables' usual 0.9 comes out
// as 1. SİYAH (0.07, 0.07, 0.08) has value 0.08, which gives 0.089 and is lifted to 0.1. BEYAZ has
// equal channels, so hue and saturation stay 0 and its value becomes 0.95 / 0.9, about 1.06.
PaintTarget TargetFor(Color c) {
    float r = std::clamp(c.r, 0.0f, 1.0f), g = std::clamp(c.g, 0.0f, 1.0f), b = std::clamp(c.b, 0.0f, 1.0f);
    float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    float h = 0, s = mx > 0 ? d / mx : 0, v = mx;
    if (d > 0) {
        h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
        h /= 6;
        // A red with more blue than green lands below zero. PEMBE is about (1, 0.3, 0.72): -0.42 /
        // 0.7 / 6 = -0.1, which wraps to the table's 0.9.
        if (h < 0) h += 1;
    }
    return {h, std::clamp(s, 0.0f, 1.0f) / 0.9f, std::clamp(v / 0.9f, 0.1f, 1.2f)};
}

bool IsLightBody(std::string_view carId) {
    return std::find(LightBodies.begin(), LightBodies.end(), carId) != LightBodies.end();
}

}  // namespace car_paint

namespace {

// The shader is read from the assets once; a missing or broken file is reported once per path and
// leaves every body in its own colours.
bool HueShaderReady(engine::RenderSystem& rs) {
    if (rs.HasShader(CarController::HueShader)) return true;
    static std::string missingPath;
    std::string path = engine::Assets::Path(std::string("Shaders/") + CarController::HueShader, ".glsl");
    // The path that failed last is not opened again; a different path gets a fresh try.
    if (path == missingPath) return false;
    std::ifstream in(path, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened leaves body empty, so this one test catches both a missing file
    // and one that holds no shader.
    if (body.find("void main") == std::string::npos) {
        missingPath = path;
        engine::Log::Warn("PAINT|{} missing or not a shader; cars keep their own colours", path);
        return false;
    }
    missingPath.clear();
    engine::ShaderSource src;
    src.fragment = std::move(body);
    src.fullscreen = true;
    rs.RegisterShader(CarController::HueShader, std::move(src));
    return true;
}

constexpr Color kLocked{0.18f, 0.18f, 0.21f, 1}, kUnlocked{1, 1, 1, 1};

// A chosen body paint's hue, saturation and value as the recolouring wants them.
void SetBodyTarget(engine::Material& m, int bodyIndex) {
    const car_paint::PaintTarget t = car_paint::TargetFor(
        car_paint::BodyPaints[size_t(car_paint::Wrap(bodyIndex, int(car_paint::BodyPaints.size())))].color);
    m.SetFloat("_DstHue", t.hue);
    m.SetFloat("_Custom", 1);
    m.SetFloat("_DstSat", t.sat);
    m.SetFloat("_DstVal", t.val);
}

}  // namespace

std::string_view CarController::LiveryName(int i) {
    return Schemes[size_t(car_paint::Wrap(i, LiveryCount()))].name;
}

// The material is made on first need and then kept by the body, along with whatever values were
// last set on it. Each caller must therefore reset the switches another mode may have left on,
// such as _Auto, _Gray and _Custom, before it renders.
bool CarController::MakeHueMat() {
    if (body.hueMat) return true;
    if (!HueShaderReady(engine::Engine::Current().Get<engine::RenderSystem>())) return false;
    body.hueMat = std::make_shared<engine::Material>(HueShader);
    body.hueMat->name = "RallyHue";
    return true;
}

// A baked body's target: square, as wide as the atlas (at most 1024 for a computer car), with mips.
void CarController::RenderPaint() {
    // A computer car's is capped at 1024 rather than raised to it: a small atlas stays small.
    int side = std::max(1, mode_ == Mode::AI ? std::min(1024, body.atlas->Width()) : body.atlas->Width());
    // The target is reused from paint to paint and replaced only when the wanted side changes. For
    // a computer car a 2048 atlas gives 1024, while a 512 atlas stays at 512.
    if (!body.liveryRt || body.liveryRt->Width() != side) {
        body.liveryRt = std::make_shared<engine::RenderTexture>(side, side, false, 1, true);
        body.liveryRt->name = std::string(def_.id) + "Livery";
        body.liveryRt->srgb = true;
        body.liveryRt->filter = body.atlas->filter;
        body.liveryRt->wrap = body.atlas->wrap;
    }
    // The source is the untouched atlas, not the texture now shown, so repeated paints replace
    // each other instead of piling up. The values on hueMat must be set before this point.
    engine::Engine::Current().Get<engine::RenderSystem>().Blit(body.atlas.get(), body.liveryRt.get(),
                                                               body.hueMat.get());
    ++body.paintRenders;
    body.bodyMat->mainTexture = body.liveryRt;
}

void CarController::SetLivery(int index) {
    // Stored before any early return, so the choice is remembered even when the body has nothing
    // to recolour yet, and SetPaint can come back to it.
    liveryIndex_ = car_paint::Wrap(index, LiveryCount());
    if (!body.bodyMat || !body.atlas) return;
    if (liveryIndex_ > 0 && body.baked && body.baked->hasPaint) {
        if (!MakeHueMat()) return;
        const Scheme& s = Schemes[size_t(liveryIndex_)];
        engine::Material& m = *body.hueMat;
        m.SetFloat("_SrcHue", body.baked->paintHue);
        // A scheme brings only a hue for the paint area, so this goes back to 0 after a body paint
        // has left it at 1.
        m.SetFloat("_Custom", 0);
        m.SetFloat("_DstHue", s.hue);
        m.SetFloat("_Range", 0.07f);
        m.SetFloat("_RecolorWhite", s.recolorWhite ? 1.0f : 0.0f);
        m.SetFloat("_Gray", 0);
        m.SetFloat("_Auto", 0);
        m.SetColor("_WhiteTo", s.white);
        RenderPaint();
        return;
    }
    if (liveryIndex_ > 0 && body.baked && !body.baked->hasPaint) {
        // Said once per body: the garage asks again at every livery it shows.
        static std::set<std::string, std::less<>> told;
        if (told.insert(std::string(def_.id)).second)
            engine::Log::Info("PAINT|{} has no paint area; its liveries show its own colours", def_.id);
    }
    // Livery 0, a body without baked data and a baked body without a paint area all end here,
    // showing the plain atlas.
    body.bodyMat->mainTexture = body.atlas;
}

// A negative index means that part is not chosen. Raw parts take their own route; otherwise a
// chosen body or trim paint hides the livery entirely, because it is rendered from the atlas.
// liveryIndex_ is left alone, so clearing both paints brings the livery back.
void CarController::SetPaint(int bodyIndex, int trim) {
    if (!body.rawParts.empty()) {
        SetRawPaint(bodyIndex, trim);
        return;
    }
    if (bodyIndex < 0 && trim < 0) {
        SetLivery(liveryIndex_);
        return;
    }
    if (!body.bodyMat || !body.atlas || !body.baked) return;
    if (!MakeHueMat()) return;
    engine::Material& m = *body.hueMat;
    m.SetFloat("_SrcHue", body.baked->paintHue);
    m.SetFloat("_Range", 0.07f);
    m.SetFloat("_Auto", 0);
    if (bodyIndex < 0) {
        // With only a trim chosen, source and target hue are the same, so the paint area keeps its
        // hue while the trim changes.
        m.SetFloat("_DstHue", body.baked->paintHue);
        m.SetFloat("_Custom", 0);
    } else {
        SetBodyTarget(m, bodyIndex);
    }
    m.SetFloat("_RecolorWhite", trim >= 0 ? 1.0f : 0.0f);
    // Greying goes with a body paint only: Dakar with body paint 2 is greyed, but Dakar with just
    // a trim paint is not.
    bool gray = bodyIndex >= 0 && (car_paint::IsLightBody(def_.id) || !body.baked->hasPaint);
    m.SetFloat("_Gray", gray ? 1.0f : 0.0f);
    if (trim >= 0)
        m.SetColor("_WhiteTo", TrimPaints[size_t(car_paint::Wrap(trim, int(TrimPaints.size())))].color);
    RenderPaint();
}

// Paints a body made of several parts, each with its own texture and render target, through the
// one shared material. With neither paint chosen, the parts get their own textures back; the
// livery plays no role here.
void CarController::SetRawPaint(int bodyIndex, int trim) {
    if (bodyIndex < 0 && trim < 0) {
        for (RawPart& p : body.rawParts) p.material->mainTexture = p.texture;
        return;
    }
    if (!MakeHueMat()) return;
    engine::Material& m = *body.hueMat;
    m.SetFloat("_Auto", 1);
    // Any chosen body paint greys first here, without asking IsLightBody.
    m.SetFloat("_Gray", bodyIndex >= 0 ? 1.0f : 0.0f);
    m.SetFloat("_RecolorWhite", trim >= 0 ? 1.0f : 0.0f);
    if (bodyIndex >= 0) {
        SetBodyTarget(m, bodyIndex);
    } else {
        m.SetFloat("_Custom", 0);
    }
    if (trim >= 0)
        m.SetColor("_WhiteTo", TrimPaints[size_t(car_paint::Wrap(trim, int(TrimPaints.size())))].color);
    engine::RenderSystem& rs = engine::Engine::Current().Get<engine::RenderSystem>();
    const int cap = mode_ == Mode::AI ? 512 : 1024;
    for (RawPart& p : body.rawParts) {
        // Sized for each part: with the computer car's cap of 512, a 2048 texture renders at 512
        // and a 256 one stays at 256.
        int side = std::max(1, std::min(cap, p.texture->Width()));
        if (!p.target || p.target->Width() != side) {
            p.target = std::make_shared<engine::RenderTexture>(side, side, false, 1, true);
            p.target->name = p.texture->name + "Paint";
        }
        rs.Blit(p.texture.get(), p.target.get(), &m);
        ++body.paintRenders;
        p.material->mainTexture = p.target;
    }
}

void CarController::SetLocked(bool locked) {
    // The lock tint lives in the material's colour, which painting never touches, so locking and
    // painting can happen in either order.
    if (body.bodyMat) body.bodyMat->color = locked ? kLocked : kUnlocked;
}
