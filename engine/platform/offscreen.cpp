// The offscreen back end: real GL through EGL's surfaceless platform (Mesa's software renderer here),
// drawing into a framebuffer of our own. No window and no display server are needed.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "engine/core/log.h"
#include "engine/platform/gl_backends.h"
#include "engine/platform/sdl_pump.h"
#include "engine/render/gl_resources.h"
#include "engine/render/render_system.h"

namespace engine {
namespace {

// Open does the fallible work and the destructor undoes however much of it was done. The context
// is made current without a surface, so there is no default framebuffer to draw into and fbo_
// takes the place of a window's back buffer.
class OffscreenBackend final : public Backend {
public:
    ~OffscreenBackend() override {
        // Comes first so that meshes and textures released after this point skip their GL deletes
        // instead of calling into a context that is gone.
        SetGlAlive(false);
        if (display_ != EGL_NO_DISPLAY) {
            // The context is unbound before it is destroyed, because EGL puts off destroying one
            // that is still current.
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
            eglTerminate(display_);
        }
    }

    bool Open(Engine& e, int width, int height, bool es) {
        width_ = width;
        height_ = height;
        // Asked without a display, EGL lists its client extensions, so this can be tested before
        // any display exists.
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            Log::Warn("APP|EGL has no surfaceless platform; cannot draw offscreen");
            return false;
        }
        display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
            Log::Warn("APP|EGL would not start (0x{:x})", eglGetError());
            // Cleared so that the destructor leaves alone a display that was never initialised.
            display_ = EGL_NO_DISPLAY;
            return false;
        }
        // eglCreateContext makes a context for whichever API is bound at that moment, so this has
        // to come before it.
        eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API);
        // The pbuffer bit is named because EGL otherwise looks for configs that can draw to
        // windows, which a surfaceless display has no use for.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                        EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count == 0) {
            Log::Warn("APP|EGL has no fitting config (0x{:x})", eglGetError());
            return false;
        }
        const EGLint desktopAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        const EGLint esAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, es ? esAttribs : desktopAttribs);
        if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            Log::Warn("APP|EGL context failed (0x{:x})", eglGetError());
            return false;
        }
        // Starts a new context number, so it must run before InitGl or anything else that makes
        // GPU copies.
        SetGlAlive(true);
        // The "screen": a framebuffer the renderer resolves into and pictures are read from.
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Warn("APP|offscreen framebuffer incomplete");
            return false;
        }
        return e.Get<RenderSystem>().InitGl(es ? GlFlavour::Es30 : GlFlavour::Desktop33);
    }

    const char* Name() const override { return "offscreen"; }
    void PumpEvents(Engine& e) override { PumpSdlQueue(e); }  // injected events only: there is no window
    void Present(Engine& e, const std::function<void()>& beforeSwap) override {
        e.Get<RenderSystem>().Render(width_, height_, fbo_);
        // The hook runs after the frame is drawn and while fbo_ still holds it. With no swap to
        // push the commands out, glFlush hands them to the driver.
        if (beforeSwap) beforeSwap();
        glFlush();
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    // Both names belong to context_ and go away with it, so the destructor does not delete them
    // one by one.
    GLuint fbo_ = 0, color_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<Backend> MakeOffscreenBackend(Engine& e, int width, int height, bool es) {
    auto b = std::make_unique<OffscreenBackend>();
    // On failure b is destroyed here, which runs the destructor on whatever Open had reached.
    if (!b->Open(e, width, height, es)) return nullptr;
    return b;
}

}  // namespace engine
