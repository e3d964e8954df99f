// Keeps a label showing its Turkish source text in the chosen language: whatever text the code puts
// into the label is taken as the source, translated once, and translated again when the language
// changes. The lookup is Loc::T unless a test installs its own.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "loc/loc.h"

namespace engine {
class Label;
}

class LocText : public engine::Component {
  public:
    // The translation seam: empty means Loc::T. Version is the localisation's own counter, bumped at
    // every language change (so every label translates again within the frame).
    static inline std::function<std::string(const std::string&)> Translate;
    static inline int& Version = Loc::Version;

    engine::Weak<engine::Label> t;  // the label, found on the same node at creation
    std::string source;             // the Turkish text last set by the code
    std::string shown;              // what it last displayed
    bool hasShown = false;
    int version = 0;  // the Version it was translated for

    // Follows a new text from the code or a language change (after every frame's updates).
    void Refresh();

  protected:
    void Awake() override;
    void LateUpdate() override { Refresh(); }
};
