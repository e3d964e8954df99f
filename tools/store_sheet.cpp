// One contact sheet of a store picture in every language, to look the translations over side by side:
// reads DIR/LANG/NAME.rgb (the raw 2160 x 1080 dumps of "-storeshot", bottom row first) for the twelve
// language folders in their menu order and tiles them, scaled down, in reading order.
//   store_sheet DIR NAME OUT.png [COLUMNS [TILE_WIDTH]]   (defaults 3 and 1080)
// A missing or short picture leaves its tile black and is named on stderr.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {
constexpr int W = 2160, H = 1080;
const char* const kLangs[] = {"tr", "en", "de", "es", "fr", "ru", "it", "pt", "pl", "nl", "ko", "ja"};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DIR NAME OUT.png [COLUMNS [TILE_WIDTH]]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1], name = argv[2];
    const int columns = std::clamp(argc > 4 ? std::atoi(argv[4]) : 3, 1, 12);
    const int tileW = std::clamp(argc > 5 ? std::atoi(argv[5]) : 1080, 16, W);
    const int tileH = tileW * H / W;
    const int n = int(std::size(kLangs)), rows = (n + columns - 1) / columns;
    const int sheetW = tileW * columns;
    std::vector<unsigned char> sheet(size_t(sheetW) * size_t(tileH * rows) * 3, 0);
    std::vector<unsigned char> px(size_t(W) * H * 3);
    int missing = 0;
    for (int i = 0; i < n; ++i) {
        const std::string file = dir + "/" + kLangs[i] + "/" + name + ".rgb";
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()))) {
            std::fprintf(stderr, "%s missing or short\n", file.c_str());
            ++missing;
            continue;
        }
        const int col = i % columns, row = i / columns;
        // Box filter down to the tile; source rows run bottom-up, the sheet's top-down.
        for (int ty = 0; ty < tileH; ++ty)
            for (int tx = 0; tx < tileW; ++tx) {
                const int x0 = tx * W / tileW, x1 = std::max(x0 + 1, (tx + 1) * W / tileW);
                const int y0 = ty * H / tileH, y1 = std::max(y0 + 1, (ty + 1) * H / tileH);
                unsigned sum[3] = {0, 0, 0}, k = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x, ++k)
                        for (int ch = 0; ch < 3; ++ch) sum[ch] += px[(size_t(H - 1 - y) * W + size_t(x)) * 3 + size_t(ch)];
                unsigned char* out = &sheet[(size_t(row * tileH + ty) * size_t(sheetW) + size_t(col * tileW + tx)) * 3];
                for (int ch = 0; ch < 3; ++ch) out[ch] = (unsigned char)(sum[ch] / k);
            }
    }
    if (!stbi_write_png(argv[3], sheetW, tileH * rows, 3, sheet.data(), sheetW * 3)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return missing ? 1 : 0;
}
