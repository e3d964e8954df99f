// The built-in GLSL sources. Each is one body for every target: the GL back end puts the version
// line (330 core on desktops, 300 es on phones) and the precision lines in front.
#pragma once

namespace engine::shaders {

extern const char* const MeshVertex;      // lit, unlit and custom mesh shaders
extern const char* const LampsGlsl;       // spot and point lamps, put before the lit and unlit fragments
// The lit and unlit fragments are built once per set of features a material uses, chosen by
// defines put in front (see LitDefines and UnlitDefines): a shader branch on a uniform still costs
// both sides on the software rasteriser, which runs every pixel of a block through all of them.
//   Lit:   SHADOWS 0 none, 1 one filtered tap, 2 four taps; NORMAL_MAP, DETAIL, WATER (the sky
//          mirrored), SPECULAR (a smooth surface's highlights), LAMPS (spot and point lamps reach
//          the draw) 0 or 1.
//   Unlit: SHADE 0 as it is, 1 lit as a flat surface facing up, 2 a puff lit all round, 3 a drop;
//          EDGE_NOISE 0 or 1 (the outline frayed by noise fixed in the world); LAMPS as above.
extern const char* const LitFragment;
extern const char* const UnlitFragment;
extern const char* const ShadowVertex;
extern const char* const ShadowFragment;
// Two triangles covering the screen, vUv 0..1, drawn as kFullscreenVertices vertices: the software
// rasteriser copies a textured rectangle on a fast path that one large triangle misses.
extern const char* const FullscreenVertex;
constexpr int kFullscreenVertices = 6;
extern const char* const SkyFragment;
extern const char* const CopyFragment;
// Put in front of custom mesh fragment bodies: the inputs they may read.
extern const char* const CustomMeshPrelude;
extern const char* const CustomFullscreenPrelude;

}  // namespace engine::shaders
