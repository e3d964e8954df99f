#include "engine/input/input.h"

namespace engine {

void Input::ReportDown(Key k) {
    pendingDown_[Index(k)] = true;
    pendingHeld_[Index(k)] = true;
}

void Input::ReportUp(Key k) { pendingHeld_[Index(k)] = false; }

void Input::NewFrame() {
    for (size_t i = 0; i < N; ++i) {
        // A tap that went down and up between two frames still counts as pressed once.
        pressed_[i] = pendingDown_[i];
        held_[i] = pendingHeld_[i] || pendingDown_[i];
        pendingDown_[i] = false;
        if (!pendingHeld_[i]) held_[i] = pressed_[i];
    }
}

}  // namespace engine
