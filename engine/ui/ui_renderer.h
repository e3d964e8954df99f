// The batched 2D renderer behind the UI service: one shader, one vertex stream per canvas, one draw
// call per run of triangles that share a texture and a stencil step. Internal to engine/ui.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/render_system.h"

namespace engine {

class Canvas;
class RenderTexture;

class UiRenderer {
  public:
    explicit UiRenderer(GlFlavour flavour);
    ~UiRenderer();
    bool Ready() const { return program_ != 0; }

    // Screen canvases: into the overlay target, in the order drawn.
    void Begin(uint32_t framebuffer, int width, int height, bool clear);
    void DrawCanvas(const Canvas& c);
    void End();
    // A canvas drawn into its render texture (cleared first when it asks).
    void DrawToTexture(const Canvas& c);

  private:
    struct TargetFbo {
        std::weak_ptr<RenderTexture> texture;
        uint32_t fbo = 0, depthStencil = 0, colorName = 0;
        int width = 0, height = 0;
    };
    uint32_t FramebufferFor(const std::shared_ptr<RenderTexture>& t);

    uint32_t program_ = 0;
    int locToClip_ = -1, locTex_ = -1, locClip_ = -1;
    std::vector<TargetFbo> targets_;
};

}  // namespace engine
