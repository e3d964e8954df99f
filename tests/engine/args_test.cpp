// The command line: bad values of the engine's switches fall back with one line each, and words the
// game does not know are named instead of silently doing nothing.
#include "engine/core/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/app.h"

namespace {

// Runs fixed command lines through the two places that judge them: FromArgs, which reads the
// engine's switches, and Check, which compares the words with a list of known ones. An ArgsLog
// lives for one case, gathers the ARGS lines logged meanwhile and clears the shared arguments when
// it goes. It has to exist before the words are parsed, or their lines are missed.
struct ArgsLog {
    ArgsLog() {
        id = engine::Log::AddHook([this](engine::LogLevel, std::string_view line) {
            if (line.starts_with("ARGS|")) lines.emplace_back(line);
        });
    }
    ~ArgsLog() {
        // The hook writes into this object through its captured pointer, so it must go before the
        // lines do.
        engine::Log::RemoveHook(id);
        engine::Args::Set(std::vector<std::string>{});
    }
    std::vector<std::string> lines;
    int id;
};

TEST(Args, BadValuesOfTheEngineSwitchesFallBackWithOneLineEach) {
    struct Case {
        std::vector<std::string> words;
        // 0 and -1 are what a refused or absent switch leaves behind.
        float fastClock, quitAfter;
        std::string prefs;
        const char* says;  // "" when nothing is wrong
    };
    const Case cases[] = {
        {{"-fastclock", "0.05", "-quitafter", "3", "-prefs", "p.db"}, 0.05f, 3, "p.db", ""},
        {{"-fastclock", "nan"}, 0, -1, "", "-fastclock wants a number"},
        {{"-fastclock", "inf"}, 0, -1, "", "-fastclock wants a number"},
        {{"-fastclock", "-0.5"}, 0, -1, "", "outside 0..1"},
        {{"-fastclock", "2"}, 0, -1, "", "outside 0..1"},
        {{"-quitafter", "nan"}, 0, -1, "", "-quitafter wants a number"},
        {{"-quitafter", "-inf"}, 0, -1, "", "-quitafter wants a number"},
        {{"-quitafter", "-4"}, 0, -1, "", "below 0 s"},
        {{"-quitafter", "soon"}, 0, -1, "", "-quitafter wants a number"},
        // An empty -prefs must not quietly write into the player's own store.
        {{"-prefs", ""}, 0, -1, ":memory:", "-prefs names no file"},
        {{"-headless", "-prefs"}, 0, -1, ":memory:", "-prefs names no file"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.words));
        ArgsLog log;
        engine::Args::Set(k.words);
        engine::AppOptions o = engine::AppOptions::FromArgs();
        EXPECT_FLOAT_EQ(o.fastClock, k.fastClock);
        EXPECT_FLOAT_EQ(o.quitAfter, k.quitAfter);
        EXPECT_EQ(o.prefsPath, k.prefs);
        if (*k.says) {
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find(k.says), std::string::npos) << log.lines[0];
        } else {
            // The message after << is evaluated only when the check fails, so lines[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(log.lines.empty()) << log.lines[0];
        }
    }
}

TEST(Args, WordsThatAreNoKnownSwitchAreNamed) {
    using V = engine::Args::Switch::Value;
    const std::vector<engine::Args::Switch> known = {
        {V::None, "-flat"}, {V::Required, "-seed"}, {V::Optional, "-autopilot", "full"}};
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> says;
    };
    // "-5" passes as the value of -seed because that switch requires one, while -autopilot may go
    // without, so a following "-flat" is read as a switch of its own. Case matters: "-FLAT" is
    // unknown although "-flat" is known.
    const Case cases[] = {
        {{"-flat", "-seed", "-5", "-autopilot", "full"}, {}},
        {{"-autopilot", "-flat"}, {}},
        {{"-flta"}, {"unknown switch -flta"}},
        {{"-seed", "3", "stray", "-FLAT"}, {"\"stray\" is no switch", "unknown switch -FLAT"}},
        {{"-autopilot", "fast"}, {"\"fast\" is no switch"}},
        {{"-flat", "-seed"}, {"-seed wants a value"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.words));
        ArgsLog log;
        engine::Args::Set(k.words);
        EXPECT_EQ(engine::Args::Check(known), int(k.says.size()));
        // Stops the test on a mismatch, since the loop below indexes the log by the expected
        // entries.
        ASSERT_EQ(log.lines.size(), k.says.size());
        for (size_t i = 0; i < k.says.size(); ++i)
            EXPECT_NE(log.lines[i].find(k.says[i]), std::string::npos) << log.lines[i];
    }
}

}  // namespace
