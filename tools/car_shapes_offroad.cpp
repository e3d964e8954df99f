// The off-road half of the catalogue: raid car, jeep, safari wagon, armoured patrol, pickup, buggy,
// monster truck and dune buggy. Metres, the game's frame: x right, y up, z forward, tyres on y = 0.
#include "tools/car_shapes.h"

namespace cars {

namespace {

// The body is one closed loop of points, given as z, y, half width and strip colour. The belly
// runs from tail to nose, then the pushed points climb the nose and go back over the bonnet, cabin
// line and rear deck. A strip colours the stretch from its own point to the next, and the last
// strip closes the loop down the tail. Inserting a point out of this order would fold the shell
// and move the colours.
void Dakar(Body& b) {
    Cell paint = b(Paint::Base), dark = b(Paint::Dark), black = b(Trim::Black);
    auto p = BottomWithArches(b, -2.3f, 2.1f, 0.55f, 0.98f, black, black, 0.09f);
    // back() is the belly's front end, and its strip colours the stretch up to the first point
    // pushed below, which is nose and no longer belly. It has to be set before that push, while
    // back() still means this point.
    p.back().strip = dark;
    p.push_back({2.32f, 0.62f, 0.88f, dark});
    p.push_back({2.34f, 0.92f, 0.86f, paint});
    p.push_back({1.9f, 1.1f, 0.95f, paint});
    p.push_back({0.75f, 1.22f, 0.96f, paint});
    p.push_back({-0.95f, 1.22f, 0.96f, paint});
    // The step up from 1.22 to 1.45 behind the cabin takes its colour from the point before; this
    // strip covers the level deck from z -1.05 to -2.3.
    p.push_back({-1.05f, 1.45f, 0.95f, b(Paint::StripeAcross)});
    p.push_back({-2.3f, 1.45f, 0.95f, paint});
    Loft(b.m, p, b(Paint::StripeAlong));
    // The first four values are z: windscreen foot, windscreen top, rear edge of the roof, foot of
    // the rear window. Then come base and roof height and the half width at both. The base height
    // 1.22 and the rear foot -0.95 repeat the profile above, so a change there has to be made here
    // too, or the cabin floats or sinks.
    Cabin(b, {0.72f, 0.0f, -0.85f, -0.95f, 1.22f, 1.9f, 0.86f, 0.68f}, b(Trim::White), black);
    BoxCells scoop = BoxCells::All(paint);
    scoop.front = black;
    scoop.bottom = Cell::None();  // in the roof
    // It starts at 1.88, 0.02 under the roof at 1.9. Raised clear of the roof it would need its
    // bottom face back.
    Tapered(b.m, {-0.2f, 1.88f, -0.45f}, {0.2f, 2.04f, 0.05f}, 0.03f, 0, 0.3f, scoop);
    // Four round lamps across the nose, a skid plate under it, sills between the wheels.
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.32f, 0.78f, 0.085f, 2.33f, true, 0.06f, LampMount::Flush);
    // The nose leans from z 2.32 at y 0.62 to 2.34 at y 0.92, so at the lamps' height of 0.78 it
    // stands at about 2.33. The inner pair uses that value, the outer pair sits 0.01 further back.
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.6f, 0.78f, 0.085f, 2.32f, true, 0.06f, LampMount::Flush);
    Box(b.m, {-0.75f, 0.36f, 2.05f}, {0.75f, 0.55f, 2.4f}, BoxCells::All(b(Trim::Grey)));
    BoxCells sill = BoxCells::All(black), rearBar = BoxCells::All(b(Trim::Grey));
    // Left is the face at the smaller x, which is the inner one because the sill is described for
    // the car's right side. The rear bar's front face, at z -2.25, lies inside a body that ends at
    // -2.3.
    sill.left = rearBar.front = Cell::None();  // in the body
    // Parts that come in pairs are written once, at positive x, and Both supplies the two sides.
    // The lambda has to draw into the m it is handed, not into b.m.
    Both(b.m, [&](Mesh& m) { Box(m, {0.9f, 0.48f, -0.82f}, {1.0f, 0.66f, 0.8f}, sill); });
    TailLamps(b, -2.3f);
    Box(b.m, {-0.6f, 0.4f, -2.36f}, {0.6f, 0.56f, -2.25f}, rearBar);
    // A lying spare has its width upright: 1.57 less half of 0.24 is 1.45, the height of the rear
    // deck, so the tyre rests on it. Its radius of 0.4 spans z -2.1 to -1.3, within the deck.
    Spare(b, {0, 1.57f, -1.7f}, 0.4f, 0.24f, SpareMount::Lying);
    // The side narrows from 0.98 at y 0.55 to 0.96 at y 1.22, which makes it about 0.969 at the
    // number's height of 0.93; 0.975 puts the number just outside the paint.
    DoorNumbers(b, 0.975f, 0.93f, -0.1f, 0.3f);
    Mirrors(b, 0.86f, 1.36f, 0.6f, paint);
    // Buried names the ends that get no cap, A being the first point and B the second. The foot
    // stands on the 1.9 roof, so the cap is needed at the free tip alone.
    Beam(b.m, {0.5f, 1.9f, -0.7f}, {0.5f, 2.45f, -0.78f}, 0.015f, black, Buried::A);
}

