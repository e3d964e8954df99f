// A seeded mutator of our own for the readers' fuzz tests, and the loop that runs one: a bounded time
// in `make test` (KARVELO_FUZZ_SECONDS sets it; `make fuzz` gives minutes), the inputs that once broke a
// reader kept under a fuzz/ folder beside the test and replayed first, and the input being tried
// written out if the process dies on it, so it can become such a fixture.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"

extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace fuzz {

// Byte-level and JSON-aware changes to a seed. The same seed number gives the same inputs.
class Mutator {
  public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    size_t Below(size_t n) { return n ? size_t(rng_() % n) : 0; }
    bool Chance(int percent) { return int(Below(100)) < percent; }

    // Numbers that find the edges of a reader: zero, signs, int and float limits, NaN-like text.
    nlohmann::json Interesting() {
        static const double numbers[] = {0, -0.0, 1, -1, 2, 3, 15, 16, 17, 255, 256, 65535, 65536,
                                         2147483647.0, 2147483648.0, -2147483649.0, 4294967296.0,
                                         1099511627776.0, 9007199254740993.0, 1e-30, 1e30, -1e30, 1e38,
                                         3.5e38, 1e300, -1e300, 1e308, 0.5, 4097, 4096, 1e6};
        switch (Below(8)) {
            case 0: return numbers[Below(std::size(numbers))];
            case 1: return int64_t(rng_());
            case 2: return uint64_t(1) << Below(64);
            case 3: return std::string(Below(3) ? "" : "x");
            case 4: return nlohmann::json::array();
            case 5: return nlohmann::json::object();
            case 6: return nullptr;
            default: return bool(Below(2));
        }
    }

    std::string Bytes(std::string s) {
        int rounds = 1 + int(Below(4));
        for (int r = 0; r < rounds; ++r) {
            size_t at = Below(s.size() + 1);
            switch (Below(7)) {
                case 0:  // flip a bit
                    if (!s.empty()) s[Below(s.size())] ^= char(1 << Below(8));
                    break;
                case 1:  // a random byte
                    if (!s.empty()) s[Below(s.size())] = char(Below(256));
                    break;
                case 2:  // insert bytes
                    s.insert(at, std::string(1 + Below(8), char(Below(256))));
                    break;
                case 3:  // delete a run
                    if (!s.empty()) s.erase(std::min(at, s.size() - 1), 1 + Below(16));
                    break;
                case 4:  // copy a run elsewhere
                    if (!s.empty()) {
                        size_t from = Below(s.size()), len = 1 + Below(std::min<size_t>(64, s.size() - from));
                        s.insert(Below(s.size() + 1), s.substr(from, len));
                    }
                    break;
                case 5: {  // a 32-bit limit written over four bytes
                    static const uint32_t words[] = {0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe,
                                                     0x10000, 0xffff};
                    uint32_t w = words[Below(std::size(words))];
                    if (s.size() >= 4) std::memcpy(&s[Below(s.size() - 3)], &w, 4);
                    break;
                }
                default:  // cut short
                    s.resize(Below(s.size() + 1));
            }
        }
        return s;
    }

    // Changes one to three places of a JSON tree: a value replaced, a key removed, an element
    // duplicated or dropped, or a container nested deeper.
    void Json(nlohmann::json& j) {
        int rounds = 1 + int(Below(3));
        for (int r = 0; r < rounds; ++r) {
            nlohmann::json* at = Pick(j);
            switch (Below(6)) {
                case 0:
                case 1: *at = Interesting(); break;
                case 2:
                    if (at->is_object() && !at->empty()) {
                        auto it = at->begin();
                        std::advance(it, long(Below(at->size())));
                        at->erase(it.key());
                    }
                    break;
                case 3:
                    if (at->is_array() && !at->empty()) {
                        nlohmann::json copy = (*at)[Below(at->size())];
                        size_t times = Chance(10) ? 1 + Below(2000) : 1;
                        for (size_t i = 0; i < times; ++i) at->push_back(copy);
                    }
                    break;
                case 4:
                    if (at->is_array() && !at->empty()) at->erase(Below(at->size()));
                    break;
                default:
                    if (at->is_number()) *at = at->get<double>() * (Chance(50) ? 1e6 : -1);
                    else *at = nlohmann::json::array({*at});
            }
        }
    }

  private:
    // A node of the tree, deeper ones as likely as shallow ones.
    nlohmann::json* Pick(nlohmann::json& j) {
        nlohmann::json* at = &j;
        while ((at->is_object() || at->is_array()) && !at->empty() && Chance(75)) {
            if (at->is_object()) {
                auto it = at->begin();
                std::advance(it, long(Below(at->size())));
                at = &*it;
            } else {
                at = &(*at)[Below(at->size())];
            }
        }
        return at;
    }

    std::mt19937_64 rng_;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline double Seconds() {
    if (const char* s = std::getenv("KARVELO_FUZZ_SECONDS")) return std::max(0.1, std::atof(s));
    return 2;
}

// The input being tried, kept where a dying process can still write it out.
struct Current {
    static inline std::string bytes;
    static inline char path[512] = "";
    static void Dump() {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return;
        ssize_t n = write(fd, bytes.data(), bytes.size());
        (void)n;
        close(fd);
    }
    static void OnSignal(int sig) {
        Dump();
        signal(sig, SIG_DFL);
        raise(sig);
    }
};

// Runs one reader: the fixtures under fixtures (one file an input) first, then inputs made by next
// for the time budget. try_input returns a short word for what the reader did with the input (the
// first line it logged, say); the count of distinct ones stands in for the paths the fuzzer found.
inline void Run(const std::string& name, const std::filesystem::path& fixtures,
                const std::function<std::string(Mutator&)>& next,
                const std::function<std::string(const std::string&)>& try_input) {
    std::snprintf(Current::path, sizeof Current::path, "%s/karvelo_fuzz_%s_crash_%d.bin",
                  std::filesystem::temp_directory_path().c_str(), name.c_str(), int(getpid()));
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) signal(sig, Current::OnSignal);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(Current::Dump);
    std::set<std::string> outcomes;
    size_t fixtureCount = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fixtures, ec)) {
        Current::bytes = ReadFile(e.path());
        SCOPED_TRACE(e.path().string());
        outcomes.insert(try_input(Current::bytes));
        ++fixtureCount;
    }
    uint64_t seed = 1;
    if (const char* s = std::getenv("KARVELO_FUZZ_SEED")) seed = std::strtoull(s, nullptr, 10);
    Mutator m(seed);
    const double budget = Seconds();
    auto start = std::chrono::steady_clock::now();
    size_t inputs = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budget) {
        Current::bytes = next(m);
        outcomes.insert(try_input(Current::bytes));
        ++inputs;
        if (::testing::Test::HasFatalFailure()) break;
        if (::testing::Test::HasFailure()) {
            Current::Dump();
            ADD_FAILURE() << "the failing input is kept as " << Current::path;
            break;
        }
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("FUZZ|%s: %zu fixtures, %zu inputs in %.1f s (%.0f a second), %zu distinct outcomes, seed %llu\n",
                name.c_str(), fixtureCount, inputs, took, double(inputs) / std::max(took, 1e-9), outcomes.size(),
                (unsigned long long)seed);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL}) signal(sig, SIG_DFL);
    std::remove(Current::path);
}

// The first warning or error a reader logs while it lives, with digits left out so that "point 12"
// and "point 13" count as one outcome.
struct FirstLine {
    FirstLine() {
        id = engine::Log::AddHook([this](engine::LogLevel level, std::string_view l) {
            if (level == engine::LogLevel::Info || !line.empty()) return;
            // Digits, quoted text and paths say which input it was, not what the reader did.
            bool quoted = false;
            for (char c : l.substr(0, 80)) {
                if (c == '"') quoted = !quoted;
                if (!quoted && c != '"' && (c < '0' || c > '9') && c != '/') line += c;
            }
        });
    }
    ~FirstLine() { engine::Log::RemoveHook(id); }
    std::string Get() const { return line.empty() ? "ok" : line; }
    std::string line;
    int id;
};

}  // namespace fuzz
