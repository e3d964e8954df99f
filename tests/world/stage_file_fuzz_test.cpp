// Fuzzing the stage file reader: a small good stage, its JSON changed in place or byte by byte and its
// height and colour maps scribbled on. Whatever comes in, the reader either refuses it with one STAGE
// line or builds a scene that holds together; it never crashes, hangs or reads outside its buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/assets.h"
#include "common/route_path.h"
#include "tests/support/fuzz.h"
#include "world/stage_file.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The reader's three files, kept together as one input: "json\0heights\0colours".
struct Input {
    std::string json, heights, colours;
    std::string Pack() const { return json + '\0' + heights + '\0' + colours; }
    static Input Unpack(const std::string& bytes) {
        Input in;
        size_t a = bytes.find('\0'), b = a == std::string::npos ? a : bytes.find('\0', a + 1);
        in.json = bytes.substr(0, a);
        if (a != std::string::npos) in.heights = bytes.substr(a + 1, b == std::string::npos ? b : b - a - 1);
        if (b != std::string::npos) in.colours = bytes.substr(b + 1);
        return in;
    }
};

// A stage with many kinds of value for the mutator to disturb: numbers, flags, names that refer to
// other entries, file paths, a primitive mesh and one with its own vertices. The route is a ring
// of radius 30 around (50, 50), so it stays between 20 and 80 on a terrain of 100 m, and its 32
// points are well above the 16 a route needs.
json Seed() {
    json points = json::array();
    for (int i = 0; i < 32; ++i) {
        double a = 2 * 3.14159265358979 * i / 32;
        // Points are one flat list of x, y, z, so 32 points become 96 numbers, and removing a
        // single number shifts the meaning of those after it.
        for (double v : {50 + 30 * std::cos(a), 4.0, 50 + 30 * std::sin(a)}) points.push_back(v);
    }
    return {{"format", "karvelo-stage"},
            {"version", 1},
            {"id", "fz"},
            {"worldSize", 100},
            {"route", {{"points", points}, {"wallOffset", 9}, {"grip", 0.5}, {"storm", true}}},
            {"terrain",
             {{"origin", {0, 2, 0}},
              {"size", {100, 100}},
              {"heightScale", 10},
              {"resolution", 5},
              {"heightMap", "Stages/fz.r16"},
              {"colorMap", "Stages/fz_color.rgb"},
              {"colorMapSize", 2}}},
            {"sun", {{"euler", {30, 90, 0}}, {"intensity", 0.8}, {"shadows", "hard"}}},
            {"fog", {{"color", {0.5, 0.4, 0.3}}, {"density", 0.004}}},
            {"sky", {{"tint", {0.3, 0.4, 0.5}}, {"exposure", 0.9}}},
            {"materials", {{{"name", "Stone"}, {"color", {0.5, 0.5, 0.5, 1}}, {"emission", 0}}}},
            {"meshes",
             {{{"name", "Block"},
               {"primitive", "box"},
               {"collider", {{"shape", "box"}, {"size", {1, 1, 1}}, {"center", {0, 0.5, 0}}}}},
              {{"name", "Wedge"},
               {"positions", {0, 0, 0, 0, 2, 0, 0, 0, 2, 1, 1, 1}},
               {"indices", {0, 1, 2, 1, 2, 3}},
               {"collider", {{"shape", "mesh"}}},
               {"cull", 50}}}},
            {"props",
             {{{"mesh", "Block"}, {"material", "Stone"}, {"at", {10, 3, 12}}, {"yaw", 90}, {"scale", {2, 1, 4}}},
              {{"mesh", "Wedge"}, {"material", "Stone"}, {"at", {90, 3, 90}}, {"tilt", {5, 5}}}}},
            {"spots",
             {{{"kind", "pickup"}, {"at", {80, 4, 50}}, {"pickup", "slow"}},
              {{"kind", "jump"}, {"at", {50, 4, 80}}, {"yaw", 270}},
              {{"kind", "puddle"}, {"at", {20, 4, 50}}, {"size", {6, 8}}}}}};
}

// 25 samples of 16 bits, low byte first, 50 bytes in all. The slope stays under the route: beneath
// the ring the samples peak near 11800, which is 2 + 11800 / 65535 * 10 = 3.8 m, and the route
// runs at 4 m.
std::string Heights() {
    std::string bytes;
    for (int i = 0; i < 25; ++i) {
        int v = 1000 * (i % 5) + 3000 * (i / 5);
        bytes.push_back(char(v & 0xff));
        bytes.push_back(char(v >> 8));
    }
    return bytes;
}

