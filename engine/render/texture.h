// Textures made from pixels (RGBA8) in code, and render textures that cameras draw into. The pixels
// stay on the CPU side; the GL device uploads them when their version changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Texture {
public:
    Texture(int width, int height, bool mipmaps = true, bool srgb = true);
    virtual ~Texture();

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::string name;
    FilterMode filter = FilterMode::Bilinear;
    WrapMode wrap = WrapMode::Repeat;
    bool mipmaps;
    bool srgb;  // colour data (decoded to linear when sampled); false for normal maps and masks

    // RGBA8 rows, bottom row first (as GL reads them).
    std::vector<uint8_t>& Pixels() { return pixels_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;
    // Call after changing pixels so the GPU copy follows.
    void Apply() { ++version_; }
    uint32_t Version() const { return version_; }

    // A one-colour texture, made once per colour kind and kept.
    static std::shared_ptr<Texture> White();

    // Owned by the GL device; 0 until uploaded.
    uint32_t gpuName = 0;
    uint32_t gpuVersion = 0;
    uint32_t gpuContext = 0;  // which GL context the names belong to

protected:
    int width_, height_;
    std::vector<uint8_t> pixels_;
    uint32_t version_ = 1;
};

// A texture cameras render into (colour plus optional depth), readable back into bytes.
class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, bool depth = true, int msaa = 1, bool mipmaps = false);
    ~RenderTexture() override;
    bool hasDepth;
    int msaa;  // 1 = off
    uint32_t gpuFramebuffer = 0, gpuDepth = 0, gpuMsaaFramebuffer = 0, gpuMsaaColor = 0;
};

}  // namespace engine
