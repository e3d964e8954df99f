/*
 * Holds a texture's RGBA8 pixels on the CPU and frees them after upload when a source can supply
 * them again. UploadedPixels drops the copy and sets released_; the pixel accessors go through
 * Restore first, which refills it from the source. Asking for writable pixels also forgets the
 * source, so edited pixels stay held. Render textures start without CPU pixels.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/gpu_release.h"

namespace engine {
namespace {
// Clamps, then rounds to the nearest step: 0.5 becomes 127.5 and is stored as 128.
uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

Texture::Texture(int width, int height, bool mips, bool isSrgb)
    : mipmaps(mips), srgb(isSrgb), width_(std::max(width, 1)), height_(std::max(height, 1)) {
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
}

Texture::~Texture() { ReleaseTexture(*this); }

std::vector<uint8_t>& Texture::Pixels() {
    Restore();
    source_ = nullptr;
    return pixels_;
}

const std::vector<uint8_t>& Texture::Pixels() const {
    Restore();
    return pixels_;
}

const std::vector<uint8_t>& Texture::PixelsToUpload() {
    Restore();
    return pixels_;
}

void Texture::UploadedPixels() {
    if (!source_ || released_) return;
    released_ = true;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(pixels_);
}

void Texture::Restore() const {
    if (!released_) return;
    released_ = false;
    const size_t bytes = size_t(width_) * size_t(height_) * 4;
    // A source that delivers the wrong number of bytes counts as failed, since the indexing
    // elsewhere relies on width x height x 4.
    if (!source_ || !source_(pixels_) || pixels_.size() != bytes) {
        Log::Warn("TEXTURE|{}: its pixels could not be had again; drawn transparent", name);
        pixels_.assign(bytes, 0);
    }
}

void Texture::SetPixel(int x, int y, Color c) {
    Pixels();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

Color Texture::GetPixel(int x, int y) const {
    Restore();
    // Coordinates outside the texture read the nearest edge pixel, whereas SetPixel ignores them.
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::shared_ptr<Texture> Texture::White() {
    static std::shared_ptr<Texture> white = [] {
        auto t = std::make_shared<Texture>(2, 2, false, true);
        std::fill(t->Pixels().begin(), t->Pixels().end(), uint8_t(255));
        t->name = "White";
        return t;
    }();
    return white;
}

RenderTexture::RenderTexture(int width, int height, bool depth, int samples, bool mips)
    : Texture(width, height, mips, false), hasDepth(depth), msaa(std::max(samples, 1)) {
    pixels_.clear();  // lives on the GPU; read back on request
    pixels_.shrink_to_fit();
    wrap = WrapMode::Clamp;
}

RenderTexture::~RenderTexture() { ReleaseRenderTexture(*this); }

}  // namespace engine