TEST(StageFileFuzz, AnyFileIsRefusedWithOneLineOrBuildsAWholeStage) {
    // The process id keeps two runs on one machine from writing over each other's files.
    fs::path root = fs::temp_directory_path() / ("karvelo_stage_fuzz_" + std::to_string(getpid()));
    fs::create_directories(root / "Stages");
    engine::Assets::SetRoot(root.string());
    // Refused inputs log a line each, which would flood the console over a long run; hooks are
    // used to look at the lines instead.
    engine::Log::SetConsole(false);
    engine::Engine e;
    StageFiles::Register(e);
    const json seed = Seed();
    int built = 0;

    // Makes one input from the good seed. The steps are drawn separately, so an input can be
    // damaged in several places or in none, and byte damage comes after the JSON change, so it
    // also works on text whose structure has already been altered.
    auto next = [&](fuzz::Mutator& m) {
        Input in{seed.dump(), Heights(), std::string(12, char(200))};
        if (m.Chance(60)) {
            json j = seed;
            m.Json(j);
            in.json = j.dump();
        }
        if (m.Chance(25)) in.json = m.Bytes(in.json);
        // The second choice keeps the right size of 50 bytes but repeats one byte, which makes
        // level ground. A byte b gives samples of 257 * b: 200 becomes 51400, about 9.8 m, which
        // buries the route.
        if (m.Chance(20)) in.heights = m.Chance(70) ? m.Bytes(in.heights) : std::string(50, char(m.Below(256)));
        if (m.Chance(10)) in.colours = m.Bytes(in.colours);
        return in.Pack();
    };
    // Puts one input on disk, asks the reader about it and, if it is accepted, builds and unloads
    // the scene. The returned text sums up the outcome, starting with "built" for a stage that was
    // taken.
    auto attempt = [&](const std::string& bytes) {
        Input in = Input::Unpack(bytes);
        // Each stream is a temporary that closes at the end of its statement, so the bytes are in
        // the file before the reader opens it.
        std::ofstream(root / "Stages/fz.json", std::ios::binary | std::ios::trunc) << in.json;
        std::ofstream(root / "Stages/fz.r16", std::ios::binary | std::ios::trunc) << in.heights;
        std::ofstream(root / "Stages/fz_color.rgb", std::ios::binary | std::ios::trunc) << in.colours;
        // Every input uses the same file names, so a cached answer would belong to the input
        // before.
        StageFiles::ForgetCache();
        fuzz::FirstLine first;
        int lines = 0;
        // The hook holds a reference to a local, so it must be removed before this call returns.
        // It listens only during CanLoadScene, which keeps lines from the build out of the count.
        int id = engine::Log::AddHook([&](engine::LogLevel, std::string_view l) { lines += l.starts_with("STAGE|"); });
        bool loadable = e.CanLoadScene("Stage_fz");
        engine::Log::RemoveHook(id);
        if (!loadable) {
            EXPECT_EQ(lines, 1) << "a refused file says why once";
            return first.Get();
        }
        // A stage the reader took must build, with its route in reach of a lap.
        engine::SceneOp op = e.LoadSceneAdditive("Stage_fz");
        // The cap of 400 frames turns a build that never ends into a failed expectation instead of
        // a hang.
        for (int f = 0; !op.Done() && f < 400; ++f) e.Frame(1.0f / 60);
        EXPECT_TRUE(op.Done() && !op.Failed());
        ++built;
        if (RoutePath* r = RoutePath::Instance) {
            EXPECT_GE(r->Count(), 16);
            // One infinite or NaN coordinate makes the sum infinite or NaN, so a single test
            // covers all three.
            for (int i = 0; i < r->Count(); ++i) EXPECT_TRUE(std::isfinite(r->Point(i).x + r->Point(i).y + r->Point(i).z));
        }
        // The engine is shared by all inputs, so the scene is unloaded and given a few frames to
        // go before the next one loads.
        if (engine::Scene* s = e.SceneByHandle(op.SceneHandle())) e.UnloadScene(s);
        for (int f = 0; f < 3; ++f) e.Frame(1.0f / 60);
        return "built " + first.Get();
    };
    fuzz::Run("stage", fs::path(__FILE__).parent_path() / "fuzz" / "stage", next, attempt);
    std::printf("FUZZ|stage: %d inputs were stages that built\n", built);
    engine::Log::SetConsole(true);
    // The assets root, the console switch and the stage cache belong to the process, not to this
    // engine, so they are put back before the folder is deleted.
    engine::Assets::SetRoot("");
    StageFiles::ForgetCache();
    fs::remove_all(root);
}

}  // namespace
