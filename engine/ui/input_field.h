// A one-line text field: a tap focuses it and asks the platform for text (a phone's keyboard comes
// up), typed text goes in at the blinking caret up to the character limit, Backspace deletes, the
// arrows move the caret, Enter or a tap elsewhere ends the edit. Ctrl+A selects the whole text, so
// what is typed next replaces it (Backspace clears it). The placeholder shows while it is empty.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/lifetime.h"
#include "engine/ui/button.h"

namespace engine {

class Image;
class Label;

class InputField : public Selectable, public PointerClickHandler {
  public:
    Weak<Label> textComponent;
    Weak<Graphic> placeholder;
    int characterLimit = 0;  // characters (not bytes); 0: no limit
    Color caretColor{1, 1, 1, 1};
    Color selectionColor{0.45f, 0.78f, 0.92f, 0.45f};  // a translucent band over selected text
    float caretWidth = 3;          // canvas units
    float caretBlinkRate = 0.85f;  // blinks a second
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;

    const std::string& Text() const { return text_; }
    // Replaces the text (cut to the limit), caret at its end; no change callback.
    void SetText(std::string_view t);
    bool Focused() const { return focused_; }
    void Focus();
    void Unfocus();
    // Caret place, in characters from the start.
    size_t CaretPosition() const { return caret_; }
    // The whole text selected (while focused): typing replaces it, Backspace clears it, an arrow
    // ends the selection at that side.
    void SelectAll();
    bool AllSelected() const { return allSelected_; }

    void OnPointerClick(PointerEvent& e) override;
    void OnDeselect() override;

  protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;

  private:
    void Insert(std::string_view typed);
    void Show();
    size_t CharacterCount() const;
    size_t ByteOf(size_t character) const;

    std::string text_;
    size_t caret_ = 0;
    bool focused_ = false;
    bool allSelected_ = false;
    float blink_ = 0;
    Weak<Image> caretImage_;
};

}  // namespace engine
