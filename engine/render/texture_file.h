// Textures read from PNG files shipped with the game.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Texture;

// The picture at path as an RGBA texture (rows turned bottom-up as textures keep them), uploaded;
// none when the file is missing or is no readable picture. Its pixels are let go once uploaded and
// read from the file again when wanted.
std::shared_ptr<Texture> LoadPngTexture(const std::string& path, bool mipmaps, bool colour);

}  // namespace engine
