// Builds GL shader programs from one GLSL body for every target: the version line (330 core on
// desktops, 300 es on phones) and the precision lines go in front. Failures are logged with the
// driver's message and give 0.
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/render_system.h"

namespace engine {

const char* GlslPreamble(GlFlavour flavour);
uint32_t BuildProgram(GlFlavour flavour, const std::string& vertex, const std::string& fragment,
                      const std::string& what);

}  // namespace engine
