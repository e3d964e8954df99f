// The fonts of the game: the platform's list of font files, fallback between them per character
// cluster, shaping, measuring and laying out text, and the glyph atlas every text draws from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/material.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/text_types.h"

namespace engine {

// The fallback chain's places. A text tries Latin first, then the CJK face of its language (Korean
// when it holds Hangul), then the other CJK face, then Last.
enum class FontSlot : uint8_t { Latin, CjkJapanese, CjkKorean, Last };
inline constexpr int kFontSlotCount = 4;

struct FontFile {
    std::string path;   // empty: made up from the same slot's bold, italic or regular file
    int faceIndex = 0;  // the face inside a collection (.ttc)
};

// Font files per slot and style.
struct FontSources {
    std::array<std::array<FontFile, kFontStyleCount>, kFontSlotCount> files;

    FontFile& At(FontSlot slot, FontStyle style) { return files[size_t(slot)][size_t(style)]; }
    const FontFile& At(FontSlot slot, FontStyle style) const { return files[size_t(slot)][size_t(style)]; }
};

// The font files this platform has (phones have no font service to ask, so the list is fixed per
// platform).
FontSources PlatformFontSources();

// One shaped glyph of a text, in em units (multiply by the size).
struct ShapedGlyph {
    FontSlot slot = FontSlot::Latin;
    uint32_t glyph = 0;      // glyph id in that slot's font; 0 is the font's missing-glyph box
    uint32_t byteIndex = 0;  // first byte of its character cluster in the text
    float advance = 0;
    Vec2 offset{0};
};

class FontLibrary : public Service {
public:
    explicit FontLibrary(Engine& engine);
    explicit FontLibrary(FontSources sources = PlatformFontSources());
    ~FontLibrary() override;
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Replaces the font list; loaded fonts and the atlas are dropped (its generation moves on).
    void SetSources(FontSources sources);
    const FontSources& Sources() const { return sources_; }
    // BCP 47 language of the displayed texts ("tr", "de", "ko", ...): picks language-specific letter
    // forms and the CJK face for Han characters in texts without Hangul.
    void SetLanguage(std::string_view language);

    // Width of the widest line and height of the block, in units of size; no wrapping.
    Vec2 Measure(std::string_view text, float size, FontStyle style = FontStyle::Regular);
    Vec2 Measure(std::string_view text, const TextSettings& settings);
    // Lays the text out into positioned glyph quads, rasterising glyphs the atlas lacks. Reuses out's
    // storage, so a caller that keeps its TextLayout allocates nothing once warmed up.
    void Layout(std::string_view text, const TextSettings& settings, TextLayout& out);
    // The largest whole size in [minSize, maxSize] whose block fits box (wrapping at box.x when the
    // settings wrap); minSize when none fits.
    float FitSize(std::string_view text, const TextSettings& settings, Vec2 box, float minSize, float maxSize);
    // The glyphs of a text in order, with the font each came from (lines broken at '\n' only).
    void Shape(std::string_view text, FontStyle style, std::vector<ShapedGlyph>& out);

    // Line metrics of the style's first font that loads (Latin), in em: ascender above the baseline,
    // descender below it (negative), and the advance from one baseline to the next.
    float Ascender(FontStyle style = FontStyle::Regular);
    float Descender(FontStyle style = FontStyle::Regular);
    float LineHeight(FontStyle style = FontStyle::Regular);
    // False when no font of that style could be loaded (text then draws nothing).
    bool HasFont(FontStyle style = FontStyle::Regular);

    GlyphAtlas& Atlas() { return atlas_; }
    // The font's own material for an atlas page: "Unlit", alpha-blended, no depth writes, shared by
    // every text drawn from that page.
    const std::shared_ptr<Material>& PageMaterial(int page);

    struct Impl;

private:
    void LayoutInto(std::string_view text, const TextSettings& settings, TextLayout& out, bool raster);

    FontSources sources_;
    std::string language_ = "und";
    GlyphAtlas atlas_;
    std::vector<std::shared_ptr<Material>> materials_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
