// The desktop and phone back end: an SDL window with a GL context; resize and fullscreen toggles.
#include <SDL.h>
#include <epoxy/gl.h>

#include "engine/core/log.h"
#include "engine/input/sdl_input.h"
#include "engine/platform/device.h"
#include "engine/platform/gl_backends.h"
#include "engine/platform/sdl_pump.h"
#include "engine/render/gl_resources.h"
#include "engine/render/render_system.h"

namespace engine {
namespace {

class WindowBackend final : public Backend {
public:
    ~WindowBackend() override {
        // As in the offscreen back end, GL is declared gone before the context is deleted, so
        // later releases make no GL calls. The context then goes before the window it was made
        // for.
        SetGlAlive(false);
        StopSdlInput();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    }

    bool Open(Engine& e, int width, int height, bool es) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            Log::Info("APP|no display ({})", SDL_GetError());
            return false;
        }
        // SDL falls back to drivers that show nothing; unless asked for, that means there is no display.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        // With SDL_VIDEODRIVER unset and SDL settling on "dummy", asked is null and Open gives up.
        // With SDL_VIDEODRIVER=dummy the two names match, so the run goes on with that driver.
        if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            !(asked && SDL_strcmp(asked, driver) == 0)) {
            Log::Info("APP|no display (only SDL's {} video driver)", driver);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        // The result is ignored on purpose: failing here only means no controller or sensor input.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);  // optional: a desktop may lack both
        StartSdlInput(e.input);
        // The GL attributes must be set before SDL_CreateWindow, since SDL uses them to choose the
        // window's pixel format as well as the context.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own target
        // A phone's window fills the screen (the size asked for is what it leaves when toggled off).
        fullscreen_ = kPhoneBuild;
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("KARVELO TUNDA ZORMEK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   flags);
        if (!window_) {
            Log::Info("APP|no window ({})", SDL_GetError());
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            Log::Warn("APP|no GL context ({})", SDL_GetError());
            return false;
        }
        // The swap interval applies to the current context, which SDL_GL_CreateContext has just
        // set. vsync_ remembers the setting so that Present can notice a change.
        SDL_GL_SetSwapInterval(e.quality.vSync ? 1 : 0);
        vsync_ = e.quality.vSync;
        if (e.quality.neverSleep) SDL_DisableScreenSaver();
        SetGlAlive(true);
        return e.Get<RenderSystem>().InitGl(es ? GlFlavour::Es30 : GlFlavour::Desktop33);
    }

    const char* Name() const override { return "window"; }

    void PumpEvents(Engine& e) override {
        // The pump takes a plain function pointer, so the lambda captures nothing and the object
        // travels through the context argument.
        PumpSdlQueue(e, [](const SDL_Event& ev, void* self) { static_cast<WindowBackend*>(self)->OwnKeys(ev); },
                     this);
    }

    // F11 and Alt+Enter toggle fullscreen before the game sees the key.
    void OwnKeys(const SDL_Event& ev) {
        // Key repeats are dropped, or holding F11 would flip the window in and out of fullscreen.
        if (ev.type != SDL_KEYDOWN || ev.key.repeat) return;
        const SDL_Keycode k = ev.key.keysym.sym;
        const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
        // The event is not consumed: PumpSdlQueue still passes it to FeedSdlEvent afterwards.
        if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
            fullscreen_ = !fullscreen_;
            SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        }
    }

    void Present(Engine& e, const std::function<void()>& beforeSwap) override {
        // The quality setting may change while the game runs; the driver is told only when it
        // differs from the last value applied.
        if (vsync_ != e.quality.vSync) {
            vsync_ = e.quality.vSync;
            SDL_GL_SetSwapInterval(vsync_ ? 1 : 0);
        }
        int w = 0, h = 0;
        // This is the size in pixels, which on a high-DPI screen can exceed the window's own size:
        // a 1280x720 window at scale 2 gives 2560x1440. Asking every frame means resizing and
        // fullscreen toggles need no event handling here.
        SDL_GL_GetDrawableSize(window_, &w, &h);
        e.Get<RenderSystem>().Render(w, h, 0);
        // Must stay between Render and the swap, because the back buffer's contents are undefined
        // once it has been swapped.
        if (beforeSwap) beforeSwap();
        SDL_GL_SwapWindow(window_);
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool fullscreen_ = false;
    bool vsync_ = false;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(Engine& e, int width, int height, bool es) {
    auto b = std::make_unique<WindowBackend>();
    // A failed Open returns null, and the destructor cleans up as b goes out of scope.
    if (!b->Open(e, width, height, es)) return nullptr;
    return b;
}

}  // namespace engine
