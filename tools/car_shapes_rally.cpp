// The rally half of the catalogue: rally hatch, baja bug, trophy truck, raptor-style runner, rally
// coupé, group-B legend, neon rally and future rally. Same frame and units as the off-road half.
#include "tools/car_shapes.h"

namespace cars {

namespace {

// A rear wing on two posts: the blade from z0 to z1 at height y, end plates at ±hw. The posts' tops
// are in the blade; posts says which ends are buried (Both where they stand on the boot).
void Wing(Body& b, float hw, float y, float z0, float z1, float postY, Cell blade, Cell plates,
          Buried posts = Buried::B) {
    // y is the underside of the blade, which is 0.05 thick, so the posts rise to y and the upper
    // surface is at y + 0.05.
    Box(b.m, {-hw, y, z0}, {hw, y + 0.05f, z1}, BoxCells::All(blade));
    Both(b.m, [&](Mesh& m) {
        // The plates are centred on the blade's tips and overlap it on all sides, which covers its
        // end faces. With hw 0.74 and y 1.52 the right one spans x 0.72 to 0.76 and y 1.42 to
        // 1.64.
        Box(m, {hw - 0.02f, y - 0.1f, z0 - 0.02f}, {hw + 0.02f, y + 0.12f, z1 + 0.02f}, BoxCells::All(plates));
        // The post stands at 0.55 of the half span and leans back 0.05 on its way up. For hw 0.74
        // and a blade from -1.88 to -1.5, x is 0.407, the foot is at z -1.64 and the top at -1.69,
        // the middle of the blade.
        Beam(m, {hw * 0.55f, postY, (z0 + z1) / 2 + 0.05f}, {hw * 0.55f, y, (z0 + z1) / 2}, 0.04f, plates,
             posts);
    });
}

// z is the flap's front face and x its middle. The top edge is fixed at 0.34 and has no face, so
// the car's belly must be lower than that; the cars that call this have bellies at 0.28 or 0.3.
// The z has to clear the tyre: RallyA's axle at -1.28 and radius of 0.36 put the tread at -1.64,
// and its flap hangs at -1.72.
void MudFlaps(Body& b, float z, float x, float w) {
    BoxCells flap = BoxCells::All(b(Trim::Black));
    flap.top = Cell::None();  // up in the body
    Both(b.m, [&](Mesh& m) { Box(m, {x - w / 2, 0.06f, z - 0.015f}, {x + w / 2, 0.34f, z}, flap); });
}

// z is meant to be the tail's surface: the plate reaches 0.01 forward of it, where the front face
// is left out, and 0.03 behind it. Passing a z well behind the tail would show the open side.
void RearPlate(Body& b, float y, float z) {
    BoxCells plate = BoxCells::All(b(Trim::Black));
    plate.back = b(Trim::Plate);
    plate.front = Cell::None();
    Box(b.m, {-0.25f, y - 0.06f, z - 0.03f}, {0.25f, y + 0.06f, z + 0.01f}, plate);
}

void RallyA(Body& b) {
    Cell paint = b(Paint::Base), white = b(Trim::White), black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.0f, 2.05f, 0.3f, 0.9f, black, black, 0.05f);
    // The belly's front end colours the stretch up to the next point, so the grille fills the low
    // nose from y 0.3 to 0.6. Later pushes go up and back over the car, and their strips work the
    // same way, from a point to its successor.
    p.back().strip = b(Trim::Grille);
    p.push_back({2.1f, 0.6f, 0.86f, paint});
    p.push_back({1.95f, 0.76f, 0.86f, white});
    p.push_back({0.7f, 0.98f, 0.88f, white});
    p.push_back({-1.55f, 1.0f, 0.88f, paint});
    // The body rises to 1.2 at the tail while the cabin's base stays at 1.0, so the foot of the
    // rear window is sunk behind the raised tail edge.
    p.push_back({-2.0f, 1.2f, 0.84f, paint});
    Loft(b.m, p, b(Paint::LowerHalf));
    Cabin(b, {0.7f, -0.05f, -1.45f, -1.95f, 1.0f, 1.45f, 0.84f, 0.68f}, paint, black);
    Flares(b, 0.03f, 0.06f, 0.12f, 0.84f, paint, black, true);
    Wing(b, 0.74f, 1.52f, -1.88f, -1.5f, 1.44f, paint, black);
    BoxCells scoop = BoxCells::All(black);
    scoop.bottom = Cell::None();  // on the roof
    Tapered(b.m, {-0.18f, 1.45f, -0.6f}, {0.18f, 1.52f, -0.2f}, 0.03f, 0, 0.2f, scoop);
    // The bonnet falls from about 0.945 at z 0.9 to 0.866 at z 1.35, while this box is level from
    // 0.9 to 0.96. It is sunk in at the rear and stands clear at the front, so it keeps all its
    // faces.
    Box(b.m, {-0.3f, 0.9f, 0.9f}, {0.3f, 0.96f, 1.35f}, BoxCells::All(black));  // bonnet vent
    RectLamps(b.m, b(Trim::Headlamp), black, 0.6f, 0.68f, 0.32f, 0.1f, 2.02f, true);
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.58f, 0.42f, 0.07f, 2.06f, true, 0.06f, LampMount::Flush);
    MudFlaps(b, -1.72f, 0.78f, 0.22f);
    DoorNumbers(b, 0.9f, 0.66f, -0.25f, 0.28f);
    Mirrors(b, 0.84f, 1.06f, 0.55f, paint);
    TailLamps(b, -2.02f);
    RearPlate(b, 0.72f, -2.01f);
    // The axis points forward, so the first end cell is the front one, inside the body, and the
    // black one is the mouth. The 0.12 length is centred on -2.02 and runs from -2.08 to -1.96,
    // across the tail at -2.0.
    Cylinder(b.m, {0.5f, 0.3f, -2.02f}, {0, 0, 1}, 0.05f, 0.12f, 6, b(Trim::Chrome), Cell::None(), black);
}

