// Tiling pictures into one contact sheet PNG, for the tests that show every stage or car at once.
// Sheets go to KARVELO_TEST_PICTURES, or to pictures/ in the build tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/assets.h"
#include "engine/render/capture.h"

namespace contact_sheet {

inline std::string Dir() {
    std::string dir;
    if (const char* d = std::getenv("KARVELO_TEST_PICTURES"))
        dir = d;
    else
        dir = engine::Assets::Root() + "../pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// Tiles of w x h RGB pixels (bottom row first, as read back), the first at the top left, in rows of
// `columns`. True when the file was written.
inline bool Write(const std::string& file, const std::vector<std::vector<uint8_t>>& tiles, int w, int h,
                  int columns) {
    int rows = (int(tiles.size()) + columns - 1) / columns;
    int sheetW = w * columns, sheetH = h * rows;
    std::vector<uint8_t> sheet(size_t(sheetW) * size_t(sheetH) * 3, 0);
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].size() < size_t(w) * size_t(h) * 3) continue;
        int col = int(i) % columns, row = rows - 1 - int(i) / columns;  // bottom row first
        for (int y = 0; y < h; ++y)
            std::copy_n(&tiles[i][size_t(y) * size_t(w) * 3], size_t(w) * 3,
                        &sheet[(size_t(row * h + y) * size_t(sheetW) + size_t(col * w)) * 3]);
    }
    return engine::WritePng(Dir() + "/" + file, sheetW, sheetH, 3, sheet);
}

}  // namespace contact_sheet
