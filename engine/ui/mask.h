// Masks clip their node's children to the shape of the node's graphic (where its texture is at least
// half opaque, whatever its colour: an invisible catching area still clips), with or without drawing
// the graphic itself; pointer presses outside a mask's rectangle miss what it clips. Group alpha fades
// a whole subtree and can make it deaf to the pointer or to buttons.
#pragma once

#include "engine/core/component.h"

namespace engine {

class Mask : public Component {
  public:
    bool showMaskGraphic = true;
};

class GroupAlpha : public Component {
  public:
    float alpha = 1;
    bool interactable = true;    // false: buttons below are disabled
    bool blocksRaycasts = true;  // false: the pointer passes through everything below
};

}  // namespace engine