// The lofted part ends at the cowl, z 0.35, and the bonnet, wings and flares are separate pieces
// set against it. The front wheels at z 1.25 therefore get no arch from the belly, and moving the
// cowl means moving the bonnet's hidden end as well.
void Wrangler(Body& b) {
    Cell paint = b(Paint::Base), dark = b(Paint::Dark), black = b(Trim::Black);
    // The tub: from the cowl back, arched over the rear wheels.
    auto p = BottomWithArches(b, -1.95f, 0.35f, 0.62f, 0.9f, black, black, 0.05f);
    p.back().strip = dark;
    // This point shares its z with the belly's front end, which makes the cowl a vertical wall
    // from 0.62 to 1.52, coloured by the dark strip set just above.
    p.push_back({0.35f, 1.52f, 0.9f, paint});
    p.push_back({-1.95f, 1.52f, 0.9f, paint});
    Loft(b.m, p, paint);
    // The bonnet over a seven-slot grille, flat wings over the front wheels.
    BoxCells hood = BoxCells::All(paint);
    hood.front = b(Trim::Slots);
    hood.bottom = black;
    hood.back = Cell::None();  // in the tub
    // The bonnet begins at z 0.3, 0.05 behind the cowl, so its open back is covered by the tub;
    // its top at 1.45 stays under the tub's 1.52.
    Tapered(b.m, {-0.62f, 0.75f, 0.3f}, {0.62f, 1.45f, 2.0f}, 0.02f, 0.04f, 0, hood);
    BoxCells wing = BoxCells::All(black);
    wing.left = Cell::None();  // in the bonnet
    Both(b.m, [&](Mesh& m) { Box(m, {0.6f, 1.14f, 0.55f}, {0.9f, 1.2f, 1.9f}, wing); });
    Flares(b, 0.04f, 0.07f, 0.16f, 0.86f, black, black, true);
    RoundLamps(b.m, b(Trim::Headlamp), b(Trim::Chrome), 0.46f, 1.2f, 0.11f, 1.97f, true, 0.06f,
               LampMount::Flush);
    RectLamps(b.m, b(Trim::Amber), black, 0.47f, 0.95f, 0.1f, 0.06f, 2.0f, true, 0.03f, LampMount::Flush);
    Cabin(b, {0.35f, 0.2f, -1.9f, -1.95f, 1.52f, 2.02f, 0.88f, 0.85f, true, 0.08f}, black, black);
    Box(b.m, {-1.0f, 0.55f, 1.98f}, {1.0f, 0.76f, 2.16f}, BoxCells::All(black));
    Box(b.m, {-1.0f, 0.55f, -2.08f}, {1.0f, 0.72f, -1.93f}, BoxCells::All(black));
    Both(b.m, [&](Mesh& m) { Box(m, {0.78f, 0.5f, -0.7f}, {1.0f, 0.6f, 0.65f}, BoxCells::All(black)); });
    // Hung on the back, the spare has its width along z: -2.1 plus half of 0.24 is -1.98, just
    // behind the tub's end at -1.95. Its lowest point, 1.12 less 0.4, is 0.72, the top of the rear
    // bumper.
    Spare(b, {0, 1.12f, -2.1f}, 0.4f, 0.24f, SpareMount::OnBack);
    TailLamps(b, -1.95f);
    Mirrors(b, 0.88f, 1.58f, 0.3f, black);
    Beam(b.m, {0.85f, 1.2f, 1.7f}, {0.85f, 2.2f, 1.65f}, 0.015f, black, Buried::A);
}

