// The UI's frame: lay out each canvas from its root, rebuild the graphics whose inputs changed, list
// what is drawn in order (with masks' stencil steps), and rebuild a canvas's batch only when that list
// differs from the last one.
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/render_system.h"
#include "engine/text/font_library.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/mask.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_renderer.h"

namespace engine {

namespace {
// Turns trees of UI nodes into batches for the renderer, and finds the graphics under a screen
// point from the same data. Refresh walks each active canvas from its root, placing rectangles and
// listing items in scratch_, which is swapped with items_ only when the two differ. Draw rebuilds
// stale batches from items_ and hands the canvases to the renderer, those with a texture target
// first. RaycastAll reads items_ backwards, so what is drawn last is hit first. Before a ray cast,
// EnsureFresh compares changes_ with refreshedAt_ and checks laidOut_ to decide whether the layout
// must run again.
constexpr Vec2 kDefaultScreen{1920, 1080};

// UiRect::GetRect does the same arithmetic in its own copy. A change must be made in both, or a
// rectangle asked for would differ from the one laid out.
Rect2 Place(const UiRect& r, const Rect2& parent, Vec2& pivotInParent) {
    const Vec2 span = parent.Size();
    const Vec2 a0 = parent.min + r.anchorMin * span, a1 = parent.min + r.anchorMax * span;
    const Vec2 size = a1 - a0 + r.sizeDelta;
    pivotInParent = a0 + (a1 - a0) * r.pivot + r.offset;
    return {-r.pivot * size, (Vec2(1) - r.pivot) * size};
}

// Overwrites the anchors, size and offset of each active child that has a UiRect, but respects its
// pivot.
void Arrange(Node& node, const Rect2& rect, const GridLayout& grid) {
    // The cells are counted first because CellCorner needs the total for every cell.
    int n = 0;
    for (size_t i = 0; i < node.ChildCount(); ++i)
        if (node.Child(i)->ActiveSelf() && UiRect::Of(node.Child(i))) ++n;
    int k = 0;
    for (size_t i = 0; i < node.ChildCount(); ++i) {
        Node* child = node.Child(i);
        UiRect* r = child->ActiveSelf() ? UiRect::Of(child) : nullptr;
        if (!r) continue;
        // k advances only for children that take a cell, so inactive ones leave no hole.
        const Vec2 corner = grid.CellCorner(k++, n, rect.Size());
        r->anchorMin = r->anchorMax = Vec2(0, 1);
        r->sizeDelta = grid.cellSize;
        // The corner is measured down from the top left while y runs up, hence the minus. A corner
        // at (10, 20) with a cell of 100 by 50 and a central pivot gives (60, -45).
        r->offset = {corner.x + r->pivot.x * grid.cellSize.x,
                     -(corner.y + (1 - r->pivot.y) * grid.cellSize.y)};
    }
}
}  // namespace

// One pass over one canvas. The fields hold for the whole canvas, while Visit's arguments carry
// what a node inherits from those above it.
struct UiSystem::Walk {
    UiSystem& ui;
    Canvas& canvas;
    Affine2 fromWorld;
    float scale;
    bool hitTester;

