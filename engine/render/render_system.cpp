#include "engine/render/render_system.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "engine/render/gl_program.h"
#include "engine/render/gl_resources.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_settings.h"
#include "engine/render/shaders.h"
#include "engine/render/trail_renderer.h"
#include "engine/platform/code_pages.h"

namespace engine {

namespace {

struct Program {
    GLuint id = 0;
    // Looked up by C string without making a std::string, so drawing allocates nothing.
    std::vector<std::pair<std::string, GLint>> locations;
    GLint Loc(const char* name) {
        for (const auto& [n, l] : locations)
            if (std::strcmp(n.c_str(), name) == 0) return l;
        GLint l = glGetUniformLocation(id, name);
        locations.emplace_back(name, l);
        return l;
    }
};

// The built-in and custom programs; the flavour comes from the context in use.
Program Link(GlFlavour flavour, const char* vs, const std::string& fs, const std::string& what) {
    Program p;
    p.id = BuildProgram(flavour, vs, fs, what);
    return p;
}

void SetColor(Program& p, const char* name, Color c) {
    GLint l = p.Loc(name);
    if (l >= 0) glUniform4f(l, c.r, c.g, c.b, c.a);
}
void SetRgb(Program& p, const char* name, Color c, float scale = 1) {
    GLint l = p.Loc(name);
    if (l >= 0) glUniform3f(l, c.r * scale, c.g * scale, c.b * scale);
}
void SetVec3(Program& p, const char* name, Vec3 v) {
    GLint l = p.Loc(name);
    if (l >= 0) glUniform3f(l, v.x, v.y, v.z);
}
void SetFloat(Program& p, const char* name, float v) {
    GLint l = p.Loc(name);
    if (l >= 0) glUniform1f(l, v);
}
void SetInt(Program& p, const char* name, int v) {
    GLint l = p.Loc(name);
    if (l >= 0) glUniform1i(l, v);
}
void SetMat(Program& p, const char* name, const Mat4& m) {
    GLint l = p.Loc(name);
    if (l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(m));
}

int ShadowSize(ShadowResolution r) {
    switch (r) {
        case ShadowResolution::Low: return 512;
        case ShadowResolution::Medium: return 1024;
        case ShadowResolution::High: return 2048;
        case ShadowResolution::VeryHigh: return 4096;
    }
    return 1024;
}

}  // namespace

// The lit and unlit programs, one per set of features (shaders.h): SHADOWS 0-2 times five switches,
// and SHADE 0-3 times two. Each is built the first time a draw needs it.
constexpr int kLitVariants = 3 * 32, kUnlitVariants = 4 * 4;

struct GlState {
    GlFlavour flavour = GlFlavour::None;
    Program lit[kLitVariants], unlit[kUnlitVariants], shadow, sky, copy;
    struct Custom {
        ShaderSource source;
        Program program;
    };
    std::unordered_map<std::string, Custom> custom;
    GLuint emptyVao = 0;
    GLuint instanceVbo = 0;
    size_t instanceCapacity = 0;
    bool anisotropy = false;
    bool software = false;
    std::shared_ptr<Texture> cloudMap;

    // Screen cameras draw here (scaled and multi-sampled as the quality asks), then it is resolved.
    GLuint mainFbo = 0, mainColor = 0, mainDepth = 0;
    int mainW = 0, mainH = 0, mainSamples = -1;
    GLuint resolveFbo = 0, resolveColor = 0;
    // Below the automatic render scale the screen cameras draw here instead, then it is scaled up into
    // the screen target before the overlays, so the HUD keeps every pixel. Multi-sampled, it resolves
    // into sceneTex first; otherwise sceneTex is its colour.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0, sceneTex = 0, sceneResolveFbo = 0;
    int sceneW = 0, sceneH = 0, sceneSamples = -1;
    // The half-resolution pass for soft sprites of a scaled scene: colour over clear, depth halved.
    GLuint halfFbo = 0, halfTex = 0, halfDepth = 0;
    int halfW = 0, halfH = 0;
    int screenW = 0, screenH = 0;
    GLuint screenFbo = 0;

    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowW = 0, shadowH = 0;
    Mat4 shadowMatrix[2]{Mat4(1), Mat4(1)};
    float cascadeFar[2]{0, 0};
    float cascadeTexel[2]{0, 0};
    int cascades = 0;

    std::vector<DrawItem> items;
    std::vector<Camera*> cameras;
    std::vector<uint32_t> opaque, transparent, casters, visible;
    std::vector<Bounds> swept;  // per draw item: where its shadow can fall
    std::vector<Mat4> instances;
    std::vector<float> distances;
    std::vector<uint8_t> bands;  // opaque draws: how far from the camera, in doubling steps
    std::vector<Light*> lamps;   // this camera's spot and point lamps whose light can reach its view

    // The warm-up: what it draws, the stand-in for effects with nothing live, and every program and
    // material state drawn so far (a few dozen keys; one is added only the first time it is met).
    std::vector<Renderer*> warmRenderers;
    std::vector<Camera*> warmCameras;
    std::shared_ptr<Mesh> warmQuad;
    std::vector<uint64_t> seenStates;
    double warmedAt = 0;
    size_t filesAfterRelease = 0;  // the process's resident file pages after ReleaseCompilerCode's last pass

    GLuint timer[2]{0, 0};
    bool timerUsed[2]{false, false};
    int timerIndex = 0;
    bool timers = false;