void Safari(Body& b) {
    Cell white = b(Trim::White), black = b(Trim::Black), chrome = b(Trim::Chrome);
    auto p = BottomWithArches(b, -2.25f, 2.2f, 0.55f, 0.95f, black, black, 0.07f);
    p.back().strip = white;
    p.push_back({2.24f, 1.18f, 0.92f, white});
    p.push_back({0.85f, 1.3f, 0.95f, white});
    // As the last point, its strip paints the tail panel. It uses the same cell that Loft gets for
    // the sides, so the two-colour split carries on round the corner while the strips on top stay
    // white.
    p.push_back({-2.25f, 1.3f, 0.95f, b(Paint::LowerHalf)});
    Loft(b.m, p, b(Paint::LowerHalf));
    Cabin(b, {0.85f, 0.3f, -2.2f, -2.25f, 1.3f, 2.0f, 0.93f, 0.86f}, white, white);
    // Roof rack with a spare wheel and jerry cans.
    for (float s : {-1.0f, 1.0f}) {
        Beam(b.m, {s * 0.82f, 2.14f, 0.3f}, {s * 0.82f, 2.14f, -2.1f}, 0.05f, black);
        // The posts' feet use the roof height given to Cabin, 2.0, and their tops the rail's
        // centre line, 2.14. Raising the rack means moving rails, post tops, cross bars, spare and
        // cans together.
        for (float z : {0.25f, -0.9f, -2.05f})
            Beam(b.m, {s * 0.82f, 2.0f, z}, {s * 0.82f, 2.14f, z}, 0.04f, black,
                 Buried::Both);  // roof to rail
    }
    for (float z : {0.3f, -0.4f, -1.1f, -1.8f}) Beam(b.m, {-0.82f, 2.12f, z}, {0.82f, 2.12f, z}, 0.04f, black);
    // 2.24 less half of the 0.2 width is 2.14, the top of the cross bars, which are 0.04 thick and
    // centred on 2.12.
    Spare(b, {0.25f, 2.24f, -0.5f}, 0.36f, 0.2f, SpareMount::Lying);
    BoxCells can = BoxCells::All(b(Paint::Dark));
    Box(b.m, {-0.7f, 2.12f, -1.7f}, {-0.5f, 2.5f, -1.35f}, can);
    Box(b.m, {-0.45f, 2.12f, -1.7f}, {-0.25f, 2.5f, -1.35f}, can);
    // Snorkel up the right pillar, bull bar, grille and lamps.
    Beam(b.m, {0.98f, 0.95f, 1.0f}, {0.98f, 1.3f, 0.95f}, 0.1f, black);
    // The two pieces of the snorkel share the point at y 1.3 and keep their caps there. The upper
    // end, at 2.05, finishes inside the head box drawn next, which spans 2.02 to 2.14.
    Beam(b.m, {0.98f, 1.3f, 0.95f}, {0.96f, 2.05f, 0.72f}, 0.1f, black, Buried::B);  // into the head
    Box(b.m, {0.9f, 2.02f, 0.62f}, {1.02f, 2.14f, 0.86f}, BoxCells::All(black));
    for (float s : {-1.0f, 1.0f})
        Beam(b.m, {s * 0.45f, 0.5f, 2.36f}, {s * 0.45f, 1.12f, 2.34f}, 0.06f, black,
             Buried::B);  // into the top bar
    Beam(b.m, {-0.8f, 1.12f, 2.34f}, {0.8f, 1.12f, 2.34f}, 0.06f, black);
    Beam(b.m, {-0.9f, 0.62f, 2.36f}, {0.9f, 0.62f, 2.36f}, 0.06f, black);
    BoxCells grille = BoxCells::All(black);
    grille.front = b(Trim::Grille);
    grille.back = Cell::None();  // in the body, like the bumpers' inner faces
    Box(b.m, {-0.46f, 0.72f, 2.2f}, {0.46f, 1.12f, 2.25f}, grille);
    RoundLamps(b.m, b(Trim::Headlamp), chrome, 0.7f, 0.96f, 0.11f, 2.22f, true, 0.06f, LampMount::Flush);
    BoxCells front = BoxCells::All(black), rear = BoxCells::All(black);
    front.back = rear.front = Cell::None();
    Box(b.m, {-0.98f, 0.45f, 2.18f}, {0.98f, 0.62f, 2.32f}, front);
    Box(b.m, {-0.98f, 0.45f, -2.36f}, {0.98f, 0.62f, -2.2f}, rear);
    TailLamps(b, -2.25f);
    Mirrors(b, 0.93f, 1.4f, 0.75f, white);
}

