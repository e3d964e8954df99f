// A grid arrangement: the node's active children get cells of one size, row by row from the top-left,
// the whole block placed in the node's rectangle by an alignment.
#pragma once

#include "engine/core/component.h"
#include "engine/text/text_types.h"
#include "engine/ui/ui_types.h"

namespace engine {

class GridLayout : public Component {
  public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int columns = 0;  // 0: as many as fit the width
    TextAlign childAlignment = TextAlign::UpperLeft;
    Vec4 padding{0};  // left, right, top, bottom

    // Where cell i of n lands (its top-left corner, from the rectangle's top-left, y down) for a
    // rectangle of this size.
    Vec2 CellCorner(int i, int n, Vec2 rectSize) const;
    int ColumnsFor(int n, Vec2 rectSize) const;
};

}  // namespace engine
