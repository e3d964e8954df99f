// Pointer dispatch. Each pointer keeps what it hovers, what took its press and what it drags. A drag
// that starts on something other than what was pressed (a list under a button) lifts the press, so
// the button neither stays down nor clicks. Fingers leave what they hover when they lift.
#include "engine/ui/event_system.h"

#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {

// Turns mouse and touch input into enter, exit, down, up, click, drag and scroll calls on UI
// nodes, and owns the current selection. For each pointer, Update() runs a hit test, then Move,
// then Press or Release, so a node is entered before it is pressed. Press stores the press, click
// and drag targets in the Pointer, and later Move and Release calls use those instead of searching
// again. Targets are weak references, checked for null before use. CurrentRef holds the system
// that other code reaches through Current().
Weak<EventSystem>& CurrentRef() {
    static Weak<EventSystem> current;
    return current;
}

// Calls f on every live component of the node that implements H; true when there was one.
template <class H, class F>
bool Send(Node* n, F&& f) {
    // Callers pass the result of FindUp or a weak reference directly, so a null node simply sends
    // nothing.
    if (!n) return false;
    bool any = false;
    for (size_t i = 0; i < n->ComponentCount(); ++i) {
        Component* c = n->GetComponentAt(i);
        // Enabled is tested when the component's turn comes, so one switched off by an earlier
        // handler in this loop is skipped.
        if (auto* h = dynamic_cast<H*>(c); h && c->ActiveAndEnabled()) {
            any = true;
            f(*h);
        }
    }
    return any;
}

template <class H>
bool Handles(const Node* n) {
    for (size_t i = 0; i < n->ComponentCount(); ++i) {
        Component* c = n->GetComponentAt(i);
        if (dynamic_cast<H*>(c) && c->ActiveAndEnabled()) return true;
    }
    return false;
}

// The first node from n upwards with a live handler of H.
template <class H>
Node* FindUp(Node* n) {
    for (; n; n = n->Parent())
        if (Handles<H>(n)) return n;
    return nullptr;
}

// Entering goes from the outermost node in, as the pointer crosses their edges.
void Enter(Node* n, Node* stop, PointerEvent& e) {
    // The stop node is already entered and gets nothing. With a null stop the recursion climbs to
    // the root.
    if (!n || n == stop) return;
    Enter(n->Parent(), stop, e);
    Send<PointerEnterHandler>(n, [&](PointerEnterHandler& h) { h.OnPointerEnter(e); });
}

Selectable* SelectableUp(Node* n) {
    for (; n; n = n->Parent())
        if (auto* s = n->GetComponent<Selectable>()) return s;
    return nullptr;
}

}  // namespace

EventSystem* EventSystem::Current() {
    return CurrentRef().Get();
}

// The new selection is stored before the callbacks run, so Selected() already returns it inside
// OnDeselect. Selecting the same object again calls nothing, and null clears the selection.
void EventSystem::SetSelected(Selectable* s) {
    Selectable* old = selected_.Get();
    if (old == s) return;
    selected_ = s;
    if (old) old->OnDeselect();
    if (s) s->OnSelect();
}

Node* EventSystem::Hovered(int64_t pointerId) const {
    for (const Pointer& p : pointers_)
        if (p.live && p.id == pointerId) return p.hovered.Get();
    return nullptr;
}

// Slot 0 is kept for the mouse, so fingers start at 1. All live slots are searched before a free
// one is claimed, or a finger in a later slot could be given a second pointer. Returns null when
// every finger slot is taken.
EventSystem::Pointer* EventSystem::Find(int64_t id) {
    for (size_t i = 1; i < pointers_.size(); ++i)
        if (pointers_[i].live && pointers_[i].id == id) return &pointers_[i];
    for (size_t i = 1; i < pointers_.size(); ++i)
        if (!pointers_[i].live) {
            pointers_[i] = Pointer{};
            pointers_[i].live = true;
            pointers_[i].id = id;
            return &pointers_[i];
        }
    return nullptr;
}

