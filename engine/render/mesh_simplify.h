// A coarser copy of a mesh for drawing far away: vertices are pooled in a grid of `cell` metres (and,
// so a texture atlas keeps its colours, by the square of `uvCell` their texture coordinate falls in),
// each pool takes its mean position, and the triangles that collapse are dropped. The copy is faceted:
// every triangle has its own corners, lit by its face normal, with the texture coordinates of the
// corners it came from.
#pragma once

#include <memory>

#include "engine/render/mesh.h"

namespace engine {

std::shared_ptr<Mesh> SimplifyByClustering(const Mesh& source, float cell, float uvCell);

}  // namespace engine