// The hull's flat floor at 1.05 passes over the wheels, whose radius of 0.5 brings their tops to
// 1.0, so the profile needs no arches. The narrow belly between the wheels is a solid of its own.
void Warthog(Body& b) {
    Cell camo = b(Paint::Base), black = b(Trim::Black), grey = b(Trim::DarkGrey), glass = b(Trim::Glass);
    // V-shaped belly between the wheels, a slab-sided armoured box above them.
    Hexa(b.m,
         {V3{-0.42f, 0.45f, -1.95f}, {0.42f, 0.45f, -1.95f}, {-0.68f, 1.06f, -2.3f}, {0.68f, 1.06f, -2.3f},
          {-0.42f, 0.45f, 1.8f}, {0.42f, 0.45f, 1.8f}, {-0.68f, 1.06f, 2.25f}, {0.68f, 1.06f, 2.25f}},
         BoxCells::All(b(Paint::Dark)));
    // The same loop as in the other bodies, written out by hand. The grille strip fills the
    // upright nose from 1.05 to 1.38, the next is the bonnet, glass is the windscreen from 1.6 up
    // to 2.12, and the last two are roof and tail.
    std::vector<ProfilePoint> p = {
        {-2.35f, 1.05f, 1.04f, black},     {2.35f, 1.05f, 1.02f, b(Trim::Grille)},
        {2.35f, 1.38f, 1.0f, camo},        {1.15f, 1.6f, 0.96f, glass},
        {0.85f, 2.12f, 0.9f, camo},        {-2.25f, 2.15f, 0.88f, camo},
    };
    Loft(b.m, p, camo);
    // Small armoured windows on the sloping sides.
    auto sideX = [](float y) { return 1.04f - 0.16f * (y - 1.05f) / 1.1f + 0.012f; };
    // sideX follows the hull's lean, from half width 1.04 at y 1.05 to 0.88 at y 2.15, hence 0.16
    // over 1.1, and adds 0.012 to keep the glass off the paint. It gives about 0.979 at y 1.55 and
    // 0.921 at y 1.95. The numbers are copied from the profile and have to change with it.
    Both(b.m, [&](Mesh& m) {
        for (float z0 : {0.15f, -0.85f}) {
            float y0 = 1.55f, y1 = 1.95f, z1 = z0 + 0.62f;
            // The corners run anticlockwise as seen from the car's right, starting low at the
            // rear; the reverse order would turn the pane to face inwards.
            m.Face({{sideX(y0), y0, z0}, {sideX(y0), y0, z1}, {sideX(y1), y1, z1}, {sideX(y1), y1, z0}}, glass);
        }
    });
    // Turret ring with a shield and a barrel.
    BoxCells shield = BoxCells::All(grey);
    shield.bottom = Cell::None();  // on the ring, which sits on the roof
    // The position is the middle of the cylinder: 2.25 plus half of 0.2 is 2.35, which is where
    // the shield starts. The last cell is the lower end.
    Cylinder(b.m, {0, 2.25f, -0.6f}, {0, 1, 0}, 0.5f, 0.2f, 8, camo, camo, Cell::None());
    Box(b.m, {-0.38f, 2.35f, -0.25f}, {0.38f, 2.72f, -0.18f}, shield);
    Beam(b.m, {0, 2.55f, -0.5f}, {0, 2.58f, 0.55f}, 0.07f, black);
    // Push bar, lamps, steps, rear spare and door.
    BoxCells push = BoxCells::All(grey);
    push.back = Cell::None();  // in the nose
    Box(b.m, {-1.05f, 0.55f, 2.28f}, {1.05f, 0.85f, 2.5f}, push);
    for (float s : {-1.0f, 1.0f})
        Beam(b.m, {s * 0.55f, 0.85f, 2.45f}, {s * 0.5f, 1.45f, 2.38f}, 0.08f, black,
             Buried::Both);  // bar to bar
    Beam(b.m, {-0.6f, 1.45f, 2.38f}, {0.6f, 1.45f, 2.38f}, 0.08f, black);
    RectLamps(b.m, b(Trim::Headlamp), grey, 0.78f, 1.28f, 0.22f, 0.14f, 2.35f, true, 0.03f, LampMount::Flush);
    Both(b.m, [&](Mesh& m) { Box(m, {0.72f, 0.62f, -0.9f}, {1.02f, 0.72f, 0.9f}, BoxCells::All(grey)); });
    Box(b.m, {-1.04f, 0.6f, -2.5f}, {1.04f, 0.85f, -2.3f}, BoxCells::All(grey));
    // -2.48 plus half of the 0.26 width is -2.35, the hull's rearmost z.
    Spare(b, {0, 1.6f, -2.48f}, 0.42f, 0.26f, SpareMount::OnBack);
    TailLamps(b, -2.35f);
    for (float s : {-1.0f, 1.0f})
        Beam(b.m, {s * 0.7f, 2.15f, -1.9f}, {s * 0.72f, 3.0f, -2.0f}, 0.02f, black, Buried::A);
    Both(b.m, [&](Mesh& m) {
        Box(m, {1.0f, 1.2f, -2.1f}, {1.12f, 1.6f, -1.75f}, BoxCells::All(b(Paint::Light)));
    });
}

void Pickup(Body& b) {
    Cell white = b(Trim::White), black = b(Trim::Black), chrome = b(Trim::Chrome), paint = b(Paint::Base);
    auto p = BottomWithArches(b, -2.55f, 2.42f, 0.5f, 0.96f, black, black, 0.06f);
    p.back().strip = white;
    p.push_back({2.46f, 1.08f, 0.92f, white});
    p.push_back({0.8f, 1.17f, 0.95f, white});
    p.push_back({-0.6f, 1.17f, 0.95f, white});
    // The cab's back wall falls from 1.17 to 0.95 within 0.02 of z and takes the white of the
    // point before. This dark strip is the floor of the bed.
    p.push_back({-0.62f, 0.95f, 0.96f, b(Trim::DarkGrey)});
    p.push_back({-2.55f, 0.95f, 0.96f, paint});
    Loft(b.m, p, b(Paint::LowerHalf));
    Cabin(b, {0.8f, 0.15f, -0.5f, -0.6f, 1.17f, 1.85f, 0.93f, 0.8f}, white, white);
    // The bed's two ends, its floor height and its half width are the profile's own numbers
    // repeated; the wall top of 1.42 is new. If the profile moves and this call does not, the
    // walls leave the floor.
    Bed(b, -0.62f, -2.55f, 0.95f, 1.42f, 0.96f, 0.12f, white);
    BoxCells grille = BoxCells::All(chrome);
    grille.front = b(Trim::Grille);
    grille.back = Cell::None();  // in the nose
    Box(b.m, {-0.6f, 0.7f, 2.42f}, {0.6f, 1.02f, 2.5f}, grille);
    RectLamps(b.m, b(Trim::Headlamp), chrome, 0.76f, 0.92f, 0.28f, 0.16f, 2.45f, true, 0.03f,
              LampMount::Flush);
    Box(b.m, {-0.98f, 0.45f, 2.4f}, {0.98f, 0.66f, 2.58f}, BoxCells::All(chrome));
    Box(b.m, {-0.98f, 0.45f, -2.68f}, {0.98f, 0.64f, -2.5f}, BoxCells::All(chrome));
    BoxCells plate = BoxCells::All(black);
    plate.back = b(Trim::Plate);
    plate.front = Cell::None();
    // The plate's open front lies at z -2.54, 0.01 inside the tail, and its lower edge at 0.66
    // clears the bumper, which ends at 0.64.
    Box(b.m, {-0.26f, 0.66f, -2.58f}, {0.26f, 0.8f, -2.54f}, plate);
    TailLamps(b, -2.55f);
    Mirrors(b, 0.93f, 1.3f, 0.7f, chrome);
}

