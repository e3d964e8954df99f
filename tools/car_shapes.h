// The sixteen car bodies: what each is made of, where its wheels and rear lamps are, and the parts
// they share (lamps, wheel arches, cabins, roll bars, spare wheels).
#pragma once

#include <functional>
#include <vector>

#include "tools/car_atlas.h"
#include "tools/car_mesh.h"

namespace cars {

// Facets round a tyre of this radius, about as long on every tyre: twelve up to 0.42 m, fourteen on
// the bigger ones.
inline int TyreSides(float radius) {
    return radius <= 0.42f ? 12 : 14;
}

// One axle's wheels: centre z, half track (to the wheel's centre), tyre radius and width, rim radius
// as a share of the tyre's (drawn on the wheel's face), facets round the tyre (even; 0: by size).
struct Axle {
    float z, halfTrack, radius, width;
    float rim = 0.62f;
    int sides = 0;
    int Sides() const { return sides > 0 ? sides : TyreSides(radius); }
};

// The right rear lamp: centre x and y, width and height (the left one mirrors x).
struct TailLamp {
    float x, y, w, h;
};

struct CarPlan;

// The body being built: its mesh and the atlas its faces point into.
struct Body {
    const Atlas& atlas;
    const CarPlan& plan;
    Mesh m;
    float tailZ = 0;  // the modelled rear lamps' outer face

    Cell operator()(Paint p) const { return atlas(p); }
    Cell operator()(Trim t) const { return atlas(t); }
};

struct CarPlan {
    const char* id;
    Palette pal;
    Axle front, rear;
    TailLamp tail;
    void (*build)(Body&);
    float metallic = 0.1f, roughness = 0.5f;
};

// The catalogue's cars, in its order.
const std::vector<CarPlan>& Plans();
void BuildOffroad(std::vector<CarPlan>& out);  // Dakar .. DuneBuggy
void BuildRally(std::vector<CarPlan>& out);    // RallyA .. FuturoRally

// ---- shared parts

// A part built on the right (+x) and mirrored to the left.
void Both(Mesh& m, const std::function<void(Mesh&)>& part);
// How a lamp stands: Flush against a flat face of the body, which hides its back, or Free (on a
// sloping nose, above a bar), where its back shows and is modelled.
enum class LampMount { Free, Flush };
// The car's rear lamps (its plan's TailLamp) standing depth out of a rear face at zFace.
void TailLamps(Body& b, float zFace, float depth = 0.03f, LampMount mount = LampMount::Flush);
// A pair of rectangular lamps at ±x facing forwards (front) or backwards.
void RectLamps(Mesh& m, Cell face, Cell rim, float x, float y, float w, float h, float zFace, bool front,
               float depth = 0.03f, LampMount mount = LampMount::Free);
// A pair of round lamps at ±x.
void RoundLamps(Mesh& m, Cell face, Cell rim, float x, float y, float r, float zFace, bool front,
                float depth = 0.06f, LampMount mount = LampMount::Free);
// The bottom edge of a side profile from zRear to zFront at y, arched over both axles with gap.
std::vector<ProfilePoint> BottomWithArches(const Body& b, float zRear, float zFront, float y, float halfWidth,
                                           Cell bottom, Cell arch, float gap);
// Wheel arch flares over both axles on both sides: bands of the given thickness and width. Where
// they stay below the body's top line (hiddenInside), their inner sides are inside the body and
// left out; flares that rise above the bonnet show them across it.
void Flares(Body& b, float gap, float thick, float width, float xInner, Cell face, Cell inner,
            bool hiddenInside = false);

// A glasshouse: glass sides and windows, a roof strip and pillars.
struct CabinShape {
    float zBeltFront, zRoofFront, zRoofRear, zBeltRear;
    float yBelt, yRoof;
    float hwBelt, hwRoof;
    bool bPillar = true;
    float pillar = 0.07f;
};
void Cabin(Body& b, const CabinShape& c, Cell roof, Cell pillar);
// Race number boards on both doors, centred at (±x, y, z).
void DoorNumbers(Body& b, float x, float y, float z, float size);
// Door mirrors at (±x, y, z).
void Mirrors(Body& b, float x, float y, float z, Cell cell);
// A thin panel (a windscreen) between a bottom edge a0-a1 and a top edge b0-b1 (a1 and b1 on the
// right), thick across; its front face is the one towards which b leans.
void Panel(Mesh& m, V3 a0, V3 a1, V3 b0, V3 b1, float thick, const BoxCells& cells);
// A pickup bed: side walls, front wall and tailgate around a floor at y0, walls up to y1.
void Bed(Body& b, float zFront, float zRear, float y0, float y1, float hw, float wall, Cell outside);
// A wheel as a spare: centre, radius, width; lying on its face (axis up), standing facing back
// against the back of the body, or standing free (in a bed).
enum class SpareMount { Lying, OnBack, Standing };
void Spare(Body& b, V3 centre, float radius, float width, SpareMount mount);

// The tread and the face of the front (axle 0) or rear (axle 1) wheels.
WheelCells WheelCellsOf(const Atlas& a, int axle);

}  // namespace cars
