// The preference store on a real file: what one setting change followed by a flush costs, and what a
// read of a committed key costs (menus read settings every frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/alloc_count.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"

namespace {

namespace fs = std::filesystem;

class BenchDir {
public:
    BenchDir() : path_(fs::temp_directory_path() / ("karvelo-prefs-bench-" + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File() const { return (path_ / "prefs.db").string(); }

private:
    fs::path path_;
};

// A settings store of realistic size, so the b-tree is more than one page.
void Fill(engine::Prefs& p) {
    for (int i = 0; i < 200; ++i) p.SetString("setting." + std::to_string(i), "some value of a setting");
    p.Flush();
}

void BM_PrefsSingleKeyFlush(benchmark::State& state) {
    engine::Log::SetConsole(false);
    BenchDir dir;
    engine::Prefs p;
    if (!p.Open(dir.File())) {
        state.SkipWithError("cannot open a store in the temp folder");
        return;
    }
    Fill(p);
    int i = 0, failed = 0;
    uint64_t allocs = engine::AllocationCount();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        p.SetInt("race.laps", ++i);
        failed += p.Flush() ? 0 : 1;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (failed) state.SkipWithError("a flush failed");
    state.counters["ms_per_flush"] = ms / double(state.iterations());
    state.counters["allocs_per_flush"] =
        double(engine::AllocationCount() - allocs) / double(state.iterations());
    engine::Log::SetConsole(true);
}
BENCHMARK(BM_PrefsSingleKeyFlush)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_PrefsReadCommitted(benchmark::State& state) {
    engine::Log::SetConsole(false);
    BenchDir dir;
    engine::Prefs p;
    p.Open(dir.File());
    Fill(p);
    p.SetFloat("audio.music", 0.8f);
    p.Flush();
    for (auto _ : state) benchmark::DoNotOptimize(p.GetFloat("audio.music"));
    engine::Log::SetConsole(true);
}
BENCHMARK(BM_PrefsReadCommitted)->Unit(benchmark::kMicrosecond);

}  // namespace
