// The kit's construction operations.
#include "ui/ui_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/text/font_library.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "ui/loc_text.h"
#include "ui/ui_sound.h"
#include "ui/ui_style.h"

using engine::Color;
using engine::Vec2;

namespace {

constexpr Color kWhite{1, 1, 1, 1};

// Falls back on the current engine, so that a rectangle asked for without a parent still gets a
// node.
engine::Engine& EngineOf(engine::Node* parent) {
    return parent ? parent->GetEngine() : engine::Engine::Current();
}

}  // namespace

engine::FontLibrary& UiKit::DefaultFont() {
    engine::FontLibrary& f = engine::Engine::Current().Get<engine::FontLibrary>();
    // Static, so the warning comes once per process however many labels ask for the font.
    static bool warned = false;
    if (!warned && !f.HasFont(engine::FontStyle::Regular)) {
        warned = true;
        engine::Log::Warn("UI|no font of the platform's list could be loaded; labels draw nothing");
    }
    return f;
}

engine::Canvas* UiKit::NewCanvas(const std::string& name, int order) {
    engine::Engine& e = engine::Engine::Current();
    engine::Node* n = e.CreateNode(name);
    n->AddComponent<engine::UiRect>();
    auto* canvas = n->AddComponent<engine::Canvas>();
    canvas->mode = engine::CanvasMode::ScreenOverlay;
    canvas->sortingOrder = order;
    auto* scaler = n->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {1920, 1080};
    // At 1 the scale follows the height alone, and the width varies with the screen: 2400 x 1080
    // is 2400 units wide, so a layout can't count on 1920.
    scaler->matchWidthOrHeight = 1;
    n->AddComponent<engine::PointerHitTester>();
    EnsureEventSystem();
    return canvas;
}

void UiKit::EnsureEventSystem() {
    engine::Engine& e = engine::Engine::Current();
    // NewCanvas calls this for each canvas; from the second one on, the search normally ends it
    // here.
    if (e.FindComponent<engine::EventSystem>(true)) return;
    engine::Node* n = e.CreateNode("EventSystem");
    e.MakePersistent(n);  // stage loads and unloads leave the UI's input alone
    n->AddComponent<engine::EventSystem>();
}

engine::UiRect* UiKit::Rect(engine::Node* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
    if (!parent)
        engine::Log::Warn("UI|\"{}\" was made without a parent; it stands alone, on no canvas", name);
    engine::Node* n = EngineOf(parent).CreateNode(name, parent);
    auto* r = n->AddComponent<engine::UiRect>();
    r->SetAnchor(anchor);
    r->offset = pos;
    r->sizeDelta = size;
    return r;
}

engine::UiRect* UiKit::Fill(engine::Node* parent, const std::string& name) {
    // These are only starting values; StretchToParent then lays the rectangle over its parent.
    engine::UiRect* r = Rect(parent, name, Vec2(0.5f), Vec2(0), Vec2(0));
    r->StretchToParent();
    return r;
}

engine::Image* UiKit::Img(engine::Node* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size,
                          Color c, std::shared_ptr<engine::Sprite> s, bool raycast) {
    engine::UiRect* r = Rect(parent, name, anchor, pos, size);
    auto* img = r->GetNode().AddComponent<engine::Image>();
    // White as the fallback makes an image without a sprite a flat rectangle in its tint.
    img->sprite = s ? std::move(s) : White();
    img->color = c;
    img->raycastTarget = raycast;
    return img;
}

