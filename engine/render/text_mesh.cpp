// Builds a TextMesh's quads only when its text or settings change, one mesh per atlas page it
// uses, so an unchanged sign costs a flag check per frame.
#include "engine/render/text_mesh.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/text/font_library.h"

namespace engine {

// The defaults are one unit per em, glyphs rasterised at 64 pixels per em, the block centred on
// the node, and no shadows cast or received. dirty_ starts true, so the first Rebuild lays the
// text out even if no setter was called.
TextMesh::TextMesh() {
    castShadows = ShadowCasting::Off;
    receiveShadows = false;
    settings_.size = 1;
    settings_.rasterSize = 64;
    settings_.align = TextAlign::MiddleCenter;
}

void TextMesh::SetText(std::string_view text) {
    if (text == text_) return;
    text_.assign(text);
    dirty_ = true;
}

void TextMesh::SetCharacterSize(float unitsPerEm) {
    // NaN and infinity fail isfinite, zero and negatives fail the second test, and the old size
    // stays. The warning goes out once in the object's life, so a caller passing a bad value every
    // frame doesn't flood the log.
    if (!std::isfinite(unitsPerEm) || unitsPerEm <= 0) {
        if (!badSizeLogged_)
            Log::Warn("TEXT|character size {} of \"{}\" is not a positive number; kept {}", unitsPerEm, text_,
                      settings_.size);
        badSizeLogged_ = true;
        return;
    }
    if (unitsPerEm == settings_.size) return;
    settings_.size = unitsPerEm;
    dirty_ = true;
}

void TextMesh::SetFontSize(int pixelsPerEm) {
    if (pixelsPerEm <= 0) {
        Log::Warn("TEXT|font size {} of \"{}\" is not positive; kept {}", pixelsPerEm, text_, FontSize());
        return;
    }
    if (float(pixelsPerEm) == settings_.rasterSize) return;
    settings_.rasterSize = float(pixelsPerEm);
    dirty_ = true;
}

void TextMesh::SetAlignment(TextAlign align) {
    if (align == settings_.align) return;
    settings_.align = align;
    dirty_ = true;
}

void TextMesh::SetStyle(FontStyle style) {
    if (style == settings_.style) return;
    settings_.style = style;
    dirty_ = true;
}

void TextMesh::SetLineSpacing(float spacing) {
    if (spacing == settings_.lineSpacing) return;
    settings_.lineSpacing = spacing;
    dirty_ = true;
}

void TextMesh::SetWrapWidth(float width) {
    if (width == settings_.wrapWidth) return;
    settings_.wrapWidth = width;
    dirty_ = true;
}

void TextMesh::SetColor(Color c) {
    if (c == color_) return;
    color_ = c;
    colorDirty_ = true;
}

void TextMesh::SetMaterial(std::shared_ptr<const Material> material) {
    if (material == template_) return;
    template_ = std::move(material);
    // The meshes stay, but each page's material is dropped so that PartFor makes it anew from the
    // new template. That happens only inside Build, hence dirty_: without it Collect would skip
    // these parts for want of a material.
    for (Part& p : parts_) p.material.reset();
    dirty_ = true;
}

FontLibrary& TextMesh::Fonts() {
    // Looked up on first use and kept as a plain pointer, so the library has to outlive this
    // object's use of it.
    if (!fonts_) fonts_ = &GetEngine().Get<FontLibrary>();
    return *fonts_;
}

// Finds or adds the part for an atlas page. The reference is good only until the next call, since
// push_back may move the parts; Build holds on to the Mesh instead, which has its own allocation
// and stays put.
TextMesh::Part& TextMesh::PartFor(int page) {
    Part* part = nullptr;
    for (Part& p : parts_)
        if (p.page == page) part = &p;
    if (!part) {
        parts_.push_back({page, std::make_shared<Mesh>(), nullptr});
        part = &parts_.back();
        part->mesh->uvs.reserve(64);
    }
    if (!part->material) {
        const std::shared_ptr<Material>& own = Fonts().PageMaterial(page);
        if (template_) {
            // A copy, because the page's texture is written into it and the template is shared by
            // all pages.
            part->material = std::make_shared<Material>(*template_);
            part->material->mainTexture = own ? own->mainTexture : nullptr;
        } else {
            part->material = own;
        }
    }
    return *part;
}

void TextMesh::Build() {
    FontLibrary& fonts = Fonts();
    fonts.Layout(text_, settings_, layout_);
    // Taken from the layout itself, so Rebuild compares the atlas with the generation these UVs
    // belong to.
    generation_ = layout_.atlasGeneration;
    dirty_ = false;
    // The quads below are written with color_, so a pending recolour is settled here too.
    colorDirty_ = false;

    // Parts are emptied rather than removed: their arrays keep their room, and a page the new text
    // doesn't use is left without indices, which Collect skips.
    for (Part& p : parts_) {
        Mesh& m = *p.mesh;
        m.positions.clear();
        m.normals.clear();
        m.uvs.clear();
        m.colors.clear();
        m.indices.clear();
    }
    const Vec4 c(color_.r, color_.g, color_.b, color_.a);
    const Vec3 n(0, 0, -1);
    for (const GlyphQuad& q : layout_.quads) {
        Mesh& m = *PartFor(q.page).mesh;
        // Indices count from the start of this page's mesh, not of the whole text: the second quad
        // on a page has base 4 and gives triangles 4, 5, 6 and 4, 6, 7.
        const uint32_t base = uint32_t(m.positions.size());
        // Counter-clockwise seen from -z, as Mesh::Quad.
        m.positions.insert(m.positions.end(), {Vec3(q.min.x, q.min.y, 0), Vec3(q.max.x, q.min.y, 0),
                                               Vec3(q.max.x, q.max.y, 0), Vec3(q.min.x, q.max.y, 0)});
        m.uvs.insert(m.uvs.end(), {Vec2(q.uvMin.x, q.uvMin.y), Vec2(q.uvMax.x, q.uvMin.y),
                                   Vec2(q.uvMax.x, q.uvMax.y), Vec2(q.uvMin.x, q.uvMax.y)});
        m.normals.insert(m.normals.end(), {n, n, n, n});
        m.colors.insert(m.colors.end(), {c, c, c, c});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    bounds_ = Bounds();
    for (Part& p : parts_) {
        p.mesh->Apply();
        // Pages without glyphs are left out so that they can't stretch the box.
        if (!p.mesh->indices.empty()) bounds_.Encapsulate(p.mesh->GetBounds());
    }
}

// Overwrites the colours in place, which works because one colour covers the whole text;
// positions, UVs and the layout stay as they are.
void TextMesh::Recolor() {
    colorDirty_ = false;
    const Vec4 c(color_.r, color_.g, color_.b, color_.a);
    for (Part& p : parts_) {
        if (p.mesh->colors.empty()) continue;
        std::fill(p.mesh->colors.begin(), p.mesh->colors.end(), c);
        p.mesh->Apply();
    }
}

void TextMesh::Rebuild() {
    // The atlas starting over moves every glyph, so a newer generation means stale UVs.
    if (dirty_ || generation_ != Fonts().Atlas().Generation()) Build();
    else if (colorDirty_) Recolor();
}

const TextLayout& TextMesh::Layout() {
    Rebuild();
    // The caller gets a reference to the member itself, which the next Build overwrites.
    return layout_;
}

Bounds TextMesh::LocalBounds() {
    Rebuild();
    return bounds_;
}

Bounds TextMesh::WorldBounds() const {
    // Bounds follow the text even before its first draw.
    TextMesh& self = const_cast<TextMesh&>(*this);
    // Rebuild touches only what is derived from the text and settings, but it does write, so a
    // TextMesh object must not itself be declared const.
    self.Rebuild();
    if (bounds_.empty) return {};
    return bounds_.Transformed(GetNode().LocalToWorld());
}

// Item is given plain pointers; the meshes and materials stay owned by parts_.
void TextMesh::Collect(const CameraView&, std::vector<DrawItem>& out) {
    Rebuild();
    const Mat4& model = GetNode().LocalToWorld();
    for (const Part& p : parts_)
        if (p.material && !p.mesh->indices.empty()) out.push_back(Item(p.mesh.get(), p.material.get(), model));
}

}  // namespace engine
