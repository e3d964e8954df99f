// The engine's log: one line per event, beginning with a tag and a bar ("FPS|...").
// Lines go to stdout (warnings and errors to stderr), optionally to a file, and to hooks.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace Log {

using Hook = std::function<void(LogLevel, std::string_view)>;

void Write(LogLevel level, std::string_view line);

template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warn(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) {
    Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}

// Also append every line to this file (the -log switch). Returns false when it cannot be opened.
bool SetFile(const std::string& path);
// Hooks see every line after it is written; the returned id removes the hook again.
int AddHook(Hook hook);
void RemoveHook(int id);
// Error lines written since start-up (diagnostics count them).
int ErrorCount();
// Turns the console echo off and on (benchmarks and noisy tests).
void SetConsole(bool on);

}  // namespace Log
}  // namespace engine
