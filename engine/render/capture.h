// Pictures of what was drawn: PNG files from read-back pixels (bottom row first, as GL reads them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Engine;

bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& bottomUp);
// Reads the last screen frame back and writes it; logs where, or why not.
bool CaptureScreen(Engine& e, const std::string& path);

}  // namespace engine
