// The per-user data folder: SDL's pref path under XDG_DATA_HOME, and the default under HOME when
// that variable is empty or relative, never a folder at the root or below the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/platform/device.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the old value back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserDataDir, FollowsXdgDataHomeOnlyWhenItIsAnAbsolutePath) {
    const fs::path root = fs::temp_directory_path() / ("karvelo_userdata_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const std::string home = (root / "home").string();
    const std::string xdg = (root / "xdg").string();
    const std::string fallback = home + "/.local/share/";
    struct Case {
        const char* what;
        const char* xdgValue;
        std::string startsWith;
    };
    const Case cases[] = {
        {"unset", nullptr, fallback},
        {"empty", "", fallback},
        {"relative", "data", fallback},
        {"absolute", xdg.c_str(), xdg + "/"},
    };
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env("XDG_DATA_HOME", c.xdgValue);
        const std::string dir = engine::UserDataDir();
        EXPECT_EQ(dir.rfind(c.startsWith, 0), 0u) << dir;
        EXPECT_EQ(dir.back(), '/');
        EXPECT_TRUE(fs::is_directory(dir)) << "made on demand";
    }
    fs::remove_all(root);
}

}  // namespace
