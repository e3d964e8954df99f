// The assets folder lookup: the build tree, an installed package (bin/ or games/ beside share/karvelo),
// a package unpacked into some other folder, and KARVELO_ASSETS over all of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/platform/assets.h"

namespace {

namespace fs = std::filesystem;

class AssetsLookUp : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("karvelo_assets_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string Make(const std::string& rel) {
        fs::create_directories(root / rel);
        return (root / rel).string();
    }
    std::string At(const std::string& rel) const { return (root / rel).string() + "/"; }
    fs::path root;
};

TEST_F(AssetsLookUp, FindsTheFirstFolderThatExists) {
    struct Case {
        const char* what;
        const char* made[2];    // folders that exist besides the executable's
        const char* exe;        // the executable's folder, as SDL gives it (ending in a slash)
        const char* expected;   // relative to the test's root
    };
    const Case cases[] = {
        {"the build tree: assets beside the game", {"build/assets", nullptr}, "build/", "build/assets"},
        {"a tool or test one folder below the build root", {"build/assets", nullptr}, "build/tests/", "build/assets"},
        {"an installed package in games/", {"usr/share/karvelo", nullptr}, "usr/games/", "usr/share/karvelo"},
        {"an installed package in bin/", {"usr/share/karvelo", nullptr}, "usr/bin/", "usr/share/karvelo"},
        {"assets beside the binary win over the installed data", {"usr/games/assets", "usr/share/karvelo"},
         "usr/games/", "usr/games/assets"},
        {"nothing found: assets beside the executable, for the log to name", {nullptr, nullptr}, "opt/k/", "opt/k/assets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        for (const char* m : c.made)
            if (m) Make(m);
        Make(c.exe);
        EXPECT_EQ(engine::Assets::LookUp(nullptr, At(c.exe)), At(c.expected));
        EXPECT_EQ(engine::Assets::LookUp("", At(c.exe)), At(c.expected)) << "an empty variable counts as unset";
    }
}

TEST_F(AssetsLookUp, TheVariableWinsAndGetsItsSlash) {
    Make("usr/share/karvelo");
    Make("usr/games/assets");
    const std::string mine = Make("mine");
    EXPECT_EQ(engine::Assets::LookUp(mine.c_str(), At("usr/games")), mine + "/");
    EXPECT_EQ(engine::Assets::LookUp((mine + "/").c_str(), At("usr/games")), mine + "/");
}

TEST_F(AssetsLookUp, NoExecutableFolderFallsBackToTheWorkingFolder) {
    EXPECT_EQ(engine::Assets::LookUp(nullptr, ""), "assets/");
}

}  // namespace
