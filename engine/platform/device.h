// What the device is: the platform kind, memory and processors (settings defaults depend on them),
// and where per-user data lives.
#pragma once

#include <string>

namespace engine {

// A build for phones: Android, and the arm64 Linux build (Linux phones run Debian's arm64 packages).
// Such a build starts with an OpenGL ES 3.0 context, a window that fills the screen and the touch
// controls shown; a desktop build asks for those with switches.
#if defined(__ANDROID__) || (defined(__linux__) && defined(__aarch64__))
inline constexpr bool kPhoneBuild = true;
#else
inline constexpr bool kPhoneBuild = false;
#endif

struct DeviceInfo {
    bool mobile = false;  // a phone or tablet build
    int memoryMb = 0;
    int processors = 1;
};

DeviceInfo QueryDevice();
// The per-user data folder (created on demand), ending in a slash; "./" when the platform has none.
// It is SDL's pref path: $XDG_DATA_HOME (~/.local/share) on Linux and Linux phones, the app's
// internal storage on Android.
std::string UserDataDir();

}  // namespace engine
