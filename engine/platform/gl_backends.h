// The GL back ends: an SDL window, and an offscreen EGL surface with no window at all.
#pragma once

#include <memory>

#include "engine/platform/app.h"

namespace engine {

// A window with an OpenGL 3.3 core context (or OpenGL ES 3.0 when es is set); none when no display.
std::unique_ptr<Backend> MakeWindowBackend(Engine& e, int width, int height, bool es);
// Real GL into an offscreen framebuffer through EGL's surfaceless platform; none when EGL can't.
std::unique_ptr<Backend> MakeOffscreenBackend(Engine& e, int width, int height, bool es);

}  // namespace engine