// No lofted body here: a floor pan carries a frame of tubes that meet only because their
// coordinates agree. The point (0.66, 0.92, 0.75), for one, starts the front pillar, the strut to
// the floor and the nose bar, and ends a cross bar. To move a joint, edit all the beams that name
// it.
void Buggy(Body& b) {
    Cell tube = b(Paint::Base), black = b(Trim::Black), grey = b(Trim::Grey), chrome = b(Trim::Chrome);
    const float t = 0.065f;
    Box(b.m, {-0.6f, 0.4f, -1.7f}, {0.6f, 0.48f, 1.55f}, BoxCells::All(b(Trim::DarkGrey)));
    // Bars that end inside another bar, a wheel or the floor have no cap there.
    BoxCells onFloor = BoxCells::All(black);
    onFloor.bottom = Cell::None();
    Both(b.m, [&](Mesh& m) {
        Beam(m, {0.6f, 0.46f, 1.5f}, {0.6f, 0.46f, -1.8f}, t, tube);             // bottom rail
        Beam(m, {0.62f, 0.46f, -0.45f}, {0.58f, 1.62f, -0.45f}, t, tube, Buried::A);  // main hoop
        Beam(m, {0.66f, 0.92f, 0.75f}, {0.55f, 1.62f, 0.0f}, t, tube, Buried::A);     // front pillar
        Beam(m, {0.55f, 1.62f, 0.0f}, {0.58f, 1.62f, -0.45f}, t, tube);               // roof rail
        Beam(m, {0.64f, 0.92f, 0.75f}, {0.62f, 0.92f, -0.45f}, t, tube, Buried::B);   // door bar
        Beam(m, {0.66f, 0.92f, 0.75f}, {0.6f, 0.46f, 1.5f}, t, tube, Buried::A);      // to the floor
        Beam(m, {0.66f, 0.92f, 0.75f}, {0.4f, 0.66f, 1.95f}, t, tube);           // nose
        Beam(m, {0.6f, 0.46f, 1.5f}, {0.4f, 0.46f, 1.95f}, t, tube);
        Beam(m, {0.4f, 0.46f, 1.95f}, {0.4f, 0.66f, 1.95f}, t, tube);
        Beam(m, {0.58f, 1.62f, -0.45f}, {0.6f, 1.0f, -1.75f}, t, tube);          // rear stays
        Beam(m, {0.6f, 1.0f, -1.75f}, {0.6f, 0.46f, -1.8f}, t, tube);
        // The top at 1.46 reaches 0.01 into the wing box, which starts at 1.45, and the foot is in
        // the frame's rear joint, so neither end needs a cap.
        Beam(m, {0.6f, 1.0f, -1.75f}, {0.62f, 1.46f, -1.8f}, t * 0.8f, black, Buried::Both);  // wing posts
        // Long-travel arms and shocks, from the frame into the wheels.
        Beam(m, {0.58f, 0.5f, 1.42f}, {0.72f, 0.42f, 1.3f}, 0.05f, black, Buried::Both);
        // This arm and the one before start at z 1.18 and 1.42 and meet at z 1.3, the front axle's
        // place in the plan below.
        Beam(m, {0.58f, 0.5f, 1.18f}, {0.72f, 0.42f, 1.3f}, 0.05f, black, Buried::Both);
        Beam(m, {0.66f, 0.5f, 1.3f}, {0.5f, 1.0f, 1.05f}, 0.06f, chrome, Buried::A);
        // The outer end is at the rear hub: z -1.3 is the axle, and with tyres on y 0 the hub is
        // as high as the wheel's radius, 0.47.
        Beam(m, {0.6f, 0.5f, -1.1f}, {0.76f, 0.47f, -1.3f}, 0.05f, black, Buried::Both);
        Beam(m, {0.7f, 0.5f, -1.3f}, {0.58f, 1.15f, -1.1f}, 0.07f, chrome, Buried::A);
        // Seat and footwell.
        Box(m, {0.1f, 0.48f, -0.4f}, {0.5f, 0.62f, 0.1f}, onFloor);
        Tapered(m, {0.1f, 0.48f, -0.42f}, {0.5f, 1.25f, -0.3f}, 0.04f, 0, 0, onFloor);
        // A copy, because onFloor is captured by reference: clearing its back face directly would
        // also open the seats drawn in a later run of this lambda.
        BoxCells well = onFloor;
        well.back = Cell::None();  // against the seat
        Box(m, {0.2f, 0.5f, 0.1f}, {0.4f, 0.62f, 0.6f}, well);
    });
    // Bars that span the car are drawn outside Both, which would lay them twice in the same place.
    Beam(b.m, {-0.58f, 1.62f, -0.45f}, {0.58f, 1.62f, -0.45f}, t, tube);
    Beam(b.m, {-0.55f, 1.62f, 0.0f}, {0.55f, 1.62f, 0.0f}, t, tube);
    Beam(b.m, {-0.66f, 0.92f, 0.75f}, {0.66f, 0.92f, 0.75f}, t, tube);
    Beam(b.m, {-0.6f, 1.0f, -1.75f}, {0.6f, 1.0f, -1.75f}, t, tube);
    Beam(b.m, {-0.4f, 0.66f, 1.95f}, {0.4f, 0.66f, 1.95f}, t, tube);
    // Nose panel, engine and exhausts, the rear wing that carries the lamps, and a roof light bar.
    Tapered(b.m, {-0.42f, 0.47f, 1.2f}, {0.42f, 0.7f, 1.96f}, 0.05f, 0.25f, 0, BoxCells::All(tube));
    BoxCells engine = BoxCells::All(grey);
    engine.bottom = Cell::None();
    Box(b.m, {-0.35f, 0.48f, -1.6f}, {0.35f, 0.92f, -0.8f}, engine);
    // 1.02 less half of 0.2 is 0.92, the top of the engine block, so the lower end is covered and
    // gets no cell.
    Cylinder(b.m, {0, 1.02f, -1.1f}, {0, 1, 0}, 0.16f, 0.2f, 6, chrome, b(Trim::DarkGrey), Cell::None());
    Both(b.m, [&](Mesh& m) {
        Beam(m, {0.25f, 0.7f, -1.55f}, {0.3f, 0.95f, -1.95f}, 0.07f, chrome, Buried::A);
    });
    Box(b.m, {-0.95f, 1.45f, -1.95f}, {0.95f, 1.63f, -1.72f}, BoxCells::All(black));
    // With no tail panel to hold them, the lamps go on the rear face of the wing, z -1.95.
    TailLamps(b, -1.95f);
    Box(b.m, {-0.62f, 1.64f, -0.06f}, {0.62f, 1.78f, 0.06f}, BoxCells::All(black));
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.2f, 1.71f, 0.06f, 0.06f, true, 0.06f, LampMount::Flush);
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.46f, 1.71f, 0.06f, 0.06f, true, 0.06f, LampMount::Flush);
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.26f, 0.62f, 0.07f, 1.96f, true);
}

