// Parts the car bodies share.
#include <cmath>

#include "tools/car_shapes.h"

namespace cars {

namespace {
constexpr float Pi = 3.14159265358979f;
}

const std::vector<CarPlan>& Plans() {
    static const std::vector<CarPlan> plans = [] {
        std::vector<CarPlan> s;
        BuildOffroad(s);
        BuildRally(s);
        return s;
    }();
    return plans;
}

WheelCells WheelCellsOf(const Atlas& a, int axle) {
    return {a(Trim::Tread), a.WheelFace(axle)};
}

void Both(Mesh& m, const std::function<void(Mesh&)>& part) {
    Mesh right;
    part(right);
    m.Append(right);
    m.Append(right.MirroredX());
}

void RectLamps(Mesh& m, Cell face, Cell rim, float x, float y, float w, float h, float zFace, bool front,
               float depth, LampMount mount) {
    for (float s : {-1.0f, 1.0f}) {
        V3 lo{s * x - w / 2, y - h / 2, front ? zFace - 0.02f : zFace - depth};
        V3 hi{s * x + w / 2, y + h / 2, front ? zFace + depth : zFace + 0.02f};
        BoxCells c = BoxCells::All(rim);
        (front ? c.front : c.back) = face;
        if (mount == LampMount::Flush) (front ? c.back : c.front) = Cell::None();
        Box(m, lo, hi, c);
    }
}

void RoundLamps(Mesh& m, Cell face, Cell rim, float x, float y, float r, float zFace, bool front, float depth,
                LampMount mount) {
    for (float s : {-1.0f, 1.0f}) {
        float zc = front ? zFace + depth / 2 - 0.01f : zFace - depth / 2 + 0.01f;
        // Small lamps are hexagons, flat at the top like the bigger octagons.
        int sides = r < 0.08f ? 6 : 8;
        Cell hidden = mount == LampMount::Flush ? Cell::None() : rim;
        Cell lens = front ? face : hidden, back = front ? hidden : face;
        Cylinder(m, {s * x, y, zc}, {0, 0, 1}, r, depth, sides, rim, lens, back, sides == 6 ? 0 : Pi / 8);
    }
}

void TailLamps(Body& b, float zFace, float depth, LampMount mount) {
    const TailLamp& t = b.plan.tail;
    // In two halves, so the lamp has corners level with its middle: the game finds the lamp's face
    // from the bodywork's corners within 0.2 m of the lamp's height. Each half wears its half of
    // the lamp's picture, so the lamp shows no seam.
    Cell lamp = b(Trim::TailLamp);
    float vMid = (lamp.v0 + lamp.v1) / 2;
    for (float half : {-1.0f, 1.0f})
        for (float s : {-1.0f, 1.0f}) {
            float y0 = half < 0 ? t.y - t.h / 2 : t.y, y1 = half < 0 ? t.y : t.y + t.h / 2;
            BoxCells c = BoxCells::All(b(Trim::DarkGrey));
            c.back = half < 0 ? Cell{lamp.u0, vMid, lamp.u1, lamp.v1} : Cell{lamp.u0, lamp.v0, lamp.u1, vMid};
            if (mount == LampMount::Flush) c.front = Cell::None();
            (half < 0 ? c.top : c.bottom) = Cell::None();  // against the other half
            Box(b.m, {s * t.x - t.w / 2, y0, zFace - depth}, {s * t.x + t.w / 2, y1, zFace + 0.02f}, c);
        }
    b.tailZ = zFace - depth;
}

std::vector<ProfilePoint> BottomWithArches(const Body& b, float zRear, float zFront, float y, float hw,
                                           Cell bottom, Cell arch, float gap) {
    std::vector<ProfilePoint> out;
    out.push_back({zRear, y, hw, bottom});
    for (const Axle* a : {&b.plan.rear, &b.plan.front}) {
        float r = a->radius + gap, cy = a->radius;
        if (a->z - r <= zRear || a->z + r >= zFront) continue;  // this stretch of body has no wheel
        // Where the arch meets the bottom line (or its lowest sides when the line is below the hub).
        float start = y > cy ? std::asin(std::min(1.0f, (y - cy) / r)) : 0.0f;
        if (y <= cy) out.push_back({a->z - r, y, hw, arch});
        const int steps = 6;
        for (int i = 0; i <= steps; ++i) {
            float ang = Pi - start - (Pi - 2 * start) * float(i) / float(steps);
            out.push_back({a->z + r * std::cos(ang), cy + r * std::sin(ang), hw, arch});
        }
        if (y <= cy) out.push_back({a->z + r, y, hw, bottom});
        else out.back().strip = bottom;
    }
    out.push_back({zFront, y, hw, bottom});
    return out;
}

void Flares(Body& b, float gap, float thick, float width, float xInner, Cell face, Cell inner,
            bool hiddenInside) {
    for (const Axle* a : {&b.plan.front, &b.plan.rear}) {
        float r0 = a->radius + gap, r1 = r0 + thick, cy = a->radius;
        std::vector<ProfilePoint> p;
        const int steps = 6;
        float lo = -0.15f;  // a little below the hub at both ends
        for (int i = 0; i <= steps; ++i) {  // outer arc, front to back over the top
            float ang = lo + (Pi - 2 * lo) * float(i) / float(steps);
            p.push_back({a->z + r1 * std::cos(ang), cy + r1 * std::sin(ang), width / 2, face});
        }
        p.back().strip = face;
        for (int i = steps; i >= 0; --i) {  // inner arc back to the front
            float ang = lo + (Pi - 2 * lo) * float(i) / float(steps);
            p.push_back({a->z + r0 * std::cos(ang), cy + r0 * std::sin(ang), width / 2, inner});
        }
        p.back().strip = face;
        Both(b.m, [&](Mesh& m) { Loft(m, p, face, hiddenInside ? Cell::None() : face, xInner + width / 2); });
    }
}

void Cabin(Body& b, const CabinShape& c, Cell roof, Cell pillar) {
    Cell glass = b(Trim::Glass);
    std::vector<ProfilePoint> p = {
        {c.zBeltRear, c.yBelt, c.hwBelt, b(Trim::Black)},
        {c.zBeltFront, c.yBelt, c.hwBelt, glass},
        {c.zRoofFront, c.yRoof, c.hwRoof, roof},
        {c.zRoofRear, c.yRoof, c.hwRoof, glass},
    };
    Loft(b.m, p, glass);
    float t = c.pillar;
    auto side = [&](float s) {
        V3 beltF{s * c.hwBelt, c.yBelt, c.zBeltFront}, roofF{s * c.hwRoof, c.yRoof, c.zRoofFront};
        V3 beltR{s * c.hwBelt, c.yBelt, c.zBeltRear}, roofR{s * c.hwRoof, c.yRoof, c.zRoofRear};
        Beam(b.m, beltF, roofF, t, pillar);
        Beam(b.m, beltR, roofR, t, pillar);
        Beam(b.m, roofF, roofR, t * 0.8f, pillar);
        if (c.bPillar) {
            float zb = (c.zRoofFront + c.zRoofRear) / 2 + 0.05f;
            // Down the glass side at zb: the side's x there, at belt and roof height.
            Beam(b.m, {s * c.hwBelt, c.yBelt, zb}, {s * c.hwRoof, c.yRoof, zb}, t * 1.4f, pillar);
        }
    };
    side(1);
    side(-1);
}

void DoorNumbers(Body& b, float x, float y, float z, float size) {
    for (float s : {-1.0f, 1.0f}) {
        BoxCells c = BoxCells::All(b(Trim::White));
        (s > 0 ? c.right : c.left) = b(Trim::Number);
        (s > 0 ? c.left : c.right) = Cell::None();  // in the door
        float x0 = s > 0 ? x - 0.01f : -x - 0.012f, x1 = s > 0 ? x + 0.012f : -x + 0.01f;
        Box(b.m, {x0, y - size / 2, z - size / 2}, {x1, y + size / 2, z + size / 2}, c);
    }
}

void Mirrors(Body& b, float x, float y, float z, Cell cell) {
    Both(b.m, [&](Mesh& m) {
        Beam(m, {x - 0.05f, y, z}, {x + 0.08f, y, z - 0.02f}, 0.03f, b(Trim::Black), Buried::Both);
        BoxCells c = BoxCells::All(cell);
        c.back = b(Trim::Chrome);
        Tapered(m, {x + 0.06f, y - 0.07f, z - 0.08f}, {x + 0.2f, y + 0.07f, z + 0.04f}, 0, 0.03f, 0, c);
    });
}

void Panel(Mesh& m, V3 a0, V3 a1, V3 b0, V3 b1, float thick, const BoxCells& cells) {
    V3 n = glm::normalize(glm::cross(a1 - a0, b0 - a0)) * (thick / 2);
    Hexa(m, {a0 - n, a1 - n, b0 - n, b1 - n, a0 + n, a1 + n, b0 + n, b1 + n}, cells);
}

void Bed(Body& b, float zFront, float zRear, float y0, float y1, float hw, float wall, Cell outside) {
    // The walls stand on the body, the front one against the back of the cab.
    BoxCells w = BoxCells::All(b(Trim::DarkGrey));
    w.right = w.top = w.back = outside;
    w.bottom = Cell::None();
    Both(b.m, [&](Mesh& m) { Box(m, {hw - wall, y0, zRear}, {hw, y1, zFront}, w); });
    BoxCells f = BoxCells::All(b(Trim::DarkGrey));
    f.top = outside;
    f.bottom = f.front = f.left = f.right = Cell::None();
    Box(b.m, {-hw + wall, y0, zFront - 0.08f}, {hw - wall, y1, zFront}, f);
    BoxCells t = BoxCells::All(b(Trim::DarkGrey));
    t.back = t.top = outside;
    t.bottom = t.left = t.right = Cell::None();
    Box(b.m, {-hw + wall, y0, zRear}, {hw - wall, y1 - 0.02f, zRear + 0.07f}, t);
}

void Spare(Body& b, V3 centre, float radius, float width, SpareMount mount) {
    // The wheel's axis is x: lying turns it to y (+x up), standing to z (+x forward). The face that
    // lies on the body or stands against its back is left out.
    bool lying = mount == SpareMount::Lying;
    WheelFaces faces = lying                         ? WheelFaces::PlusX
                       : mount == SpareMount::OnBack ? WheelFaces::MinusX
                                                     : WheelFaces::Both;
    Mesh w = Wheel(radius, width, TyreSides(radius), WheelCellsOf(b.atlas, 1), faces);
    glm::mat3 rot = lying ? glm::mat3(V3(0, 1, 0), V3(-1, 0, 0), V3(0, 0, 1))
                          : glm::mat3(V3(0, 0, 1), V3(0, 1, 0), V3(-1, 0, 0));
    b.m.Append(w, rot, centre);
}

}  // namespace cars
