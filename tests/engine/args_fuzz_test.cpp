// Fuzzing the command line: words drawn from the game's switches, their values and junk, mixed and
// mangled. Whatever comes in, the engine's options stay in their ranges and every word is either
// understood or named in one ARGS line.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/log.h"
#include "engine/platform/app.h"
#include "tests/support/fuzz.h"

namespace {

// Throws random command lines at the switch parser and checks that the options stay usable. One
// lambda joins up to nine words with newlines into a single string, and the other splits it again,
// hands the words to Args::Set, then runs Check and FromArgs under a log hook. The string it
// returns names the kinds of complaint seen, which tells one outcome from another. Args and Log
// are shared by the whole process, so both are put back after the run.
TEST(ArgsFuzz, AnyCommandLineGivesOptionsInRange) {
    using V = engine::Args::Switch::Value;
    const std::vector<engine::Args::Switch> known = {
        {V::None, "-headless"},     {V::None, "-offscreen"},    {V::None, "-gles"},
        {V::Required, "-res"},      {V::Required, "-prefs"},    {V::Required, "-fastclock"},
        {V::Required, "-quitafter"}, {V::Required, "-seed"},    {V::Required, "-log"},
        {V::Required, "-shot"},     {V::Required, "-shotat"},   {V::Optional, "-autopilot", "full"}};
    const char* words[] = {"-headless", "-offscreen", "-gles", "-res", "-prefs", "-fastclock", "-quitafter",
                           "-seed", "-shot", "-shotat", "-autopilot", "full", "nan", "-nan", "inf", "1e39",
                           "-1", "0", "0.05", "3", "1280x720", "99999x2", "8x8", "", "-", "--", "x.png",
                           "-9223372036854775809", "0x10", "1e-45", " 1", "1 "};
    engine::Log::SetConsole(false);
    auto next = [&](fuzz::Mutator& m) {
        std::string line;
        for (size_t i = 0, n = m.Below(10); i < n; ++i) {
            std::string w = words[m.Below(std::size(words))];
            if (m.Chance(15)) w = m.Bytes(w);
            // The newline separates words in the joined line, so one left inside a mangled word
            // would split it in two.
            w.erase(std::remove(w.begin(), w.end(), '\n'), w.end());
            line += w + "\n";
        }
        return line;
    };
    auto attempt = [&](const std::string& line) {
        std::vector<std::string> argv;
        // Empty words survive the split: "-prefs\n\n" gives "-prefs" and "". A last piece without
        // a newline still counts as a word.
        for (size_t at = 0; at < line.size();) {
            size_t end = line.find('\n', at);
            argv.push_back(line.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        engine::Args::Set(argv);
        fuzz::FirstLine first;
        int lines = 0;
        // What was said, by kind: the words themselves would make every input an outcome of its own.
        std::set<std::string> kinds;
        int id = engine::Log::AddHook([&](engine::LogLevel, std::string_view l) {
            if (!l.starts_with("ARGS|")) return;
            ++lines;
            for (const char* kind : {"unknown switch", "is no switch", "wants a value", "wants a number",
                                     "outside", "below", "names no file", "wants WxH"})
                if (l.find(kind) != std::string_view::npos)
                    kinds.insert(l[5] == '-' && std::string_view(kind) != "unknown switch"
                                     ? std::string(l.substr(5, l.find(' ') - 5)) + " " + kind
                                     : kind);
        });
        int problems = engine::Args::Check(known);
        // Compared before FromArgs runs, because the lines FromArgs logs reach the same hook and
        // would raise the count.
        EXPECT_EQ(lines, problems);
        engine::AppOptions o = engine::AppOptions::FromArgs();
        engine::Log::RemoveHook(id);
        EXPECT_TRUE(o.fastClock >= 0 && o.fastClock <= 1) << o.fastClock;
        // -1 stands for no time limit given, so it is the one negative value allowed.
        EXPECT_TRUE(o.quitAfter == -1 || (o.quitAfter >= 0 && std::isfinite(o.quitAfter))) << o.quitAfter;
        EXPECT_TRUE(std::isfinite(o.shotAt));
        EXPECT_TRUE(o.width >= 16 && o.width <= 16384 && o.height >= 16 && o.height <= 16384);
        if (engine::Args::Has("-prefs")) EXPECT_FALSE(o.prefsPath.empty());
        std::string outcome;
        for (const std::string& k : kinds) outcome += k + ";";
        return outcome.empty() ? first.Get() : outcome;
    };
    fuzz::Run("args", std::filesystem::path(__FILE__).parent_path() / "fuzz" / "args", next, attempt);
    engine::Args::Set(std::vector<std::string>{});
    engine::Log::SetConsole(true);
}

}  // namespace
