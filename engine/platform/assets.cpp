// The assets folder lookup. SDL knows where the executable is on every platform we build for.
#include "engine/platform/assets.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine::Assets {
namespace {

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// SDL hands over a string the caller must free, so it is copied first. The result is empty when
// SDL cannot tell.
std::string ExeFolder() {
    std::string base;
    if (char* p = SDL_GetBasePath()) {
        base = p;
        SDL_free(p);
    }
    return base;
}

std::string& Override() {
    static std::string root;
    return root;
}

}  // namespace

std::string LookUp(const char* env, const std::string& exeFolder) {
    if (env && *env) return WithSlash(env);
    if (exeFolder.empty()) return "assets/";
    std::error_code ec;
    std::filesystem::path exeDir = std::filesystem::path(exeFolder).lexically_normal();
    // "/opt/game/bin/" becomes "/opt/game/bin"; with the slash left on, parent_path() below would
    // give the same folder instead of "/opt/game".
    if (!exeDir.has_filename()) exeDir = exeDir.parent_path();  // SDL ends the path in a slash
    const std::filesystem::path candidates[] = {exeDir / "assets", exeDir.parent_path() / "assets",
                                                exeDir.parent_path() / "share" / "karvelo"};
    // With the error code passed in, a folder that cannot be examined is skipped rather than
    // throwing.
    for (const auto& candidate : candidates)
        if (std::filesystem::is_directory(candidate, ec)) return WithSlash(candidate.string());
    return WithSlash((exeDir / "assets").string());
}

const std::string& Root() {
    if (!Override().empty()) return Override();
    // Initialised once, on the first call without an override; later changes to the environment
    // have no effect.
    static const std::string found = LookUp(std::getenv("KARVELO_ASSETS"), ExeFolder());
    return found;
}

void SetRoot(std::string root) {
    Override() = root.empty() ? std::string() : WithSlash(std::move(root));
}

// Plain joining: Root() supplies the slash, and the extension must bring its own dot.
std::string Path(std::string_view name, std::string_view extension) {
    std::string p = Root();
    p.append(name);
    p.append(extension);
    return p;
}

}  // namespace engine::Assets
