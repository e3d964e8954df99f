// The built-in GLSL sources. Each is one body for every target: the GL back end puts the version
// line (330 core on desktops, 300 es on phones) and the precision lines in front.
#pragma once

namespace engine::shaders {

extern const char* const MeshVertex;      // lit, unlit and custom mesh shaders
extern const char* const LampsGlsl;       // spot and point lamps, put before the lit and unlit fragments
extern const char* const LitFragment;
extern const char* const UnlitFragment;
extern const char* const ShadowVertex;
extern const char* const ShadowFragment;
extern const char* const FullscreenVertex;  // one triangle covering the screen, vUv 0..1
extern const char* const SkyFragment;
extern const char* const CopyFragment;
// Put in front of custom mesh fragment bodies: the inputs they may read.
extern const char* const CustomMeshPrelude;
extern const char* const CustomFullscreenPrelude;

}  // namespace engine::shaders