engine::Label* UiKit::Txt(engine::Node* parent, const std::string& name, std::string_view text, int size,
                          engine::TextAlign align, Color col, Vec2 anchor, Vec2 pos, Vec2 rectSize,
                          engine::FontStyle style) {
    engine::UiRect* r = Rect(parent, name, anchor, pos, rectSize);
    engine::Node& n = r->GetNode();
    auto* label = n.AddComponent<engine::Label>();
    label->font = nullptr;  // the engine's chain, which DefaultFont is
    DefaultFont();          // says once when the platform has no font
    label->SetText(text);
    label->fontSize = size;
    label->style = style;
    label->alignment = align;
    label->color = col;
    label->horizontalOverflow = engine::HorizontalOverflow::Overflow;
    label->verticalOverflow = engine::VerticalOverflow::Overflow;
    label->raycastTarget = false;
    auto* outline = n.AddComponent<engine::Outline>();
    outline->effectColor = {0, 0, 0, 0.7f};
    outline->effectDistance = {2, -2};
    n.AddComponent<LocText>();
    // The style must be exactly Bold: Logo's BoldItalic layers fail this test and get their one
    // UiStyle from Logo itself.
    if (size >= 44 && style == engine::FontStyle::Bold) n.AddComponent<UiStyle>();
    return label;
}

// Stacks nine labels of the same text in one box: seven depth layers, the rim and the face. Each
// is drawn over those made before it, so the order of the calls is the order of depth. All share
// the box's size and alignment, and only the offset tells the layers' positions apart.
engine::UiRect* UiKit::Logo(engine::Node* parent, const std::string& name, std::string_view text, int size,
                            engine::TextAlign align, Vec2 anchor, Vec2 pos, Vec2 rectSize) {
    engine::UiRect* box = Rect(parent, name, anchor, pos, rectSize);
    engine::Node* root = &box->GetNode();
    const Color front{0.62f, 0.38f, 0.17f, 1}, back{0.30f, 0.17f, 0.07f, 1};
    auto layer = [&](const std::string& layerName, Color c, Vec2 offset) {
        engine::Label* l = Txt(root, layerName, text, size, align, c, Vec2(0.5f), offset, rectSize,
                               engine::FontStyle::BoldItalic);
        l->GetNode().AddComponent<UiStyle>()->lean = 0.06f;
        return l;
    };
    // The extrusion: seven layers down and to the right, the furthest drawn first and darkest.
    for (int k = 7; k >= 1; --k) {
        // f is the share of the back colour: 1 for the furthest layer, which is shifted by 9.1
        // units and has the back colour itself, down to 1/7 for the nearest, whose red is 0.62 -
        // 0.32 / 7, about 0.574.
        const float f = float(k) / 7.0f;
        const Color c{front.r + (back.r - front.r) * f, front.g + (back.g - front.g) * f,
                      front.b + (back.b - front.b) * f, 1};
        engine::Label* l = layer("Depth" + std::to_string(k), c, {1.3f * float(k), -1.3f * float(k)});
        // Txt gives each label a dark outline, which would draw a line round every layer and break
        // up the even shading.
        l->GetNode().GetComponent<engine::Outline>()->SetEnabled(false);
    }
    const Color rimColor{0.26f, 0.13f, 0.04f, 1};
    engine::Label* rim = layer("Rim", rimColor, Vec2(0));
    auto* rimOutline = rim->GetNode().GetComponent<engine::Outline>();
    // Twice the distance Txt sets, and in the letters' own colour, so the outline thickens them
    // into a border that shows round the face.
    rimOutline->effectColor = rimColor;
    rimOutline->effectDistance = {4, -4};
    // The face: its letters, not drawn themselves, let the sand through.
    engine::Label* face = layer("Face", kWhite, Vec2(0));
    face->GetNode().GetComponent<engine::Outline>()->SetEnabled(false);
    face->GetNode().AddComponent<engine::Mask>()->showMaskGraphic = false;
    // The sand has to be a child of the face, since a mask clips only what lies below it in the
    // tree.
    engine::UiRect* sand = Fill(&face->GetNode(), "Sand");
    auto* raw = sand->GetNode().AddComponent<engine::RawImage>();
    raw->texture = SandTexture();
    raw->raycastTarget = false;
    return box;
}

