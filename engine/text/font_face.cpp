// Opening font files for shaping and rasterising their glyphs. The files are mapped, not read, so
// the large CJK collection costs address space rather than memory until its glyphs are used.
#include "engine/text/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <utility>

namespace engine::text {

FontFace::FontFace(std::string path, int faceIndex) : path_(std::move(path)), faceIndex_(faceIndex) {
    if (path_.empty()) {
        error_ = "no path";
        return;
    }
    blob_ = hb_blob_create_from_file_or_fail(path_.c_str());
    if (!blob_) {
        error_ = "missing or unreadable";
        return;
    }
    unsigned count = hb_face_count(blob_);
    if (count == 0) {
        error_ = "not a font file";
        return;
    }
    if (faceIndex_ < 0 || unsigned(faceIndex_) >= count) {
        error_ = "has no face " + std::to_string(faceIndex_) + " (it holds " + std::to_string(count) + ")";
        return;
    }
    face_ = hb_face_create(blob_, unsigned(faceIndex_));
    if (hb_face_get_glyph_count(face_) == 0) {
        error_ = "not a font file";
        return;
    }
    upem_ = float(hb_face_get_upem(face_));
    font_ = hb_font_create(face_);
    hb_font_set_scale(font_, int(upem_), int(upem_));
    hb_font_extents_t ext{};
    if (hb_font_get_h_extents(font_, &ext) && ext.ascender > ext.descender) {
        ascender_ = float(ext.ascender) / upem_;
        descender_ = float(ext.descender) / upem_;
        lineGap_ = float(ext.line_gap) / upem_;
    }
}

FontFace::~FontFace() {
    if (ft_) FT_Done_Face(ft_);
    if (font_) hb_font_destroy(font_);
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
}

bool FontFace::Covers(uint32_t codepoint) const {
    hb_codepoint_t glyph = 0;
    return font_ && hb_font_get_nominal_glyph(font_, codepoint, &glyph) && glyph != 0;
}

bool FontFace::Rasterise(FT_Library lib, uint32_t glyph, int pixelSize, bool bold, bool italic, Bitmap& out) {
    out = Bitmap();
    if (rasterBroken_ || !lib) return false;
    if (!ft_) {
        if (FT_New_Face(lib, path_.c_str(), faceIndex_, &ft_) != 0) {
            ft_ = nullptr;
            rasterBroken_ = true;
            return false;
        }
    }
    if (ftPixelSize_ != pixelSize) {
        if (FT_Set_Pixel_Sizes(ft_, 0, FT_UInt(pixelSize)) != 0) return false;
        ftPixelSize_ = pixelSize;
    }
    // A made-up italic: the upright outline sheared by about 11 degrees.
    FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};
    FT_Set_Transform(ft_, italic ? &shear : nullptr, nullptr);
    // Light hinting snaps only vertically, so the bitmaps keep the unhinted advances the layout uses.
    FT_Error err = FT_Load_Glyph(ft_, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
    if (italic) FT_Set_Transform(ft_, nullptr, nullptr);
    if (err != 0) return false;
    FT_GlyphSlot slot = ft_->glyph;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The same strength the layout adds to the advance: 1/24 em (26.6 fixed point).
        FT_Pos strength = FT_Pos(pixelSize) * 64 / 24;
        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.pitch = bm.pitch;
    out.coverage = bm.buffer;
    if (out.pitch < 0 && out.coverage) {  // bottom row first: start from the top row instead
        out.coverage += ptrdiff_t(-out.pitch) * (out.height - 1);
    }
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    return true;
}

}  // namespace engine::text
