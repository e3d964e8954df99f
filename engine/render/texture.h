// Textures made from pixels (RGBA8) in code, and render textures that cameras draw into. The pixels
// stay on the CPU side, and the GL device uploads them when their version changes; a texture that can
// have its pixels again (read anew from its file) lets them go once uploaded and brings them back when
// a new GL context, or a caller, wants them.
#pragma once

#include <cstdint>
#include <functional>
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

    // RGBA8 rows, bottom row first (as GL reads them). Asking for them to change keeps them from then
    // on (the source would not have the changes).
    std::vector<uint8_t>& Pixels();
    const std::vector<uint8_t>& Pixels() const;
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;
    // Call after changing pixels so the GPU copy follows.
    void Apply() { ++version_; }
    uint32_t Version() const { return version_; }

    // A one-colour texture, made once per colour kind and kept.
    static std::shared_ptr<Texture> White();

    // Where the pixels can be had again: fills width x height x 4 bytes, false when it cannot. With
    // one, the CPU copy goes once the GPU has its own. Set it once the pixels are final.
    using Source = std::function<bool(std::vector<uint8_t>& rgba)>;
    void SetSource(Source source) { source_ = std::move(source); }
    bool HasSource() const { return bool(source_); }
    bool PixelsHeld() const { return !released_; }
    // For the GL device: the pixels to upload (brought back when let go), and letting them go after.
    const std::vector<uint8_t>& PixelsToUpload();
    void UploadedPixels();

    // Owned by the GL device; 0 until uploaded.
    uint32_t gpuName = 0;
    uint32_t gpuVersion = 0;
    uint32_t gpuContext = 0;  // which GL context the names belong to

protected:
    int width_, height_;
    mutable std::vector<uint8_t> pixels_;  // empty while released_
    uint32_t version_ = 1;

private:
    void Restore() const;
    Source source_;
    mutable bool released_ = false;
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
