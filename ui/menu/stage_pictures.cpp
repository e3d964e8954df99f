// The stage pictures of the menus: the generated preview of each stage, the route outline picked out
// of it, the stage's tint, surface and grip texts, and its length.
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/assets.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

using engine::Color;
using engine::Vec2;

namespace {

// Turns a stage id into what a menu card draws: a darkened tint behind a route line, plus short
// texts. Texts and tint come from a fixed table, while the line is made by filtering the preview
// picture's pixels, and the length is read from a text file beside that picture. Preview and
// Outline keep their results by id, failures included, so a repeated call costs one lookup.
// StagePic builds the empty card first and SetStagePic then fills it, as often as the shown stage
// changes.
struct StageLook {
    std::string_view id;
    Color tint;
    std::string_view surface, grip;
};

// The array size must follow the rows: a row too many does not compile, while a row too few leaves
// a blank entry at the end.
constexpr std::array<StageLook, 20> kLooks{{
    {"kum", {0.85f, 0.55f, 0.25f, 1}, "KUM", "YÜKSEK"},
    {"kanyon", {0.8f, 0.3f, 0.2f, 1}, "KIRMIZI TOPRAK", "YÜKSEK"},
    {"piramit", {0.85f, 0.65f, 0.3f, 1}, "KUM VE ÇAKIL", "YÜKSEK"},
    {"anit", {0.75f, 0.35f, 0.22f, 1}, "KIZIL TOPRAK", "YÜKSEK"},
    {"kiyi", {0.2f, 0.6f, 0.75f, 1}, "KUM VE SAHİL", "YÜKSEK"},
    {"tuz", {0.6f, 0.7f, 0.8f, 1}, "TUZ VE ÇAKIL", "YÜKSEK"},
    {"orman", {0.25f, 0.55f, 0.35f, 1}, "ORMAN TOPRAĞI", "ORTA"},
    {"harabe", {0.7f, 0.55f, 0.35f, 1}, "KURU TOPRAK", "YÜKSEK"},
    {"kar", {0.55f, 0.7f, 0.9f, 1}, "KAR VE BUZ", "DÜŞÜK"},
    {"volkan", {0.8f, 0.25f, 0.15f, 1}, "VOLKANİK TAŞ", "YÜKSEK"},
    {"vaha", {0.3f, 0.65f, 0.6f, 1}, "ISLAK KUM", "YÜKSEK"},
    {"gol", {0.3f, 0.6f, 0.7f, 1}, "ÇİMEN VE ÇAKIL", "ORTA"},
    {"mesa", {0.9f, 0.45f, 0.2f, 1}, "KIZIL TOPRAK", "YÜKSEK"},
    {"kaya", {0.6f, 0.5f, 0.5f, 1}, "TAŞLI ZEMİN", "YÜKSEK"},
    {"buzul", {0.5f, 0.75f, 0.95f, 1}, "BUZ VE KAR", "ÇOK DÜŞÜK"},
    {"kul", {0.5f, 0.5f, 0.58f, 1}, "KÜL VE KUM", "YÜKSEK"},
    {"nehir", {0.55f, 0.5f, 0.35f, 1}, "ÇAKIL VE ÇAMUR", "ORTA"},
    {"gece", {0.38f, 0.38f, 0.75f, 1}, "KUM", "YÜKSEK"},
    {"yesil", {0.4f, 0.7f, 0.3f, 1}, "ÇİMEN VE TOPRAK", "ORTA"},
    {"sahra", {0.9f, 0.6f, 0.25f, 1}, "DERİN KUM", "YÜKSEK"},
}};
// Stands in for ids the table does not hold, so the tint and text getters need no error path.
constexpr StageLook kOther{"", {0.8f, 0.45f, 0.2f, 1}, "KAR VE BUZ", "YÜKSEK"};

// A linear search whose result refers to static data, so the views that Surface and GripText hand
// out stay valid for the whole run.
const StageLook& Look(std::string_view id) {
    for (const StageLook& l : kLooks)
        if (l.id == id) return l;
    return kOther;
}

// A stage id names a file; anything but lower-case letters, digits and '_' is not looked up.
bool SafeId(std::string_view id) {
    if (id.empty() || id.size() > 40) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::shared_ptr<engine::Texture> LoadPng(const std::string& path) {
    auto t = engine::LoadPngTexture(path, false, true);
    // Clamping keeps filtering at a picture's border from blending in pixels of the opposite edge.
    if (t) t->wrap = engine::WrapMode::Clamp;
    return t;
}

}  // namespace

std::shared_ptr<engine::Texture> MenuUI::Preview(std::string_view id) {
    if (auto it = previews.find(id); it != previews.end()) return it->second;
    std::shared_ptr<engine::Texture> t;
    // The id goes straight into a file path, so the check comes before the path is built; slashes
    // and dots fail it.
    if (SafeId(id)) {
        const std::string path = engine::Assets::Path("StagePreview/" + std::string(id), ".png");
        t = LoadPng(path);
        if (!t) engine::Log::Warn("MENU|no stage picture {}; the stage shows its tint only", path);
    } else {
        engine::Log::Warn("MENU|stage id \"{}\" names no picture", id);
    }
    previews.emplace(std::string(id), t);  // a missing picture is not looked for again
    return t;
}

// Works on the CPU copy of the preview's pixels, four bytes a pixel, and writes a second texture
// of the same size. A stage without a preview gets a null outline, which is stored too.
std::shared_ptr<engine::Texture> MenuUI::Outline(std::string_view id) {
    if (auto it = outlines.find(id); it != outlines.end()) return it->second;
    std::shared_ptr<engine::Texture> out;
    if (std::shared_ptr<engine::Texture> src = Preview(id)) {
        out = std::make_shared<engine::Texture>(src->Width(), src->Height(), false, true);
        out->name = "Outline_" + std::string(id);
        out->wrap = engine::WrapMode::Clamp;
        out->filter = engine::FilterMode::Bilinear;
        const std::vector<uint8_t>& s = src->Pixels();
        std::vector<uint8_t>& d = out->Pixels();
        d.assign(s.size(), 0);
        // The route's orange on the preview becomes opaque white, everything else clear.
        for (size_t i = 0; i + 3 < s.size(); i += 4) {
            // Red must be high, green in a middle band and blue low. A pixel of (240, 150, 40)
            // counts as route; (240, 200, 40) does not, because its green is above 194.
            const bool route = s[i] >= 216 && s[i + 1] >= 111 && s[i + 1] <= 194 && s[i + 2] < 75;
            if (route) d[i] = d[i + 1] = d[i + 2] = d[i + 3] = 255;
        }
        out->Apply();
    }
    outlines.emplace(std::string(id), out);
    return out;
}

Color MenuUI::StageTint(std::string_view id) { return Look(id).tint; }
std::string_view MenuUI::Surface(std::string_view id) { return Look(id).surface; }
std::string_view MenuUI::GripText(std::string_view id) { return Look(id).grip; }

// Builds the card from back to front: rounded background, shade, route line. The mask on the
// background clips the later two to the rounded corners. The line starts with alpha 0 and stays
// unseen until SetStagePic gives it a texture.
StagePicView MenuUI::StagePic(engine::Node* parent, Vec2 pos, Vec2 size, float pad, float labelH) {
    StagePicView v;
    v.size = size;
    v.pad = pad;
    v.bg = UiKit::Img(parent, "Pic", TL, pos, size, {0.3f, 0.2f, 0.12f, 1}, UiKit::Rounded());
    v.bg->type = engine::ImageType::Sliced;
    engine::Node* n = &v.bg->GetNode();
    n->AddComponent<engine::Mask>()->showMaskGraphic = true;
    engine::UiRect* shade = UiKit::Fill(n, "Shade");
    auto* shadeImg = shade->GetNode().AddComponent<engine::Image>();
    shadeImg->sprite = UiKit::FadeDown();
    shadeImg->color = {0, 0, 0, 0.55f};
    shadeImg->raycastTarget = false;
    // The smaller ratio fits the 768 by 432 line area inside the padding without distorting it.
    // For a 400 by 300 card with pad 10 and labelH 40 the ratios are 380/768 = 0.495 and 240/432 =
    // 0.556, so the line is 380 by about 214. Its shift of labelH / 2 centres it in the space the
    // label leaves.
    const float k = std::min((size.x - 2 * pad) / 768, (size.y - labelH - 2 * pad) / 432);
    engine::UiRect* line = UiKit::Rect(n, "Line", CC, {0, labelH / 2}, {768 * k, 432 * k});
    v.line = line->GetNode().AddComponent<engine::RawImage>();
    v.line->raycastTarget = false;
    v.line->color = {1, 1, 1, 0};
    return v;
}

void MenuUI::SetStagePic(const StagePicView& view, std::string_view id) {
    const Color t = StageTint(id);
    if (view.bg) view.bg->color = {t.r * 0.38f, t.g * 0.38f, t.b * 0.38f, 1};
    if (!view.line) return;
    std::shared_ptr<engine::Texture> outline = Outline(id);
    view.line->texture = outline;
    // The outline is white, so this colour becomes the line's own: white moved a quarter of the
    // way to the tint. A red of 0.85 gives 0.9625. With no outline the alpha of 0 hides the line.
    view.line->color = outline ? Color{1 + (t.r - 1) * 0.25f, 1 + (t.g - 1) * 0.25f, 1 + (t.b - 1) * 0.25f, 1}
                               : Color{1, 1, 1, 0};
}

// Gives "-" for a bad id, an absent file or unusable content, so the caller can print the result
// as it is.
std::string MenuUI::StageLength(std::string_view id) {
    if (!SafeId(id)) return "-";
    std::ifstream in(engine::Assets::Path("StagePreview/" + std::string(id), ".txt"));
    if (!in) return "-";
    std::string text;
    in >> text;
    double metres = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), metres);
    // The whole word must be a number: "5230m" fails because parsing stops before its end. The
    // negated comparison also turns away NaN, which from_chars accepts, and the upper limit turns
    // away infinity and keeps the text well within buf.
    if (ec != std::errc() || end != text.data() + text.size() || !(metres >= 0) || metres > 1e7) return "-";
    char buf[32];
    // A file holding 5230 reads "5.2 KM".
    std::snprintf(buf, sizeof buf, "%.1f KM", metres / 1000);
    return buf;
}
