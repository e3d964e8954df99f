// The UI's GL side. Masks use the stencil buffer: a mask's graphic raises the stencil by one where its
// texture is not transparent, its children draw where the stencil equals their depth, and the graphic
// drawn again lowers it for what follows.
#include "engine/ui/ui_renderer.h"

#include <epoxy/gl.h>

#include <string>

#include "engine/core/log.h"
#include "engine/render/gl_program.h"
#include "engine/render/gl_resources.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {

// Draws canvases whose geometry is already batched into one mesh and a list of commands, each a
// range of indices with a texture and a stencil step. Begin binds the target and program and sets
// the state that DrawCanvas relies on, and End sets the state for what is drawn next.
// DrawToTexture wraps the same three calls around a framebuffer that is cached for each render
// texture. Without a program, DrawCanvas and DrawToTexture return at once.
const char* const kVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform vec4 uToClip;  // canvas units to clip space: scale xy, offset zw
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos.xy * uToClip.xy + uToClip.zw, 0.0, 1.0);
}
)";

// Ordinary drawing sets uClip to 0, which discards nothing. A fragment discarded while drawing a
// mask leaves the stencil as it was, and that gives the mask its shape.
const char* const kFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTex;
uniform float uClip;  // masks: texture alpha below this writes no stencil
void main() {
    vec4 t = texture(uTex, vUv);
    if (t.a < uClip) discard;
    fragColor = t * vColor;
}
)";

// Half coverage: the clip follows a glyph's or a rounded corner's drawn edge.
constexpr float kMaskClip = 0.5f;

}  // namespace

UiRenderer::UiRenderer(GlFlavour flavour) {
    // program_ stays 0 here and after a failed build, which is what Ready reports.
    if (flavour == GlFlavour::None) return;
    GLuint p = BuildProgram(flavour, kVertex, kFragment, "UI");
    if (!p) {
        Log::Error("UI|no UI shader; the UI is not drawn");
        return;
    }
    program_ = p;
    locToClip_ = glGetUniformLocation(p, "uToClip");
    locTex_ = glGetUniformLocation(p, "uTex");
    locClip_ = glGetUniformLocation(p, "uClip");
}

// The program and framebuffers go with the GL context, which may be gone by now.
UiRenderer::~UiRenderer() = default;

void UiRenderer::Begin(uint32_t framebuffer, int width, int height, bool clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    if (clear) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that a render texture gathers coverage: 0.5 drawn over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program_);
    glUniform1i(locTex_, 0);
    // The sampler reads unit 0, so the textures DrawCanvas binds must land there.
    glActiveTexture(GL_TEXTURE0);
}

