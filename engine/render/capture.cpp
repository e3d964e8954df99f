/*
 * Turns pixels read back from the RenderSystem into PNG files, creating the target folder on the
 * way. Failures are logged and returned as false.
 */
#include "engine/render/capture.h"

#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"

namespace engine {

bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& bottomUp) {
    // A 4x2 picture with 3 channels needs at least 24 bytes. The product is taken in size_t so
    // that large sizes do not overflow int.
    if (width <= 0 || height <= 0 || bottomUp.size() < size_t(width) * size_t(height) * size_t(channels)) {
        Log::Warn("SHOT|nothing to write to {}", path);
        return false;
    }
    std::error_code ec;
    // An error here is not reported by itself: without the folder, the write below fails and logs.
    if (auto dir = std::filesystem::path(path).parent_path(); !dir.empty()) std::filesystem::create_directories(dir, ec);
    // PNG stores the top row first, while the pixels arrive bottom row first.
    stbi_flip_vertically_on_write(1);
    if (!stbi_write_png(path.c_str(), width, height, channels, bottomUp.data(), width * channels)) {
        Log::Warn("SHOT|cannot write {}", path);
        return false;
    }
    return true;
}

bool CaptureScreen(Engine& e, const std::string& path) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!e.Get<RenderSystem>().ReadPixels(nullptr, pixels, false, &w, &h)) {
        Log::Warn("SHOT|no picture for {}: nothing is drawn in this run", path);
        return false;
    }
    if (!WritePng(path, w, h, 3, pixels)) return false;
    Log::Info("SHOT|{} ({}x{})", path, w, h);
    return true;
}

}  // namespace engine