// The event is a snapshot: later changes to the pointer do not reach it, so Move builds a new one
// once a drag has begun.
PointerEvent EventSystem::EventFor(const Pointer& p, Node* hit) const {
    PointerEvent e;
    e.pointerId = p.id;
    e.position = p.position;
    e.delta = p.delta;
    e.pressPosition = p.pressPosition;
    e.hit = hit;
    e.pressed = p.pressed.Get();
    e.dragging = p.dragging;
    e.eligibleForClick = p.eligibleForClick;
    return e;
}

void EventSystem::Move(Pointer& p, Vec2 position, Node* hit) {
    p.delta = position - p.position;
    p.position = position;
    Node* old = p.hovered.Get();
    if (old != hit) {
        PointerEvent e = EventFor(p, hit);
        // Nodes that hold both the old and the new hit get neither exit nor enter. Going from
        // A/B/C to A/B/D, the common node is B, so only C is exited and only D entered. With a
        // null hit there is no common node, and the whole old chain is exited.
        Node* common = nullptr;
        for (Node* a = old; a && hit && !common; a = a->Parent())
            if (a == hit || hit->IsDescendantOf(a)) common = a;
        for (Node* a = old; a && a != common; a = a->Parent())
            Send<PointerExitHandler>(a, [&](PointerExitHandler& h) { h.OnPointerExit(e); });
        p.hovered = hit;
        Enter(hit, common, e);
    }
    if (!p.down || p.delta == Vec2(0)) return;
    Node* drag = p.dragTarget.Get();
    if (!drag) return;
    if (!p.dragging) {
        // One handler on the node that declines the threshold is enough to start the drag at once.
        bool threshold = true;
        Send<DragHandler>(drag, [&](DragHandler& h) { threshold = threshold && h.UseDragThreshold(); });
        // Distance is measured from the press, so slow movement adds up over frames. With a
        // threshold of 10, a move from (100, 100) to (106, 108) is exactly 10 long and starts the
        // drag.
        if (threshold && glm::length(p.position - p.pressPosition) < dragThreshold) return;
        p.dragging = true;
        PointerEvent e = EventFor(p, hit);
        Send<DragHandler>(drag, [&](DragHandler& h) { h.OnBeginDrag(e); });
        // When the pressed node is also the drag target it keeps its press, and can still be
        // clicked on release.
        if (Node* pressed = p.pressed.Get(); pressed && pressed != drag) {
            Send<PointerUpHandler>(pressed, [&](PointerUpHandler& h) { h.OnPointerUp(e); });
            p.pressed = nullptr;
            p.eligibleForClick = false;
        }
    }
    PointerEvent e = EventFor(p, hit);
    Send<DragHandler>(drag, [&](DragHandler& h) { h.OnDrag(e); });
}

// The old selection is dropped before OnPointerDown is sent, because that call is where a
// Selectable selects itself. Down, click and drag handlers are each looked up from the hit node
// upwards and may be found on different nodes; pressing a label inside a button reaches the button
// this way.
void EventSystem::Press(Pointer& p, Node* hit) {
    p.down = true;
    p.dragging = false;
    p.eligibleForClick = true;
    p.pressPosition = p.position;
    // Pressing outside the selection drops it; a selectable pressed selects itself.
    if (SelectableUp(hit) != selected_.Get()) SetSelected(nullptr);
    PointerEvent e = EventFor(p, hit);
    Node* down = FindUp<PointerDownHandler>(hit);
    Send<PointerDownHandler>(down, [&](PointerDownHandler& h) { h.OnPointerDown(e); });
    Node* click = FindUp<PointerClickHandler>(hit);
    p.pressed = down ? down : click;
    p.clickTarget = click;
    p.dragTarget = FindUp<DragHandler>(hit);
}

