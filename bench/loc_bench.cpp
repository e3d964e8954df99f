// The cost of a language change: every label asks for its text again, each a lookup through the whole
// phrase list (nothing cached yet), and the first change also builds the phrase lists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "loc/loc.h"
#include "loc/loc_data.h"

namespace {

// Texts as screens show them: every phrase of the table once, plus assembled lines with numbers.
std::vector<std::string> ScreenTexts() {
    std::vector<std::string> texts;
    for (std::string_view row : LocData::Rows) texts.emplace_back(row.substr(0, row.find('|')));
    for (int i = 0; i < 100; ++i)
        texts.push_back("SEZON " + std::to_string(i) + "      YARIŞ " + std::to_string(i % 13 + 1) +
                        " / 13      SIRAN  " + std::to_string(i % 20 + 1) + ".");
    return texts;
}

void BM_LocBuild(benchmark::State& state) {
    engine::Log::SetConsole(false);
    for (auto _ : state) {
        Loc::Forget();
        Loc::Build();
    }
}
BENCHMARK(BM_LocBuild)->Unit(benchmark::kMillisecond);

// One language change with nothing cached: all texts translated afresh.
void BM_LocSwitchLanguage(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    const std::vector<std::string> texts = ScreenTexts();
    Loc::Forget();
    Loc::Build();
    int lang = 1;
    for (auto _ : state) {
        lang = lang % 11 + 1;
        Loc::Language(lang);
        for (const std::string& t : texts) benchmark::DoNotOptimize(Loc::T(t));
    }
    state.counters["texts"] = double(texts.size());
    Loc::Forget();
}
BENCHMARK(BM_LocSwitchLanguage)->Unit(benchmark::kMillisecond);

}  // namespace
