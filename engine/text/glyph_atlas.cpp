// Shelf packing of glyph bitmaps into atlas pages. Glyphs of one size have nearly the same height, so
// rows ("shelves") of similar heights waste little and need no repacking.
#include "engine/text/glyph_atlas.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

GlyphAtlas::GlyphAtlas(int pageSize, int maxPages)
    : pageSize_(std::clamp(pageSize, 64, 4096)), maxPages_(std::max(maxPages, 1)) {
    glyphs_.reserve(512);
}

const AtlasGlyph* GlyphAtlas::Find(uint64_t key) const {
    auto it = glyphs_.find(key);
    return it == glyphs_.end() ? nullptr : &it->second;
}

void GlyphAtlas::AddPage() {
    PageState p;
    // Mipmapped for 3D text seen from afar; the border and gap keep the first levels clean.
    p.texture = std::make_shared<Texture>(pageSize_, pageSize_, true, false);
    p.texture->name = "GlyphAtlas" + std::to_string(pages_.size());
    p.texture->wrap = WrapMode::Clamp;
    p.texture->filter = FilterMode::Trilinear;
    // White everywhere so filtering at glyph edges blends towards white-transparent, never dark.
    std::vector<uint8_t>& px = p.texture->Pixels();
    for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255, px[i + 3] = 0;
    p.dirty = true;
    pages_.push_back(std::move(p));
}

bool GlyphAtlas::Place(PageState& page, int w, int h, int& x, int& y) {
    // The lowest shelf that is tall enough without being much taller.
    Shelf* best = nullptr;
    for (Shelf& s : page.shelves) {
        if (s.height < h || s.height > h + h / 4 + 2 || s.used + w > pageSize_) continue;
        if (!best || s.height < best->height) best = &s;
    }
    if (!best) {
        int height = (h + 3) & ~3;  // round up so neighbouring sizes share shelves
        if (page.top + height > pageSize_) height = h;
        if (page.top + height > pageSize_ || w > pageSize_) return false;
        page.shelves.push_back({page.top, height, 0});
        page.top += height + kGap;
        best = &page.shelves.back();
    }
    x = best->used;
    y = best->y;
    best->used += w + kGap;
    return true;
}

const AtlasGlyph* GlyphAtlas::Insert(uint64_t key, int width, int height, int pitch, const uint8_t* coverage,
                                     int left, int top) {
    AtlasGlyph g;
    if (width <= 0 || height <= 0 || !coverage) return &(glyphs_[key] = g);

    const int w = width + 2 * kBorder, h = height + 2 * kBorder;
    if (w > pageSize_ || h > pageSize_) {
        Log::Warn("TEXT|glyph of {}x{} pixels is larger than an atlas page of {}; not drawn", width, height,
                  pageSize_);
        return nullptr;
    }
    int x = 0, y = 0, page = -1;
    for (size_t i = 0; i < pages_.size() && page < 0; ++i)
        if (Place(pages_[i], w, h, x, y)) page = int(i);
    if (page < 0 && int(pages_.size()) < maxPages_) {
        AddPage();
        if (Place(pages_.back(), w, h, x, y)) page = int(pages_.size()) - 1;
    }
    if (page < 0) {
        Log::Info("TEXT|glyph atlas full ({} pages of {}); starting over", pages_.size(), pageSize_);
        Clear();
        if (!Place(pages_[0], w, h, x, y)) return nullptr;
        page = 0;
    }

    PageState& p = pages_[size_t(page)];
    std::vector<uint8_t>& px = p.texture->Pixels();
    // Bitmap rows come top first; the page stores rows bottom first.
    for (int row = 0; row < height; ++row) {
        const uint8_t* src = coverage + ptrdiff_t(row) * pitch;
        int py = y + kBorder + (height - 1 - row);
        uint8_t* dst = &px[(size_t(py) * size_t(pageSize_) + size_t(x + kBorder)) * 4];
        for (int col = 0; col < width; ++col) dst[col * 4 + 3] = src[col];
    }
    p.dirty = true;

    g.page = int16_t(page);
    g.x = uint16_t(x);
    g.y = uint16_t(y);
    g.width = uint16_t(w);
    g.height = uint16_t(h);
    g.left = int16_t(left - kBorder);
    g.top = int16_t(top + kBorder);
    return &(glyphs_[key] = g);
}

void GlyphAtlas::ApplyChanges() {
    for (PageState& p : pages_)
        if (p.dirty) {
            p.texture->Apply();
            p.dirty = false;
        }
}

void GlyphAtlas::Clear() {
    glyphs_.clear();
    ++generation_;
    // Pages are kept (materials hold their textures); their pixels are wiped.
    for (PageState& p : pages_) {
        std::vector<uint8_t>& px = p.texture->Pixels();
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
        p.shelves.clear();
        p.top = 0;
        p.dirty = true;
    }
    if (pages_.empty()) AddPage();
}

}  // namespace engine
