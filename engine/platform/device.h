// What the device is: the platform kind, memory and processors (settings defaults depend on them),
// and where per-user data lives.
#pragma once

#include <string>

namespace engine {

struct DeviceInfo {
    bool mobile = false;  // a phone or tablet build
    int memoryMb = 0;
    int processors = 1;
};

DeviceInfo QueryDevice();
// The per-user data folder (created on demand), ending in a slash; "./" when the platform has none.
std::string UserDataDir();

}  // namespace engine