    ~GlState() {
        // The context may be gone already when the App closes; the driver frees everything with it.
    }
};

namespace {

Program& BuildVariant(GlState& g, Program& p, Program& plainest, const std::string& defines, const char* fragment,
                      const std::string& what) {
    if (p.id) return p;
    p = Link(g.flavour, shaders::MeshVertex, defines + shaders::LampsGlsl + fragment, what);
    // A variant that does not build draws as the plainest one (its error is logged once, here).
    if (!p.id && &p != &plainest) p.id = plainest.id;
    return p;
}

// Variant v of the lit program: SHADOWS is v % 3, then NORMAL_MAP, DETAIL, WATER, SPECULAR and LAMPS.
Program& LitProgram(GlState& g, int v) {
    if (g.lit[v].id) return g.lit[v];
    int f = v / 3;
    std::string defines = fmt::format("#define SHADOWS {}\n#define NORMAL_MAP {}\n#define DETAIL {}\n#define WATER {}\n"
                                      "#define SPECULAR {}\n#define LAMPS {}\n",
                                      v % 3, f & 1, (f >> 1) & 1, (f >> 2) & 1, (f >> 3) & 1, (f >> 4) & 1);
    return BuildVariant(g, g.lit[v], g.lit[0], defines, shaders::LitFragment, fmt::format("Lit {}", v));
}

// Variant v of the unlit program: SHADE is v % 4, then EDGE_NOISE and LAMPS.
Program& UnlitProgram(GlState& g, int v) {
    if (g.unlit[v].id) return g.unlit[v];
    std::string defines = fmt::format("#define SHADE {}\n#define EDGE_NOISE {}\n#define LAMPS {}\n", v % 4, (v >> 2) & 1,
                                      (v >> 3) & 1);
    return BuildVariant(g, g.unlit[v], g.unlit[0], defines, shaders::UnlitFragment, fmt::format("Unlit {}", v));
}

// Which features a material's draw needs. shadowMode is the frame's (0 off, 1, 2): the variant with
// shadows serves every camera, one that draws none (a mirror) turning the lookup off by uniform, so a
// material has one variant per frame whichever camera draws it. lamps: some lamp reaches the draw.
int LitVariant(const Material& m, int shadowMode, bool receiveShadows, bool lamps) {
    int features = (m.normalMap ? 1 : 0) | (m.detailMap ? 2 : 0) | (m.reflectivity > 0 ? 4 : 0) |
                   (m.smoothness > 0 ? 8 : 0) | (lamps ? 16 : 0);
    return (receiveShadows ? shadowMode : 0) + 3 * features;
}

int UnlitVariant(const Material& m, bool lamps) {
    int shade = m.shade > 2.5f ? 3 : m.shade > 1.5f ? 2 : m.shade > 0.5f ? 1 : 0;
    return shade + (m.edgeNoise > 0 ? 4 : 0) + (lamps ? 8 : 0);
}

}  // namespace

RenderSystem::RenderSystem(Engine& e) : engine_(e) {}
RenderSystem::~RenderSystem() = default;

void RenderSystem::Add(Renderer* r) {
    if (renderersGone_ > 64 && 2 * renderersGone_ > renderers_.size()) CloseRendererGaps();  // nothing draws
    r->listIndex_ = renderers_.size();
    renderers_.push_back(r);
}
void RenderSystem::Remove(Renderer* r) {
    const size_t i = r->listIndex_;
    if (i >= renderers_.size() || renderers_[i] != r) return;
    renderers_[i] = nullptr;
    ++renderersGone_;
}
void RenderSystem::CloseRendererGaps() {
    if (renderersGone_ == 0) return;
    std::erase(renderers_, nullptr);
    for (size_t i = 0; i < renderers_.size(); ++i) renderers_[i]->listIndex_ = i;
    renderersGone_ = 0;
}
void RenderSystem::Add(Camera* c) { cameras_.push_back(c); }
void RenderSystem::Remove(Camera* c) { std::erase(cameras_, c); }
void RenderSystem::Add(Light* l) { lights_.push_back(l); }
void RenderSystem::Remove(Light* l) { std::erase(lights_, l); }

bool RenderSystem::InitGl(GlFlavour flavour) {
    // Custom shaders registered before the context existed are kept; they are built on first use.
    std::unordered_map<std::string, GlState::Custom> custom;
    if (gl_) custom = std::move(gl_->custom);
    gl_ = std::make_unique<GlState>();
    gl_->custom = std::move(custom);
    flavour_ = flavour;
    GlState& g = *gl_;
    g.flavour = flavour;
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    g.software = renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    // Anisotropic filtering stalls the software rasteriser: only real GPUs get it, and blending mips.
    g.anisotropy = !g.software && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    SetMipBlending(!g.software);
    g.timers = flavour == GlFlavour::Desktop33 && (epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_timer_query"));
    Log::Info("RENDER|{} on {} ({})", flavour == GlFlavour::Es30 ? "OpenGL ES 3.0" : "OpenGL 3.3",
              renderer, reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    // The plainest of each is built now, to know the shaders work; the others on first use.
    LitProgram(g, 0);
    UnlitProgram(g, 0);
    g.shadow = Link(g.flavour, shaders::ShadowVertex, shaders::ShadowFragment, "Shadow");
    g.sky = Link(g.flavour, shaders::FullscreenVertex, shaders::SkyFragment, "Sky");
    g.copy = Link(g.flavour, shaders::FullscreenVertex, shaders::CopyFragment, "Copy");
    if (!g.lit[0].id || !g.unlit[0].id || !g.shadow.id || !g.sky.id || !g.copy.id) {
        Log::Error("RENDER|built-in shaders failed; nothing will be drawn");
        gl_.reset();
        flavour_ = GlFlavour::None;
        return false;
    }
    glGenVertexArrays(1, &g.emptyVao);
    glGenBuffers(1, &g.instanceVbo);
    if (g.timers) glGenQueries(2, g.timer);
    for (auto& [name, c] : g.custom) c.program = Program{};
    return true;
}

int RenderSystem::BuildShaderVariants() {
    if (!gl_ || flavour_ == GlFlavour::None) return 0;
    GlState& g = *gl_;
    int failed = 0;
    for (int v = 1; v < kLitVariants; ++v) failed += LitProgram(g, v).id == g.lit[0].id;
    for (int v = 1; v < kUnlitVariants; ++v) failed += UnlitProgram(g, v).id == g.unlit[0].id;
    return failed;
}

int RenderSystem::AddOverlayPass(OverlayPass pass) {
    overlays_.emplace_back(nextOverlayId_, std::move(pass));
    return nextOverlayId_++;
}

void RenderSystem::RemoveOverlayPass(int id) {
    std::erase_if(overlays_, [id](const auto& p) { return p.first == id; });
}

void RenderSystem::RegisterShader(const std::string& name, ShaderSource source) {
    if (!gl_) gl_ = std::make_unique<GlState>();  // kept until a context exists
    gl_->custom[name] = GlState::Custom{std::move(source), Program{}};
}

bool RenderSystem::HasShader(const std::string& name) const {
    return name == "Lit" || name == "Unlit" || (gl_ && gl_->custom.count(name));
}

namespace {

Program* CustomProgram(GlState& g, const std::string& name) {
    auto it = g.custom.find(name);
    if (it == g.custom.end()) return nullptr;
    GlState::Custom& c = it->second;
    if (!c.program.id) {
        std::string body = c.source.fullscreen ? shaders::CustomFullscreenPrelude : shaders::CustomMeshPrelude;
        if (c.source.lamps && !c.source.fullscreen) body += shaders::LampsGlsl;
        body += c.source.fragment;
        c.program = Link(g.flavour, c.source.fullscreen ? shaders::FullscreenVertex : shaders::MeshVertex, body, name);
        if (!c.program.id) c.program.id = g.copy.id;  // a broken shader draws as a plain copy, once logged
    }
    return &c.program;
}

void BindTexture(Program& p, const char* name, int unit, const Texture* t, bool anisotropy) {
    GLint l = p.Loc(name);
    if (l < 0) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, UploadTexture(t ? *t : *Texture::White(), anisotropy));
    glUniform1i(l, unit);
}

// What the software rasteriser builds a shader variant for: the program, the blend and depth state,
// the target's kind and each bound texture's sampling state.
uint64_t TextureCode(const Texture* t) {
    if (!t) return 1;
    return 2 | uint64_t(t->filter) << 2 | uint64_t(t->wrap) << 4 | uint64_t(t->mipmaps) << 5 | uint64_t(t->srgb) << 6;
}

uint64_t DrawStateKey(GLuint program, const Material& m, bool toTexture) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(program);
    mix(uint64_t(m.blend) | uint64_t(m.depthWrite) << 2 | uint64_t(m.doubleSided) << 3 | uint64_t(toTexture) << 4);
    mix(TextureCode(m.mainTexture.get()));
    mix(TextureCode(m.normalMap.get()));
    mix(TextureCode(m.detailMap.get()));
    for (const auto& kv : m.Textures()) mix(TextureCode(kv.second.get()));
    return h;
}

// Material parameters common to the built-in and custom shaders.
void ApplyMaterial(Program& p, const Material& m, bool anisotropy) {
    SetColor(p, "uColor", m.color);
    SetColor(p, "_Color", m.color);
    GLint to = p.Loc("uTilingOffset");
    if (to >= 0) glUniform4f(to, m.tiling.x, m.tiling.y, m.offset.x, m.offset.y);
    SetFloat(p, "uSmoothness", m.smoothness);
    SetFloat(p, "uMetallic", m.metallic);
    SetFloat(p, "uEdgeNoise", m.edgeNoise);
    SetFloat(p, "uReflectivity", m.reflectivity);
    Color em = m.emissionOn ? m.emission : Color{0, 0, 0, 0};
    SetColor(p, "uEmission", em);
    BindTexture(p, "uMainTex", 0, m.mainTexture.get(), anisotropy);
    BindTexture(p, "_MainTex", 0, m.mainTexture.get(), anisotropy);
    // Units a material leaves empty still get the one white texture rather than whatever the last
    // material left there: the software rasteriser compiles a shader variant for every combination
    // of bound texture states it meets (a stall of a few hundred ms and megabytes kept each).
    BindTexture(p, "uNormalMap", 1, m.normalMap.get(), anisotropy);
    BindTexture(p, "uDetailMap", 3, m.detailMap.get(), anisotropy);
    int unit = 4;
    for (const auto& [k, v] : m.Floats()) SetFloat(p, k.c_str(), v);
    for (const auto& [k, v] : m.Colors()) SetColor(p, k.c_str(), v);
    for (const auto& [k, v] : m.Textures()) BindTexture(p, k.c_str(), unit++, v.get(), anisotropy);
}

void SetBlend(BlendMode b) {
    switch (b) {
        case BlendMode::Opaque: glDisable(GL_BLEND); break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
    }
}

void EnsureInstances(GlState& g, size_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    if (count > g.instanceCapacity) {
        g.instanceCapacity = std::max<size_t>(count, g.instanceCapacity * 2);
        g.instanceCapacity = std::max<size_t>(g.instanceCapacity, 256);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(g.instanceCapacity * sizeof(Mat4)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(Mat4)), g.instances.data());
}

// Draws count instances of the mesh whose model matrices start at instance index first.
void DrawInstanced(GlState& g, const Mesh& mesh, size_t first, size_t count, RenderStats& stats) {
    BindMeshForDraw(mesh);
    glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
    for (int c = 0; c < 4; ++c) {
        GLuint loc = GLuint(4 + c);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                              reinterpret_cast<const void*>(first * sizeof(Mat4) + size_t(c) * sizeof(Vec4)));
        glVertexAttribDivisor(loc, 1);
    }
    GLenum type = mesh.Uses32BitIndices() ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh.indices.size()), type, nullptr, GLsizei(count));
    stats.drawCalls += 1;
    stats.triangles += int(mesh.TriangleCount() * count);
}

