/*
 * Sends each log line to the console, then to the file if one is set, then to the hooks. All
 * functions share one State, built on first use, whose destructor closes the file. Both outputs
 * are flushed after each line, so the last lines before a crash are not left in a buffer.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <vector>

namespace engine::Log {
namespace {

struct State {
    std::FILE* file = nullptr;
    std::vector<std::pair<int, Hook>> hooks;
    int nextHook = 1;
    int errors = 0;
    bool console = true;
    bool writing = false;  // a hook that logs must not recurse into the hooks
    ~State() {
        if (file) std::fclose(file);
    }
};

State& S() {
    static State s;
    return s;
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "WARN ";
        case LogLevel::Error: return "ERROR ";
        default: return "";
    }
}

}  // namespace

void Write(LogLevel level, std::string_view line) {
    State& s = S();
    if (level == LogLevel::Error) ++s.errors;
    if (s.console) {
        std::FILE* out = level == LogLevel::Info ? stdout : stderr;
        // A string_view need not end in a zero byte, so its length goes along for %.*s.
        std::fprintf(out, "%s%.*s\n", Prefix(level), static_cast<int>(line.size()), line.data());
        std::fflush(out);
    }
    if (s.file) {
        std::fprintf(s.file, "%s%.*s\n", Prefix(level), static_cast<int>(line.size()), line.data());
        std::fflush(s.file);
    }
    // A line logged from inside a hook still reaches the console and the file, but no hook.
    if (s.writing) return;
    s.writing = true;
    for (auto& [id, hook] : s.hooks) hook(level, line);
    s.writing = false;
}

// The earlier file is closed first, so if the new one cannot be opened, file output stops.
bool SetFile(const std::string& path) {
    State& s = S();
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

int AddHook(Hook hook) {
    State& s = S();
    // Ids count up from 1 and are not reused, so a stale id removes nothing.
    s.hooks.emplace_back(s.nextHook, std::move(hook));
    return s.nextHook++;
}

void RemoveHook(int id) {
    auto& hooks = S().hooks;
    std::erase_if(hooks, [id](const auto& h) { return h.first == id; });
}

int ErrorCount() { return S().errors; }

void SetConsole(bool on) { S().console = on; }

}  // namespace engine::Log
