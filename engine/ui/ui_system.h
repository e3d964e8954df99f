// The UI service: lays out every canvas, rebuilds the meshes and draw batches that changed, answers
// where the pointer is, and draws the canvases after the 3D cameras (an overlay pass of the renderer,
// so every back end shows the UI). Headless it does everything but draw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Canvas;
class Graphic;
class UiRenderer;
struct OverlayTarget;

class UiSystem : public Service {
  public:
    explicit UiSystem(Engine& e);
    ~UiSystem() override;

    // Lays out the active UI and rebuilds what changed. Runs after every frame's updates and before
    // drawing; with nothing changed it is one walk of the active nodes and builds nothing.
    void Refresh();
    // Refresh, only if graphics came or went since the last one (so nothing read points at a graphic
    // that is gone), or a frame went by without one (QualitySettings::layoutOnDemand).
    void EnsureFresh();
    // Something about the drawing changed that the walk cannot see (a graphic went).
    void MarkChanged() { ++changes_; }

    // The screen the canvases lay out for: set by tests and headless runs; otherwise the size last
    // drawn at, the window's, or 1920 x 1080.
    void SetScreenSize(int width, int height);
    Vec2 ScreenSize() const;
    // The size pointer positions are measured in (the window's pixels when the platform reports it).
    Vec2 EventScreenSize() const;
    // A canvas's size in canvas units and its target pixels per unit, for the screen as it is now.
    Vec2 CanvasSize(const Canvas& c) const;
    float CanvasScale(const Canvas& c) const;
    // Screen point (pointer pixels, origin bottom-left) to canvas units (origin at its centre), and back.
    Vec2 ScreenToCanvas(const Canvas& c, Vec2 screen) const;
    Vec2 CanvasToScreen(const Canvas& c, Vec2 point) const;

    // The topmost graphic under a screen point that takes presses, or none; RaycastAll lists every
    // one, topmost first.
    Graphic* Raycast(Vec2 screen);
    void RaycastAll(Vec2 screen, std::vector<Graphic*>& out);

    const std::vector<Canvas*>& Canvases() const { return canvases_; }
    void Add(Canvas* c);
    void Remove(Canvas* c);
    // Graphics whose meshes were rebuilt since start-up (steady frames add none).
    uint64_t MeshBuilds() const { return meshBuilds_; }

  private:
    friend class Graphic;
    friend class Canvas;
    struct Walk;
    void RefreshCanvas(Canvas& c);
    static void BuildBatch(Canvas& c);
    void Draw(const OverlayTarget& target);
    void SortCanvases();

    Engine& engine_;
    std::vector<Canvas*> canvases_, order_, textureOrder_;
    std::unique_ptr<UiRenderer> renderer_;
    int overlayId_ = 0;
    Vec2 forcedScreen_{0}, drawnScreen_{0};
    uint64_t changes_ = 1, refreshedAt_ = 0;
    bool laidOut_ = true;  // false once a frame ended without laying out
    uint64_t meshBuilds_ = 0;
    std::vector<Graphic*> hits_;
};

}  // namespace engine
