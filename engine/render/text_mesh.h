// Text as a mesh in the scene (signs, podium numbers, labels): glyph quads in the node's local x-y
// plane, readable from the node's -z side like Mesh::Quad, drawn from the shared glyph atlas.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/renderer.h"
#include "engine/text/text_types.h"

namespace engine {

class FontLibrary;

class TextMesh : public Renderer {
public:
    TextMesh();

    // Each setter costs nothing when the value is unchanged; a change rebuilds the quads on the next
    // draw (a colour change only rewrites the vertex colours).
    void SetText(std::string_view text);
    const std::string& Text() const { return text_; }
    // World units per em at the node's scale 1.
    void SetCharacterSize(float unitsPerEm);
    float CharacterSize() const { return settings_.size; }
    // Pixels per em of the glyph bitmaps: sharpness, not size.
    void SetFontSize(int pixelsPerEm);
    int FontSize() const { return int(settings_.rasterSize); }
    // Which point of the text block sits at the node's position.
    void SetAlignment(TextAlign align);
    TextAlign Alignment() const { return settings_.align; }
    void SetStyle(FontStyle style);
    FontStyle Style() const { return settings_.style; }
    void SetLineSpacing(float spacing);
    // World units; 0 keeps every line whole.
    void SetWrapWidth(float width);
    void SetColor(Color c);
    Color GetColor() const { return color_; }
    // Draw with copies of this material (one per atlas page, its texture swapped for the page) rather
    // than the font's own; null goes back to the font's own.
    void SetMaterial(std::shared_ptr<const Material> material);

    // The text block as laid out (line boxes in local units), built if anything changed.
    const TextLayout& Layout();
    // Local box of the drawn glyphs.
    Bounds LocalBounds();
    // Builds now when anything changed; drawing does this by itself.
    void Rebuild();

    Bounds WorldBounds() const override;
    void Collect(const CameraView& view, std::vector<DrawItem>& out) override;

private:
    struct Part {
        int page = 0;
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<Material> material;
    };

    FontLibrary& Fonts();
    void Build();
    void Recolor();
    Part& PartFor(int page);

    std::string text_;
    TextSettings settings_;
    Color color_{1, 1, 1, 1};
    std::shared_ptr<const Material> template_;
    TextLayout layout_;
    std::vector<Part> parts_;
    Bounds bounds_;
    FontLibrary* fonts_ = nullptr;
    uint32_t generation_ = 0;
    bool dirty_ = true;
    bool colorDirty_ = false;
    bool badSizeLogged_ = false;
};

}  // namespace engine
