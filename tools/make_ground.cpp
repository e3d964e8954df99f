// The ground's detail texture: four tileable surface patterns in the four channels of one 256 x 256
// picture, which the terrain draws at two scales and weighs by the stage's colour map:
//   red    fine grain: sand, salt crust, snow and ash, their amplitude set by the ground's colour
//   green  pebbles and stones: gravel, the red earth's grit
//   blue   tufts and blades: grass, reeds
//   alpha  cracks: dried earth, ice and salt flats
// Each channel is centred on mid-grey, so the ground's colour is kept on average. Writes
// DIR/Ground/detail.rgba (bottom row first, as the terrain's colour map) and detail.png to look at.
//   make_ground DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr int N = 256;

// A repeatable hash of a lattice point, wrapped at `period` so the pattern tiles.
float Hash(int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xffffff) / float(0xffffff);
}

// Tileable value noise at `cells` lattice cells across the picture.
float Value(float u, float v, int cells, uint32_t seed) {
    float x = u * cells, y = v * cells;
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = Hash(ix, iy, cells, seed), b = Hash(ix + 1, iy, cells, seed);
    float c = Hash(ix, iy + 1, cells, seed), d = Hash(ix + 1, iy + 1, cells, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float Fbm(float u, float v, int cells, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Value(u, v, cells << i, seed + uint32_t(i) * 17u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

// Distances to the nearest and second nearest of one jittered point per cell (tileable).
void Cells(float u, float v, int cells, uint32_t seed, float& f1, float& f2, float& id) {
    float x = u * cells, y = v * cells;
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    f1 = f2 = 9;
    id = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            float px = cx + Hash(cx, cy, cells, seed), py = cy + Hash(cx, cy, cells, seed + 1);
            float d = std::hypot(px - x, py - y);
            if (d < f1) {
                f2 = f1;
                f1 = d;
                id = Hash(cx, cy, cells, seed + 2);
            } else if (d < f2) {
                f2 = d;
            }
        }
}

uint8_t Byte(float v) {
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::filesystem::path dir = std::filesystem::path(argv[1]) / "Ground";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<uint8_t> px(size_t(N) * N * 4);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            float u = (x + 0.5f) / N, v = (y + 0.5f) / N;
            // Grain: sharp speckle over soft ripples.
            float grain = 0.5f + 0.55f * (Hash(x, y, N, 3) - 0.5f) + 0.35f * (Fbm(u, v, 8, 3, 5) - 0.5f);
            // Pebbles: rounded stones of varied tone with dark gaps between them.
            float f1, f2, id;
            Cells(u, v, 24, 11, f1, f2, id);
            float stone = std::clamp((f2 - f1) * 4.0f, 0.0f, 1.0f);
            float pebbles = 0.28f + stone * (0.35f + 0.45f * id) + 0.1f * (Hash(x, y, N, 13) - 0.5f);
            // Tufts: short blades leaning one way, in clumps.
            float clump = Fbm(u, v, 6, 2, 21);
            float blades = Value(u * 1.0f, v * 0.25f + u * 0.05f, 64, 23);
            float tufts = 0.5f + (blades - 0.5f) * (0.4f + 0.8f * clump) + 0.25f * (clump - 0.5f);
            // Cracks: thin dark lines along the cell edges, a little wavy.
            float wu = u + 0.015f * (Fbm(u, v, 8, 2, 31) - 0.5f), wv = v + 0.015f * (Fbm(u, v, 8, 2, 37) - 0.5f);
            Cells(wu, wv, 6, 41, f1, f2, id);
            float edge = std::clamp((f2 - f1) * 18.0f, 0.0f, 1.0f);
            float cracks = 0.56f - 0.5f * (1 - edge) + 0.06f * (Fbm(u, v, 16, 2, 43) - 0.5f);
            size_t i = (size_t(y) * N + size_t(x)) * 4;
            px[i] = Byte(grain);
            px[i + 1] = Byte(pebbles);
            px[i + 2] = Byte(tufts);
            px[i + 3] = Byte(cracks);
        }
    std::ofstream out(dir / "detail.rgba", std::ios::binary);
    out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / "detail.rgba").c_str());
        return 1;
    }
    // To look at: the four channels side by side in grey.
    std::vector<uint8_t> sheet(size_t(N) * 4 * N * 3);
    for (int y = 0; y < N; ++y)
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < N; ++x) {
                uint8_t g = px[(size_t(N - 1 - y) * N + size_t(x)) * 4 + size_t(c)];
                size_t o = (size_t(y) * N * 4 + size_t(c * N + x)) * 3;
                sheet[o] = sheet[o + 1] = sheet[o + 2] = g;
            }
    stbi_write_png((dir / "detail.png").c_str(), N * 4, N, 3, sheet.data(), N * 4 * 3);
    return 0;
}
