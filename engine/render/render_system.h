// The forward renderer: per camera, the sun's shadow map, opaque draws batched into instanced calls,
// the procedural sky, then transparent draws back to front. Without a GL context (headless) it only
// keeps the list of renderers and draws nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace engine {

class Camera;
class Light;
struct GlState;

enum class GlFlavour { None, Desktop33, Es30 };

struct RenderStats {
    int drawCalls = 0;
    // Draws whose program and material state no draw had used before, after a warm-up: each is a
    // compile mid-race on the software rasteriser, which builds a variant per state it meets.
    int coldDraws = 0;
    int triangles = 0;  // every pass, shadows included
    int shadowDrawCalls = 0;
    int shadowTriangles = 0;
    int cameras = 0;
};

// A custom shader: a fragment body (GLSL without its #version line) run either over meshes (with the
// lit shader's inputs vWorld, vNormal, vUv, vColor) or over a full-screen triangle for blits (vUv).
// Parameters: the material's floats, colours and textures by uniform name; _MainTex and _Color too.
struct ShaderSource {
    std::string fragment;
    bool fullscreen = false;
    bool blend = false;
    // Mesh shaders only: the lit shader's LampLight() and its uniforms are put before the body.
    bool lamps = false;
};

// What an overlay pass (the UI) draws into: the screen target after every camera has drawn and before
// it is resolved onto the screen. It has a stencil buffer, cleared by nobody: a pass clears what it uses.
struct OverlayTarget {
    uint32_t framebuffer = 0;
    int width = 0, height = 0;              // pixels of the target (the screen times the resolution scale)
    int screenWidth = 0, screenHeight = 0;  // pixels of the screen it is resolved onto
    int camerasDrawn = 0;                   // none: the target holds whatever the last frame left
};
using OverlayPass = std::function<void(const OverlayTarget&)>;

class RenderSystem : public Service {
public:
    explicit RenderSystem(Engine& e);
    ~RenderSystem() override;

    void Add(Renderer* r);
    void Remove(Renderer* r);
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    size_t RendererCount() const { return renderers_.size() - renderersGone_; }
    const std::vector<Light*>& Lights() const { return lights_; }

    // Called by a back end once its GL context is current.
    bool InitGl(GlFlavour flavour);
    bool HasGl() const { return flavour_ != GlFlavour::None; }
    GlFlavour Flavour() const { return flavour_; }

    // Draws every camera into its target; screen cameras into a target of the screen's size that is
    // then resolved into screenFramebuffer (0 for a window).
    void Render(int screenWidth, int screenHeight, uint32_t screenFramebuffer);
    const RenderStats& Stats() const { return stats_; }

    // Passes run at the end of Render, in the order added, into the screen target. Returns an id for
    // RemoveOverlayPass.
    int AddOverlayPass(OverlayPass pass);
    void RemoveOverlayPass(int id);

    // Builds every variant of the lit and unlit shaders (each is otherwise built when first drawn)
    // and returns how many failed: those draw as the plainest one.
    int BuildShaderVariants();

    void RegisterShader(const std::string& name, ShaderSource source);
    bool HasShader(const std::string& name) const;
    // Draws src through the material's shader (a full-screen custom one, or a plain copy) into dst.
    void Blit(const Texture* src, RenderTexture* dst, const Material* material);
    // Reads the target back: RGBA8 or RGB8, bottom row first. dst none reads the last screen frame.
    bool ReadPixels(RenderTexture* src, std::vector<uint8_t>& out, bool alpha, int* width = nullptr,
                    int* height = nullptr);
    // At the next Render, before anything is shown: every renderer of the loaded scenes (inactive ones,
    // effects with nothing live and far copies included) is drawn once through each camera into one
    // pixel of its target, so each program, texture and draw state a race will meet is built behind the
    // loading screen instead of in the frame that first shows it. Later first-time states are logged.
    // draw false only starts the log of first-time states, to measure what the warm-up saves.
    void WarmUp(bool draw = true) { warmUp_ = draw ? WarmDraw : WarmCount; }
    bool WarmedUp() const { return warmedUp_; }
    // First-time states drawn since the last warm-up (0 before any).
    int ColdDrawsSinceWarmUp() const { return coldSinceWarm_; }

    // Milliseconds of GPU time of a recent frame, when the driver can measure it (negative otherwise).
    double GpuMs() const { return gpuMs_; }

private:
    void CollectWarmUp(const Camera& cam, const CameraView& view, std::vector<DrawItem>& out);
    void WarmUpPass(int screenWidth, int screenHeight, uint32_t screenFramebuffer);

    Engine& engine_;
    GlFlavour flavour_ = GlFlavour::None;
    // Removal leaves a hole, closed up before the next draw: a scene of thousands going one by one
    // would otherwise shift the list once each.
    std::vector<Renderer*> renderers_;
    size_t renderersGone_ = 0;
    void CloseRendererGaps();
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<std::pair<int, OverlayPass>> overlays_;
    int nextOverlayId_ = 1;
    std::unique_ptr<GlState> gl_;
    RenderStats stats_;
    double gpuMs_ = -1;
    enum WarmRequest { WarmNone, WarmDraw, WarmCount };
    WarmRequest warmUp_ = WarmNone;
    bool warmedUp_ = false, warmPass_ = false;
    int coldSinceWarm_ = 0;
};

}  // namespace engine