void BajaBug(Body& b) {
    Cell paint = b(Paint::Base), black = b(Trim::Black), chrome = b(Trim::Chrome);
    // Written by hand, since this narrow body has a flat belly without arches; the flares added
    // further down do the work over the wheels. The order is the usual one: belly, nose, top from
    // front to rear, tail.
    std::vector<ProfilePoint> p = {
        {-1.55f, 0.55f, 0.7f, black},       {1.5f, 0.55f, 0.7f, b(Paint::Dark)}, {1.5f, 0.85f, 0.68f, paint},
        {1.15f, 1.0f, 0.68f, paint},        {0.55f, 1.05f, 0.68f, paint},        {-0.7f, 1.05f, 0.68f, paint},
        {-1.2f, 0.95f, 0.66f, paint},       {-1.55f, 0.75f, 0.6f, b(Paint::Dark)},
    };
    Loft(b.m, p, paint);
    // The round roof of the original, faceted: a glass dome under a painted crown.
    Cell glass = b(Trim::Glass);
    // Their undersides lie on the body and in the dome.
    Loft(b.m,
         {{-1.0f, 1.05f, 0.66f, Cell::None()},
          {0.55f, 1.05f, 0.66f, glass},
          {0.3f, 1.36f, 0.6f, glass},
          {0.05f, 1.52f, 0.5f, paint},
          {-0.4f, 1.54f, 0.5f, paint},
          {-0.7f, 1.4f, 0.58f, glass}},
         glass);
    // The crown is a second shell just outside the dome: half width 0.505 against 0.5, and 0.015
    // higher along the roof. Without that gap paint and dome would share a surface and flicker.
    // Its open underside at 1.34 is inside the dome, and the glass below that height stays
    // visible.
    Loft(b.m,
         {{-0.72f, 1.34f, 0.605f, Cell::None()},
          {0.34f, 1.34f, 0.605f, paint},
          {0.05f, 1.535f, 0.505f, paint},
          {-0.4f, 1.555f, 0.505f, paint}},
         paint);
    // The front pillars run along the edge of the windscreen, from z 0.55, y 1.05 to z 0.3, y
    // 1.36, with the dome's own half widths of 0.66 and 0.6. Reshaping the dome means changing
    // these ends too.
    for (float s : {-1.0f, 1.0f}) {
        Beam(b.m, {s * 0.66f, 1.05f, 0.55f}, {s * 0.6f, 1.36f, 0.3f}, 0.06f, paint);
        Beam(b.m, {s * 0.66f, 1.05f, -0.2f}, {s * 0.6f, 1.36f, -0.2f}, 0.08f, paint, Buried::A);
    }
    Flares(b, 0.05f, 0.1f, 0.26f, 0.6f, paint, black);
    // The engine out in the open behind a cage whose top carries the lamps.
    Box(b.m, {-0.36f, 0.5f, -1.95f}, {0.36f, 0.92f, -1.5f}, BoxCells::All(b(Trim::Grey)));
    // 0.98 less half of 0.14 is 0.91, just under the engine's top at 0.92, so the lower end needs
    // no cell.
    Cylinder(b.m, {0, 0.98f, -1.7f}, {0, 1, 0}, 0.13f, 0.14f, 6, chrome, chrome, Cell::None());
    Both(b.m, [&](Mesh& m) {
        Beam(m, {0.62f, 0.42f, -1.95f}, {0.62f, 1.04f, -1.95f}, 0.06f, black);
        Beam(m, {0.62f, 1.0f, -1.95f}, {0.6f, 1.0f, -1.3f}, 0.05f, black, Buried::A);    // from the post
        Beam(m, {0.25f, 0.62f, -1.6f}, {0.3f, 0.8f, -2.05f}, 0.06f, chrome, Buried::A);  // exhaust
    });
    // It meets the two posts at their upper ends, x 0.62 and y 1.04, so the three beams form one
    // hoop behind the engine.
    Beam(b.m, {-0.62f, 1.04f, -1.95f}, {0.62f, 1.04f, -1.95f}, 0.06f, black);
    Beam(b.m, {-0.66f, 0.45f, -1.98f}, {0.66f, 0.45f, -1.98f}, 0.07f, black);
    TailLamps(b, -1.98f, 0.03f, LampMount::Free);  // above the cage's cross bar
    // Roof rack with lamps, headlamps, front bar.
    Box(b.m, {-0.5f, 1.6f, -0.05f}, {0.5f, 1.66f, 0.08f}, BoxCells::All(black));
    // The lamps' lower edge, 1.72 less 0.07, is 1.65, just under the rack's top at 1.66, and their
    // z is the rack's front face. They rest on the rack instead of floating over it.
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.14f, 1.72f, 0.07f, 0.08f, true);
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.38f, 1.72f, 0.07f, 0.08f, true);
    RoundLamps(b.m, b(Trim::Headlamp), chrome, 0.45f, 0.74f, 0.09f, 1.5f, true, 0.06f, LampMount::Flush);
    Beam(b.m, {-0.7f, 0.5f, 1.62f}, {0.7f, 0.5f, 1.62f}, 0.06f, black);
    for (float s : {-1.0f, 1.0f})
        Beam(b.m, {s * 0.4f, 0.5f, 1.62f}, {s * 0.4f, 0.9f, 1.52f}, 0.05f, black, Buried::A);
    DoorNumbers(b, 0.68f, 0.82f, 0.0f, 0.26f);
    Mirrors(b, 0.66f, 1.12f, 0.5f, chrome);
}

