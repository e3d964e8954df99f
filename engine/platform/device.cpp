// The device's kind, memory and processors as SDL reports them, and SDL's per-user data folder.
#include "engine/platform/device.h"

#include <SDL.h>

#include <cstdlib>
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
    // An empty or relative XDG_DATA_HOME counts as unset (the base-directory rules say so); SDL would
    // take it as given and put the data under the root or the working folder.
    if (const char* xdg = SDL_getenv("XDG_DATA_HOME"); xdg && xdg[0] != '/') {
        Log::Warn("DATA|XDG_DATA_HOME \"{}\" is not an absolute path; using the default", xdg);
        unsetenv("XDG_DATA_HOME");
    }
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
