// Things the pointer can select and press: a target graphic tinted by state (normal, highlighted,
// pressed, selected, disabled) with a cross-fade in real time; buttons call their listeners on click.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Graphic;

enum class SelectionState : uint8_t { Normal, Highlighted, Pressed, Selected, Disabled };

struct ColorBlock {
    Color normal{1, 1, 1, 1};
    Color highlighted{0.96f, 0.96f, 0.96f, 1};
    Color pressed{0.78f, 0.78f, 0.78f, 1};
    Color selected{0.96f, 0.96f, 0.96f, 1};
    Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;  // seconds of real time

    Color For(SelectionState s) const;
};

class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
  public:
    Weak<Graphic> targetGraphic;
    ColorBlock colors;
    bool interactable = true;

    // Disabled when not interactable or below a group alpha that is not; pressed while held down with
    // the pointer over it; selected when it took the last press; highlighted with the pointer over it.
    SelectionState State() const;
    bool IsInteractable() const;
    bool IsSelected() const { return selected_; }
    // Jumps the tint to the current state's colour, without the cross-fade.
    void SnapTint();

    void OnPointerDown(PointerEvent& e) override;
    void OnPointerUp(PointerEvent& e) override;
    void OnPointerEnter(PointerEvent& e) override;
    void OnPointerExit(PointerEvent& e) override;
    // The event system's selection moved to or away from this.
    virtual void OnSelect() { selected_ = true; }
    virtual void OnDeselect() { selected_ = false; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Transition(bool instant);

  private:
    bool down_ = false, inside_ = false, selected_ = false;
    SelectionState shown_ = SelectionState::Normal;
    bool started_ = false;
    Color from_{1, 1, 1, 1}, to_{1, 1, 1, 1};
    float fadeT_ = 0, fadeLength_ = 0;
    Weak<Graphic> tinted_;
};

class Button : public Selectable, public PointerClickHandler {
  public:
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    // Calls the listeners, as a click does (nothing when not interactable).
    void Click();
    void OnPointerClick(PointerEvent& e) override;
};

}  // namespace engine