void Trophy(Body& b) {
    Cell paint = b(Paint::Base), black = b(Trim::Black), chrome = b(Trim::Chrome);
    auto p = BottomWithArches(b, -2.6f, 2.55f, 0.72f, 0.98f, black, black, 0.12f);
    p.back().strip = b(Paint::Dark);
    p.push_back({2.62f, 0.86f, 0.9f, paint});
    // This strip is the bonnet, from z 2.4 back to 0.55, so the stripes stop at the foot of the
    // windscreen.
    p.push_back({2.4f, 1.05f, 0.92f, b(Paint::StripeAcross)});
    p.push_back({0.55f, 1.25f, 0.95f, paint});
    p.push_back({-0.6f, 1.27f, 0.95f, paint});
    // The bed floor, at 1.15 from z -0.62 to the tail. Bed repeats the two ends, the height and
    // the half width for its walls, so they are changed together.
    p.push_back({-0.62f, 1.15f, 0.96f, b(Trim::DarkGrey)});
    p.push_back({-2.6f, 1.15f, 0.96f, paint});
    Loft(b.m, p, b(Paint::StripeAlong));
    Cabin(b, {0.55f, -0.05f, -0.45f, -0.6f, 1.27f, 1.92f, 0.9f, 0.74f}, paint, black);
    Bed(b, -0.62f, -2.6f, 1.15f, 1.52f, 0.96f, 0.1f, paint);
    // Lying flat, the tyre reaches down to 1.32 less half of 0.3, which is 1.17, just over the
    // bed's floor. Along z it takes -2.0 to -1.1, within the bed.
    Spare(b, {0, 1.32f, -1.55f}, 0.45f, 0.3f, SpareMount::Lying);
    // Long-travel shocks in the arches, a roof light bar, a tube bumper.
    for (float z : {1.5f, -1.5f})
        Both(b.m, [&](Mesh& m) { Beam(m, {0.8f, 0.55f, z - 0.1f}, {0.7f, 1.22f, z * 0.85f}, 0.09f, chrome); });
    BoxCells bar = BoxCells::All(black);
    bar.bottom = Cell::None();  // on the roof
    Box(b.m, {-0.72f, 1.92f, 0.0f}, {0.72f, 2.04f, 0.12f}, bar);
    // Each call makes a lamp on both sides, so the three values give six lamps, 0.24 apart and
    // with the same gap across the middle. They use the bar's front face at z 0.12 and its middle
    // height of 1.98.
    for (float x : {0.12f, 0.36f, 0.6f})
        RoundLamps(b.m, b(Trim::Headlamp), black, x, 1.98f, 0.05f, 0.12f, true, 0.06f, LampMount::Flush);
    RectLamps(b.m, b(Trim::Headlamp), black, 0.62f, 0.98f, 0.3f, 0.1f, 2.48f, true);
    for (float s : {-1.0f, 1.0f})
        Beam(b.m, {s * 0.6f, 0.62f, 2.66f}, {s * 0.4f, 0.96f, 2.6f}, 0.06f, black, Buried::A);  // off the bar
    Beam(b.m, {-0.8f, 0.62f, 2.66f}, {0.8f, 0.62f, 2.66f}, 0.07f, black);
    TailLamps(b, -2.6f);
    DoorNumbers(b, 0.975f, 1.0f, -0.05f, 0.3f);
    Mirrors(b, 0.9f, 1.4f, 0.5f, paint);
}

