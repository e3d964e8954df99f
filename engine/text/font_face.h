// One loaded font face: HarfBuzz for coverage, metrics and shaping, FreeType (opened on first
// rasterisation) for bitmaps. Internal to engine/text; nothing outside includes this header.
#pragma once

#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace engine::text {

struct Bitmap {
    int width = 0, height = 0, pitch = 0;
    const uint8_t* coverage = nullptr;  // 8-bit, top row first; valid until the next rasterisation
    int left = 0, top = 0;              // pen on the baseline to the bitmap's top-left, y up
};

class FontFace {
public:
    FontFace(std::string path, int faceIndex);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Empty when the file could not be read as a font; Error() says why.
    bool Loaded() const { return font_ != nullptr; }
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }
    int FaceIndex() const { return faceIndex_; }

    bool Covers(uint32_t codepoint) const;
    hb_font_t* ShapingFont() const { return font_; }  // scaled to font units
    float UnitsPerEm() const { return upem_; }
    float Ascender() const { return ascender_; }  // em
    float Descender() const { return descender_; }
    float LineGap() const { return lineGap_; }

    // Renders a glyph at pixelSize pixels per em, optionally made bolder or slanted. False when the
    // rasteriser cannot open the face (logged once by the caller) or the glyph fails to render.
    bool Rasterise(FT_Library lib, uint32_t glyph, int pixelSize, bool bold, bool italic, Bitmap& out);
    bool RasterBroken() const { return rasterBroken_; }

private:
    std::string path_;
    int faceIndex_;
    std::string error_;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    float upem_ = 1000, ascender_ = 0.8f, descender_ = -0.2f, lineGap_ = 0;
    FT_Face ft_ = nullptr;
    int ftPixelSize_ = 0;
    bool rasterBroken_ = false;
};

}  // namespace engine::text
