// Editing one line of text: typed characters (whole UTF-8 sequences) go in at the caret; the label
// and placeholder show the result, and a thin image blinks where the caret is.
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

size_t InputField::CharacterCount() const {
    size_t n = 0;
    for (char c : text_) n += !Continuation(c);
    return n;
}

size_t InputField::ByteOf(size_t character) const {
    size_t b = 0;
    for (size_t k = 0; b < text_.size(); ++b) {
        if (Continuation(text_[b])) continue;
        if (k++ == character) return b;
    }
    return text_.size();
}

void InputField::SetText(std::string_view t) {
    text_.clear();
    caret_ = 0;
    Insert(t);
    Show();
}

void InputField::Insert(std::string_view typed) {
    for (size_t i = 0; i < typed.size();) {
        size_t len = 1;
        while (i + len < typed.size() && Continuation(typed[i + len])) ++len;
        const unsigned char lead = static_cast<unsigned char>(typed[i]);
        // One line: no control characters, no line breaks.
        if (lead >= 0x20 && lead != 0x7F) {
            if (characterLimit > 0 && CharacterCount() >= size_t(characterLimit)) break;
            text_.insert(ByteOf(caret_), typed.substr(i, len));
            ++caret_;
        }
        i += len;
    }
}

void InputField::SelectAll() {
    if (!focused_) return;
    allSelected_ = !text_.empty();
    caret_ = CharacterCount();
    Show();
}

void InputField::Focus() {
    if (focused_ || !IsInteractable()) return;
    focused_ = true;
    allSelected_ = false;
    caret_ = CharacterCount();
    blink_ = 0;
    Vec4 area(0);
    if (UiRect* r = UiRect::Of(&GetNode())) {
        const Rect2 rect = r->GetRect();
        const Vec2 a = r->LocalToScreen(rect.min), b = r->LocalToScreen(rect.max);
        const float h = GetEngine().Get<UiSystem>().EventScreenSize().y;
        area = {std::min(a.x, b.x), h - std::max(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    }
    GetEngine().input.RequestTextInput(true, area);
    Show();
}

void InputField::Unfocus() {
    if (!focused_) return;
    focused_ = false;
    allSelected_ = false;
    GetEngine().input.RequestTextInput(false);
    Show();
    if (onEndEdit) onEndEdit(text_);
}

void InputField::OnPointerClick(PointerEvent&) {
    Focus();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    Unfocus();
}

void InputField::Start() {
    if (Label* l = textComponent.Get(); l && text_.empty() && !l->text.empty()) SetText(l->text);
    Show();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    Unfocus();
}

void InputField::Update() {
    Selectable::Update();
    if (!focused_) return;
    const Input& in = GetEngine().input;
    const size_t lengthBefore = text_.size();
    bool changed = false;
    const bool ctrl = in.Held(Key::LeftCtrl) || in.Held(Key::RightCtrl);
    if (ctrl && in.Pressed(Key::A)) {
        SelectAll();
    } else if (allSelected_ && (!in.TypedText().empty() || in.Pressed(Key::Backspace))) {
        // What is typed over a selection replaces it; Backspace takes it away.
        text_.clear();
        caret_ = 0;
        allSelected_ = false;
        if (!in.TypedText().empty()) Insert(in.TypedText());
        changed = true;
    } else {
        if (!in.TypedText().empty()) {
            Insert(in.TypedText());
            changed = text_.size() != lengthBefore;
        }
        if (in.Pressed(Key::Backspace) && caret_ > 0) {
            const size_t from = ByteOf(caret_ - 1), to = ByteOf(caret_);
            text_.erase(from, to - from);
            --caret_;
            changed = true;
        }
    }
    if (allSelected_ && (in.Pressed(Key::Left) || in.Pressed(Key::Right))) {
        caret_ = in.Pressed(Key::Left) ? 0 : CharacterCount();
        allSelected_ = false;
        blink_ = 0;
    } else {
        if (in.Pressed(Key::Left) && caret_ > 0) --caret_, blink_ = 0;
        if (in.Pressed(Key::Right) && caret_ < CharacterCount()) ++caret_, blink_ = 0;
    }
    if (changed) {
        blink_ = 0;
        if (onValueChanged) onValueChanged(text_);
    }
    blink_ += GetEngine().time.realDelta;
    Show();
    if (in.Pressed(Key::Enter)) Unfocus();
}

void InputField::Show() {
    Label* label = textComponent.Get();
    if (label && label->text != text_) label->text = text_;
    if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
    if (!label) return;

    Image* caret = caretImage_.Get();
    if (!caret && focused_) {
        Node* n = GetEngine().CreateNode("Caret", &label->GetNode());
        n->AddComponent<UiRect>();
        caret = n->AddComponent<Image>();
        caret->raycastTarget = false;
        caretImage_ = caret;
    }
    if (!caret) return;
    UiRect* r = UiRect::Of(&caret->GetNode());
    UiRect* lr = label->Rect();
    const float size = float(label->ShownSize() > 0 ? label->ShownSize() : label->fontSize);
    if (allSelected_ && focused_ && r && lr) {
        // The selection: a steady translucent band over the whole text, where the caret would blink.
        const Vec2 from = label->CaretPoint(0), to = label->CaretPoint(text_.size());
        const Vec2 centre = lr->GetRect().Center();
        caret->color = selectionColor;
        caret->SetEnabled(true);
        r->SetAnchor(Vec2(0.5f));
        r->sizeDelta = {std::fabs(to.x - from.x) + caretWidth, size * 1.2f};
        r->offset = {(from.x + to.x) * 0.5f - centre.x, from.y + size * 0.35f - centre.y};
        return;
    }
    const float period = caretBlinkRate > 0 ? 1.0f / caretBlinkRate : 1e9f;
    const bool on = focused_ && std::fmod(blink_, period) < period * 0.5f;
    caret->color = caretColor;
    caret->SetEnabled(on);
    if (!on) return;
    if (!r || !lr) return;
    const Vec2 at = label->CaretPoint(ByteOf(caret_));
    const Vec2 centre = lr->GetRect().Center();
    r->SetAnchor(Vec2(0.5f));
    r->sizeDelta = {caretWidth, size * 1.2f};
    r->offset = {at.x - centre.x + caretWidth * 0.5f, at.y + size * 0.35f - centre.y};
}

}  // namespace engine