    // mask is the index in scratch_ of the nearest enclosing mask's push, or -1 outside any mask;
    // depth is how many masks enclose the node. Items are added before their children, so parents
    // are drawn beneath them.
    void Visit(Node& node, const Rect2& parentRect, bool root, float alpha, bool raycasts, int32_t mask,
               uint16_t depth) {
        if (!root && !node.ActiveSelf()) return;
        UiRect* r = UiRect::Of(&node);
        // A node without a UiRect hands its parent's rectangle on to its children.
        Rect2 rect = parentRect;
        if (r) {
            if (root) {
                // RefreshCanvas has already set the root's rectangle from the canvas size.
                rect = r->rect_;
            } else {
                Vec2 pivot;
                rect = Place(*r, parentRect, pivot);
                r->rect_ = rect;
                const Vec3 lp = node.LocalPosition();
                // The position has to be in place before toCanvas is taken from the node's
                // transform below. The z value is kept.
                if (lp.x != pivot.x || lp.y != pivot.y) node.SetLocalPosition({pivot.x, pivot.y, lp.z});
            }
        }
        static const UiRect::Parts none;
        const UiRect::Parts& parts = r ? r->GetParts() : none;
        if (!root && parts.canvas && parts.canvas->Enabled()) return;  // it draws on its own
        if (parts.group && parts.group->Enabled()) {
            // Nested groups multiply: 0.5 inside 0.5 gives 0.25. Once a group blocks ray casts,
            // nothing beneath it can turn them on again.
            alpha *= std::clamp(parts.group->alpha, 0.0f, 1.0f);
            raycasts = raycasts && parts.group->blocksRaycasts;
        }
        Graphic* g = parts.graphic && parts.graphic->ActiveAndEnabled() ? parts.graphic : nullptr;
        // A mask works only with an active graphic on the same node; without one the children are
        // drawn unmasked.
        const bool masking = g && parts.mask && parts.mask->ActiveAndEnabled();
        int32_t childMask = mask;
        uint16_t childDepth = depth;
        if (g) {
            // Has to run before version_ is read, so that the item records the mesh as it now
            // stands.
            if (g->Refresh(rect, scale)) ++ui.meshBuilds_;
            Canvas::Item it;
            it.graphic = g;
            it.meshVersion = g->version_;
            it.toCanvas = fromWorld * Affine2::FromMat4(node.LocalToWorld());
            it.rect = rect;
            it.tint = g->Tint();
            it.alpha = alpha;
            // A mask's own push carries the outer mask, which links nested masks into a chain that
            // RaycastAll follows.
            it.mask = mask;
            it.depth = depth;
            it.kind = masking ? Canvas::ItemKind::MaskPush : Canvas::ItemKind::Normal;
            it.colorWrite = !masking || parts.mask->showMaskGraphic;
            // On a canvas without a PointerHitTester no graphic can be hit.
            it.raycast = hitTester && raycasts && g->raycastTarget;
            canvas.scratch_.push_back(it);
            if (masking) {
                // An index, not a pointer, because scratch_ may move its storage as the children
                // add to it.
                childMask = int32_t(canvas.scratch_.size() - 1);
                childDepth = uint16_t(depth + 1);
            }
        }
        // The children read these fields when visited, so the grid must write them first.
        if (parts.grid && parts.grid->Enabled()) Arrange(node, rect, *parts.grid);
        for (size_t i = 0; i < node.ChildCount(); ++i)
            Visit(*node.Child(i), rect, false, alpha, raycasts, childMask, childDepth);
        if (masking) {
            // Taken as a copy, since adding to scratch_ could invalidate a reference into it.
            Canvas::Item pop = canvas.scratch_[size_t(childMask)];
            pop.kind = Canvas::ItemKind::MaskPop;
            pop.raycast = false;
            pop.mask = childMask;  // a pop names the push it undoes
            canvas.scratch_.push_back(pop);
        }
    }
};

UiSystem::UiSystem(Engine& e) : engine_(e) {
    // The layout normally runs at the end of each frame, after the updates; with layoutOnDemand
    // the hook only marks it as due.
    e.Hooks().lateFrame.push_back([this] {
        if (engine_.quality.layoutOnDemand) {
            laidOut_ = false;  // the next read lays out first
            return;
        }
        Refresh();
    });
    overlayId_ = e.Get<RenderSystem>().AddOverlayPass([this](const OverlayTarget& t) { Draw(t); });
}

UiSystem::~UiSystem() {
    // Find may return null, so nothing is removed when there is no render system.
    if (RenderSystem* rs = engine_.Find<RenderSystem>()) rs->RemoveOverlayPass(overlayId_);
}

void UiSystem::Add(Canvas* c) {
    // Adding a canvas twice keeps a single entry.
    if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
    MarkChanged();
}

void UiSystem::Remove(Canvas* c) {
    std::erase(canvases_, c);
    // Both lists hold plain pointers, so the canvas must leave each of them.
    std::erase(order_, c);
    MarkChanged();
}

void UiSystem::SetScreenSize(int width, int height) {
    // A width or height of zero or less drops the forced size and goes back to the real one.
    if (width <= 0 || height <= 0) {
        forcedScreen_ = Vec2(0);
        return;
    }
    forcedScreen_ = Vec2(float(width), float(height));
}

Vec2 UiSystem::ScreenSize() const {
    // A forced size wins, then the size last drawn at, then the input's, and the default when none
    // of these is known.
    if (forcedScreen_.x > 0) return forcedScreen_;
    if (drawnScreen_.x > 0) return drawnScreen_;
    if (engine_.input.ScreenWidth() > 0 && engine_.input.ScreenHeight() > 0)
        return {float(engine_.input.ScreenWidth()), float(engine_.input.ScreenHeight())};
    return kDefaultScreen;
}

Vec2 UiSystem::EventScreenSize() const {
    // Pointer positions are measured against the input's size, which may differ from the size
    // drawn at, so it comes first here.
    if (engine_.input.ScreenWidth() > 0 && engine_.input.ScreenHeight() > 0)
        return {float(engine_.input.ScreenWidth()), float(engine_.input.ScreenHeight())};
    return ScreenSize();
}

namespace {
Vec2 TargetPixels(const Canvas& c, Vec2 screen) {
    // A canvas with a render texture is measured by that texture and not by the screen.
    if (c.mode == CanvasMode::Texture && c.targetTexture)
        return {float(c.targetTexture->Width()), float(c.targetTexture->Height())};
    return screen;
}
}  // namespace

float UiSystem::CanvasScale(const Canvas& c) const {
    const CanvasScaler* s = c.GetNode().GetComponent<CanvasScaler>();
    if (!s || !s->Enabled()) return 1;
    const float k = s->ScaleFor(TargetPixels(c, ScreenSize()));
    // CanvasSize divides by this, so a zero, negative or NaN scale becomes 1.
    return k > 0 ? k : 1.0f;
}

Vec2 UiSystem::CanvasSize(const Canvas& c) const {
    // A 1920 by 1080 screen at scale 2 makes a canvas of 960 by 540 units.
    return TargetPixels(c, ScreenSize()) / CanvasScale(c);
}

Vec2 UiSystem::ScreenToCanvas(const Canvas& c, Vec2 screen) const {
    // On a 1920 by 1080 screen with a 960 by 540 canvas, pixel (1440, 540) gives (0.75 - 0.5) *
    // 960 = 240 and 0. CanvasToScreen undoes exactly this.
    return (screen / EventScreenSize() - Vec2(0.5f)) * CanvasSize(c);
}

Vec2 UiSystem::CanvasToScreen(const Canvas& c, Vec2 point) const {
    return (point / CanvasSize(c) + Vec2(0.5f)) * EventScreenSize();
}

void UiSystem::EnsureFresh() {
    if (changes_ != refreshedAt_ || !laidOut_) Refresh();
}

void UiSystem::Refresh() {
    // Recorded before the walk, so a change counted during it still causes another refresh later.
    refreshedAt_ = changes_;
    laidOut_ = true;
    FontLibrary* fonts = engine_.Find<FontLibrary>();
    // Should the glyph atlas start over half-way, the labels built before it are stale: go again.
    for (int pass = 0; pass < 2; ++pass) {
        // Two passes are the limit, so an atlas that starts over each time cannot hold up the
        // frame.
        const uint32_t generation = fonts ? fonts->Atlas().Generation() : 0;
        for (size_t i = 0; i < canvases_.size(); ++i) RefreshCanvas(*canvases_[i]);
        if (!fonts || fonts->Atlas().Generation() == generation) break;
    }
}

void UiSystem::RefreshCanvas(Canvas& c) {
    Node& root = c.GetNode();
    // An inactive canvas keeps its old items; Draw and RaycastAll skip it by the same test.
    if (!c.ActiveAndEnabled()) return;
    c.size_ = CanvasSize(c);
    c.scale_ = CanvasScale(c);
    UiRect* rr = UiRect::Of(&root);
    if (!rr) return;
    rr->rect_ = {-c.size_ * 0.5f, c.size_ * 0.5f};
    // The inverse of the root's transform takes node positions from world space to canvas space.
    Walk w{*this, c, Affine2::FromMat4(root.LocalToWorld()).Inverse(), c.scale_,
           root.GetComponent<PointerHitTester>() != nullptr};
    c.scratch_.clear();
    w.Visit(root, rr->rect_, true, 1.0f, true, -1, 0);
    if (c.scratch_ == c.items_) return;
    // Swapping keeps the storage of both lists for the next walk.
    std::swap(c.scratch_, c.items_);
    c.batchStale_ = true;  // built when drawn or asked for: never in a run without a display
}

// Flattens the items into one mesh in canvas units and the commands that draw it. Items are taken
// in order and only neighbours are merged, so the drawing order holds.
void UiSystem::BuildBatch(Canvas& c) {
    Mesh& m = *c.batch_;
    m.positions.clear();
    m.uvs.clear();
    m.colors.clear();
    m.indices.clear();
    c.commands_.clear();
    // Both tables run parallel to items_, and only the entries of mask pushes are filled in.
    c.maskIndexStart_.assign(c.items_.size(), 0);
    c.maskIndexCount_.assign(c.items_.size(), 0);
    c.usesStencil_ = false;

    for (size_t k = 0; k < c.items_.size(); ++k) {
        const Canvas::Item& it = c.items_[k];
        if (it.kind == Canvas::ItemKind::MaskPop) {
            // The push's triangles again, lowering the stencil where they raised it.
            const size_t push = size_t(it.mask);
            const uint32_t first = c.maskIndexStart_[push], count = c.maskIndexCount_[push];
            for (uint32_t i = first; i < first + count; ++i) {
                // Copied out first, because push_back may move commands_. The copy keeps the
                // push's stencilRef, to which DrawCanvas adds one for a pop.
                Canvas::Command cmd = c.commands_[i];
                cmd.kind = Canvas::ItemKind::MaskPop;
                cmd.colorWrite = false;
                c.commands_.push_back(std::move(cmd));
            }
            continue;
        }
        const UiMesh& gm = it.graphic->Mesh();
        Color mul = it.tint;
        mul.a *= it.alpha;
        const bool invisible = !(mul.a > 0) || !(it.graphic->color.a > 0);
        // An invisible mask is not skipped, as its triangles are still needed to clip its
        // children.
        if (it.kind == Canvas::ItemKind::Normal && invisible) continue;
        const uint32_t firstCommand = uint32_t(c.commands_.size());
        if (!gm.Empty()) {
            // A graphic's indices count from its own first vertex: index 2 becomes 10 when 8
            // vertices are already in the batch.
            const uint32_t base = uint32_t(m.positions.size());
            for (const UiVertex& v : gm.vertices) {
                const Vec2 p = it.toCanvas * v.position;
                m.positions.emplace_back(p.x, p.y, 0.0f);
                m.uvs.push_back(v.uv);
                const Color vc = ToColor(v.color) * mul;
                m.colors.emplace_back(Clamp01(vc.r), Clamp01(vc.g), Clamp01(vc.b), Clamp01(vc.a));
            }
            for (const UiMesh::Section& s : gm.sections) {
                if (s.indexCount == 0) continue;
                const uint32_t first = uint32_t(m.indices.size());
                for (uint32_t i = 0; i < s.indexCount; ++i)
                    m.indices.push_back(gm.indices[s.firstIndex + i] + base);
                Canvas::Command* last = c.commands_.empty() ? nullptr : &c.commands_.back();
                // Extends the previous command when texture, depth and colour writing agree and
                // the indices follow on: one covering 0 to 5 grows to 12 indices when 6 more
                // arrive. Mask commands stay separate, so a pop can repeat exactly its push's
                // commands.
                if (it.kind == Canvas::ItemKind::Normal && last && last->kind == it.kind &&
                    last->texture == s.texture && last->stencilRef == it.depth && last->colorWrite &&
                    last->firstIndex + last->indexCount == first) {
                    last->indexCount += s.indexCount;
                    continue;
                }
                Canvas::Command cmd;
                cmd.texture = s.texture;
                cmd.firstIndex = first;
                cmd.indexCount = s.indexCount;
                cmd.stencilRef = it.depth;
                cmd.kind = it.kind;
                // A mask that is hidden or fully transparent writes the stencil without colour.
                cmd.colorWrite = it.kind == Canvas::ItemKind::Normal || (it.colorWrite && !invisible);
                c.commands_.push_back(std::move(cmd));
            }
        }
        if (it.kind == Canvas::ItemKind::MaskPush) {
            c.usesStencil_ = true;
            // These two count commands, not indices, whatever their names say. A push with an
            // empty mesh gets a count of 0, so its pop adds nothing.
            c.maskIndexStart_[k] = firstCommand;
            c.maskIndexCount_[k] = uint32_t(c.commands_.size()) - firstCommand;
        }
    }
    m.Apply();
    ++c.batchBuilds_;
    c.batchStale_ = false;
}

void UiSystem::SortCanvases() {
    // Screen canvases by sort order; equal orders keep the order they came in. Insertion sort: few
    // canvases, and no allocation.
    order_.clear();
    for (Canvas* c : canvases_) {
        if (c->mode != CanvasMode::ScreenOverlay) continue;
        order_.push_back(c);
        // The strict comparison stops at an equal order, which is what keeps ties in place.
        for (size_t i = order_.size() - 1; i > 0 && order_[i - 1]->sortingOrder > order_[i]->sortingOrder;
             --i)
            std::swap(order_[i - 1], order_[i]);
    }
}

void UiSystem::Draw(const OverlayTarget& target) {
    const Vec2 size(float(target.width), float(target.height));
    const bool resized = size != drawnScreen_;
    // Stored before Refresh, because ScreenSize reads it when the canvases are measured.
    drawnScreen_ = size;
    if (resized || changes_ != refreshedAt_) Refresh();
    // Made at the first draw, since building the shader needs a GL context.
    if (!renderer_) renderer_ = std::make_unique<UiRenderer>(engine_.Get<RenderSystem>().Flavour());
    if (!renderer_->Ready()) return;
    for (Canvas* c : canvases_)
        if (c->batchStale_ && c->ActiveAndEnabled()) BuildBatch(*c);
    // Texture canvases by sort order too, so several drawn into one texture layer as on the screen.
    textureOrder_.clear();
    for (Canvas* c : canvases_) {
        if (c->mode != CanvasMode::Texture || !c->ActiveAndEnabled()) continue;
        textureOrder_.push_back(c);
        for (size_t i = textureOrder_.size() - 1;
             i > 0 && textureOrder_[i - 1]->sortingOrder > textureOrder_[i]->sortingOrder; --i)
            std::swap(textureOrder_[i - 1], textureOrder_[i]);
    }
    // These go before Begin: each binds its own framebuffer and ends by resetting the state.
    // Screen canvases can then show the textures just drawn.
    for (Canvas* c : textureOrder_) renderer_->DrawToTexture(*c);
    SortCanvases();
    // The target is cleared only when no camera has drawn into it; otherwise the UI goes over the
    // scene.
    renderer_->Begin(target.framebuffer, target.width, target.height, target.camerasDrawn == 0);
    for (Canvas* c : order_)
        if (c->ActiveAndEnabled()) renderer_->DrawCanvas(*c);
    renderer_->End();
}

// Fills out with the graphics under the point, topmost first: canvases from the highest sort order
// down, and items from last drawn to first.
void UiSystem::RaycastAll(Vec2 screen, std::vector<Graphic*>& out) {
    out.clear();
    EnsureFresh();
    SortCanvases();
    // Testing before the decrement lets an unsigned index count down to 0 and stop without
    // wrapping.
    for (size_t ci = order_.size(); ci-- > 0;) {
        Canvas& c = *order_[ci];
        if (!c.ActiveAndEnabled()) continue;
        const Vec2 p = ScreenToCanvas(c, screen);
        for (size_t k = c.items_.size(); k-- > 0;) {
            const Canvas::Item& it = c.items_[k];
            // The point is taken into the graphic's own space, so rotated and scaled graphics are
            // tested correctly. Pops have raycast off and are passed over.
            if (!it.raycast || !it.graphic->HitTest(it.toCanvas.Inverse() * p, it.rect)) continue;
            bool inside = true;
            // Follows the chain of enclosing masks outwards until -1; the point must lie in the
            // rectangle of each. Unlike drawing, this ignores the transparent parts of a mask's
            // texture.
            for (int32_t m = it.mask; m >= 0 && inside; m = c.items_[size_t(m)].mask) {
                const Canvas::Item& mi = c.items_[size_t(m)];
                inside = mi.rect.Contains(mi.toCanvas.Inverse() * p);
            }
            if (inside) out.push_back(it.graphic);
        }
    }
}

Graphic* UiSystem::Raycast(Vec2 screen) {
    // hits_ is reused between calls to save allocating a list each time.
    RaycastAll(screen, hits_);
    return hits_.empty() ? nullptr : hits_.front();
}

}  // namespace engine
