/*
 * Compiles a vertex and a fragment body behind a shared preamble and links them into a program the
 * caller owns. Each step that fails logs the driver's message, deletes what it had made and yields
 * 0, so no half-built object gets out.
 */
#include "engine/render/gl_program.h"

#include <epoxy/gl.h>

#include "engine/core/log.h"

namespace engine {
namespace {
GLuint Compile(GLenum kind, const std::string& src, const std::string& what) {
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error("RENDER|shader {} does not compile: {}", what, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

const char* GlslPreamble(GlFlavour flavour) {
    // GLSL wants the version line ahead of all other code, so this goes in front and the bodies
    // must not carry a version line of their own.
    return flavour == GlFlavour::Es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                      : "#version 330 core\n";
}

uint32_t BuildProgram(GlFlavour flavour, const std::string& vertex, const std::string& fragment,
                      const std::string& what) {
    std::string pre = GlslPreamble(flavour);
    // Both stages are compiled before either is checked, so one run logs the errors of both.
    GLuint v = Compile(GL_VERTEX_SHADER, pre + vertex, what + " (vertex)");
    GLuint f = Compile(GL_FRAGMENT_SHADER, pre + fragment, what + " (fragment)");
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Detached as well as deleted: a shader still attached lives on with its program, and the
    // software renderer keeps each one's compiled form (some 6 MB over a race's programs).
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    // The link result stays with the program, so it can still be read after the shaders are gone.
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error("RENDER|shader {} does not link: {}", what, log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace engine