GLuint MakeLinearTexture(int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// A renderbuffer of the format, multi-sampled as asked (0: single), attached to the bound framebuffer.
GLuint AttachRenderbuffer(GLenum attachment, GLenum format, int samples, int w, int h) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
    return rb;
}

void EnsureTarget(GlState& g, int w, int h, int samples) {
    if (g.mainFbo && g.mainW == w && g.mainH == h && g.mainSamples == samples) return;
    if (g.mainFbo) {
        glDeleteFramebuffers(1, &g.mainFbo);
        glDeleteRenderbuffers(1, &g.mainColor);
        glDeleteRenderbuffers(1, &g.mainDepth);
        if (g.resolveFbo) {
            glDeleteFramebuffers(1, &g.resolveFbo);
            glDeleteTextures(1, &g.resolveColor);
            g.resolveFbo = g.resolveColor = 0;
        }
    }
    g.mainW = w;
    g.mainH = h;
    g.mainSamples = samples;
    glGenFramebuffers(1, &g.mainFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.mainFbo);
    g.mainColor = AttachRenderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, samples, w, h);
    // With stencil, so the overlay passes can clip (UI masks).
    g.mainDepth = AttachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, samples, w, h);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("RENDER|the screen target {}x{} ({} samples) is incomplete", w, h, samples);
}

void DropScene(GlState& g) {
    if (!g.sceneFbo) return;
    glDeleteFramebuffers(1, &g.sceneFbo);
    if (g.sceneColor) glDeleteRenderbuffers(1, &g.sceneColor);
    glDeleteRenderbuffers(1, &g.sceneDepth);
    glDeleteTextures(1, &g.sceneTex);
    if (g.sceneResolveFbo) glDeleteFramebuffers(1, &g.sceneResolveFbo);
    g.sceneFbo = g.sceneColor = g.sceneDepth = g.sceneTex = g.sceneResolveFbo = 0;
    g.sceneW = g.sceneH = 0;
    g.sceneSamples = -1;
}

// Made again only when the scale steps (every few seconds at most), so a steady frame allocates nothing.
void EnsureScene(GlState& g, int w, int h, int samples) {
    if (g.sceneFbo && g.sceneW == w && g.sceneH == h && g.sceneSamples == samples) return;
    DropScene(g);
    g.sceneW = w;
    g.sceneH = h;
    g.sceneSamples = samples;
    g.sceneTex = MakeLinearTexture(w, h);
    glGenFramebuffers(1, &g.sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneFbo);
    if (samples > 0)
        g.sceneColor = AttachRenderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, samples, w, h);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.sceneTex, 0);
    g.sceneDepth = AttachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, samples, w, h);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("RENDER|the scaled scene target {}x{} ({} samples) is incomplete", w, h, samples);
    if (samples > 0) {
        glGenFramebuffers(1, &g.sceneResolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, g.sceneResolveFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.sceneTex, 0);
    }
}

// A texture drawn over the whole of a framebuffer by the copy program, with the caller's blending:
// the scaled scene onto the target, the half-resolution dust onto the scene.
void CopyOver(GlState& g, GLuint tex, GLuint fbo, int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(g.copy.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    SetInt(g.copy, "_MainTex", 0);
    glBindVertexArray(g.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, shaders::kFullscreenVertices);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void EnsureHalf(GlState& g, int w, int h) {
    if (g.halfFbo && g.halfW == w && g.halfH == h) return;
    if (g.halfFbo) {
        glDeleteFramebuffers(1, &g.halfFbo);
        glDeleteTextures(1, &g.halfTex);
        glDeleteRenderbuffers(1, &g.halfDepth);
    }
    g.halfW = w;
    g.halfH = h;
    g.halfTex = MakeLinearTexture(w, h);
    glGenFramebuffers(1, &g.halfFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.halfFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.halfTex, 0);
    // The scene's own depth format: a depth blit copies only between equal formats.
    g.halfDepth = AttachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, 0, w, h);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error("RENDER|the half-resolution sprite target {}x{} is incomplete", w, h);
}

// A plain texture the multi-sampled target resolves into, readable and scalable: only a target of
// another size than the screen needs it (a 1280 x 720 one is 3.7 MB the software renderer keeps).
void EnsureResolve(GlState& g) {
    if (g.resolveFbo) return;
    int w = g.mainW, h = g.mainH;
    glGenFramebuffers(1, &g.resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.resolveFbo);
    g.resolveColor = MakeLinearTexture(w, h);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.resolveColor, 0);
}

void EnsureShadowMap(GlState& g, int size, int cascades) {
    int w = size * cascades, h = size;
    if (g.shadowFbo && g.shadowW == w && g.shadowH == h) return;
    if (g.shadowFbo) {
        glDeleteFramebuffers(1, &g.shadowFbo);
        glDeleteTextures(1, &g.shadowTex);
    }
    g.shadowW = w;
    g.shadowH = h;
    glGenTextures(1, &g.shadowTex);
    glBindTexture(GL_TEXTURE_2D, g.shadowTex);
    // The software rasteriser keeps 24-bit depth in 32 bits: 16 bits halve the map (8 MB at 2048 x
    // 1024) and what each tap reads, with steps of under a centimetre over the cascade's depth.
    if (g.software)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &g.shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
}

