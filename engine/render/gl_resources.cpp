/*
 * Keeps GPU copies of meshes, textures and render textures, with the GL names stored in the
 * objects themselves. On use, an object first drops names that came from an earlier context, then
 * uploads only if it has no copy or its version has moved on. The back ends drive the shared state
 * through SetGlAlive: each new context gets a new number, and releases do nothing while no context
 * is alive. Render textures are filled by drawing instead of uploading, so after drawing they need
 * ResolveRenderTarget before they are sampled.
 */
#include "engine/render/gl_resources.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "engine/core/log.h"
#include "engine/render/gpu_release.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace engine {
namespace {
bool gAlive = false;
bool gMipBlending = true;
// Each new context gets a number; GPU names made under another one are forgotten, not freed.
uint32_t gContext = 0;

// Names from a dead context mean nothing in the new one and may even match unrelated objects
// there, so they are zeroed without a GL delete. Zero then makes the next use build everything
// again.
void Forget(Texture& t) {
    if (t.gpuContext == gContext) return;
    t.gpuName = 0;
    t.gpuVersion = 0;
    if (auto* rt = dynamic_cast<RenderTexture*>(&t))
        rt->gpuFramebuffer = rt->gpuDepth = rt->gpuMsaaFramebuffer = rt->gpuMsaaColor = 0;
    t.gpuContext = gContext;
}

void Forget(Mesh& m) {
    if (m.gpuContext == gContext) return;
    m.gpuVao = m.gpuVbo = m.gpuIbo = m.gpuVersion = 0;
    m.gpuContext = gContext;
}

void Parameters(const Texture& t, bool anisotropy) {
    GLint wrap = t.wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    GLint mag = t.filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint min = mag;
    // With mipmaps, Point takes the nearest texel of the nearest level, and Bilinear blends texels
    // within the nearest level. Other filters also blend two levels, unless gMipBlending is off,
    // when they are treated as Bilinear.
    if (t.mipmaps) min = t.filter == FilterMode::Point ? GL_NEAREST_MIPMAP_NEAREST
                         : t.filter == FilterMode::Bilinear || !gMipBlending ? GL_LINEAR_MIPMAP_NEAREST
                                                            : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    // Anisotropic filtering works by reading finer mip levels, so textures without mipmaps skip
    // it.
    if (anisotropy && t.mipmaps) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f);
}
}  // namespace

void SetMipBlending(bool on) { gMipBlending = on; }

void SetGlAlive(bool alive) {
    gAlive = alive;
    // Only a new context raises the number, which makes the stamp on every existing copy out of
    // date at once. Going down leaves it alone, since gAlive already stops the releases.
    if (alive) ++gContext;
}

