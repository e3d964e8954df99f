#include "engine/core/args.h"

#include <charconv>

#include "engine/core/log.h"

namespace engine::Args {
namespace {
std::vector<std::string>& Words() {
    static std::vector<std::string> words;
    return words;
}

template <class T>
T Number(std::string_view name, T def) {
    auto word = After(name);
    if (!word) return def;
    T v{};
    const char* end = word->data() + word->size();
    auto [p, ec] = std::from_chars(word->data(), end, v);
    if (ec != std::errc() || p != end) {
        Log::Warn("ARGS|{} wants a number, got \"{}\"; using {}", name, *word, def);
        return def;
    }
    return v;
}
}  // namespace

void Set(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    Set(std::move(words));
}

void Set(std::vector<std::string> words) { Words() = std::move(words); }

const std::vector<std::string>& All() { return Words(); }

bool Has(std::string_view name) {
    for (const auto& w : Words())
        if (w == name) return true;
    return false;
}

std::optional<std::string> After(std::string_view name) {
    const auto& words = Words();
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == name) return words[i + 1];
    return std::nullopt;
}

float Float(std::string_view name, float def) { return Number<float>(name, def); }
int Int(std::string_view name, int def) { return Number<int>(name, def); }

}  // namespace engine::Args