void RaptorRunner(Body& b) {
    Cell paint = b(Paint::Base), white = b(Trim::White), black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.6f, 2.55f, 0.6f, 0.98f, black, black, 0.05f);
    p.back().strip = black;
    p.push_back({2.58f, 1.3f, 0.95f, white});
    p.push_back({0.95f, 1.4f, 0.97f, white});
    p.push_back({-0.85f, 1.4f, 0.97f, white});
    // Behind the cab the profile drops from 1.4 to 1.05 in 0.02 of z, and this strip is the floor
    // of the bed that follows.
    p.push_back({-0.87f, 1.05f, 0.98f, b(Trim::DarkGrey)});
    p.push_back({-2.6f, 1.05f, 0.98f, paint});
    Loft(b.m, p, b(Paint::LowerHalf));
    // A four-door cab, a sport bar over a short bed, chunky flares and the wide grille with its
    // marker lamps.
    Cabin(b, {0.95f, 0.35f, -0.72f, -0.85f, 1.4f, 2.08f, 0.93f, 0.8f}, black, black);
    Bed(b, -0.87f, -2.6f, 1.05f, 1.52f, 0.98f, 0.1f, white);
    for (float s : {-1.0f, 1.0f}) {  // standing on the bed walls
        Beam(b.m, {s * 0.86f, 1.52f, -1.0f}, {s * 0.78f, 2.02f, -1.05f}, 0.08f, black, Buried::A);
        // The brace starts further back on the bed wall and leans forward, ending at z -1.1, close
        // behind the upright. The walls' top of 1.52 comes from the Bed call above.
        Beam(b.m, {s * 0.86f, 1.52f, -1.65f}, {s * 0.78f, 1.98f, -1.1f}, 0.07f, black, Buried::A);
    }
    Beam(b.m, {-0.78f, 2.02f, -1.05f}, {0.78f, 2.02f, -1.05f}, 0.08f, black);
    // Standing up, the tyre is measured by its radius: 1.5 less 0.42 is 1.08, just clear of the
    // bed floor at 1.05.
    Spare(b, {0, 1.5f, -1.45f}, 0.42f, 0.3f, SpareMount::Standing);
    Flares(b, 0.03f, 0.16f, 0.2f, 0.92f, b(Trim::DarkGrey), black, true);
    // Faces on the body, in it or on the skid plate are left out.
    BoxCells grille = BoxCells::All(black);
    grille.front = b(Trim::Grille);
    grille.back = Cell::None();
    Box(b.m, {-0.72f, 0.78f, 2.54f}, {0.72f, 1.26f, 2.62f}, grille);
    // The grille's marker lamps are lenses just proud of it, the roof's stand on the roof.
    BoxCells onRoof = BoxCells::All(b(Trim::Amber));
    onRoof.bottom = Cell::None();
    for (float x : {-0.16f, 0.0f, 0.16f}) {
        // Single faces at z 2.63, 0.01 ahead of the grille at 2.62, so that the two do not fight
        // for the same depth. The corners run anticlockwise as seen from ahead, where the car's
        // right is on the viewer's left; the reverse order would face them backwards.
        b.m.Face({{x + 0.04f, 1.16f, 2.63f},
                  {x - 0.04f, 1.16f, 2.63f},
                  {x - 0.04f, 1.21f, 2.63f},
                  {x + 0.04f, 1.21f, 2.63f}},
                 b(Trim::Amber));
        Box(b.m, {x - 0.04f, 2.08f, 0.22f}, {x + 0.04f, 2.12f, 0.32f}, onRoof);
    }
    RectLamps(b.m, b(Trim::Headlamp), black, 0.82f, 1.1f, 0.26f, 0.14f, 2.57f, true, 0.03f, LampMount::Flush);
    // rear and sill are copied while front still has all its faces, so the next line opens
    // different sides on three separate sets. Clearing front first would hand its gaps to the
    // others.
    BoxCells front = BoxCells::All(black), rear = front, sill = front;
    front.back = front.bottom = rear.front = sill.left = Cell::None();
    Box(b.m, {-1.0f, 0.5f, 2.5f}, {1.0f, 0.8f, 2.74f}, front);
    Box(b.m, {-0.6f, 0.38f, 2.2f}, {0.6f, 0.5f, 2.7f}, BoxCells::All(b(Trim::Grey)));
    Box(b.m, {-1.0f, 0.5f, -2.74f}, {1.0f, 0.74f, -2.55f}, rear);
    Both(b.m, [&](Mesh& m) { Box(m, {0.85f, 0.48f, -0.85f}, {1.04f, 0.6f, 0.9f}, sill); });
    TailLamps(b, -2.6f);
    // The plate is 0.06 high either way, so its lower edge is at 0.82, above the rear bumper's top
    // at 0.74.
    RearPlate(b, 0.88f, -2.6f);
    Mirrors(b, 0.94f, 1.58f, 0.85f, black);
}

