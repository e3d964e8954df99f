// The texture atlas of one car body: a grid of palette cells (the car's paint in a few shades, white
// trim that liveries recolour, glass, tyre, rim, chrome, lamps, plates and decals), drawn in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/car_mesh.h"

namespace cars {

struct Hsv {
    float h = 0, s = 0, v = 0;
};

enum class Paint {
    Base,
    Light,
    Dark,
    StripeAlong,   // paint with a white band along u (a side stripe)
    StripeAcross,  // paint with a white band along v (a bonnet stripe on a strip)
    LowerHalf,     // paint below, white above
    Bands,         // white with two paint bands along u
    Flames,        // paint with accent flames licking from u = 1
    Count
};

enum class Trim {
    White,
    Black,
    DarkGrey,
    Grey,
    Chrome,
    Glass,
    Tread,
    TailLamp,
    Amber,
    Headlamp,
    Grille,
    Slots,  // vertical slots in paint (a jeep's grille)
    Plate,
    Number,
    Checker,
    Accent,
    AccentDark,
    Neon,
    Neon2,
    Net,
    Count
};

// What the rims look like on the wheel faces.
enum class RimStyle {
    Steel,     // a plain steel wheel with six round holes
    Spokes,    // five spokes over the dark brake behind them
    Beadlock,  // slim spokes inside a ring of bolts round the edge
    Dish,      // a deep dish with a ring of small holes
    Turbine,   // curved blades
};

struct Palette {
    Hsv paint;
    bool hasPaint = true;    // false: the "paint" cells are camouflage of several hues
    Hsv accent{0.6f, 0.1f, 0.2f};
    Hsv neon{0.5f, 0.8f, 1.0f}, neon2{0.9f, 0.7f, 1.0f};
    Hsv rim{0.6f, 0.05f, 0.62f};
    int number = 1;  // race number on the door decal
    RimStyle rims = RimStyle::Steel;
};

class Atlas {
  public:
    static constexpr int Size = 256, CellPx = 32, PerRow = Size / CellPx;

    // rimShare: the rim's radius as a share of the tyre's on the front and the rear wheels.
    explicit Atlas(const Palette& p, float frontRimShare = 0.6f, float rearRimShare = 0.6f);
    Cell operator()(Paint c) const { return CellAt(int(c), Patterned(int(c))); }
    Cell operator()(Trim c) const { return CellAt(int(Paint::Count) + int(c), Patterned(int(Paint::Count) + int(c))); }
    // The outer face of a front (axle 0) or rear (axle 1) wheel, a disc as wide as the cell: tyre
    // sidewall with its shoulder lugs, the rim in the car's rim colour and style, the hub and its
    // nuts. Two cells wide and high, below the palette cells.
    Cell WheelFace(int axle) const;

    // RGBA rows, top row first.
    const std::vector<uint8_t>& Pixels() const { return px_; }
    std::vector<uint8_t> Png() const;

  private:
    bool Patterned(int index) const;
    static Cell CellAt(int index, bool patterned);
    void Draw(int index);
    void DrawWheelFace(int axle, float rimShare);

    Palette pal_;
    std::vector<uint8_t> px_;
};

// Hue distance on the colour circle (0 .. 0.5).
float HueDistance(float a, float b);
void ToHsv(float r, float g, float b, float& h, float& s, float& v);

}  // namespace cars