int UiKit::ButtonLabelSize(int fontSize) {
    // The default size of 40 gives 35.2 and so 35. A size of 50 gives 44, from which Txt adds a
    // UiStyle to bold text.
    return int(std::nearbyint(0.88 * double(fontSize)));
}

float UiKit::BarWidth(float buttonWidth) {
    // A tenth of the width up to 7 units: a button 50 wide gets 5, and one of 70 or more gets 7.
    return std::min(0.1f * buttonWidth, 7.0f);
}

// Builds the body first and then the bar, the line and the text as its children, so they lie on
// top of it. The body's node is named after the label, while the children have fixed names;
// Primary relies on "Bar" to find the one it recolours.
engine::Button* UiKit::Btn(engine::Node* parent, const std::string& label, Vec2 anchor, Vec2 pos, Vec2 size,
                           std::function<void()> onClick, int fontSize) {
    // The body alone takes presses. The bar, line and text are made without raycast, so they can't
    // catch a press meant for the button.
    engine::Image* body = Img(parent, label, anchor, pos, size, kWhite, White(), true);
    engine::Node* n = &body->GetNode();
    n->AddComponent<UiSkew>()->slant = 0.22f;

    auto* b = n->AddComponent<engine::Button>();
    b->targetGraphic = body;
    b->colors.normal = {0.07f, 0.08f, 0.11f, 0.88f};
    b->colors.highlighted = {0.16f, 0.17f, 0.21f, 0.96f};
    b->colors.pressed = {0.30f, 0.20f, 0.12f, 1};
    b->colors.selected = b->colors.normal;
    b->colors.disabled = {0.10f, 0.10f, 0.10f, 0.45f};
    b->colors.colorMultiplier = 1;
    b->colors.fadeDuration = 0.08f;
    // The listener outlives this call, so it keeps its own copy of the label and takes over
    // onClick. An empty onClick is allowed and leaves a button that only makes its sound.
    b->AddListener([label, onClick = std::move(onClick)] {
        UiSound::Click(label);
        if (onClick) onClick();
    });

    const float bar = BarWidth(size.x);
    // Anchor and pivot are both on the left edge, so the offset starts the bar half its own width
    // in: on a button 300 wide it runs from 3.5 to 10.5 units.
    engine::Image* barImg = Img(n, "Bar", {0, 0.5f}, {bar / 2, 0}, {bar, size.y}, Accent);
    // The same slant and height as the body keep the bar parallel to the button's slanted edge.
    barImg->GetNode().AddComponent<UiSkew>()->slant = 0.22f;
    Img(n, "Line", {0.5f, 0}, {0, 1}, {size.x, 2}, {1, 1, 1, 0.1f});

    engine::Label* text = Txt(n, "Label", label, ButtonLabelSize(fontSize), engine::TextAlign::MiddleCenter,
                              kWhite, Vec2(0.5f), Vec2(0), size, engine::FontStyle::Bold);
    // Button labels never lean: an inactive UiStyle does nothing.
    if (auto* style = text->GetNode().GetComponent<UiStyle>()) style->SetEnabled(false);
    return b;
}

engine::Button* UiKit::Primary(engine::Node* parent, const std::string& label, Vec2 anchor, Vec2 pos,
                               Vec2 size, std::function<void()> onClick, int fontSize) {
    // Btn does all the building, so the sound, the layout and the disabled colour stay the same;
    // only the colours set below differ.
    engine::Button* b = Btn(parent, label, anchor, pos, size, std::move(onClick), fontSize);
    b->colors.normal = Accent;
    b->colors.highlighted = {0.93f, 0.50f, 0.14f, 1};
    b->colors.pressed = {1.00f, 0.62f, 0.28f, 1};
    b->colors.selected = Accent;
    // Btn's bar has the accent colour and would vanish against a body that now has it too.
    if (engine::Node* bar = b->GetNode().Find("Bar"))
        if (auto* img = bar->GetComponent<engine::Image>()) img->color = kWhite;
    return b;
}