void RallyB(Body& b) {
    Cell paint = b(Paint::Base), stripes = b(Paint::StripeAcross), black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.15f, 2.15f, 0.28f, 0.9f, black, black, 0.05f);
    p.back().strip = b(Trim::Grille);
    p.push_back({2.2f, 0.56f, 0.86f, paint});
    p.push_back({2.05f, 0.7f, 0.86f, stripes});
    p.push_back({0.55f, 0.9f, 0.88f, paint});
    p.push_back({-1.1f, 0.92f, 0.88f, paint});
    // One of two striped stretches: this one is the boot, from z -1.7 to the tail, and the other
    // is the bonnet, from 2.05 to 0.55. The plain points between them keep the stripes off the
    // middle of the car.
    p.push_back({-1.7f, 1.02f, 0.86f, stripes});
    p.push_back({-2.15f, 1.05f, 0.84f, paint});
    Loft(b.m, p, paint);
    // The roof ends at z -0.85 but the rear window's foot is at -1.7, which draws the long sloping
    // back. The body has risen to 1.02 there, above the cabin's base of 0.92, so the foot is sunk
    // in the boot.
    Cabin(b, {0.55f, -0.15f, -0.85f, -1.7f, 0.92f, 1.33f, 0.82f, 0.64f, false}, stripes, paint);
    Flares(b, 0.03f, 0.06f, 0.12f, 0.84f, paint, black);
    BoxCells spoiler = BoxCells::All(black);
    spoiler.bottom = Cell::None();  // on the boot
    Tapered(b.m, {-0.84f, 1.02f, -2.17f}, {0.84f, 1.13f, -1.92f}, 0.02f, 0.18f, 0, spoiler);
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.62f, 0.64f, 0.085f, 2.1f, true);
    // The nose slopes back from z 2.2 at y 0.56 to 2.05 at y 0.7, about 2.114 at the lamps'
    // height. The outer pair is set at 2.1 and this inner one at 2.15, so the inner lamps stand
    // further forward.
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.36f, 0.64f, 0.07f, 2.15f, true);
    MudFlaps(b, -1.72f, 0.8f, 0.22f);
    DoorNumbers(b, 0.9f, 0.62f, -0.1f, 0.28f);
    Mirrors(b, 0.82f, 0.98f, 0.45f, paint);
    TailLamps(b, -2.15f);
    RearPlate(b, 0.7f, -2.15f);
}

