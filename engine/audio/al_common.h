// Private to engine/audio: the OpenAL headers and the one conversion every call needs.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "engine/core/math.h"

namespace engine::al {

// The game's world has z forward (left-handed); OpenAL's has -z forward (right-handed). Mirroring z
// keeps left on the left.
inline void ToAl(Vec3 v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

}  // namespace engine::al