// Sets fixed values and does not bring back what was in force before Begin.
void UiRenderer::End() {
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void UiRenderer::DrawCanvas(const Canvas& c) {
    const Mesh& mesh = *c.batch_;
    if (!program_ || c.commands_.empty() || mesh.indices.empty()) return;
    const Vec2 size = c.size_;
    if (!(size.x > 0 && size.y > 0)) return;
    // Canvas units have their origin at the centre, so no shift is needed: on a canvas 1920 wide,
    // x = 960 becomes 960 * 2 / 1920 = 1, the right edge.
    glUniform4f(locToClip_, 2.0f / size.x, 2.0f / size.y, 0, 0);
    BindMeshForDraw(mesh);
    const bool wide = mesh.Uses32BitIndices();
    const GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const size_t indexBytes = wide ? 4 : 2;
    if (c.usesStencil_) {
        glEnable(GL_STENCIL_TEST);
        // Clearing obeys the write mask, so it is opened first. Each canvas that uses masks starts
        // from 0, the depth of an item outside any mask.
        glStencilMask(0xFF);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // Commands in a row with the same texture bind it once.
    const Texture* bound = nullptr;
    for (const Canvas::Command& cmd : c.commands_) {
        const Texture* t = cmd.texture ? cmd.texture.get() : Texture::White().get();
        if (t != bound) {
            glBindTexture(GL_TEXTURE_2D, UploadTexture(*t, false));
            bound = t;
        }
        if (c.usesStencil_) {
            switch (cmd.kind) {
                case Canvas::ItemKind::Normal:
                    // Outside a mask the reference is 0 and everything passes; at depth 2 only
                    // pixels that both enclosing masks raised do.
                    glStencilFunc(cmd.stencilRef ? GL_EQUAL : GL_ALWAYS, cmd.stencilRef, 0xFF);
                    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                    break;
                case Canvas::ItemKind::MaskPush:
                    // Only pixels at the outer mask's level are raised, so a nested mask cannot
                    // reach beyond its parent. Overlapping triangles raise a pixel once, since it
                    // no longer equals the reference afterwards.
                    glStencilFunc(GL_EQUAL, cmd.stencilRef, 0xFF);
                    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
                    break;
                case Canvas::ItemKind::MaskPop:
                    // The push left its pixels one above its reference: a mask at depth 0 raised
                    // them to 1, so the pop tests for 1 and lowers them to 0.
                    glStencilFunc(GL_EQUAL, cmd.stencilRef + 1, 0xFF);
                    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
                    break;
            }
        }
        // Push and pop must use the same threshold, or the pop would miss pixels that the push
        // raised.
        glUniform1f(locClip_, cmd.kind == Canvas::ItemKind::Normal ? 0.0f : kMaskClip);
        const GLboolean write = cmd.colorWrite ? GL_TRUE : GL_FALSE;
        glColorMask(write, write, write, write);
        // The offset is in bytes: firstIndex 6 with 16-bit indices starts at byte 12.
        glDrawElements(GL_TRIANGLES, GLsizei(cmd.indexCount), type,
                       reinterpret_cast<const void*>(size_t(cmd.firstIndex) * indexBytes));
    }
    // The last command may have had colour writes off, which would also block a later colour
    // clear.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Returns the cached framebuffer while the texture's GL name and size are unchanged, and otherwise
// builds a new one. It leaves a new framebuffer bound but does not bind a cached one, so the
// caller binds it.
uint32_t UiRenderer::FramebufferFor(const std::shared_ptr<RenderTexture>& t) {
    // Framebuffers of textures that are gone are freed here, where a context is current.
    for (size_t i = 0; i < targets_.size();) {
        if (targets_[i].texture.expired()) {
            glDeleteFramebuffers(1, &targets_[i].fbo);
            glDeleteRenderbuffers(1, &targets_[i].depthStencil);
            // The last entry fills the gap, so i stays put to check that one too.
            targets_[i] = targets_.back();
            targets_.pop_back();
        } else {
            ++i;
        }
    }
    const GLuint color = UploadTexture(*t, false);  // makes the texture's own storage when it has none
    for (TargetFbo& f : targets_)
        if (f.texture.lock() == t) {
            if (f.colorName == color && f.width == t->Width() && f.height == t->Height()) return f.fbo;
            glDeleteFramebuffers(1, &f.fbo);
            glDeleteRenderbuffers(1, &f.depthStencil);
            f = targets_.back();
            targets_.pop_back();
            // Removing an entry invalidates the loop over targets_, so it has to end here.
            break;
        }
    TargetFbo f;
    f.texture = t;
    f.colorName = color;
    f.width = t->Width();
    f.height = t->Height();
    glGenFramebuffers(1, &f.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glGenRenderbuffers(1, &f.depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, f.depthStencil);
    // Masks need the stencil bits, which share this buffer with depth.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, f.width, f.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, f.depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("UI|canvas target {}x{} is incomplete", f.width, f.height);
    targets_.push_back(f);
    return f.fbo;
}

void UiRenderer::DrawToTexture(const Canvas& c) {
    if (!program_ || !c.targetTexture) return;
    const std::shared_ptr<RenderTexture>& t = c.targetTexture;
    const uint32_t fbo = FramebufferFor(t);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The canvas's own clear colour is used here, so Begin is told not to clear: it would fill
    // with opaque black.
    if (c.clearTarget) {
        glClearColor(c.clearColor.r, c.clearColor.g, c.clearColor.b, c.clearColor.a);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    Begin(fbo, t->Width(), t->Height(), false);
    DrawCanvas(c);
    End();
    // The smaller levels are made from the finished image, so this has to follow the drawing.
    if (t->mipmaps) {
        glBindTexture(GL_TEXTURE_2D, UploadTexture(*t, false));
        glGenerateMipmap(GL_TEXTURE_2D);
    }
}

}  // namespace engine