uint32_t UploadTexture(const Texture& tc, bool anisotropy) {
    Texture& t = const_cast<Texture&>(tc);  // the GPU copy is a cache, not the texture's value
    Forget(t);
    if (auto* rt = dynamic_cast<RenderTexture*>(&t)) {
        // A render texture has no pixels to upload: its GL texture is made along with its
        // framebuffer.
        if (!rt->gpuName) RenderTargetFramebuffer(*rt);
        return rt->gpuName;
    }
    if (t.gpuName && t.gpuVersion == t.Version()) return t.gpuName;
    if (!t.gpuName) glGenTextures(1, &t.gpuName);
    glBindTexture(GL_TEXTURE_2D, t.gpuName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.Width(), t.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.PixelsToUpload().data());
    if (t.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    Parameters(t, anisotropy);
    t.gpuVersion = t.Version();
    // Must follow glTexImage2D, which has finished reading the pixels by the time it returns.
    t.UploadedPixels();
    return t.gpuName;
}

void BindMeshForDraw(const Mesh& mc) {
    Mesh& m = const_cast<Mesh&>(mc);  // as above: the GPU copy is a cache
    Forget(m);
    // The vertex array remembers the attribute layout and the index buffer, so an unchanged mesh
    // needs only this one bind.
    if (m.gpuVao && m.gpuVersion == m.Version()) {
        glBindVertexArray(m.gpuVao);
        return;
    }
    if (!m.gpuVao) {
        glGenVertexArrays(1, &m.gpuVao);
        glGenBuffers(1, &m.gpuVbo);
        glGenBuffers(1, &m.gpuIbo);
    }
    glBindVertexArray(m.gpuVao);
    size_t n = m.positions.size();
    // Interleaved: position 3, normal 3, uv 2, colour 4.
    static thread_local std::vector<float> data;
    // Twelve floats a vertex, so 100 vertices take 1200 floats or 4800 bytes, and vertex 2 starts
    // at float 24. The buffer is kept between calls so that its memory is reused.
    data.resize(n * 12);
    for (size_t i = 0; i < n; ++i) {
        float* v = &data[i * 12];
        Vec3 p = m.positions[i];
        // Attribute arrays may be shorter than positions or empty; the missing entries become an
        // up normal, a zero uv and white.
        Vec3 nn = i < m.normals.size() ? m.normals[i] : kUp;
        Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0);
        Vec4 c = i < m.colors.size() ? m.colors[i] : Vec4(1);
        v[0] = p.x, v[1] = p.y, v[2] = p.z, v[3] = nn.x, v[4] = nn.y, v[5] = nn.z;
        v[6] = uv.x, v[7] = uv.y, v[8] = c.x, v[9] = c.y, v[10] = c.z, v[11] = c.w;
    }
    GLenum usage = m.dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    glBindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), usage);
    // One vertex is 48 bytes, with the attributes at bytes 0, 12, 24 and 32. Locations 0 to 3 and
    // this order must agree with the packing loop above and with the shaders' inputs.
    const GLsizei stride = 12 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8 * sizeof(float)));
    // The element buffer binding is recorded in the vertex array, so this must happen while
    // m.gpuVao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuIbo);
    if (m.Uses32BitIndices()) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 4), m.indices.data(), usage);
    } else {
        static thread_local std::vector<uint16_t> small;
        // Narrowing halves the index data: 36 indices take 72 bytes instead of 144. Draw calls
        // must choose their index type by the same Uses32BitIndices test.
        small.assign(m.indices.begin(), m.indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(small.size() * 2), small.data(), usage);
    }
    m.gpuVersion = m.Version();
}

// Everything is made on first use and then kept, so later changes to the size or mipmap setting
// have no effect until the texture is released. Making it leaves GL_FRAMEBUFFER bound to the new
// framebuffer; a call that finds it ready binds nothing.
uint32_t RenderTargetFramebuffer(RenderTexture& t) {
    Forget(t);
    if (!t.gpuFramebuffer) {
        glGenTextures(1, &t.gpuName);
        glBindTexture(GL_TEXTURE_2D, t.gpuName);
        // Every level in one immutable storage where the context has it: given the first level alone
        // (or each level on its own), the driver makes the chain anew at the first mipmap pass and
        // the framebuffer keeps the first storage alive beside it (a car's livery held 600 kB, not 350).
        int levels = 1;
        // Counts levels down to 1x1, halving each side but never below 1: 256x64 goes through
        // 128x32, 64x16, 32x8, 16x4, 8x2, 4x1 and 2x1 to 1x1, which makes 9.
        if (t.mipmaps)
            for (int w = t.Width(), h = t.Height(); w > 1 || h > 1; w = std::max(w / 2, 1), h = std::max(h / 2, 1))
                ++levels;
        static const bool storage = epoxy_is_desktop_gl() ? epoxy_gl_version() >= 42 ||
                                                                epoxy_has_gl_extension("GL_ARB_texture_storage")
                                                          : epoxy_gl_version() >= 30;
        if (storage)
            glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, t.Width(), t.Height());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.Width(), t.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        Parameters(t, false);
        glGenFramebuffers(1, &t.gpuFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, t.gpuFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.gpuName, 0);
        if (t.hasDepth && t.msaa <= 1) {
            glGenRenderbuffers(1, &t.gpuDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, t.gpuDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, t.Width(), t.Height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.gpuDepth);
        }
        if (t.msaa > 1) {
            // More samples than the driver has would leave the target incomplete: take what it has.
            GLint most = 1;
            glGetIntegerv(GL_MAX_SAMPLES, &most);
            // The reduced count is written back so that the return below and ResolveRenderTarget
            // act on what was really made: asking for 8 where the driver allows 4 leaves 4.
            t.msaa = std::max(1, std::min(t.msaa, int(most)));
        }
        if (t.msaa > 1) {
            // A multi-sampled renderbuffer cannot be sampled as a texture, so drawing goes to this
            // second framebuffer and is later resolved into the first.
            glGenFramebuffers(1, &t.gpuMsaaFramebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, t.gpuMsaaFramebuffer);
            glGenRenderbuffers(1, &t.gpuMsaaColor);
            glBindRenderbuffer(GL_RENDERBUFFER, t.gpuMsaaColor);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, t.msaa, GL_RGBA8, t.Width(), t.Height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.gpuMsaaColor);
            if (t.hasDepth) {
                glGenRenderbuffers(1, &t.gpuDepth);
                glBindRenderbuffer(GL_RENDERBUFFER, t.gpuDepth);
                // Depth must have the same sample count as the colour buffer, or the framebuffer
                // is incomplete.
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, t.msaa, GL_DEPTH_COMPONENT24, t.Width(), t.Height());
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.gpuDepth);
            }
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("RENDER|render texture {}x{} is incomplete", t.Width(), t.Height());
    }
    return t.msaa > 1 ? t.gpuMsaaFramebuffer : t.gpuFramebuffer;
}

