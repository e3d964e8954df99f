// Graphics: what the UI draws. A graphic builds its mesh in its node's own space only when something
// it depends on changed (its colour, its rectangle, its own settings, a mesh effect), then the mesh
// effects on its node rewrite the vertices in the order they were added.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Canvas;
class MeshEffect;
class UiRect;

class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    // Receives pointer presses (the topmost such graphic under the pointer takes them).
    bool raycastTarget = true;

    // A multiplier over color that buttons animate between their states; kept apart from color so a
    // recolouring does not lose the state's tint. Costs no mesh rebuild.
    void SetTint(Color tint) { tint_ = tint; }
    Color Tint() const { return tint_; }

    // Rebuild the mesh on the next refresh (settings that the graphic cannot see change).
    void SetDirty() { dirty_ = true; }
    UiRect* Rect() const;
    Canvas* GetCanvas() const;

    // The mesh as last built, effects applied, in the node's own space.
    const UiMesh& Mesh() const { return mesh_; }
    uint32_t MeshVersion() const { return version_; }
    // Builds the mesh now when anything changed (a refresh does this for every active graphic).
    void RebuildNow();

    // Whether a point of the node's own space counts as over the graphic laid out in rect.
    virtual bool HitTest(Vec2 local, const Rect2& rect) const { return rect.Contains(local); }

  protected:
    // Fills the empty mesh for the rectangle, with color; pixelsPerUnit is the canvas's screen scale.
    virtual void Populate(UiMesh& mesh, const Rect2& rect, float pixelsPerUnit) = 0;
    // A subclass's own reason to rebuild (its sprite, text, settings), checked every refresh.
    virtual bool Stale(float /*pixelsPerUnit*/) const { return false; }
    float BuiltScale() const { return builtScale_; }
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class UiSystem;
    friend class MeshEffect;
    // Rebuilds when anything changed; true when it did.
    bool Refresh(const Rect2& rect, float pixelsPerUnit);
    void FindEffects();

    UiMesh mesh_;
    Color tint_{1, 1, 1, 1};
    Color builtColor_{-1, -1, -1, -1};
    Rect2 builtRect_{Vec2(-1), Vec2(-2)};
    float builtScale_ = -1;
    uint32_t version_ = 0;
    bool dirty_ = true;
    std::vector<MeshEffect*> effects_;
    size_t effectsSeen_ = size_t(-1);
};

// A hook that rewrites a graphic's vertices each time the graphic rebuilds its mesh.
class MeshEffect : public Component {
  public:
    virtual void ModifyMesh(UiMesh& mesh) = 0;
    // True when a setting changed since the last ModifyMesh, so the graphic rebuilds.
    virtual bool Changed() const { return false; }

  protected:
    void OnEnable() override { MarkGraphic(); }
    void OnDisable() override { MarkGraphic(); }
    void MarkGraphic();
};

// Copies of the mesh in the effect colour, shifted by the distance in the four diagonal directions
// and drawn behind it: an outline for texts.
class Outline : public MeshEffect {
  public:
    Color effectColor{0, 0, 0, 0.5f};
    Vec2 effectDistance{1, -1};
    bool useGraphicAlpha = true;  // the copies fade with the graphic's own alpha

    void ModifyMesh(UiMesh& mesh) override;
    bool Changed() const override;

  private:
    Color usedColor_{-1, -1, -1, -1};
    Vec2 usedDistance_{0, 0};
    bool usedAlpha_ = true;
};

}  // namespace engine
