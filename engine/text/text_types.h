// The vocabulary shared by the font library, 3D text and the UI: styles, alignments, layout settings
// and the positioned glyph quads a layout produces.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class FontStyle : uint8_t { Regular, Bold, Italic, BoldItalic };
inline constexpr int kFontStyleCount = 4;

// The nine anchor points of a text block: the block is placed so that this point of it sits at the
// layout origin (for the UI, the matching point of its rectangle; for 3D text, the node's position).
enum class TextAlign : uint8_t {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// Horizontal part of an alignment: 0 left, 1 centre, 2 right. Vertical: 0 upper, 1 middle, 2 lower.
inline int AlignColumn(TextAlign a) { return int(a) % 3; }
inline int AlignRow(TextAlign a) { return int(a) / 3; }

struct TextSettings {
    float size = 32;            // layout units per em (canvas units in the UI, metres in 3D text)
    float rasterSize = 0;       // pixels per em of the glyph bitmaps; 0: the same as size
    FontStyle style = FontStyle::Regular;
    TextAlign align = TextAlign::UpperLeft;
    float wrapWidth = 0;        // > 0: lines break at spaces (and between CJK characters) to fit this width
    float lineSpacing = 1;      // multiple of the regular font's line height

    bool operator==(const TextSettings&) const = default;
};

// One glyph's rectangle in layout space (x right, y up, the origin at the alignment point) and its
// place in the atlas. Texture v runs upwards like the atlas pixels, so uvMin is the bottom-left corner.
struct GlyphQuad {
    Vec2 min{0}, max{0};
    Vec2 uvMin{0}, uvMax{0};
    uint16_t page = 0;       // atlas page (texture) the glyph lives on
    uint8_t slot = 0;        // FontSlot of the font the glyph came from
    uint32_t byteIndex = 0;  // first byte of its character cluster in the text
};

struct TextLine {
    uint32_t firstByte = 0, endByte = 0;  // the part of the text on this line, trailing spaces excluded
    uint32_t firstQuad = 0, endQuad = 0;  // its quads in TextLayout::quads
    float left = 0;                       // x where the line starts
    float width = 0;                      // advance width, trailing spaces excluded
    float baseline = 0;                   // y of the baseline
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    // The text block's box (line boxes, not ink): widest line by first line's ascender to last line's
    // descender, in layout space.
    Vec2 min{0}, max{0};
    uint32_t atlasGeneration = 0;  // the atlas starts over when full; quads of an older generation are stale

    Vec2 Size() const { return max - min; }
    void Clear() {
        quads.clear();
        lines.clear();
        min = max = Vec2(0);
    }
};

}  // namespace engine