void EventSystem::Release(Pointer& p, Node* hit, bool cancelled) {
    if (!p.down) return;
    // Built before the flags are reset, so the handlers still see whether this was a drag.
    PointerEvent e = EventFor(p, hit);
    Send<PointerUpHandler>(p.pressed.Get(), [&](PointerUpHandler& h) { h.OnPointerUp(e); });
    // A click needs the press and the release to lead up to the same click handler, not to the
    // same graphic: pressing a button's label and releasing on its icon still clicks.
    Node* click = p.clickTarget.Get();
    if (!cancelled && p.eligibleForClick && click && FindUp<PointerClickHandler>(hit) == click)
        Send<PointerClickHandler>(click, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
    if (p.dragging) Send<DragHandler>(p.dragTarget.Get(), [&](DragHandler& h) { h.OnEndDrag(e); });
    p.down = p.dragging = p.eligibleForClick = false;
    p.pressed = p.clickTarget = p.dragTarget = nullptr;
}

// Moving to no hit at the same position sends the exits without a drag, since the delta is zero.
// Clearing live then frees the slot.
void EventSystem::Leave(Pointer& p) {
    Move(p, p.position, nullptr);
    p.live = false;
}

void EventSystem::OnEnable() {
    CurrentRef() = this;
}

// Live pointers are cancelled, so pressed and hovered nodes get their up and exit but no click.
// The current reference is cleared only if it still points here, as another system may have taken
// over.
void EventSystem::OnDisable() {
    for (Pointer& p : pointers_)
        if (p.live) {
            Release(p, nullptr, true);
            Leave(p);
        }
    if (CurrentRef().Get() == this) CurrentRef() = Weak<EventSystem>();
}

void EventSystem::Update() {
    CurrentRef() = this;
    UiSystem& ui = GetEngine().Get<UiSystem>();
    // Laid out on demand, the UI waits for a hit test to need it (every one makes it fresh).
    if (!GetEngine().quality.layoutOnDemand) ui.EnsureFresh();
    const Input& in = GetEngine().input;
    const float height = ui.EventScreenSize().y;
    auto hitAt = [&](Vec2 p) -> Node* {
        Graphic* g = ui.Raycast(p);
        return g ? &g->GetNode() : nullptr;
    };

    // Fingers. One that vanished without lifting (a reset input) is cancelled.
    std::array<bool, Input::MaxTouches + 1> seen{};
    for (int i = 0; i < in.TouchCount(); ++i) {
        const Touch& t = in.GetTouch(i);
        Pointer* p = Find(t.id);
        if (!p) continue;
        seen[size_t(p - pointers_.data())] = true;
        // Flips y for the UI: on a screen 1080 high, 200 becomes 880.
        const Vec2 pos(t.position.x, height - t.position.y);
        // A new pointer starts at position zero; setting it first keeps the jump to the finger out
        // of the delta.
        if (t.phase == TouchPhase::Began) p->position = pos;
        Node* hit = hitAt(pos);
        Move(*p, pos, hit);
        if (t.phase == TouchPhase::Began) Press(*p, hit);
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            Release(*p, hit, t.phase == TouchPhase::Canceled);
            Leave(*p);
        }
    }
    for (size_t i = 1; i < pointers_.size(); ++i)
        if (pointers_[i].live && !seen[i]) {
            Release(pointers_[i], nullptr, true);
            Leave(pointers_[i]);
        }

    // The mouse, once it has shown itself (a touch screen's mouse never moves from the corner).
    const Vec2 mouse = in.PointerPosition();
    if (!mouseSeen_ &&
        (mouse != lastMouse_ || in.PointerPressed(MouseButton::Left) || in.Scroll() != Vec2(0)))
        mouseSeen_ = true;
    lastMouse_ = mouse;
    if (!mouseSeen_) return;
    Pointer& m = pointers_[0];
    const Vec2 pos(mouse.x, height - mouse.y);
    if (!m.live) {
        m = Pointer{};
        m.live = true;
        m.id = -1;
        m.position = pos;
    }
    Node* hit = hitAt(pos);
    Move(m, pos, hit);
    // Press comes before release so that both in one frame still make a click.
    if (in.PointerPressed(MouseButton::Left)) Press(m, hit);
    if (in.PointerReleased(MouseButton::Left)) Release(m, hit, false);
    if (in.Scroll() != Vec2(0)) {
        PointerEvent e = EventFor(m, hit);
        e.scroll = in.Scroll();
        Send<ScrollHandler>(FindUp<ScrollHandler>(hit), [&](ScrollHandler& h) { h.OnScroll(e); });
    }
}

}  // namespace engine
