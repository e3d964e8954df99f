// LoadPngTexture: the file's bytes through the image decoder, flipped into the texture's row order.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "engine/render/texture_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/render/texture.h"

namespace engine {
namespace {
// The file's picture as RGBA rows, bottom row first; false when it is missing or no readable picture.
bool Decode(const std::string& path, int& w, int& h, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int c = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              int(bytes.size()), &w, &h, &c, 4);
    if (!px || w <= 0 || h <= 0) {
        if (px) stbi_image_free(px);
        return false;
    }
    out.resize(size_t(w) * size_t(h) * 4);
    // The file's rows run top down, the texture's bottom up.
    for (int y = 0; y < h; ++y)
        std::copy_n(px + size_t(h - 1 - y) * size_t(w) * 4, size_t(w) * 4, out.data() + size_t(y) * size_t(w) * 4);
    stbi_image_free(px);
    return true;
}
}  // namespace

std::shared_ptr<Texture> LoadPngTexture(const std::string& path, bool mipmaps, bool colour) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!Decode(path, w, h, rgba)) return nullptr;
    auto t = std::make_shared<Texture>(w, h, mipmaps, colour);
    t->name = path;
    t->Pixels() = std::move(rgba);
    t->Apply();
    // Once uploaded the file is where the pixels live: read again (a picture of another size is
    // refused) if a new GL context or a caller needs them.
    t->SetSource([path, w, h](std::vector<uint8_t>& out) {
        int w2 = 0, h2 = 0;
        return Decode(path, w2, h2, out) && w2 == w && h2 == h;
    });
    return t;
}

}  // namespace engine
