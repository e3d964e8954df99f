// Canvases: the root of a UI tree and where it draws (over the screen at a sort order, or into a
// render texture for pictures), the scaler from a reference resolution, and the pointer hit-tester.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Graphic;

enum class CanvasMode { ScreenOverlay, Texture };

class Canvas : public Component {
  public:
    CanvasMode mode = CanvasMode::ScreenOverlay;
    int sortingOrder = 0;                          // screen canvases draw in this order, higher on top
    std::shared_ptr<RenderTexture> targetTexture;  // CanvasMode::Texture: drawn into this, after the cameras
    bool clearTarget = false;                      // clear it to clearColor first
    Color clearColor{0, 0, 0, 0};
    float referencePixelsPerUnit = 100;  // sprites' pixels per unit that show at one texture pixel per unit

    // Canvas units across and up, and target pixels per canvas unit, from the last layout.
    Vec2 Size() const { return size_; }
    float ScaleFactor() const { return scale_; }
    // Draw calls of the drawing, and how often the batch was rebuilt (steady frames add none). The
    // batch is built when it is drawn or asked for, so a run with no display builds none.
    int DrawCalls() const;
    uint64_t BatchBuilds() const;
    // Vertices of the batch, in canvas units (origin at the canvas's centre).
    const Mesh& BatchMesh() const;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class UiSystem;
    friend class UiRenderer;

    enum class ItemKind : uint8_t { Normal, MaskPush, MaskPop };
    // One graphic's place in the drawing, as the walk of the tree found it.
    struct Item {
        Graphic* graphic = nullptr;
        uint32_t meshVersion = 0;
        Affine2 toCanvas;
        Rect2 rect;
        Color tint{1, 1, 1, 1};
        float alpha = 1;
        int32_t mask = -1;   // item index of the innermost mask around it
        uint16_t depth = 0;  // masks around it
        ItemKind kind = ItemKind::Normal;
        bool colorWrite = true;
        bool raycast = false;
        bool operator==(const Item&) const = default;
    };
    struct Command {
        std::shared_ptr<Texture> texture;
        uint32_t firstIndex = 0, indexCount = 0;
        uint16_t stencilRef = 0;
        ItemKind kind = ItemKind::Normal;
        bool colorWrite = true;
    };

    std::vector<Item> items_, scratch_;
    std::vector<Command> commands_;
    std::vector<uint32_t> maskIndexStart_, maskIndexCount_;  // per item: where a mask's triangles are
    std::shared_ptr<Mesh> batch_ = std::make_shared<Mesh>();
    bool usesStencil_ = false;
    Vec2 size_{1920, 1080};
    float scale_ = 1;
    uint64_t batchBuilds_ = 0;
    bool batchStale_ = false;  // the items changed since the batch was built
    void EnsureBatch() const;
};

// Scales a canvas with the screen from a reference resolution: match 0 follows the width, 1 the
// height (the canvas is then always referenceResolution.y units high), between them in log space.
class CanvasScaler : public Component {
  public:
    Vec2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 1;
    bool scaleWithScreen = true;  // false: one canvas unit per pixel

    float ScaleFor(Vec2 pixels) const;
};

// Lets the pointer find this canvas's graphics (a canvas without one is only drawn).
class PointerHitTester : public Component {};

}  // namespace engine
