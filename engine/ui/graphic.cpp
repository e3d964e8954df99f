// When a graphic rebuilds its mesh, and the outline effect.
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace engine {

// Decides when a graphic's mesh must be rebuilt, and draws outlines by adding shifted copies to
// it. Refresh() compares the current inputs with those of the last build, and when one differs it
// runs Populate and then the enabled effects on the same mesh. Effects live on the graphic's own
// node. Enabling or disabling a graphic also tells the UiSystem that something changed.
UiRect* Graphic::Rect() const {
    return UiRect::Of(&GetNode());
}

Canvas* Graphic::GetCanvas() const {
    UiRect* r = Rect();
    return r ? r->GetCanvas() : nullptr;
}

void Graphic::OnEnable() {
    dirty_ = true;
    GetEngine().Get<UiSystem>().MarkChanged();
}

void Graphic::OnDisable() {
    // Find with a null check lets a graphic be disabled when there is no UI service.
    if (UiSystem* ui = GetEngine().Find<UiSystem>()) ui->MarkChanged();
}

void Graphic::FindEffects() {
    const Node& n = GetNode();
    if (effectsSeen_ == n.ComponentCount()) return;
    effectsSeen_ = n.ComponentCount();
    effects_.clear();
    for (size_t i = 0; i < n.ComponentCount(); ++i)
        if (auto* e = dynamic_cast<MeshEffect*>(n.GetComponentAt(i))) effects_.push_back(e);
    dirty_ = true;
}

bool Graphic::Refresh(const Rect2& rect, float pixelsPerUnit) {
    // This must come before the stale test, because it can set dirty_.
    FindEffects();
    // Colour and rectangle are compared by value, so changing them needs no call to SetDirty.
    bool stale = dirty_ || !(color == builtColor_) || !(rect == builtRect_) || Stale(pixelsPerUnit);
    for (size_t i = 0; i < effects_.size() && !stale; ++i)
        stale = effects_[i]->ActiveAndEnabled() && effects_[i]->Changed();
    if (!stale) return false;
    dirty_ = false;
    builtColor_ = color;
    builtRect_ = rect;
    builtScale_ = pixelsPerUnit;
    mesh_.Clear();
    Populate(mesh_, rect, pixelsPerUnit);
    for (MeshEffect* e : effects_)
        if (e->ActiveAndEnabled()) e->ModifyMesh(mesh_);
    // Versions are unique across graphics, so a new graphic where an old one lived never looks unchanged.
    static uint32_t lastVersion = 0;
    version_ = ++lastVersion;
    return true;
}

// Despite the name, Refresh still skips the work when nothing is stale. Without a canvas the scale
// is 1.
void Graphic::RebuildNow() {
    UiRect* r = Rect();
    if (!r) return;
    Canvas* c = GetCanvas();
    const float scale = c ? GetEngine().Get<UiSystem>().CanvasScale(*c) : 1.0f;
    Refresh(r->GetRect(), scale);
}

void MeshEffect::MarkGraphic() {
    const Node& n = GetNode();
    for (size_t i = 0; i < n.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<Graphic*>(n.GetComponentAt(i))) g->SetDirty();
}

void Outline::ModifyMesh(UiMesh& mesh) {
    // Recorded before the empty-mesh return; otherwise Changed() could stay true and force a
    // rebuild on each refresh.
    usedColor_ = effectColor;
    usedDistance_ = effectDistance;
    usedAlpha_ = useGraphicAlpha;
    if (mesh.vertices.empty()) return;
    // The counts are taken once, so each pass copies the original and not earlier copies: 4
    // vertices become 20.
    const size_t nv = mesh.vertices.size(), ni = mesh.indices.size(), ns = mesh.sections.size();
    const Rgba8 c = ToRgba8(effectColor);
    const Vec2 d = effectDistance;
    const Vec2 offsets[4] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    for (Vec2 o : offsets) {
        mesh.AppendCopy(nv, ni, ns, o, c);
        // Here the copies take the effect's own alpha, whatever the graphic's alpha is.
        if (!useGraphicAlpha)
            for (size_t i = mesh.vertices.size() - nv; i < mesh.vertices.size(); ++i)
                mesh.vertices[i].color.a = c.a;
    }
    // The copies draw first, behind the original.
    std::rotate(mesh.sections.begin(), mesh.sections.begin() + std::ptrdiff_t(ns), mesh.sections.end());
}

bool Outline::Changed() const {
    return !(effectColor == usedColor_) || effectDistance != usedDistance_ || useGraphicAlpha != usedAlpha_;
}

}  // namespace engine
