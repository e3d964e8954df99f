// Finding on screen what a player would press, by the text it shows: for scripts that drive the real
// UI (a scripted player, tests), which then press it through the ordinary pointer path.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace engine {

class Engine;
class Node;

struct UiTarget {
    Node* node = nullptr;  // the element that takes the press; none when nothing fits
    Vec2 window{0};        // where to press it: window pixels, origin top left, y down
    explicit operator bool() const { return node != nullptr; }
};

// Text as compared: runs of white space (line breaks too) as one space, none at the ends.
std::string NormalisedUiText(std::string_view text);

// The visible, active element that takes presses (a button, a card, a touch control: anything with a
// live pointer-down or click handler, interactable if it is selectable) that shows `text` — its own
// label or a label inside it, the label belonging to the nearest such element above it — and that
// the pointer would reach at its centre (or at the label's), with nothing drawn over it.
UiTarget FindPressable(Engine& e, std::string_view text);

// The visible, interactable input field whose text or placeholder label shows `text`, reachable by
// the pointer at its centre.
UiTarget FindInputField(Engine& e, std::string_view text);

}  // namespace engine
