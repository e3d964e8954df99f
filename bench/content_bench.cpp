// Generating the game's content as the build does: each generator tool run into a fresh folder, timed
// from start to exit (seconds of wall clock, one run each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_GenerateContent(benchmark::State& state, const char* tool) {
    namespace fs = std::filesystem;
    fs::path exe = fs::path(KARVELO_TOOLS_DIR) / tool;
    if (!fs::exists(exe)) {
        state.SkipWithError("the generator is not built");
        return;
    }
    fs::path out = fs::temp_directory_path() / ("karvelo_content_bench_" + std::string(tool));
    for (auto _ : state) {
        fs::remove_all(out);
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system((exe.string() + " " + out.string() + " > /dev/null").c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rc != 0) state.SkipWithError("the generator failed");
    }
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& f : fs::recursive_directory_iterator(out, ec))
        if (f.is_regular_file()) bytes += f.file_size();
    state.counters["MB_written"] = double(bytes) / 1e6;
    fs::remove_all(out, ec);
}
BENCHMARK_CAPTURE(BM_GenerateContent, stages, "make_stages")
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_GenerateContent, cars, "make_cars")
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
