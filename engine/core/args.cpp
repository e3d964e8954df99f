/*
 * Keeps one process-wide list of command-line words and answers lookups by scanning it for exact
 * matches. Set replaces the whole list, so it has to run before the lookups and Check. Numeric
 * reads go through After and then a strict parse, while Check walks the same words separately
 * against a table of known switches.
 */
#include "engine/core/args.h"

#include <charconv>
#include <cmath>
#include <type_traits>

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
    bool finite = true;
    if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(v);
    // The whole word must parse: "12x" stops before end and "1e999" is out of range, so both give
    // def.
    if (ec != std::errc() || p != end || !finite) {
        Log::Warn("ARGS|{} wants a number, got \"{}\"; using {}", name, *word, def);
        return def;
    }
    return v;
}
}  // namespace

void Set(int argc, char** argv) {
    std::vector<std::string> words;
    // Starts at 1 because argv[0] is the program's own name.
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
    // The first match with a successor wins; i + 1 < size also holds up on an empty list, where
    // size() - 1 would wrap.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == name) return words[i + 1];
    return std::nullopt;
}

namespace {
// Whether word is one of the '|'-separated words of list.
bool OneOf(std::string_view word, std::string_view list) {
    while (!list.empty()) {
        const size_t bar = list.find('|');
        // With "full|best", bar is 4: "full" is compared, five characters go, and "best" is
        // compared last, with bar at npos.
        if (list.substr(0, bar) == word) return true;
        if (bar == std::string_view::npos) break;
        list.remove_prefix(bar + 1);
    }
    return false;
}
}  // namespace

int Check(const std::vector<Switch>& known) {
    const auto& words = Words();
    int problems = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const Switch* s = nullptr;
        for (const Switch& k : known)
            if (k.name == w) s = &k;
        if (!s) {
            if (w.starts_with("-"))
                Log::Warn("ARGS|unknown switch {}; ignored", w);
            else
                Log::Warn("ARGS|\"{}\" is no switch; ignored", w);
            ++problems;
        } else if (s->value == Switch::Value::Required) {
            if (i + 1 < words.size()) {
                // Steps over the value so it isn't reported as a stray word; even one starting
                // with "-" is consumed here.
                ++i;
            } else {
                Log::Warn("ARGS|{} wants a value after it; ignored", w);
                ++problems;
            }
        } else if (s->value == Switch::Value::Optional && i + 1 < words.size() && OneOf(words[i + 1], s->optional)) {
            ++i;
        }
    }
    return problems;
}

float Float(std::string_view name, float def) { return Number<float>(name, def); }
int Int(std::string_view name, int def) { return Number<int>(name, def); }

}  // namespace engine::Args