// The parts stack upwards: axles at 0.8, frame at 1.2, body floor at 1.62. The wheels' radius of
// 0.78 brings their tops to 1.56, so the floor clears them and stays flat, without arches.
void MonsterTruck(Body& b) {
    Cell paint = b(Paint::Base), black = b(Trim::Black), grey = b(Trim::Grey), chrome = b(Trim::Chrome);
    // Chassis, axles, links and a forest of shocks.
    for (float s : {-1.0f, 1.0f}) Beam(b.m, {s * 0.45f, 1.2f, 2.1f}, {s * 0.45f, 1.2f, -2.1f}, 0.14f, b(Trim::DarkGrey));
    for (float z : {1.45f, -1.45f}) {
        // The axle ends in the wheels, the links and shocks from the axle into the frame and the body.
        Beam(b.m, {-0.7f, 0.8f, z}, {0.7f, 0.8f, z}, 0.16f, grey, Buried::Both);
        Cylinder(b.m, {0, 0.8f, z}, {0, 0, 1}, 0.22f, 0.32f, 8, grey, grey);
        Both(b.m, [&](Mesh& m) {
            // Scaling z by 0.6 pulls the upper end towards the middle of the car whichever axle it
            // is: 1.45 becomes 0.87 and -1.45 becomes -0.87.
            Beam(m, {0.45f, 0.85f, z}, {0.45f, 1.2f, z * 0.6f}, 0.07f, black, Buried::Both);
            // dz is added after the scaling, so the two shocks of a pair stay parallel, 0.36 apart
            // from bottom to top. Their upper ends at 1.75 are inside the body, which starts at
            // 1.62.
            for (float dz : {-0.18f, 0.18f})
                Beam(m, {0.55f, 0.85f, z + dz}, {0.55f, 1.75f, z * 0.75f + dz}, 0.1f, chrome, Buried::Both);
        });
    }
    std::vector<ProfilePoint> p = {
        {-2.25f, 1.62f, 0.95f, black},  {2.3f, 1.62f, 0.93f, b(Paint::Dark)}, {2.35f, 2.15f, 0.92f, paint},
        {0.85f, 2.28f, 0.95f, paint},   {-0.45f, 2.28f, 0.95f, paint},         {-0.47f, 2.05f, 0.95f, b(Trim::DarkGrey)},
        {-2.25f, 2.05f, 0.95f, paint},
    };
    Loft(b.m, p, b(Paint::Flames));
    Cabin(b, {0.85f, 0.25f, -0.35f, -0.45f, 2.28f, 2.95f, 0.92f, 0.8f}, paint, black);
    Bed(b, -0.47f, -2.25f, 2.05f, 2.62f, 0.95f, 0.1f, paint);
    BoxCells grille = BoxCells::All(chrome);
    grille.front = b(Trim::Grille);
    grille.back = Cell::None();  // in the nose
    Box(b.m, {-0.5f, 1.75f, 2.32f}, {0.5f, 2.08f, 2.4f}, grille);
    RectLamps(b.m, b(Trim::Headlamp), chrome, 0.7f, 1.98f, 0.26f, 0.14f, 2.36f, true, 0.03f,
              LampMount::Flush);
    BoxCells bar = BoxCells::All(black);
    bar.bottom = Cell::None();  // on the roof
    Box(b.m, {-0.62f, 2.95f, -0.02f}, {0.62f, 3.05f, 0.12f}, bar);
    // The lamps use the bar's front face, z 0.12, and its middle height, 3.0; moving the bar means
    // moving both pairs.
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.15f, 3.0f, 0.045f, 0.12f, true, 0.06f, LampMount::Flush);
    RoundLamps(b.m, b(Trim::Headlamp), black, 0.45f, 3.0f, 0.045f, 0.12f, true, 0.06f, LampMount::Flush);
    for (float s : {-1.0f, 1.0f})
        Beam(b.m, {s * 0.55f, 1.62f, 2.5f}, {s * 0.5f, 2.1f, 2.45f}, 0.07f, black,
             Buried::Both);  // bar to bar
    Beam(b.m, {-0.9f, 1.62f, 2.5f}, {0.9f, 1.62f, 2.5f}, 0.08f, black);
    Beam(b.m, {-0.6f, 2.1f, 2.45f}, {0.6f, 2.1f, 2.45f}, 0.07f, black);
    TailLamps(b, -2.25f);
    Mirrors(b, 0.92f, 2.42f, 0.75f, paint);
}