void GroupB(Body& b) {
    Cell paint = b(Paint::Base), white = b(Trim::White), black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.0f, 2.05f, 0.3f, 0.96f, black, black, 0.06f);
    p.back().strip = b(Trim::Grille);
    p.push_back({2.08f, 0.62f, 0.9f, white});
    p.push_back({2.0f, 0.7f, 0.9f, white});
    p.push_back({0.6f, 0.92f, 0.92f, white});
    p.push_back({-1.3f, 0.95f, 0.94f, white});
    // The half widths grow from 0.9 at the nose to 0.96 here, so the body is widest at its tail.
    p.push_back({-2.0f, 0.98f, 0.96f, paint});
    Loft(b.m, p, b(Paint::Bands));
    Cabin(b, {0.6f, -0.05f, -1.0f, -1.4f, 0.95f, 1.38f, 0.86f, 0.7f}, white, black);
    // Louvres over the rear window, a lamp pod on the bonnet, boxy flares and the whale tail.
    Panel(b.m, {-0.74f, 1.0f, -1.36f}, {0.74f, 1.0f, -1.36f}, {-0.62f, 1.34f, -1.03f}, {0.62f, 1.34f, -1.03f}, 0.02f,
          BoxCells::All(b(Trim::Grille)));
    // The pod's front face at z 1.95 and its middle height of 0.86 are the values the lamps in the
    // loop below use. The outer lamps end at 0.45 + 0.08, which is 0.53, inside the pod's half
    // width of 0.6.
    Box(b.m, {-0.6f, 0.76f, 1.75f}, {0.6f, 0.96f, 1.95f}, BoxCells::All(black));
    for (float x : {0.18f, 0.45f})
        RoundLamps(b.m, b(Trim::Headlamp), black, x, 0.86f, 0.08f, 1.95f, true, 0.06f, LampMount::Flush);
    Flares(b, 0.04f, 0.07f, 0.1f, 0.92f, white, black);
    // These posts stand on the boot, so both ends go without caps, unlike the default, which
    // closes the foot. 0.98 is the height of the body at the tail, and the posts are at x 0.473.
    Wing(b, 0.86f, 1.06f, -2.02f, -1.62f, 0.98f, white, black, Buried::Both);
    RectLamps(b.m, b(Trim::Headlamp), black, 0.66f, 0.66f, 0.3f, 0.08f, 2.05f, true);
    MudFlaps(b, -1.66f, 0.82f, 0.22f);
    DoorNumbers(b, 0.96f, 0.62f, -0.15f, 0.28f);
    Mirrors(b, 0.86f, 1.02f, 0.5f, white);
    TailLamps(b, -2.0f);
    RearPlate(b, 0.6f, -2.0f);
}

void NeonRally(Body& b) {
    Cell paint = b(Paint::Base), dark = b(Paint::Dark), neon = b(Trim::Neon), pink = b(Trim::Neon2);
    Cell black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.1f, 2.1f, 0.28f, 0.92f, black, black, 0.05f);
    p.back().strip = b(Trim::Grille);
    p.push_back({2.15f, 0.52f, 0.86f, paint});
    p.push_back({2.05f, 0.66f, 0.86f, paint});
    p.push_back({0.6f, 0.92f, 0.88f, paint});
    p.push_back({-1.5f, 0.94f, 0.88f, paint});
    p.push_back({-2.02f, 0.98f, 0.86f, dark});
    p.push_back({-2.1f, 0.9f, 0.86f, dark});
    Loft(b.m, p, paint);
    Cabin(b, {0.6f, -0.1f, -1.35f, -1.9f, 0.94f, 1.38f, 0.84f, 0.66f}, dark, pink);
    Flares(b, 0.03f, 0.06f, 0.13f, 0.85f, dark, neon);
    // Glowing sills, bonnet chevrons, a light strip across the nose and one across the tail.
    // Their faces in the body are left out.
    BoxCells sill = BoxCells::All(neon), strip = sill, diffuser = sill;
    sill.left = strip.back = diffuser.front = Cell::None();
    Both(b.m, [&](Mesh& m) {
        Box(m, {0.9f, 0.3f, -0.85f}, {0.95f, 0.36f, 0.85f}, sill);
        // The strip runs outwards as it goes forward, from x 0.15 to 0.55, and with its mirror
        // image forms a V that opens to the nose. It drops from 0.94 to 0.8 to follow the bonnet,
        // which falls from about 0.916 to 0.741 over the same z.
        Beam(m, {0.15f, 0.94f, 0.62f}, {0.55f, 0.8f, 1.6f}, 0.03f, neon);
    });
    Box(b.m, {-0.72f, 0.6f, 2.1f}, {0.72f, 0.64f, 2.16f}, strip);
    // The tail's edge slopes at 45 degrees from z -2.02, y 0.98 to z -2.1, y 0.9. At z -2.08 it is
    // at y 0.92, the strip's lower rear edge, so just the upper rear corner of the box shows as a
    // thin line of light.
    Box(b.m, {-0.8f, 0.92f, -2.08f}, {0.8f, 0.95f, -2.03f}, BoxCells::All(pink));
    Wing(b, 0.76f, 1.48f, -1.85f, -1.5f, 1.38f, dark, neon);
    RectLamps(b.m, b(Trim::Headlamp), black, 0.6f, 0.7f, 0.3f, 0.06f, 2.08f, true);
    MudFlaps(b, -1.72f, 0.8f, 0.22f);
    DoorNumbers(b, 0.92f, 0.64f, -0.2f, 0.26f);
    Mirrors(b, 0.84f, 1.0f, 0.5f, dark);
    TailLamps(b, -2.1f);
    Box(b.m, {-0.7f, 0.3f, -2.14f}, {0.7f, 0.4f, -2.0f}, diffuser);
}

