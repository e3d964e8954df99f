// The device's kind, memory and processors as SDL reports them, and SDL's per-user data folder.
#include "engine/platform/device.h"

#include <SDL.h>

#include <cstring>

#include "engine/core/log.h"

namespace engine {

DeviceInfo QueryDevice() {
    DeviceInfo d;
    const char* p = SDL_GetPlatform();
    d.mobile = kPhoneBuild || std::strcmp(p, "Android") == 0 || std::strcmp(p, "iOS") == 0;
    d.memoryMb = SDL_GetSystemRAM();
    d.processors = SDL_GetCPUCount();
    return d;
}

std::string UserDataDir() {
    char* path = SDL_GetPrefPath("Karvelo", "KarveloTundaZormek");
    if (!path) {
        Log::Warn("DATA|no per-user data folder ({}); using the working folder", SDL_GetError());
        return "./";
    }
    std::string dir(path);
    SDL_free(path);
    return dir;
}

}  // namespace engine
