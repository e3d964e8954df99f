// Turns the raw picture dumps of the diagnostics (".rgb" 3 bytes a pixel, ".rgba" 4, rows as GL
// reads them: bottom row first) into PNG files.
//   rgb2png FILE.rgb WIDTH HEIGHT [OUT.png]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE.rgb|FILE.rgba WIDTH HEIGHT [OUT.png]\n", argv[0]);
        return 2;
    }
    std::string in = argv[1];
    int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    int channels = in.size() > 5 && in.compare(in.size() - 5, 5, ".rgba") == 0 ? 4 : 3;
    std::string out = argc > 4 ? argv[4] : in.substr(0, in.rfind('.')) + ".png";
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "bad size %dx%d\n", w, h);
        return 2;
    }
    std::ifstream f(in, std::ios::binary);
    std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t want = size_t(w) * size_t(h) * size_t(channels);
    if (pixels.size() != want) {
        std::fprintf(stderr, "%s holds %zu bytes; %dx%d with %d channels needs %zu\n", in.c_str(), pixels.size(), w,
                     h, channels, want);
        return 1;
    }
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(out.c_str(), w, h, channels, pixels.data(), w * channels)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
