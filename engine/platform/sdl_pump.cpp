// Polling SDL's queue, the same for the window and for the back ends that only have injected events.
#include "engine/platform/sdl_pump.h"

#include <SDL.h>

#include "engine/core/engine.h"
#include "engine/input/sdl_input.h"

namespace engine {

void PumpSdlQueue(Engine& e, void (*own)(const SDL_Event&, void*), void* context) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) e.RequestQuit(0);
        if (own) own(ev, context);
        FeedSdlEvent(ev, e);
    }
}

}  // namespace engine