void DuneBuggy(Body& b) {
    Cell paint = b(Paint::Base), black = b(Trim::Black), chrome = b(Trim::Chrome);
    auto p = BottomWithArches(b, -1.6f, 1.75f, 0.3f, 0.62f, black, black, 0.06f);
    p.back().strip = b(Paint::Dark);
    p.push_back({1.88f, 0.52f, 0.55f, paint});
    p.push_back({1.55f, 0.84f, 0.6f, paint});
    p.push_back({0.62f, 0.9f, 0.62f, paint});
    // The dip to 0.68 between z 0.5 and -0.75 is what opens the cockpit, and the seats below start
    // at exactly that height.
    p.push_back({0.5f, 0.68f, 0.6f, black});  // the open cockpit
    p.push_back({-0.75f, 0.68f, 0.6f, paint});
    p.push_back({-0.95f, 0.86f, 0.6f, paint});
    p.push_back({-1.05f, 0.86f, 0.6f, b(Paint::Dark)});
    p.push_back({-1.15f, 0.55f, 0.55f, b(Trim::DarkGrey)});
    p.push_back({-1.6f, 0.55f, 0.55f, b(Paint::Dark)});
    Loft(b.m, p, paint);
    Flares(b, 0.04f, 0.16f, 0.34f, 0.56f, paint, black);
    // Raked windscreen, seats, roll bar with the lamp bar, the engine out in the open.
    BoxCells glass = BoxCells::All(b(Trim::Glass));
    // The foot is at the scuttle's height of 0.9, and the top is 0.2 further back over 0.32 of
    // rise, which gives the rake.
    Panel(b.m, {-0.56f, 0.9f, 0.64f}, {0.56f, 0.9f, 0.64f}, {-0.52f, 1.22f, 0.44f}, {0.52f, 1.22f, 0.44f}, 0.02f, glass);
    BoxCells seat = BoxCells::All(black);
    seat.bottom = Cell::None();  // on the cockpit floor
    Both(b.m, [&](Mesh& m) {
        Box(m, {0.08f, 0.68f, -0.5f}, {0.5f, 0.8f, 0.05f}, seat);
        Tapered(m, {0.08f, 0.68f, -0.55f}, {0.5f, 1.18f, -0.42f}, 0.04f, 0, 0, seat);
        Beam(m, {0.55f, 0.68f, -0.62f}, {0.52f, 1.42f, -0.62f}, 0.06f, chrome, Buried::A);
        Beam(m, {0.52f, 1.02f, -0.64f}, {0.5f, 0.62f, -1.55f}, 0.05f, chrome, Buried::A);  // from the hoop
        Beam(m, {0.32f, 0.6f, -1.3f}, {0.36f, 0.78f, -1.78f}, 0.06f, chrome, Buried::A);   // exhaust
    });
    Beam(b.m, {-0.52f, 1.42f, -0.62f}, {0.52f, 1.42f, -0.62f}, 0.06f, chrome);
    Box(b.m, {-0.64f, 1.24f, -0.66f}, {0.64f, 1.36f, -0.58f}, BoxCells::All(black));
    // -0.66 is the rear face of the lamp bar on the roll bar, so the tail lamps sit there, well
    // ahead of the tail at -1.6.
    TailLamps(b, -0.66f);
    BoxCells engine = BoxCells::All(b(Trim::Grey));
    // The block starts at 0.42, below the rear deck's 0.55, which hides its missing underside.
    engine.bottom = Cell::None();
    Box(b.m, {-0.38f, 0.42f, -1.5f}, {0.38f, 0.8f, -1.05f}, engine);
    for (float x : {-0.22f, 0.22f})
        Cylinder(b.m, {x, 0.9f, -1.25f}, {0, 1, 0}, 0.1f, 0.16f, 6, chrome, chrome, Cell::None());
    RoundLamps(b.m, b(Trim::Headlamp), chrome, 0.36f, 0.86f, 0.09f, 1.6f, true, 0.12f);
    Beam(b.m, {-0.62f, 0.42f, 1.92f}, {0.62f, 0.42f, 1.92f}, 0.05f, chrome);
    Box(b.m, {-0.2f, 0.62f, 1.7f}, {0.2f, 0.66f, 1.95f}, BoxCells::All(black));
}

}  // namespace