void ResolveRenderTarget(RenderTexture& t) {
    if (t.msaa > 1 && t.gpuMsaaFramebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.gpuMsaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.gpuFramebuffer);
        // Blitting from a multi-sampled to a single-sampled framebuffer averages the samples. GL
        // requires both rectangles to be the same size for this.
        glBlitFramebuffer(0, 0, t.Width(), t.Height(), 0, 0, t.Width(), t.Height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Drawing touches level 0 only, so the smaller levels are rebuilt from it, and only after the
    // resolve has filled it.
    if (t.mipmaps && t.gpuName) {
        glBindTexture(GL_TEXTURE_2D, t.gpuName);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
}

uint32_t ReadableFramebuffer(RenderTexture& t) {
    // Called to make sure the framebuffer exists; its return value may be the multi-sampled one,
    // which glReadPixels cannot read. With multi-sampling, the pixels are up to date only after
    // ResolveRenderTarget.
    RenderTargetFramebuffer(t);
    return t.gpuFramebuffer;
}

void ReleaseMesh(Mesh& m) {
    // A name from another context is left alone, because in the current one it could belong to a
    // different object.
    if (!gAlive || !m.gpuVao || m.gpuContext != gContext) return;
    glDeleteVertexArrays(1, &m.gpuVao);
    glDeleteBuffers(1, &m.gpuVbo);
    glDeleteBuffers(1, &m.gpuIbo);
    // A zero name makes the next BindMeshForDraw upload again, even if the version has not
    // changed.
    m.gpuVao = m.gpuVbo = m.gpuIbo = 0;
}

void ReleaseTexture(Texture& t) {
    // Render textures are refused here because they own framebuffers and renderbuffers too;
    // ReleaseRenderTexture frees the whole set.
    if (!gAlive || !t.gpuName || t.gpuContext != gContext || dynamic_cast<RenderTexture*>(&t)) return;
    glDeleteTextures(1, &t.gpuName);
    t.gpuName = 0;
}

void ReleaseRenderTexture(RenderTexture& t) {
    if (!gAlive || t.gpuContext != gContext) return;
    // Each name is checked by itself, since which ones exist depends on the depth and
    // multi-sampling settings.
    if (t.gpuName) glDeleteTextures(1, &t.gpuName);
    if (t.gpuFramebuffer) glDeleteFramebuffers(1, &t.gpuFramebuffer);
    if (t.gpuMsaaFramebuffer) glDeleteFramebuffers(1, &t.gpuMsaaFramebuffer);
    if (t.gpuDepth) glDeleteRenderbuffers(1, &t.gpuDepth);
    if (t.gpuMsaaColor) glDeleteRenderbuffers(1, &t.gpuMsaaColor);
    t.gpuName = t.gpuFramebuffer = t.gpuMsaaFramebuffer = t.gpuDepth = t.gpuMsaaColor = 0;
}

}  // namespace engine
