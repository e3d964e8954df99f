// Low-poly mesh building for the car bodies: flat-shaded faces with UVs into cells of the car's
// texture atlas, and the primitives the bodies are put together from. Everything is in the game's
// frame (x right, y up, z forward); faces run counter-clockwise seen from outside.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace cars {

using V2 = glm::vec2;
using V3 = glm::vec3;

// A rectangle of the atlas in UV, v = 0 at the image's top (as glTF has it). A face is stretched over
// the whole rectangle: plain colours are small rectangles inside their cell, patterns the whole cell.
struct Cell {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // No face at all: for the faces of a part that lie inside another part or against the body,
    // where nobody can see them.
    static constexpr Cell None() { return {1, 1, 0, 0}; }
    bool IsNone() const { return u1 < u0; }
};

struct Mesh {
    std::vector<V3> pos, nrm;
    std::vector<V2> uv;
    std::vector<uint32_t> idx;

    size_t Triangles() const { return idx.size() / 3; }
    // A polygon, corners counter-clockwise seen from outside, its first edge along the bottom of the
    // cell. Nearly flat polygons are fine: each triangle keeps its own normal (the faceted look).
    // A Cell::None() face is left out.
    void Face(const std::vector<V3>& corners, const Cell& cell);
    // One triangle with its own texture coordinates, turned round when it faces against outward.
    void Triangle(V3 a, V3 b, V3 c, V2 ta, V2 tb, V2 tc, V3 outward);
    // The same, turned round first when its normal points against outward.
    void FaceOut(std::vector<V3> corners, const Cell& cell, V3 outward);
    // This mesh as seen in a mirror across x = about (for the other side of a symmetric part); the
    // texture is mirrored with it.
    Mesh MirroredX(float about = 0) const;
    void Append(const Mesh& other);
    // other turned by rot (a rotation) and moved by offset.
    void Append(const Mesh& other, const glm::mat3& rot, V3 offset);
};

// Six cells of a box: right (+x), left (-x), top, bottom, front (+z), back (-z).
struct BoxCells {
    Cell right, left, top, bottom, front, back;
    static BoxCells All(const Cell& c) { return {c, c, c, c, c, c}; }
};

// A hexahedron from eight corners, corner i at (i & 1 ? +x : -x, i & 2 ? top : bottom,
// i & 4 ? front : back). Corners may meet (wedges, tapers): faces that vanish are left out.
void Hexa(Mesh& m, const std::array<V3, 8>& c, const BoxCells& cells);
void Box(Mesh& m, V3 min, V3 max, const BoxCells& cells);
// A box whose top is drawn in by inset on each side (x) and by front and back (z).
void Tapered(Mesh& m, V3 min, V3 max, float insetX, float insetFront, float insetBack, const BoxCells& cells);
// A bar of square section thick from a to b (roll cages, bull bars, pillars). An end that is
// buried in the body or in another bar gets no cap.
enum class Buried { None, A, B, Both };
void Beam(Mesh& m, V3 a, V3 b, float thick, const Cell& cell, Buried buried = Buried::None);

// One point of a side profile: seen from the right, z and y, with the body's half width there and
// the cell of the strip from this point to the next.
struct ProfilePoint {
    float z, y, halfWidth;
    Cell strip;
};
// A body swept across the car from a side profile (counter-clockwise seen from the right: along the
// bottom to the front, over the top to the back). The two sides are the profile at x ± halfWidth.
void Loft(Mesh& m, const std::vector<ProfilePoint>& profile, const Cell& sides, float x = 0);
// The same with its own cell for each side (Cell::None() leaves that side open).
void Loft(Mesh& m, const std::vector<ProfilePoint>& profile, const Cell& right, const Cell& left, float x);

// A cylinder along axis (unit) through centre; sides facets, the first at angle phase. A cap whose
// cell is Cell::None() is left out.
void Cylinder(Mesh& m, V3 centre, V3 axis, float radius, float length, int sides, const Cell& band,
              const Cell& cap, float phase = 0);
// The same with its own cell for the cap at +axis and the one at -axis.
void Cylinder(Mesh& m, V3 centre, V3 axis, float radius, float length, int sides, const Cell& band,
              const Cell& frontCap, const Cell& backCap, float phase = 0);

// A wheel on the x axis through the origin: a tread band of sides facets and a flat face at each end
// whose picture (sidewall, rim, hub and nuts) is the round face cell, spread over a circle of the
// tyre's radius. Its vertical extent is exactly ±radius (a facet corner sits at the top and at the
// bottom; an odd count is made even). faces leaves out an end that nobody sees (a spare wheel
// against the body).
struct WheelCells {
    Cell tread, face;
};
enum class WheelFaces { Both, PlusX, MinusX };
Mesh Wheel(float radius, float width, int sides, const WheelCells& cells,
           WheelFaces faces = WheelFaces::Both);

}  // namespace cars