// Tileable fractal value noise for the sky's clouds, made once on the CPU.
std::shared_ptr<Texture> MakeCloudMap() {
    constexpr int N = 128;
    auto hash = [](int x, int y, int period, uint32_t seed) {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return float((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
    };
    auto value = [&](float u, float v, int cells, uint32_t seed) {
        float x = u * float(cells), y = v * float(cells);
        int ix = int(std::floor(x)), iy = int(std::floor(y));
        float fx = x - float(ix), fy = y - float(iy);
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        float a = hash(ix, iy, cells, seed), b = hash(ix + 1, iy, cells, seed);
        float c = hash(ix, iy + 1, cells, seed), d = hash(ix + 1, iy + 1, cells, seed);
        float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
        return top + (bottom - top) * fy;
    };
    auto t = std::make_shared<Texture>(N, N, true, false);
    t->wrap = WrapMode::Repeat;
    t->filter = FilterMode::Trilinear;
    t->name = "CloudMap";
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            float u = (float(x) + 0.5f) / N, v = (float(y) + 0.5f) / N;
            float sum = 0, amp = 0.5f, norm = 0;
            for (int o = 0; o < 4; ++o) {
                sum += amp * value(u, v, 4 << o, uint32_t(o) * 17u + 5u);
                norm += amp;
                amp *= 0.5f;
            }
            float n = sum / norm;
            t->SetPixel(x, y, {n, n, n, 1});
        }
    t->Apply();
    return t;
}

Color Scaled(Color c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

float Luma(Color c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// The eye's gain for this frame's light (see RenderSettings::adaptation): what a level surface gets
// from the sky's ambient and the sun, against a clear noon's.
float Adaptation(const RenderSettings& rs, Color sunColor, Vec3 sunDir) {
    if (!rs.adaptation) return 1;
    float level = Luma(rs.ambientSky) * rs.ambientIntensity + Luma(sunColor) * std::max(-sunDir.y, 0.0f);
    if (!(level > 1e-4f)) return RenderSettings::AdaptationMax;
    return std::clamp(std::pow(RenderSettings::AdaptationReference / level, 0.95f), 1.0f, RenderSettings::AdaptationMax);
}

Light* FindSun(Engine& e, const std::vector<Light*>& lights) {
    RenderSettings& rs = e.Get<RenderSettings>();
    if (Light* s = rs.sun.Get(); s && s->ActiveAndEnabled()) return s;
    for (Light* l : lights)
        if (l->type == LightType::Directional) return l;
    return nullptr;
}

// The light-space projection of one cascade: a box around the camera frustum slice [n, f], long enough
// towards the sun to catch casters behind the camera, snapped to whole shadow texels so it does not swim.
const Mesh& CasterMesh(const DrawItem& d) {
    return d.shadowMesh ? *d.shadowMesh : *d.mesh;
}

// How far below a caster its shadow may still land: the ground's relief round it, m.
constexpr float ShadowRelief = 10;

Mat4 CascadeMatrix(const Mat4& invView, float fovY, float aspect, float n, float f, Vec3 sunDir, int size,
                   float& radiusOut) {
    float ty = std::tan(glm::radians(fovY) * 0.5f), tx = ty * aspect;
    Vec3 corners[8];
    int k = 0;
    for (float d : {n, f})
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sx = -1; sx <= 1; sx += 2) corners[k++] = Vec3(invView * Vec4(sx * tx * d, sy * ty * d, d, 1));
    Vec3 centre(0);
    for (const Vec3& c : corners) centre += c / 8.0f;
    float radius = 0;
    for (const Vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    radius = std::ceil(radius * 16) / 16;
    radiusOut = radius;
    Vec3 up = std::abs(sunDir.y) > 0.99f ? kForward : kUp;
    Mat4 view = glm::lookAtLH(centre - sunDir * (radius + 200.0f), centre, up);
    Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0f, 2 * radius + 400.0f);
    Mat4 vp = proj * view;
    // Snap the origin to the texel grid.
    Vec4 o = vp * Vec4(0, 0, 0, 1);
    float texels = size * 0.5f;
    Vec2 snapped = glm::round(Vec2(o) * texels) / texels;
    Mat4 fix = glm::translate(Mat4(1), Vec3(snapped - Vec2(o), 0));
    return fix * vp;
}

// The software rasteriser's shader compiler runs in bursts, while variants are built (the menu's
// first frames, the warm-up, a state first met later) and idles in between, yet each page of its code
// it touched stays counted in the process's memory: some 50 MB, 25 MB again after any later burst.
// They go back to the page cache after the warm-up and after any frame in which the process's file
// pages grew by 2 MB (a counter read each frame for some microseconds; a pass costs about a ms).
void ReleaseCompilerCode(GlState& g, bool always) {
    if (!g.software) return;
    size_t files = FileResidentBytes();
    if (!always && files < g.filesAfterRelease + (2u << 20)) {
        g.filesAfterRelease = std::min(g.filesAfterRelease, files);
        return;
    }
    auto started = std::chrono::steady_clock::now();
    size_t bytes = ReleaseLibraryCode("libLLVM");
    g.filesAfterRelease = FileResidentBytes();
    if (bytes >= (4u << 20))
        Log::Info("RENDER|compiler code given back: {:.1f} MB in {:.1f} ms", double(bytes) / (1 << 20),
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace

void RenderSystem::CollectWarmUp(const Camera& cam, const CameraView& view, std::vector<DrawItem>& out) {
    GlState& g = *gl_;
    if (!g.warmQuad) g.warmQuad = Mesh::Quad();
    for (Renderer* r : g.warmRenderers) {
        if (!(cam.cullingMask & (1u << (r->GetNode().Layer() & 31)))) continue;
        const Renderer& base = *r;
        if (auto* m = dynamic_cast<MeshRenderer*>(r)) {
            if (!m->mesh || !m->material || m->mesh->indices.empty()) continue;
            const Mat4& model = r->GetNode().LocalToWorld();
            out.push_back(base.Item(m->mesh.get(), m->material.get(), model));
            if (m->farMesh && !m->farMesh->indices.empty())
                out.push_back(base.Item(m->farMesh.get(), m->material.get(), model));
        } else if (auto* p = dynamic_cast<ParticleSystem*>(r)) {
            if (p->material) out.push_back(base.Item(g.warmQuad.get(), p->material.get(), Mat4(1)));
        } else if (auto* t = dynamic_cast<TrailRenderer*>(r)) {
            if (t->material) out.push_back(base.Item(g.warmQuad.get(), t->material.get(), Mat4(1)));
        } else {
            r->Collect(view, out);
        }
    }
}

// The one-pixel pass of the warm-up, before the frame itself is drawn as any other.
void RenderSystem::WarmUpPass(int screenWidth, int screenHeight, uint32_t screenFramebuffer) {
    GlState& g = *gl_;
    const bool draw = warmUp_ == WarmDraw;
    warmUp_ = WarmNone;
    g.warmedAt = engine_.time.realTime;
    warmedUp_ = true;
    coldSinceWarm_ = 0;
    if (!draw) return;
    // Every renderer of the scenes, the inactive ones too, and any enabled one outside them.
    g.warmRenderers.clear();
    engine_.FindComponents<Renderer>(g.warmRenderers, true);
    CloseRendererGaps();
    for (Renderer* r : renderers_)
        if (std::find(g.warmRenderers.begin(), g.warmRenderers.end(), r) == g.warmRenderers.end())
            g.warmRenderers.push_back(r);
    auto started = std::chrono::steady_clock::now();
    warmPass_ = true;
    Render(screenWidth, screenHeight, screenFramebuffer);
    warmPass_ = false;
    Log::Info("RENDER|warm-up: {} renderers, {} draw states, {} triangles, {:.0f} ms", g.warmRenderers.size(),
              g.seenStates.size(), stats_.triangles,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    g.warmRenderers.clear();
    stats_ = {};
    ReleaseCompilerCode(g, true);
}

void RenderSystem::Render(int screenWidth, int screenHeight, uint32_t screenFramebuffer) {
    stats_ = {};
    if (flavour_ == GlFlavour::None || !gl_) return;
    GlState& g = *gl_;
    if (warmUp_ != WarmNone && !warmPass_) WarmUpPass(screenWidth, screenHeight, screenFramebuffer);
    const bool warm = warmPass_;
    const QualitySettings& q = engine_.quality;
    RenderSettings& rs = engine_.Get<RenderSettings>();

    if (g.timers && !warm) {
        int prev = g.timerIndex ^ 1;
        if (g.timerUsed[prev]) {
            GLint ready = 0;
            glGetQueryObjectiv(g.timer[prev], GL_QUERY_RESULT_AVAILABLE, &ready);
            if (ready) {
                GLuint64 ns = 0;
                glGetQueryObjectui64v(g.timer[prev], GL_QUERY_RESULT, &ns);
                gpuMs_ = double(ns) / 1e6;
            }
        }
        glBeginQuery(GL_TIME_ELAPSED, g.timer[g.timerIndex]);
    }

    float scale = std::clamp(q.resolutionScale, 0.25f, 1.0f);
    int mw = std::max(1, int(screenWidth * scale)), mh = std::max(1, int(screenHeight * scale));
    // Multi-sampling is nearly free on a phone's tiled GPU but doubles the frame on the software
    // rasteriser, which only tests and pictures ever use: there the edges stay aliased.
    int samples = (q.antiAliasing >= 2 && !g.software) ? std::min(q.antiAliasing, 4) : 0;
    EnsureTarget(g, mw, mh, samples);
    // The automatic render scale shrinks what the screen cameras draw, never the target the HUD draws in.
    float sceneScale = std::clamp(q.sceneScale, 0.25f, 1.0f);
    int sw = std::max(1, int(std::lround(mw * sceneScale))), sh = std::max(1, int(std::lround(mh * sceneScale)));
    bool scaled = sw < mw || sh < mh;
    if (scaled) EnsureScene(g, sw, sh, samples);
    else DropScene(g);
    bool sceneDrawn = false;
    g.screenW = screenWidth;
    g.screenH = screenHeight;
    g.screenFbo = screenFramebuffer;

    std::vector<Camera*>& cams = g.cameras;
    cams.assign(cameras_.begin(), cameras_.end());
    if (warm) {
        // Cameras drawn by hand into a texture (a mirror) are off between their frames: they warm too.
        g.warmCameras.clear();
        engine_.FindComponents<Camera>(g.warmCameras, true);
        for (Camera* c : g.warmCameras)
            if (c->targetTexture && std::find(cams.begin(), cams.end(), c) == cams.end()) cams.push_back(c);
    }
    std::sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });

    Light* sun = FindSun(engine_, lights_);
    Vec3 sunDir = sun ? sun->GetNode().Forward() : Vec3(0, -1, 0);
    Color sunColor = sun ? Color{sun->color.r * sun->intensity, sun->color.g * sun->intensity,
                                 sun->color.b * sun->intensity, 1}
                         : Color{0, 0, 0, 1};
    bool shadows = sun && sun->shadows != LightShadows::None && q.shadows != ShadowMode::Off;
    int shadowMode = !shadows ? 0 : (sun->shadows == LightShadows::Soft && q.shadows == ShadowMode::HardAndSoft) ? 2 : 1;
    // The software rasteriser pays per pixel for every tap: there one filtered tap (itself a 2 x 2
    // comparison) gives the soft edge, a texel wide instead of two, for a quarter of the cost.
    if (shadowMode == 2 && g.software) shadowMode = 1;
    float fogDensity = rs.fog ? rs.fogDensity : 0.0f;
    float adapt = Adaptation(rs, sunColor, sunDir);
    Color envSun = Scaled(sunColor, adapt), envFog = Scaled(rs.fogColor, adapt);
    float amb = rs.ambientIntensity * adapt;
    // What standing water mirrors: the sky's blue overhead, the fog's colour at the horizon.
    float skyDay = 0.35f + 0.65f * glm::smoothstep(-0.15f, 0.3f, std::clamp(-sunDir.y, -0.2f, 1.0f));
    float skyGain = rs.sky.exposure * 0.75f * std::sqrt(adapt) * skyDay * 2;
    Color skyZenith{0.22f * rs.sky.tint.r * skyGain, 0.42f * rs.sky.tint.g * skyGain, 0.85f * rs.sky.tint.b * skyGain, 1};

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);

    for (Camera* cam : cams) {
        stats_.cameras++;
        RenderTexture* rt = cam->targetTexture.get();
        int w = rt ? rt->Width() : scaled ? sw : mw, h = rt ? rt->Height() : scaled ? sh : mh;
        GLuint fbo = rt ? RenderTargetFramebuffer(*rt) : scaled ? g.sceneFbo : g.mainFbo;
        sceneDrawn = sceneDrawn || !rt;
        float aspect = float(w) / float(h);
        Node& cn = cam->GetNode();
        Mat4 camWorld = glm::translate(Mat4(1), cn.Position()) * glm::mat4_cast(cn.Rotation());
        Mat4 view = glm::inverse(camWorld);
        Mat4 proj = cam->orthographic ? glm::orthoLH_NO(-cam->orthographicSize * aspect, cam->orthographicSize * aspect,
                                                        -cam->orthographicSize, cam->orthographicSize,
                                                        cam->nearClip, cam->farClip)
                                      : glm::perspectiveLH_NO(glm::radians(cam->fieldOfView), aspect, cam->nearClip,
                                                              cam->farClip);
        Mat4 viewProj = proj * view;
        auto planes = FrustumPlanes(viewProj);

        CameraView cv;
        cv.position = cn.Position();
        cv.forward = cn.Forward();
        cv.right = cn.Right();
        cv.up = cn.Up();
        cv.fieldOfView = cam->fieldOfView;
        cv.pixelHeight = h;
        cv.frustum = planes;
        cv.hasFrustum = true;

        g.items.clear();
        CloseRendererGaps();
        if (warm) CollectWarmUp(*cam, cv, g.items);
        for (size_t i = 0; i < renderers_.size() && !warm; ++i) {
            Renderer* r = renderers_[i];
            if (!(cam->cullingMask & (1u << (r->GetNode().Layer() & 31)))) continue;
            if (r->CullBeforeCollect()) {
                // Out of view, it builds no mesh; in view, it is marked seen so it simulates next frame.
                if (!Visible(planes, r->CullBounds())) continue;
                r->seenFrame_ = engine_.time.frameCount;
            }
            r->Collect(cv, g.items);
        }

        // Shadow map from this camera's view of the sun.
        g.cascades = 0;
        if (shadowMode && cam->drawShadows) {
            // The resolution is the whole map's: two cascades share it side by side.
            int cascades = std::clamp(q.shadowCascades, 1, 2);
            int size = ShadowSize(q.shadowResolution) / cascades;
            // A scene drawn smaller needs no more shadow texels to the pixel than at full scale: the
            // map shrinks with it (its depth pass is the part of the frame that did not).
            if (scaled && !rt) size = std::max(256, int(std::lround(size * sceneScale / 32)) * 32);
            EnsureShadowMap(g, size, cascades);
            float far = std::min(q.shadowDistance, cam->farClip);
            float splits[3] = {cam->nearClip, cascades == 2 ? far * 0.3f : far, far};
            glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
            glViewport(0, 0, g.shadowW, g.shadowH);
            glDepthMask(GL_TRUE);
            glClear(GL_DEPTH_BUFFER_BIT);
            glUseProgram(g.shadow.id);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 2.0f);
            glDisable(GL_CULL_FACE);  // thin props and ground planes cast from both sides
            // Casters sorted by mesh: depth needs no material, so each mesh is one instanced draw.
            // Only casters whose shadow can fall inside the view up to the shadow distance: the caster's
            // box swept along the sunlight, as far as it can drop below the caster (its own height and
            // the ground's relief under it), must meet that part of the view; and each cascade takes
            // those whose shadow can fall inside its own slice of the view.
            auto slice = [&](float n, float f) {
                Mat4 p = cam->orthographic ? proj
                                           : glm::perspectiveLH_NO(glm::radians(cam->fieldOfView), aspect, n, f);
                return FrustumPlanes(p * view);
            };
            Frustum shadowView = slice(cam->nearClip, far);
            float sunDrop = std::max(-sunDir.y, 0.05f);
            g.casters.clear();
            g.swept.resize(g.items.size());
            for (uint32_t i = 0; i < g.items.size(); ++i) {
                const DrawItem& d = g.items[i];
                if (!d.castShadows || !d.mesh || !d.material || d.material->Transparent()) continue;
                Bounds b = CasterMesh(d).GetBounds().Transformed(d.model);
                if (!b.empty) {
                    float reach = std::min((b.Size().y + ShadowRelief) / sunDrop, far);
                    b.Encapsulate(Bounds{b.min + sunDir * reach, b.max + sunDir * reach, false});
                    if (!Visible(shadowView, b)) continue;
                }
                g.swept[i] = b;
                g.casters.push_back(i);
            }
            std::sort(g.casters.begin(), g.casters.end(), [&](uint32_t a, uint32_t b) {
                return &CasterMesh(g.items[a]) < &CasterMesh(g.items[b]);
            });
            for (int c = 0; c < cascades; ++c) {
                float radius = 1;
                Mat4 m = CascadeMatrix(camWorld, cam->fieldOfView, aspect, splits[c], splits[c + 1], sunDir, size,
                                       radius);
                glViewport(c * size, 0, size, size);
                SetMat(g.shadow, "uViewProj", m);
                auto lightPlanes = FrustumPlanes(m);
                Frustum cascadeView = cascades > 1 ? slice(std::max(splits[c], cam->nearClip), splits[c + 1]) : shadowView;
                g.instances.clear();
                for (uint32_t i : g.casters) {
                    const DrawItem& d = g.items[i];
                    if (Visible(cascadeView, g.swept[i]) &&
                        Visible(lightPlanes, CasterMesh(d).GetBounds().Transformed(d.model))) {
                        g.instances.push_back(d.model);
                        g.visible.push_back(i);
                    }
                }
                EnsureInstances(g, g.instances.size());
                for (size_t k = 0; k < g.visible.size();) {
                    const Mesh* mesh = &CasterMesh(g.items[g.visible[k]]);
                    size_t j = k + 1;
                    while (j < g.visible.size() && &CasterMesh(g.items[g.visible[j]]) == mesh) ++j;
                    int before = stats_.triangles;
                    DrawInstanced(g, *mesh, k, j - k, stats_);
                    stats_.shadowTriangles += stats_.triangles - before;
                    stats_.shadowDrawCalls++;
                    stats_.drawCalls--;
                    k = j;
                }
                g.visible.clear();
                // Texture space of the cascade's tile in the atlas.
                Mat4 bias = glm::translate(Mat4(1), Vec3(float(c) / cascades, 0, 0)) *
                            glm::scale(Mat4(1), Vec3(1.0f / cascades, 1, 1)) *
                            glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
                g.shadowMatrix[c] = bias * m;
                g.cascadeFar[c] = splits[c + 1];
                g.cascadeTexel[c] = 2.0f * radius / float(size);
            }
            g.cascades = cascades;
            glDisable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_CULL_FACE);
        }

        // Main pass (the warm-up's into one pixel: what is drawn there does not matter, only that it is).
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, warm ? 1 : w, warm ? 1 : h);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        bool drawSky = cam->clear == ClearMode::Sky && rs.skyOn;
        GLbitfield clearBits = 0;
        if (cam->clear == ClearMode::Sky || cam->clear == ClearMode::SolidColor) {
            Color bg = cam->background;
            if (cam->clear == ClearMode::Sky && !rs.skyOn) bg = rs.fog ? rs.fogColor : cam->background;
            glClearColor(bg.r, bg.g, bg.b, bg.a);
            clearBits |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        } else if (cam->clear == ClearMode::DepthOnly) {
            clearBits |= GL_DEPTH_BUFFER_BIT;
        }
        if (clearBits) glClear(clearBits);

        // Sort: opaque within their queue front to back in bands of doubling distance (so the depth
        // test rejects what nearer draws hide, which the software rasteriser pays for per pixel), then
        // by material and mesh so equal draws in a band merge into one instanced call; transparent by
        // sorting order, then back to front.
        g.opaque.clear();
        g.transparent.clear();
        g.distances.resize(g.items.size());
        g.bands.resize(g.items.size());
        for (uint32_t i = 0; i < g.items.size(); ++i) {
            const DrawItem& d = g.items[i];
            if (d.shadowsOnly || !d.mesh || !d.material) continue;
            Bounds wb = d.mesh->GetBounds().Transformed(d.model);
            if (!warm && !Visible(planes, wb)) continue;
            if (d.material->Transparent()) {
                g.distances[i] = glm::length(Vec3(d.model * Vec4(d.mesh->GetBounds().Center(), 1)) - cv.position);
                g.transparent.push_back(i);
            } else {
                // From the camera to the nearest point of the box: 0 inside it, so the ground under
                // the camera goes first; bands of 0-8, 8-16, 16-32 ... m.
                Vec3 gap = glm::max(glm::max(wb.min - cv.position, cv.position - wb.max), Vec3(0));
                float dist = wb.empty ? 0.0f : glm::length(gap);
                g.bands[i] = dist < 8 ? 0 : uint8_t(std::min(15, 1 + int(std::log2(dist / 8))));
                g.opaque.push_back(i);
            }
        }
        std::sort(g.opaque.begin(), g.opaque.end(), [&](uint32_t a, uint32_t b) {
            const DrawItem &x = g.items[a], &y = g.items[b];
            if (x.material->renderQueue != y.material->renderQueue) return x.material->renderQueue < y.material->renderQueue;
            if (g.bands[a] != g.bands[b]) return g.bands[a] < g.bands[b];
            if (x.material != y.material) return x.material < y.material;
            if (x.mesh != y.mesh) return x.mesh < y.mesh;
            return x.receiveShadows < y.receiveShadows;
        });
        std::sort(g.transparent.begin(), g.transparent.end(), [&](uint32_t a, uint32_t b) {
            const DrawItem &x = g.items[a], &y = g.items[b];
            if (x.sortingOrder != y.sortingOrder) return x.sortingOrder < y.sortingOrder;
            if (x.material->renderQueue != y.material->renderQueue) return x.material->renderQueue < y.material->renderQueue;
            if (g.distances[a] != g.distances[b]) return g.distances[a] > g.distances[b];
            return a < b;  // the order they were collected in, for equal distances
        });

        // Every draw's model matrix, in draw order, in one stream.
        g.instances.clear();
        for (uint32_t i : g.opaque) g.instances.push_back(g.items[i].model);
        for (uint32_t i : g.transparent) g.instances.push_back(g.items[i].model);
        EnsureInstances(g, g.instances.size());

        auto setupProgram = [&](Program& p) {
            glUseProgram(p.id);
            SetMat(p, "uViewProj", viewProj);
            SetVec3(p, "uCameraPos", cv.position);
            SetVec3(p, "uSunDir", sunDir);
            SetRgb(p, "uSunColor", envSun);
            SetRgb(p, "uAmbSky", rs.ambientSky, amb);
            SetRgb(p, "uAmbEquator", rs.ambientEquator, amb);
            SetRgb(p, "uAmbGround", rs.ambientGround, amb);
            SetFloat(p, "uFogDensity", fogDensity);
            SetRgb(p, "uFogColor", envFog);
            SetRgb(p, "uSkyZenith", skyZenith);
            SetRgb(p, "uSkyHorizon", envFog);
            SetInt(p, "uShadowMode", g.cascades ? shadowMode : 0);
            SetInt(p, "uCascades", std::max(g.cascades, 1));
            SetFloat(p, "uShadowStrength", sun ? sun->shadowStrength : 0.0f);
            if (p.Loc("uShadowMatrix[0]") >= 0)
                glUniformMatrix4fv(p.Loc("uShadowMatrix[0]"), 2, GL_FALSE, glm::value_ptr(g.shadowMatrix[0]));
            if (p.Loc("uCascadeFar[0]") >= 0) glUniform1fv(p.Loc("uCascadeFar[0]"), 2, g.cascadeFar);
            if (p.Loc("uShadowNormalBias[0]") >= 0) glUniform1fv(p.Loc("uShadowNormalBias[0]"), 2, g.cascadeTexel);
            GLint sl = p.Loc("uShadowMap");
            if (sl >= 0) {
                glActiveTexture(GL_TEXTURE2);
                glBindTexture(GL_TEXTURE_2D, g.shadowTex ? g.shadowTex : 0);
                glUniform1i(sl, 2);
                GLint st = p.Loc("uShadowTexel");
                if (st >= 0 && g.shadowW > 0) glUniform2f(st, 1.0f / g.shadowW, 1.0f / g.shadowH);
            }
        };

        // A lamp whose reach lies wholly outside the view lights nothing seen, though a batch in view
        // (a long stretch of ground) may reach back to it: it is not picked at all.
        g.lamps.clear();
        for (Light* l : lights_) {
            if (l->type == LightType::Directional || l->intensity <= 0 || !(l->range > 0)) continue;
            Vec3 lp = l->GetNode().Position();
            bool seen = true;
            for (const Plane& pl : planes) seen = seen && glm::dot(pl.n, lp) + pl.d >= -l->range;
            if (seen) g.lamps.push_back(l);
        }

        // Per-pixel spot and point lights for a batch: the strongest near its centre, up to the limit.
        // Returns how many; sendLights gives them to the program drawing it.
        float lampPos[16], lampDir[16], lampCol[16];
        auto pickLights = [&](Vec3 centre, float radius, int layer) -> int {
            int limit = std::clamp(q.pixelLightCount, 0, 4);
            struct Pick {
                Light* l;
                float score;
            } picks[4];
            int n = 0;
            for (Light* l : g.lamps) {
                if (!(l->cullingMask & (1u << layer))) continue;
                Vec3 lp = l->GetNode().Position();
                Vec3 toBatch = centre - lp;
                float dc = glm::length(toBatch);
                float d = std::max(0.0f, dc - radius);
                if (d >= l->range) continue;
                if (l->type == LightType::Spot && dc > radius) {
                    // A spot lights nothing beyond its spill (the shader's light is gone at the cone's
                    // cosine less 0.3): a batch wholly outside that, behind the lamp or beside it,
                    // would pay for the lamp in every pixel for nothing.
                    float cosOuter = std::cos(glm::radians(l->spotAngle * 0.5f)) - 0.3f;
                    if (cosOuter > -1) {
                        float outer = std::acos(std::min(cosOuter, 1.0f));
                        float spread = std::asin(std::min(radius / dc, 1.0f));
                        float off = std::acos(std::clamp(glm::dot(toBatch / dc, l->GetNode().Forward()), -1.0f, 1.0f));
                        if (off - spread > outer) continue;
                    }
                }
                // Lamps near the camera first: a wide batch (a stretch of ground) is reached by many
                // cars' lamps alike, and the pool before the camera is the one that shows.
                float near = glm::length(l->GetNode().Position() - cv.position);
                float s = l->intensity * (1 - (d / l->range) * (d / l->range)) / (1 + near / 25);
                int at = n < limit ? n++ : -1;
                if (at < 0) {
                    int weakest = 0;
                    for (int k = 1; k < n; ++k)
                        if (picks[k].score < picks[weakest].score) weakest = k;
                    if (n == 0 || picks[weakest].score >= s) continue;
                    at = weakest;
                }
                picks[at] = {l, s};
            }
            // Strongest first: sprites take only the first. (At most four: a plain insertion.)
            for (int k = 1; k < n; ++k)
                for (int j = k; j > 0 && picks[j].score > picks[j - 1].score; --j) std::swap(picks[j], picks[j - 1]);
            float *pos = lampPos, *dir = lampDir, *col = lampCol;
            for (int k = 0; k < n; ++k) {
                Light* l = picks[k].l;
                Vec3 lp = l->GetNode().Position(), ld = l->GetNode().Forward();
                pos[k * 4] = lp.x, pos[k * 4 + 1] = lp.y, pos[k * 4 + 2] = lp.z;
                pos[k * 4 + 3] = l->type == LightType::Spot ? 1.0f : 2.0f;
                dir[k * 4] = ld.x, dir[k * 4 + 1] = ld.y, dir[k * 4 + 2] = ld.z;
                dir[k * 4 + 3] = std::cos(glm::radians(l->spotAngle * 0.5f));
                col[k * 4] = l->color.r * l->intensity, col[k * 4 + 1] = l->color.g * l->intensity;
                col[k * 4 + 2] = l->color.b * l->intensity, col[k * 4 + 3] = l->range;
            }
            return n;
        };
        auto sendLights = [&](Program& p, int n) {
            SetInt(p, "uLightCount", n);
            if (n > 0) {
                glUniform4fv(p.Loc("uLightPos[0]"), n, lampPos);
                glUniform4fv(p.Loc("uLightDir[0]"), n, lampDir);
                glUniform4fv(p.Loc("uLightColor[0]"), n, lampCol);
            }
        };
        // The warm-up draws each batch both with lamps and without when some lamp is lit (at night):
        // which batches a lamp reaches changes as the cars move. By day the variants with lamps are
        // built when a lamp first goes on, rather than kept in every race (each costs the software
        // rasteriser a few hundred kilobytes of code).
        bool anyLamps = false;
        if (warm)
            for (Light* l : lights_) anyLamps = anyLamps || (l->type != LightType::Directional && l->intensity > 0);
        const int lampPasses = warm && anyLamps ? 2 : 1;

        Program* current = nullptr;
        const Material* currentMat = nullptr;
        auto useFor = [&](const Material& m, bool receiveShadows, bool lamps) -> Program* {
            Program* p = m.shader == "Unlit" ? &UnlitProgram(g, UnlitVariant(m, lamps))
                         : m.shader == "Lit"  ? nullptr
                                              : CustomProgram(g, m.shader);
            if (!p) p = &LitProgram(g, LitVariant(m, shadowMode, receiveShadows, lamps));
            if (p != current) {
                setupProgram(*p);
                current = p;
                currentMat = nullptr;
            }
            if (&m != currentMat) {
                uint64_t key = DrawStateKey(p->id, m, rt != nullptr);
                if (std::find(g.seenStates.begin(), g.seenStates.end(), key) == g.seenStates.end()) {
                    g.seenStates.push_back(key);
                    if (warmedUp_ && !warm) {
                        stats_.coldDraws++;
                        coldSinceWarm_++;
                        Log::Info("RENDER|cold draw: material \"{}\" ({}, texture \"{}\", into {}) first drawn {:.1f} s "
                                  "after the warm-up",
                                  m.name, m.shader, m.mainTexture ? m.mainTexture->name : "", rt ? rt->name : "the screen",
                                  engine_.time.realTime - g.warmedAt);
                    }
                }
                ApplyMaterial(*p, m, g.anisotropy && q.anisotropicFiltering);
                SetBlend(m.blend);
                glDepthMask(m.depthWrite ? GL_TRUE : GL_FALSE);
                if (m.doubleSided) glDisable(GL_CULL_FACE); else glEnable(GL_CULL_FACE);
                currentMat = &m;
            }
            return p;
        };

        // count instances of d's mesh from instance index first, lit by the lamps reaching the sphere
        // round centre (the warm-up's both ways).
        auto drawLit = [&](const DrawItem& d, Vec3 centre, float radius, size_t first, size_t count) {
            int lamps = pickLights(centre, radius, d.layer);
            for (int pass = 0; pass < lampPasses; ++pass) {
                bool withLamps = lampPasses == 2 ? pass == 1 : lamps > 0;
                Program* p = useFor(*d.material, d.receiveShadows, withLamps);
                sendLights(*p, withLamps ? lamps : 0);
                DrawInstanced(g, *d.mesh, first, count, stats_);
            }
        };

        size_t instance = 0;
        for (size_t i = 0; i < g.opaque.size();) {
            const DrawItem& d = g.items[g.opaque[i]];
            size_t j = i + 1;
            Bounds batch = d.mesh->GetBounds().Transformed(d.model);
            while (j < g.opaque.size()) {
                const DrawItem& e = g.items[g.opaque[j]];
                if (e.material != d.material || e.mesh != d.mesh || e.receiveShadows != d.receiveShadows ||
                    e.layer != d.layer)
                    break;
                batch.Encapsulate(e.mesh->GetBounds().Transformed(e.model));
                ++j;
            }
            drawLit(d, batch.Center(), glm::length(batch.Size()) * 0.5f, instance, j - i);
            instance += j - i;
            i = j;
        }

        if (drawSky) {
            glUseProgram(g.sky.id);
            current = nullptr;
            currentMat = nullptr;
            SetMat(g.sky, "uInvViewProj", glm::inverse(viewProj));
            SetVec3(g.sky, "uSunDir", sunDir);
            SetRgb(g.sky, "uSunColor", sunColor);
            SetRgb(g.sky, "uTint", rs.sky.tint);
            SetRgb(g.sky, "uGround", rs.sky.ground);
            SetFloat(g.sky, "uExposure", rs.sky.exposure);
            SetFloat(g.sky, "uSunSize", rs.sky.sunSize);
            SetFloat(g.sky, "uThickness", rs.sky.atmosphereThickness);
            SetFloat(g.sky, "uFogDensity", fogDensity);
            SetRgb(g.sky, "uFogColor", envFog);
            SetFloat(g.sky, "uClouds", std::clamp(rs.sky.clouds, 0.0f, 1.0f));
            SetFloat(g.sky, "uDrift", float(std::fmod(engine_.time.realTime * 4.0, 100000.0)));
            SetFloat(g.sky, "uAdapt", adapt);
            if (!g.cloudMap) g.cloudMap = MakeCloudMap();
            BindTexture(g.sky, "uCloudMap", 0, g.cloudMap.get(), false);
            glDisable(GL_BLEND);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_CULL_FACE);
            glBindVertexArray(g.emptyVao);
            glDrawArrays(GL_TRIANGLES, 0, shaders::kFullscreenVertices);
            stats_.drawCalls++;
            stats_.triangles += shaders::kFullscreenVertices / 3;
            glDepthFunc(GL_LESS);
            glEnable(GL_CULL_FACE);
        }

        // Soft sprites of a scaled scene (the cars' dust) go to a target of half its size, drawn over
        // clear with the scene's depth halved, then laid over the scene: a quarter of the blending.
        // Not multi-sampled targets: their depth does not blit to another size.
        const bool halfPass = scaled && !rt && samples == 0;
        bool anyHalf = false;
        const size_t firstTransparent = instance;
        auto drawTransparent = [&](const DrawItem& d, size_t at) {
            Vec3 centre = Vec3(d.model * Vec4(d.mesh->GetBounds().Center(), 1));
            drawLit(d, centre, glm::length(d.mesh->GetBounds().Size()) * 0.5f, at, 1);
        };
        for (uint32_t idx : g.transparent) {
            const DrawItem& d = g.items[idx];
            if (halfPass && d.lowResolution)
                anyHalf = true;
            else
                drawTransparent(d, instance);
            ++instance;
        }
        if (anyHalf) {
            int hw = std::max(1, (w + 1) / 2), hh = std::max(1, (h + 1) / 2);
            EnsureHalf(g, hw, hh);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.halfFbo);
            glBlitFramebuffer(0, 0, w, h, 0, 0, hw, hh, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, g.halfFbo);
            glViewport(0, 0, hw, hh);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            // Over clear, the alpha blend leaves colour times coverage and the coverage itself.
            for (size_t k = 0; k < g.transparent.size(); ++k) {
                const DrawItem& d = g.items[g.transparent[k]];
                if (d.lowResolution) drawTransparent(d, firstTransparent + k);
            }
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            CopyOver(g, g.halfTex, fbo, w, h);
            current = nullptr;
            currentMat = nullptr;
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        if (rt) ResolveRenderTarget(*rt);
    }

    if (warm) {
        // The scaled scene's passes, met once the software rasteriser scales its scene (within
        // seconds), build shader variants of their own: the half-resolution pass's depth blit, its
        // blended copy and the scene's copy. A variant also depends on whether each side of the
        // texture it reads is a power of two (a 1280-wide scene at 0.8 is 1024), so each pass is
        // made here from tiny targets of the four kinds, and its compiling does not bring 25 MB of
        // compiler code back mid-race. The targets are made again at their sizes when first used.
        if (g.software && samples == 0) {
            for (int kind = 0; kind < 4; ++kind) {
                int tw = (kind & 1) ? 16 : 12, th = (kind & 2) ? 16 : 12;
                EnsureScene(g, tw, th, samples);
                EnsureHalf(g, tw / 2, th / 2);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, g.sceneFbo);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.halfFbo);
                glBlitFramebuffer(0, 0, tw, th, 0, 0, tw / 2, th / 2, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                                  GL_NEAREST);
                glEnable(GL_BLEND);
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                CopyOver(g, g.halfTex, g.sceneFbo, 1, 1);
                glDisable(GL_BLEND);
                CopyOver(g, g.sceneTex, g.mainFbo, 1, 1);
            }
            DropScene(g);
        }
        return;  // the warm-up's pass draws no overlays and shows nothing
    }
    if (scaled && sceneDrawn) {
        if (samples > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g.sceneFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.sceneResolveFbo);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // Drawn rather than blitted: a blit may not scale into a multi-sampled target.
        glDisable(GL_BLEND);
        CopyOver(g, g.sceneTex, g.mainFbo, mw, mh);
    }

    // Overlays (the UI) on top of every camera, at the target's resolution.
    if (!overlays_.empty()) {
        const OverlayTarget target{g.mainFbo, mw, mh, screenWidth, screenHeight, stats_.cameras};
        for (size_t i = 0; i < overlays_.size(); ++i) overlays_[i].second(target);
        glBindFramebuffer(GL_FRAMEBUFFER, g.mainFbo);
        glViewport(0, 0, mw, mh);
    }

    // Resolve the screen target onto the screen: one blit when the sizes match, else resolve, then scale.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.mainFbo);
    if (mw == screenWidth && mh == screenHeight) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screenFramebuffer);
        glBlitFramebuffer(0, 0, mw, mh, 0, 0, mw, mh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        EnsureResolve(g);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.mainFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.resolveFbo);
        glBlitFramebuffer(0, 0, mw, mh, 0, 0, mw, mh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.resolveFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, screenFramebuffer);
        glBlitFramebuffer(0, 0, mw, mh, 0, 0, screenWidth, screenHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    if (!warm) ReleaseCompilerCode(g, false);

    if (g.timers) {
        glEndQuery(GL_TIME_ELAPSED);
        g.timerUsed[g.timerIndex] = true;
        g.timerIndex ^= 1;
    }
}

