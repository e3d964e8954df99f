// Shrinks a wrapping label's font until its longest word fits one line of the label's width, so a
// long single word never spills out. Works only when the label's text has changed.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/lifetime.h"

namespace engine {
class Label;
}

class FitWords : public engine::Component {
  public:
    int maxSize = 42;
    int minSize = 20;
    engine::Weak<engine::Label> label;  // found on the same node when the component starts
    std::string seen;                   // the last text fitted

    // Fits the label's present text (nothing when it is the one last fitted).
    void Fit();

  protected:
    void Start() override;
    void LateUpdate() override { Fit(); }
};
