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
    TyreSide,
    RimBand,
    RimFace,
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

struct Palette {
    Hsv paint;
    bool hasPaint = true;    // false: the "paint" cells are camouflage of several hues
    Hsv accent{0.6f, 0.1f, 0.2f};
    Hsv neon{0.5f, 0.8f, 1.0f}, neon2{0.9f, 0.7f, 1.0f};
    Hsv rim{0.6f, 0.05f, 0.62f};
    int number = 1;  // race number on the door decal
};

class Atlas {
  public:
    static constexpr int Size = 256, CellPx = 32, PerRow = Size / CellPx;

    explicit Atlas(const Palette& p);
    Cell operator()(Paint c) const { return CellAt(int(c), Patterned(int(c))); }
    Cell operator()(Trim c) const { return CellAt(int(Paint::Count) + int(c), Patterned(int(Paint::Count) + int(c))); }

    // RGBA rows, top row first.
    const std::vector<uint8_t>& Pixels() const { return px_; }
    std::vector<uint8_t> Png() const;

  private:
    bool Patterned(int index) const;
    static Cell CellAt(int index, bool patterned);
    void Draw(int index);

    Palette pal_;
    std::vector<uint8_t> px_;
};

// Hue distance on the colour circle (0 .. 0.5).
float HueDistance(float a, float b);
void ToHsv(float r, float g, float b, float& h, float& s, float& v);

}  // namespace cars
