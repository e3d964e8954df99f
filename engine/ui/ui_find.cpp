// The look-up by shown text: labels whose text matches, the element each belongs to, and a ray cast
// at that element's centre to make sure a press there would reach it (not hidden, faded out or covered).
#include "engine/ui/ui_find.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace engine {
namespace {

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A node that answers a press: a live pointer-down or click handler, and if it is a selectable, an
// interactable one (a disabled button does nothing when pressed).
bool TakesPresses(const Node& n) {
    bool any = false;
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        Component* c = n.GetComponentAt(i);
        if (!c->ActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<Selectable*>(c); s && !s->IsInteractable()) return false;
        if (dynamic_cast<PointerDownHandler*>(c) || dynamic_cast<PointerClickHandler*>(c)) any = true;
    }
    return any;
}

Node* PressableUp(Node* n) {
    for (; n; n = n->Parent())
        if (TakesPresses(*n)) return n;
    return nullptr;
}

// Drawn at all: on an active screen canvas, and not faded to nothing by a group above it.
bool Shown(const Graphic& g) {
    if (!g.ActiveAndEnabled() || !(g.color.a > 0)) return false;
    const Canvas* c = g.GetCanvas();
    if (!c || !c->ActiveAndEnabled() || c->mode != CanvasMode::ScreenOverlay) return false;
    for (const Node* n = &g.GetNode(); n; n = n->Parent()) {
        const GroupAlpha* group = n->GetComponent<GroupAlpha>();
        if (group && group->Enabled() && !(group->alpha > 0)) return false;
    }
    return true;
}

// The centre of a node's rectangle in screen pixels (origin bottom left), as the last layout left it.
bool CentreOf(const Node& n, Vec2& screen) {
    const UiRect* r = UiRect::Of(&n);
    if (!r || !r->GetCanvas()) return false;
    screen = r->LocalToScreen(r->GetRect().Center());
    return true;
}

// A press at the screen point reaches `target`: the topmost graphic there belongs to it.
bool Reaches(UiSystem& ui, Vec2 screen, const Node* target, Node* (*owner)(Node*)) {
    Graphic* g = ui.Raycast(screen);
    return g && owner(&g->GetNode()) == target;
}

UiTarget At(UiSystem& ui, Node* n, Vec2 screen) {
    return {n, {screen.x, ui.EventScreenSize().y - screen.y}};
}

Node* FieldUp(Node* n) {
    for (; n; n = n->Parent())
        if (auto* f = n->GetComponent<InputField>(); f && f->ActiveAndEnabled()) return n;
    return nullptr;
}

}  // namespace

std::string NormalisedUiText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (Space(c)) {
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back(' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

UiTarget FindPressable(Engine& e, std::string_view text) {
    UiSystem& ui = e.Get<UiSystem>();
    ui.Refresh();  // the layout as it stands after this frame's updates
    const std::string want = NormalisedUiText(text);
    std::vector<Label*> labels;
    e.FindComponents<Label>(labels);
    for (Label* l : labels) {
        if (!Shown(*l) || NormalisedUiText(l->text) != want) continue;
        Node* target = PressableUp(&l->GetNode());
        if (!target) continue;
        Vec2 p;
        if (CentreOf(*target, p) && Reaches(ui, p, target, PressableUp)) return At(ui, target, p);
        if (CentreOf(l->GetNode(), p) && Reaches(ui, p, target, PressableUp)) return At(ui, target, p);
    }
    return {};
}

UiTarget FindInputField(Engine& e, std::string_view text) {
    UiSystem& ui = e.Get<UiSystem>();
    ui.Refresh();
    const std::string want = NormalisedUiText(text);
    std::vector<InputField*> fields;
    e.FindComponents<InputField>(fields);
    for (InputField* f : fields) {
        if (!f->ActiveAndEnabled() || !f->IsInteractable()) continue;
        const auto* hint = dynamic_cast<const Label*>(f->placeholder.Get());
        const bool named = NormalisedUiText(f->Text()) == want || (hint && NormalisedUiText(hint->text) == want);
        Node* target = &f->GetNode();
        Vec2 p;
        if (named && CentreOf(*target, p) && Reaches(ui, p, target, FieldUp)) return At(ui, target, p);
    }
    return {};
}

}  // namespace engine
