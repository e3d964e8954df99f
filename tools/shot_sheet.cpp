// Tiles race screenshots into one contact sheet and prints each one's mean brightness over the road
// area (the lower middle of the frame, under the chase camera's car), so a change of light can be
// compared picture by picture.
//   shot_sheet OUT.png COLUMNS TILE_WIDTH IN.png [IN.png ...]
// A missing or unreadable picture leaves its tile black and prints "missing".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// The road ahead of and around the car: rows 55 % .. 95 % down, columns 25 % .. 75 % across,
// leaving out the car itself (the middle fifth of the columns below 70 %).
double RoadBrightness(const unsigned char* px, int w, int h) {
    double sum = 0;
    long count = 0;
    for (int y = h * 55 / 100; y < h * 95 / 100; ++y)
        for (int x = w / 4; x < w * 3 / 4; ++x) {
            if (y > h * 70 / 100 && x > w * 2 / 5 && x < w * 3 / 5) continue;
            const unsigned char* p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            ++count;
        }
    return count ? sum / double(count) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s OUT.png COLUMNS TILE_WIDTH IN.png [IN.png ...]\n", argv[0]);
        return 2;
    }
    int columns = std::max(1, std::atoi(argv[2]));
    int tileW = std::clamp(std::atoi(argv[3]), 16, 4096);
    int tileH = tileW * 9 / 16;
    int n = argc - 4;
    int rows = (n + columns - 1) / columns;
    std::vector<unsigned char> sheet(size_t(tileW) * size_t(columns) * size_t(tileH) * size_t(rows) * 3, 0);
    int sheetW = tileW * columns;
    for (int i = 0; i < n; ++i) {
        const char* file = argv[4 + i];
        int w = 0, h = 0, c = 0;
        unsigned char* px = stbi_load(file, &w, &h, &c, 3);
        if (!px) {
            std::printf("%s missing\n", file);
            continue;
        }
        std::printf("%s road %.1f\n", file, RoadBrightness(px, w, h));
        int col = i % columns, row = i / columns;
        // Box filter down to the tile: every source pixel counts once.
        for (int ty = 0; ty < tileH; ++ty)
            for (int tx = 0; tx < tileW; ++tx) {
                int x0 = tx * w / tileW, x1 = std::max(x0 + 1, (tx + 1) * w / tileW);
                int y0 = ty * h / tileH, y1 = std::max(y0 + 1, (ty + 1) * h / tileH);
                unsigned sum[3] = {0, 0, 0}, k = 0;
                for (int y = y0; y < y1 && y < h; ++y)
                    for (int x = x0; x < x1 && x < w; ++x, ++k)
                        for (int ch = 0; ch < 3; ++ch) sum[ch] += px[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(ch)];
                unsigned char* out = &sheet[(size_t(row * tileH + ty) * size_t(sheetW) + size_t(col * tileW + tx)) * 3];
                for (int ch = 0; ch < 3; ++ch) out[ch] = (unsigned char)(k ? sum[ch] / k : 0);
            }
        stbi_image_free(px);
    }
    if (!stbi_write_png(argv[1], sheetW, tileH * rows, 3, sheet.data(), sheetW * 3)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
