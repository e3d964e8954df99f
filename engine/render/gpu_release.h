// Frees the GPU copies of meshes and textures when their CPU objects go. Safe to call without a GL
// context (headless): then there is nothing to free.
#pragma once

namespace engine {
class Mesh;
class Texture;
class RenderTexture;
void ReleaseMesh(Mesh& m);
void ReleaseTexture(Texture& t);
void ReleaseRenderTexture(RenderTexture& t);
}  // namespace engine