void RenderSystem::Blit(const Texture* src, RenderTexture* dst, const Material* material) {
    if (!gl_ || flavour_ == GlFlavour::None || !dst) return;
    GlState& g = *gl_;
    Program* p = &g.copy;
    if (material && material->shader != "Lit" && material->shader != "Unlit") {
        if (Program* c = CustomProgram(g, material->shader)) p = c;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, RenderTargetFramebuffer(*dst));
    glViewport(0, 0, dst->Width(), dst->Height());
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(p->id);
    if (material) ApplyMaterial(*p, *material, false);
    BindTexture(*p, "_MainTex", 0, src, false);
    glBindVertexArray(g.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, shaders::kFullscreenVertices);
    glEnable(GL_DEPTH_TEST);
    ResolveRenderTarget(*dst);
}

bool RenderSystem::ReadPixels(RenderTexture* src, std::vector<uint8_t>& out, bool alpha, int* width, int* height) {
    if (!gl_ || flavour_ == GlFlavour::None) return false;
    GlState& g = *gl_;
    int w = src ? src->Width() : g.screenW, h = src ? src->Height() : g.screenH;
    if (w <= 0 || h <= 0) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src ? ReadableFramebuffer(*src) : g.screenFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    out.resize(size_t(w) * size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (!alpha) {
        for (size_t i = 0, j = 0; i < out.size(); i += 4, j += 3) {
            out[j] = out[i];
            out[j + 1] = out[i + 1];
            out[j + 2] = out[i + 2];
        }
        out.resize(size_t(w) * size_t(h) * 3);
    }
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

}  // namespace engine
