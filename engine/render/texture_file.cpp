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

std::shared_ptr<Texture> LoadPngTexture(const std::string& path, bool mipmaps, bool colour) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, c = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              int(bytes.size()), &w, &h, &c, 4);
    if (!px || w <= 0 || h <= 0) {
        if (px) stbi_image_free(px);
        return nullptr;
    }
    auto t = std::make_shared<Texture>(w, h, mipmaps, colour);
    t->name = path;
    std::vector<uint8_t>& dst = t->Pixels();
    dst.resize(size_t(w) * size_t(h) * 4);
    // The file's rows run top down, the texture's bottom up.
    for (int y = 0; y < h; ++y)
        std::copy_n(px + size_t(h - 1 - y) * size_t(w) * 4, size_t(w) * 4, dst.data() + size_t(y) * size_t(w) * 4);
    stbi_image_free(px);
    t->Apply();
    return t;
}

}  // namespace engine