void FuturoRally(Body& b) {
    Cell paint = b(Paint::Base), light = b(Paint::Light), neon = b(Trim::Neon), black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.2f, 2.2f, 0.3f, 0.9f, black, black, 0.05f);
    // On this car the low nose, from y 0.3 to 0.42, is a light strip instead of a grille; it is
    // part of the body shell and needs no box.
    p.back().strip = neon;
    p.push_back({2.3f, 0.42f, 0.82f, paint});
    p.push_back({2.1f, 0.54f, 0.84f, paint});
    p.push_back({0.9f, 0.78f, 0.86f, paint});
    p.push_back({-1.3f, 0.85f, 0.86f, light});
    p.push_back({-2.1f, 0.95f, 0.84f, paint});
    p.push_back({-2.2f, 0.8f, 0.84f, b(Paint::Dark)});
    Loft(b.m, p, paint);
    // A bubble canopy of glass, aero pods over the wheels, tail fins and light strips.
    Cabin(b, {0.9f, 0.0f, -0.7f, -1.35f, 0.8f, 1.28f, 0.76f, 0.5f, false, 0.05f}, b(Trim::Glass), light);
    Flares(b, 0.04f, 0.1f, 0.2f, 0.8f, light, black);
    BoxCells sill = BoxCells::All(neon), tail = sill;
    // The sill's inner side at x 0.88 is within the body's 0.9, and the tail strip's front at z
    // -2.18 is within a tail that ends at -2.2.
    sill.left = tail.front = Cell::None();  // in the body
    Both(b.m, [&](Mesh& m) {
        Tapered(m, {0.5f, 0.9f, -2.1f}, {0.56f, 1.3f, -1.3f}, 0, 0.1f, 0.45f, BoxCells::All(paint));
        Box(m, {0.88f, 0.3f, -0.9f}, {0.92f, 0.34f, 0.9f}, sill);
    });
    // The blade joins the two fins: its top is level with theirs at 1.3, and its half width of 0.6
    // reaches 0.04 past their outer sides at 0.56.
    Box(b.m, {-0.6f, 1.26f, -2.1f}, {0.6f, 1.3f, -1.75f}, BoxCells::All(paint));
    Box(b.m, {-0.7f, 0.62f, 2.15f}, {0.7f, 0.66f, 2.2f}, BoxCells::All(neon));
    TailLamps(b, -2.2f);
    Box(b.m, {-0.2f, 0.68f, -2.22f}, {0.2f, 0.72f, -2.18f}, tail);
    MudFlaps(b, -1.8f, 0.84f, 0.2f);
    DoorNumbers(b, 0.9f, 0.58f, -0.1f, 0.26f);
}

}  // namespace

