// Labels: text laid out by the font library in the label's rectangle: size in canvas units per em,
// four styles, nine alignments, wrapping or overflowing sideways, truncating or overflowing
// downwards, best fit between two sizes and line spacing. Glyphs are rasterised at the canvas's
// screen scale, so text stays sharp on any screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/text/font_library.h"
#include "engine/text/text_types.h"
#include "engine/ui/graphic.h"

namespace engine {

enum class HorizontalOverflow : uint8_t { Wrap, Overflow };
enum class VerticalOverflow : uint8_t { Truncate, Overflow };

class Label : public Graphic {
  public:
    std::string text;
    int fontSize = 32;
    FontStyle style = FontStyle::Regular;
    TextAlign alignment = TextAlign::UpperLeft;
    HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
    VerticalOverflow verticalOverflow = VerticalOverflow::Truncate;
    bool bestFit = false;  // the largest size in minSize..maxSize whose text fits the rectangle
    int minSize = 10, maxSize = 40;
    float lineSpacing = 1;
    FontLibrary* font = nullptr;  // none: the engine's

    void SetText(std::string_view t) { text.assign(t); }
    FontLibrary& Font() const;

    // The size drawn: fontSize, or what best fit chose at the last build.
    int ShownSize() const { return shownSize_; }
    // Width of the text on one line and height of the block when wrapped in the rectangle, in canvas
    // units at fontSize.
    float PreferredWidth();
    float PreferredHeight();
    // A text's block on one line at size, in this label's style, in canvas units.
    Vec2 Measure(std::string_view t, float size);
    // The layout as last built (lines, glyph quads), in layout space; LayoutOrigin is where its
    // origin sits in the node's own space.
    const TextLayout& Layout() const { return layout_; }
    Vec2 LayoutOrigin() const { return origin_; }
    // The point before byte index i of the text (the caret), in the node's own space: x, baseline y.
    Vec2 CaretPoint(size_t byte);
    // Characters of the text that no font of the chain can draw (drawn as missing-glyph boxes).
    int MissingGlyphCount();

  protected:
    void Populate(UiMesh& mesh, const Rect2& rect, float pixelsPerUnit) override;
    bool Stale(float pixelsPerUnit) const override;

  private:
    TextSettings Settings(float size, float pixelsPerUnit, const Rect2& rect) const;

    TextLayout layout_;
    Vec2 origin_{0};
    int shownSize_ = 0;
    std::vector<ShapedGlyph> shaped_;
    // What the mesh was built from.
    std::string builtText_;
    int builtSize_ = -1, builtMin_ = -1, builtMax_ = -1;
    FontStyle builtStyle_ = FontStyle::Regular;
    TextAlign builtAlign_ = TextAlign::UpperLeft;
    HorizontalOverflow builtH_ = HorizontalOverflow::Wrap;
    VerticalOverflow builtV_ = VerticalOverflow::Truncate;
    bool builtFit_ = false;
    float builtSpacing_ = -1;
    FontLibrary* builtFont_ = nullptr;
    uint32_t builtGeneration_ = 0;
    bool warnedSize_ = false;
};

}  // namespace engine