// Plans are appended and out is not cleared, so whatever it already holds stays in front. The
// drawing functions are stored here, not run. The axle positions are repeated in the bodies, as
// with the 1.45 in MonsterTruck's loop, so a wheelbase is changed in both places.
void BuildOffroad(std::vector<CarPlan>& out) {
    // Paint in HSV; accent, neon and rim colours where a body uses them; the door number. A paint
    // keeps 0.085 of hue from some red a tail lamp may take (within 0.03 of pure red), so that
    // liveries leave the lamps alone: no paint sits on red itself.
    out.push_back({"Dakar",
                   {{0.07f, 0.88f, 0.95f},
                    true,
                    {0.6f, 0.1f, 0.2f},
                    {},
                    {},
                    {0.6f, 0.05f, 0.7f},
                    7,
                    RimStyle::Beadlock},
                   {1.4f, 0.9f, 0.45f, 0.36f, 0.55f},
                   {-1.4f, 0.9f, 0.45f, 0.36f, 0.55f},
                   {0.78f, 1.21f, 0.16f, 0.42f},
                   Dakar});
    out.push_back({"Wrangler",
                   {{0.27f, 0.6f, 0.5f}, true, {}, {}, {}, {0.6f, 0.05f, 0.3f}, 2, RimStyle::Steel},
                   {1.25f, 0.8f, 0.45f, 0.34f, 0.55f},
                   {-1.25f, 0.8f, 0.45f, 0.34f, 0.55f},
                   {0.78f, 1.4f, 0.2f, 0.2f},
                   Wrangler});
    out.push_back(
        {"Safari",
         {{0.36f, 0.7f, 0.55f}, true, {0.08f, 0.6f, 0.35f}, {}, {}, {0.1f, 0.1f, 0.85f}, 3, RimStyle::Steel},
         {1.4f, 0.82f, 0.44f, 0.32f, 0.55f},
         {-1.4f, 0.82f, 0.44f, 0.32f, 0.55f},
         {0.78f, 1.14f, 0.12f, 0.32f},
         Safari});
    // Camouflage of several hues: a livery's hue shift has no single paint to move.
    out.push_back({"Warthog",
                   {{0.2f, 0.45f, 0.42f}, false, {}, {}, {}, {0.2f, 0.2f, 0.3f}, 4, RimStyle::Beadlock},
                   {1.45f, 0.9f, 0.5f, 0.4f, 0.55f},
                   {-1.45f, 0.9f, 0.5f, 0.4f, 0.55f},
                   {0.8f, 1.16f, 0.2f, 0.14f},
                   Warthog,
                   0.05f,
                   0.8f});
    out.push_back(
        {"Pickup",
         {{0.56f, 0.6f, 0.9f}, true, {0.0f, 0.0f, 0.2f}, {}, {}, {0.6f, 0.03f, 0.75f}, 5, RimStyle::Spokes},
         {1.5f, 0.83f, 0.42f, 0.3f, 0.62f},
         {-1.45f, 0.83f, 0.42f, 0.3f, 0.62f},
         {0.82f, 1.24f, 0.1f, 0.3f},
         Pickup});
    out.push_back({"Buggy",
                   {{0.2f, 0.9f, 0.85f}, true, {}, {}, {}, {0.6f, 0.05f, 0.25f}, 6, RimStyle::Dish},
                   {1.3f, 0.8f, 0.4f, 0.28f, 0.55f},
                   {-1.3f, 0.85f, 0.47f, 0.4f, 0.55f},
                   {0.78f, 1.54f, 0.18f, 0.14f},
                   Buggy});
    out.push_back({"MonsterTruck",
                   {{0.77f, 0.75f, 0.7f}, true, {}, {}, {}, {0.6f, 0.05f, 0.72f}, 8, RimStyle::Dish},
                   {1.45f, 1.0f, 0.78f, 0.64f, 0.48f, 16},
                   {-1.45f, 1.0f, 0.78f, 0.64f, 0.48f, 16},
                   {0.62f, 2.45f, 0.22f, 0.12f},
                   MonsterTruck});
    // This hue is the closest to red in the list: the far end of the lamps' range, -0.03, is 0.09
    // away, against the 0.085 required. Below 0.055 it would break the rule.
    out.push_back({"DuneBuggy",
                   {{0.06f, 0.88f, 0.85f}, true, {}, {}, {}, {0.6f, 0.04f, 0.75f}, 9, RimStyle::Spokes},
                   {1.2f, 0.74f, 0.38f, 0.24f, 0.6f},
                   {-1.2f, 0.8f, 0.45f, 0.38f, 0.55f},
                   {0.5f, 1.3f, 0.16f, 0.12f},
                   DuneBuggy});
}

}  // namespace cars
