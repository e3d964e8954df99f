// GPU copies of meshes, textures and render textures, made and refreshed on use by the renderer.
#pragma once

#include <cstdint>

namespace engine {
class Mesh;
class Texture;
class RenderTexture;

uint32_t UploadTexture(const Texture& t, bool anisotropy);
// Binds the mesh's vertex array (uploading it first when it changed).
void BindMeshForDraw(const Mesh& m);
// The framebuffer a camera draws into (multi-sampled when the texture asks for it).
uint32_t RenderTargetFramebuffer(RenderTexture& t);
// After drawing: resolve multi-sampling into the texture and refresh its mip maps.
void ResolveRenderTarget(RenderTexture& t);
// The framebuffer holding the texture's resolved pixels.
uint32_t ReadableFramebuffer(RenderTexture& t);
// A GL context is current (set by the back ends); without one nothing is released.
void SetGlAlive(bool alive);
// Whether trilinear textures blend two mip levels (set by the renderer before it uploads any): the
// software rasteriser samples the nearest level instead, half the texel reads for a faint seam.
void SetMipBlending(bool on);
}  // namespace engine
