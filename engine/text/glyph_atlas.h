// Glyph bitmaps packed into a few RGBA8 pages (white, coverage in alpha) that every text shares.
// Glyphs go in on first use and stay; when every page is full the atlas starts over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine {

struct AtlasGlyph {
    int16_t page = -1;            // -1: a blank glyph (a space): nothing to draw
    uint16_t x = 0, y = 0;        // bottom-left pixel of the region in the page (rows bottom first)
    uint16_t width = 0, height = 0;
    int16_t left = 0, top = 0;    // from the pen position on the baseline to the region's top-left, y up

    bool Blank() const { return page < 0; }
};

class GlyphAtlas {
public:
    // A transparent border this wide surrounds each bitmap inside its region, so bilinear filtering
    // and minified 3D text never pick up a neighbour.
    static constexpr int kBorder = 1;
    static constexpr int kGap = 2;

    // Pages of 512 (1 MB here and as much again on the GPU) are made as glyphs need them: a race's
    // text fits one, where a single 1024 page held 4 MB on each side; sixteen hold what four did.
    explicit GlyphAtlas(int pageSize = 512, int maxPages = 16);

    const AtlasGlyph* Find(uint64_t key) const;
    // Copies a coverage bitmap (8-bit, top row first, as rasterisers give them) into a page. A zero
    // width or height makes a blank entry. Returns null when the bitmap cannot fit even an empty page;
    // may start the atlas over (see Generation) to make room.
    const AtlasGlyph* Insert(uint64_t key, int width, int height, int pitch, const uint8_t* coverage, int left,
                             int top);
    // Pushes changed pages to their textures (one version bump per changed page).
    void ApplyChanges();
    // Forgets every glyph and clears the pages; the generation moves on.
    void Clear();

    int PageSize() const { return pageSize_; }
    int PageCount() const { return int(pages_.size()); }
    int MaxPages() const { return maxPages_; }
    const std::shared_ptr<Texture>& Page(int i) const { return pages_[size_t(i)].texture; }
    size_t GlyphCount() const { return glyphs_.size(); }
    uint32_t Generation() const { return generation_; }
    Vec2 UvMin(const AtlasGlyph& g) const { return Vec2(g.x, g.y) / float(pageSize_); }
    Vec2 UvMax(const AtlasGlyph& g) const { return Vec2(g.x + g.width, g.y + g.height) / float(pageSize_); }

private:
    struct Shelf {
        int y = 0, height = 0, used = 0;
    };
    struct PageState {
        std::shared_ptr<Texture> texture;
        std::vector<Shelf> shelves;
        int top = 0;  // first row no shelf holds yet
        bool dirty = false;
    };

    bool Place(PageState& page, int w, int h, int& x, int& y);
    void AddPage();

    int pageSize_;
    int maxPages_;
    std::vector<PageState> pages_;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
    uint32_t generation_ = 1;
};

}  // namespace engine
