/*
 * Merges nearby vertices into pools and rebuilds the triangles between the pools' mean positions.
 * A first pass assigns each vertex a pool and sums positions; the second maps triangles through
 * that table, so it needs the finished sums. The source is left untouched.
 */
#include "engine/render/mesh_simplify.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace engine {

std::shared_ptr<Mesh> SimplifyByClustering(const Mesh& source, float cell, float uvCell) {
    auto out = std::make_shared<Mesh>();
    const size_t n = source.positions.size();
    // Nothing to work on, or a cell that cannot divide space, gives an empty mesh.
    if (n == 0 || source.indices.size() < 3 || cell <= 0) return out;
    const bool hasUv = source.uvs.size() == n, hasColor = source.colors.size() == n;

    using Key = std::tuple<int, int, int, int, int>;
    std::map<Key, int> poolOf;
    std::vector<int> pool(n);
    std::vector<Vec3> sum;
    std::vector<int> count;
    for (size_t i = 0; i < n; ++i) {
        Vec3 p = source.positions[i];
        Vec2 uv = hasUv ? source.uvs[i] : Vec2(0);
        // Floor, not truncation, keeps cells equal around zero: with a cell of 1, -0.3 falls in
        // cell -1 and 0.3 in cell 0.
        Key k{int(std::floor(p.x / cell)), int(std::floor(p.y / cell)), int(std::floor(p.z / cell)),
              uvCell > 0 ? int(std::floor(uv.x / uvCell)) : 0, uvCell > 0 ? int(std::floor(uv.y / uvCell)) : 0};
        auto [it, added] = poolOf.try_emplace(k, int(sum.size()));
        if (added) {
            sum.push_back(Vec3(0));
            count.push_back(0);
        }
        pool[i] = it->second;
        sum[size_t(it->second)] += p;
        ++count[size_t(it->second)];
    }

    std::set<std::tuple<int, int, int>> seen;
    for (size_t t = 0; t + 2 < source.indices.size(); t += 3) {
        uint32_t v[3] = {source.indices[t], source.indices[t + 1], source.indices[t + 2]};
        if (v[0] >= n || v[1] >= n || v[2] >= n) continue;
        int a = pool[v[0]], b = pool[v[1]], c = pool[v[2]];
        if (a == b || b == c || a == c) continue;
        // The same triangle twice (two faces folded onto one) is kept once; its winding is kept.
        int lo = std::min({a, b, c});
        // Rotates the smallest pool to the front: (5, 2, 9) becomes (2, 9, 5), while the reversed
        // (5, 9, 2) becomes (2, 5, 9) and counts as another triangle.
        auto key = lo == a ? std::tuple{a, b, c} : lo == b ? std::tuple{b, c, a} : std::tuple{c, a, b};
        if (!seen.insert(key).second) continue;
        Vec3 p[3] = {sum[size_t(a)] / float(count[size_t(a)]), sum[size_t(b)] / float(count[size_t(b)]),
                     sum[size_t(c)] / float(count[size_t(c)])};
        Vec3 normal = glm::cross(p[2] - p[0], p[1] - p[0]);
        float len = glm::length(normal);
        // Slivers with no usable normal go; len is twice the area.
        if (len < 1e-8f) continue;
        normal /= len;
        for (int k = 0; k < 3; ++k) {
            out->indices.push_back(uint32_t(out->positions.size()));
            out->positions.push_back(p[k]);
            out->normals.push_back(normal);
            if (hasUv) out->uvs.push_back(source.uvs[v[k]]);
            if (hasColor) out->colors.push_back(source.colors[v[k]]);
        }
    }
    out->Apply();
    return out;
}

}  // namespace engine