// Adds to the end of out, like BuildOffroad, and follows the same rule for paint hues. Door
// numbers go on from that list, 10 to 17 after its 2 to 9, so a new car needs a number that
// neither list uses.
void BuildRally(std::vector<CarPlan>& out) {
    out.push_back({"RallyA",
                   {{0.49f, 0.8f, 0.72f}, true, {}, {}, {}, {0.6f, 0.03f, 0.8f}, 10, RimStyle::Spokes},
                   {1.28f, 0.8f, 0.36f, 0.27f, 0.68f},
                   {-1.28f, 0.8f, 0.36f, 0.27f, 0.68f},
                   {0.67f, 1.09f, 0.14f, 0.2f},
                   RallyA,
                   0.15f,
                   0.4f});
    out.push_back({"BajaBug",
                   {{0.92f, 0.6f, 0.95f}, true, {}, {}, {}, {0.6f, 0.05f, 0.7f}, 11, RimStyle::Steel},
                   {1.2f, 0.76f, 0.42f, 0.28f, 0.55f},
                   {-1.2f, 0.8f, 0.44f, 0.36f, 0.55f},
                   {0.62f, 1.1f, 0.22f, 0.12f},
                   BajaBug});
    out.push_back({"Trophy",
                   {{0.12f, 0.8f, 0.85f}, true, {}, {}, {}, {0.6f, 0.05f, 0.3f}, 12, RimStyle::Beadlock},
                   {1.5f, 1.0f, 0.5f, 0.38f, 0.55f},
                   {-1.5f, 1.0f, 0.5f, 0.38f, 0.55f},
                   {0.6f, 1.38f, 0.16f, 0.22f},
                   Trophy,
                   0.25f,
                   0.4f});
    out.push_back({"RaptorRunner",
                   {{0.69f, 0.7f, 0.7f}, true, {}, {}, {}, {0.6f, 0.04f, 0.35f}, 13, RimStyle::Spokes},
                   {1.5f, 0.92f, 0.47f, 0.34f, 0.58f},
                   {-1.5f, 0.92f, 0.47f, 0.34f, 0.58f},
                   {0.66f, 1.2f, 0.12f, 0.3f},
                   RaptorRunner});
    out.push_back({"RallyB",
                   {{0.61f, 0.85f, 0.72f}, true, {}, {}, {}, {0.6f, 0.03f, 0.8f}, 14, RimStyle::Spokes},
                   {1.3f, 0.82f, 0.36f, 0.27f, 0.68f},
                   {-1.3f, 0.82f, 0.36f, 0.27f, 0.68f},
                   {0.66f, 1.0f, 0.36f, 0.1f},
                   RallyB,
                   0.2f,
                   0.35f});
    // The hue nearest to red here, from the other side of the circle: the lamps' limit of 0.03 is
    // 0.09 away from 0.94, against the 0.085 required. Above 0.945 it would break the rule.
    out.push_back({"GroupB",
                   {{0.94f, 0.85f, 0.85f}, true, {}, {}, {}, {0.12f, 0.5f, 0.85f}, 15, RimStyle::Dish},
                   {1.25f, 0.83f, 0.36f, 0.28f, 0.68f},
                   {-1.25f, 0.83f, 0.36f, 0.28f, 0.68f},
                   {0.82f, 0.85f, 0.24f, 0.1f},
                   GroupB});
    // Both neon colours are filled in because the body asks for Neon and Neon2. FuturoRally draws
    // with Neon alone and leaves the second one empty; the other bodies in this list use neither.
    out.push_back({"NeonRally",
                   {{0.84f, 0.65f, 0.38f},
                    true,
                    {},
                    {0.5f, 0.85f, 1.0f},
                    {0.93f, 0.7f, 1.0f},
                    {0.5f, 0.8f, 0.95f},
                    16,
                    RimStyle::Spokes},
                   {1.3f, 0.82f, 0.36f, 0.28f, 0.68f},
                   {-1.3f, 0.82f, 0.36f, 0.28f, 0.68f},
                   {0.42f, 0.8f, 0.22f, 0.08f},
                   NeonRally,
                   0.3f,
                   0.3f});
    out.push_back({"FuturoRally",
                   {{0.45f, 0.75f, 0.85f},
                    true,
                    {},
                    {0.55f, 0.6f, 1.0f},
                    {},
                    {0.6f, 0.1f, 0.25f},
                    17,
                    RimStyle::Turbine},
                   {1.35f, 0.86f, 0.38f, 0.3f, 0.7f},
                   {-1.35f, 0.86f, 0.38f, 0.3f, 0.7f},
                   {0.4f, 0.7f, 0.2f, 0.09f},
                   FuturoRally,
                   0.35f,
                   0.3f});
}

}  // namespace cars
