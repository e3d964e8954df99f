// Label layout: best fit, truncation to the lines that fit, the alignment point of the rectangle,
// glyph quads into the mesh (one section per atlas page).
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui_rect.h"

namespace engine {

FontLibrary& Label::Font() const {
    return font ? *font : GetEngine().Get<FontLibrary>();
}

TextSettings Label::Settings(float size, float pixelsPerUnit, const Rect2& rect) const {
    TextSettings s;
    s.size = size;
    s.rasterSize = size * (pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f);
    s.style = style;
    s.align = alignment;
    // A zero-wide wrapping label still breaks at every space rather than not at all.
    s.wrapWidth = horizontalOverflow == HorizontalOverflow::Wrap ? std::max(rect.Width(), 1e-3f) : 0.0f;
    s.lineSpacing = lineSpacing;
    return s;
}

void Label::Populate(UiMesh& mesh, const Rect2& rect, float pixelsPerUnit) {
    FontLibrary& f = Font();
    builtText_ = text;
    builtSize_ = fontSize;
    builtMin_ = minSize;
    builtMax_ = maxSize;
    builtStyle_ = style;
    builtAlign_ = alignment;
    builtH_ = horizontalOverflow;
    builtV_ = verticalOverflow;
    builtFit_ = bestFit;
    builtSpacing_ = lineSpacing;
    builtFont_ = &f;
    shownSize_ = fontSize;
    layout_.Clear();
    builtGeneration_ = f.Atlas().Generation();
    if (text.empty()) return;
    if (fontSize <= 0 || (bestFit && maxSize <= 0)) {
        if (!warnedSize_)
            Log::Warn("UI|label \"{}\" has font size {}; it draws nothing", GetNode().Name(),
                      bestFit ? maxSize : fontSize);
        warnedSize_ = true;
        return;
    }

    int size = fontSize;
    if (bestFit) {
        const int lo = std::max(1, std::min(minSize, maxSize));
        size = int(f.FitSize(text, Settings(float(maxSize), pixelsPerUnit, rect), rect.Size(), float(lo),
                             float(maxSize)));
    }
    shownSize_ = size;
    const TextSettings s = Settings(float(size), pixelsPerUnit, rect);
    f.Layout(text, s, layout_);

    if (verticalOverflow == VerticalOverflow::Truncate && layout_.Size().y > rect.Height() + 1e-3f) {
        // Keep the lines that fit whole; lay those out again so the alignment sees their block.
        const float asc = f.Ascender(style) * float(size), desc = f.Descender(style) * float(size);
        const float advance = f.LineHeight(style) * float(size) * std::max(lineSpacing, 0.0f);
        size_t fit = 0;
        if (rect.Height() + 1e-3f >= asc - desc)
            fit = advance > 0 ? 1 + size_t(std::floor((rect.Height() - (asc - desc)) / advance + 1e-4f)) : 1;
        fit = std::min(fit, layout_.lines.size());
        if (fit == 0) {
            layout_.Clear();
            builtGeneration_ = layout_.atlasGeneration = f.Atlas().Generation();
            return;
        }
        const uint32_t end = layout_.lines[fit - 1].endByte;
        f.Layout(std::string_view(text).substr(0, end), s, layout_);
    }
    builtGeneration_ = layout_.atlasGeneration;

    const int col = AlignColumn(alignment), row = AlignRow(alignment);
    origin_ = {rect.min.x + rect.Width() * 0.5f * float(col), rect.max.y - rect.Height() * 0.5f * float(row)};
    const Rgba8 c = ToRgba8(color);
    GlyphAtlas& atlas = f.Atlas();
    for (const GlyphQuad& q : layout_.quads) {
        mesh.UseTexture(atlas.Page(q.page));
        mesh.AddQuad(q.min + origin_, q.max + origin_, q.uvMin, q.uvMax, c);
    }
}

bool Label::Stale(float pixelsPerUnit) const {
    FontLibrary& f = Font();
    return text != builtText_ || fontSize != builtSize_ || style != builtStyle_ || alignment != builtAlign_ ||
           horizontalOverflow != builtH_ || verticalOverflow != builtV_ || bestFit != builtFit_ ||
           (bestFit && (minSize != builtMin_ || maxSize != builtMax_)) || lineSpacing != builtSpacing_ ||
           &f != builtFont_ || pixelsPerUnit != BuiltScale() || f.Atlas().Generation() != builtGeneration_;
}

Vec2 Label::Measure(std::string_view t, float size) {
    TextSettings s;
    s.size = size;
    s.style = style;
    s.lineSpacing = lineSpacing;
    return Font().Measure(t, s);
}

float Label::PreferredWidth() {
    return Measure(text, float(fontSize)).x;
}

float Label::PreferredHeight() {
    const Rect2 r = Rect() ? Rect()->GetRect() : Rect2{};
    return Font().Measure(text, Settings(float(fontSize), 1, r)).y;
}

Vec2 Label::CaretPoint(size_t byte) {
    FontLibrary& f = Font();
    const float size = float(shownSize_ > 0 ? shownSize_ : fontSize);
    if (layout_.lines.empty()) {
        // An empty line's place: as one line of text would sit.
        const float asc = f.Ascender(style) * size, desc = f.Descender(style) * size;
        const Rect2 r = Rect() ? Rect()->GetRect() : Rect2{};
        const int col = AlignColumn(alignment), row = AlignRow(alignment);
        const Vec2 o{r.min.x + r.Width() * 0.5f * float(col), r.max.y - r.Height() * 0.5f * float(row)};
        return {o.x, o.y + (asc - desc) * 0.5f * float(row) - asc};
    }
    const TextLine* line = &layout_.lines.front();
    for (const TextLine& l : layout_.lines)
        if (l.firstByte <= byte) line = &l;
    f.Shape(text, style, shaped_);
    float x = 0;
    for (const ShapedGlyph& g : shaped_)
        if (g.byteIndex >= line->firstByte && g.byteIndex < byte) x += g.advance * size;
    return origin_ + Vec2(line->left + x, line->baseline);
}

int Label::MissingGlyphCount() {
    Font().Shape(text, style, shaped_);
    return int(
        std::count_if(shaped_.begin(), shaped_.end(), [](const ShapedGlyph& g) { return g.glyph == 0; }));
}

}  // namespace engine
