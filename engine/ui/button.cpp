// Selection states and their tints, and buttons' clicks.
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/mask.h"

namespace engine {

// Picks a tint from the pointer, selection and interactable state, cross-fades a target graphic to
// it, and runs click listeners. The pointer handlers record flags, State() derives the state from
// them on demand, and Update() starts a Transition when the result differs from shown_. Selection
// is owned by the EventSystem, which reports back through OnSelect and OnDeselect.
Color ColorBlock::For(SelectionState s) const {
    Color c = normal;
    switch (s) {
        case SelectionState::Normal:
            c = normal;
            break;
        case SelectionState::Highlighted:
            c = highlighted;
            break;
        case SelectionState::Pressed:
            c = pressed;
            break;
        case SelectionState::Selected:
            c = selected;
            break;
        case SelectionState::Disabled:
            c = disabled;
            break;
    }
    // Alpha is scaled too and nothing is clamped here: a disabled alpha of 0.5 with a multiplier
    // of 2 gives 1.
    return {c.r * colorMultiplier, c.g * colorMultiplier, c.b * colorMultiplier, c.a * colorMultiplier};
}

// One enabled group with interactable off, on this node or an ancestor, is enough; a nearer group
// cannot override it.
bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    for (const Node* n = &GetNode(); n; n = n->Parent())
        for (size_t i = 0; i < n->ComponentCount(); ++i)
            if (auto* g = dynamic_cast<GroupAlpha*>(n->GetComponentAt(i));
                g && g->Enabled() && !g->interactable)
                return false;
    return true;
}

// The first match wins: a selected button under the pointer shows Selected, not Highlighted.
SelectionState Selectable::State() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (down_ && inside_) return SelectionState::Pressed;
    if (selected_) return SelectionState::Selected;
    if (inside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::OnPointerDown(PointerEvent&) {
    if (!IsInteractable()) return;
    down_ = true;
    if (EventSystem* es = EventSystem::Current()) es->SetSelected(this);
}

void Selectable::OnPointerUp(PointerEvent&) {
    down_ = false;
}
void Selectable::OnPointerEnter(PointerEvent&) {
    inside_ = true;
}
void Selectable::OnPointerExit(PointerEvent&) {
    inside_ = false;
}

void Selectable::OnEnable() {
    started_ = false;
}

// The flags are cleared here because the event system skips disabled components, so a later up or
// exit would not arrive.
void Selectable::OnDisable() {
    down_ = inside_ = false;
    if (EventSystem* es = EventSystem::Current(); es && es->Selected() == this) es->SetSelected(nullptr);
    started_ = false;
}

void Selectable::SnapTint() {
    Transition(true);
}

void Selectable::Transition(bool instant) {
    shown_ = State();
    Graphic* g = targetGraphic.Get();
    if (!g) return;
    to_ = colors.For(shown_);
    // A graphic not tinted before has no earlier state to fade from, so it takes the colour at
    // once.
    if (tinted_.Get() != g) {
        tinted_ = g;
        instant = true;
    }
    if (instant || colors.fadeDuration <= 0) {
        from_ = to_;
        fadeT_ = fadeLength_ = 0;
        g->SetTint(to_);
        return;
    }
    // Starting from the current tint keeps a change in mid-fade from jumping.
    from_ = g->Tint();
    fadeT_ = 0;
    fadeLength_ = colors.fadeDuration;
}

void Selectable::Update() {
    // The first frame shows its state at once; later changes fade.
    if (!started_) {
        started_ = true;
        Transition(true);
        return;
    }
    // The last test catches edits to the colours while the state stays the same.
    if (State() != shown_ || targetGraphic.Get() != tinted_.Get() || !(colors.For(shown_) == to_))
        Transition(false);
    Graphic* g = targetGraphic.Get();
    if (!g || fadeLength_ <= 0) return;
    fadeT_ += GetEngine().time.realDelta;
    // With a fade of 0.1 s and 0.025 s elapsed, k is 0.25, so red going from 1 to 0.78 shows
    // 0.945.
    const float k = std::clamp(fadeT_ / fadeLength_, 0.0f, 1.0f);
    g->SetTint({from_.r + (to_.r - from_.r) * k, from_.g + (to_.g - from_.g) * k,
                from_.b + (to_.b - from_.b) * k, from_.a + (to_.a - from_.a) * k});
    if (k >= 1) fadeLength_ = 0;
}

void Button::Click() {
    if (!IsInteractable() || !ActiveAndEnabled()) return;
    // Listeners may add listeners; those wait for the next click.
    const size_t n = onClick.size();
    for (size_t i = 0; i < n && i < onClick.size(); ++i)
        if (onClick[i]) onClick[i]();
}

void Button::OnPointerClick(PointerEvent&) {
    Click();
}

}  // namespace engine
