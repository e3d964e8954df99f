// Grid cell placement; the UI service applies it to the children before laying them out.
#include "engine/ui/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace engine {

int GridLayout::ColumnsFor(int n, Vec2 rectSize) const {
    if (columns > 0) return columns;
    const float inner = rectSize.x - padding.x - padding.y;
    const float step = cellSize.x + spacing.x;
    int fit = step > 0 ? int(std::floor((inner + spacing.x + 1e-3f) / step)) : n;
    return std::max(1, std::min(fit, std::max(n, 1)));
}

Vec2 GridLayout::CellCorner(int i, int n, Vec2 rectSize) const {
    const int cols = ColumnsFor(n, rectSize);
    const int usedCols = std::max(1, std::min(cols, n));
    const int rows = std::max(1, (n + cols - 1) / cols);
    const Vec2 block(float(usedCols) * cellSize.x + float(usedCols - 1) * spacing.x,
                     float(rows) * cellSize.y + float(rows - 1) * spacing.y);
    const Vec2 inner(rectSize.x - padding.x - padding.y, rectSize.y - padding.z - padding.w);
    const float fx = float(AlignColumn(childAlignment)) * 0.5f, fy = float(AlignRow(childAlignment)) * 0.5f;
    const Vec2 start(padding.x + (inner.x - block.x) * fx, padding.z + (inner.y - block.y) * fy);
    return start +
           Vec2(float(i % cols) * (cellSize.x + spacing.x), float(i / cols) * (cellSize.y + spacing.y));
}

}  // namespace engine
