// The stage file loader: a small stage written here comes back as its scene, built over several
// frames; a missing, damaged or escaping file is refused with one log line and the game falls back to
// its flat stage; props beyond their draw distance are left out.
#include "world/stage_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/terrain.h"
#include "engine/platform/assets.h"
#include "engine/render/light.h"
#include "engine/render/render_settings.h"
#include "engine/render/terrain_renderer.h"
#include "game/game_bootstrap.h"
#include "game/game_flow.h"
#include "common/game_settings.h"
#include "common/route_path.h"
#include "world/stage_air.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An assets folder of the test's own, holding only what the test writes into it.
class TempAssets {
  public:
    // Names the folder after the running test so that tests do not share files. Parameterised
    // tests have slashes in their names, which would otherwise turn into nested folders. Anything
    // left by an earlier run is removed first, and the cache is dropped because it may hold stages
    // read under another root.
    TempAssets() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        base = fs::path(::testing::TempDir()) / ("stage_files_" + name);
        fs::remove_all(base);
        // The assets root is one level below base, so a test can place a file outside the root,
        // such as base/outside.r16, and still have it deleted with the rest.
        root = base / "assets";
        fs::create_directories(root / "Stages");
        engine::Assets::SetRoot(root.string());
        StageFiles::ForgetCache();
    }
    ~TempAssets() {
        engine::Assets::SetRoot("");
        StageFiles::ForgetCache();
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor: a failed
        // delete must not end the whole test program.
        fs::remove_all(base, ec);
    }
    // Takes the path as given, which lets a test write outside the assets root; the two overloads
    // below put the root in front. Both of those are needed: without the std::string one, a string
    // would convert to fs::path and be written relative to the working directory.
    void Write(const fs::path& path, const std::string& bytes) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void Write(const char* relative, const std::string& bytes) const { Write(root / relative, bytes); }
    void Write(const std::string& relative, const std::string& bytes) const { Write(root / relative, bytes); }

    fs::path base, root;
};

// Counts the lines of one tag written while it lives.
struct LogLines {
    // The hook keeps a pointer to this object, so a LogLines must stay where it was made until its
    // destructor removes the hook. Inside the lambda, this->tag names the member; the
    // constructor's parameter has the same name and has been moved from.
    explicit LogLines(std::string tag) : tag(std::move(tag)) {
        id = engine::Log::AddHook([this](engine::LogLevel, std::string_view line) {
            if (line.starts_with(this->tag)) lines.emplace_back(line);
        });
    }
    ~LogLines() { engine::Log::RemoveHook(id); }
    std::string tag;
    std::vector<std::string> lines;
    int id;
};

// A 5 x 5 height map whose sample (x, z) holds 1000 x + 3000 z.
std::string HeightMap(int n = 5) {
    // The default map is 50 bytes. HeightMap(4) gives 32, which the bad file table uses as a map
    // too short for its resolution. Samples are written low byte first and peak at 4000 * (n - 1),
    // so n can go up to 17 before a value no longer fits in 16 bits.
    std::string bytes;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            int v = 1000 * x + 3000 * z;
            bytes.push_back(char(v & 0xff));
            bytes.push_back(char(v >> 8));
        }
    return bytes;
}

// A closed ring of count points of the given radius around centre, as a route's flat point list.
json Ring(int count, double radius, engine::Vec3 centre) {
    // A radius of 0 puts all points on the centre, which the table of bad files uses for a route
    // with no distinct points.
    json points = json::array();
    for (int i = 0; i < count; ++i) {
        double a = 2 * 3.14159265358979 * i / count;
        for (double v : {centre.x + radius * std::cos(a), double(centre.y), centre.z + radius * std::sin(a)})
            points.push_back(v);
    }
    return points;
}

// The small stage: a ring of 24 points, a terrain, a sun and sky, two props and three spots.
json SmallStage(const std::string& id) {
    // Angles start at +x and turn towards +z, so point 6 of 24 is a quarter turn on, at (50, 4,
    // 80). The first test relies on that to show that the points keep their order and axes.
    json points = json::array();
    for (int i = 0; i < 24; ++i) {
        double a = 2 * 3.14159265358979 * i / 24;
        for (double v : {50 + 30 * std::cos(a), 4.0, 50 + 30 * std::sin(a)}) points.push_back(v);
    }
    // A mesh with its own vertices, beside the box primitive. Its optional fields are set to
    // values the first test can recognise: a colour for each corner, a draw distance of 50 and
    // shadows off.
    json triangle = {{"name", "Wedge"},
                     {"positions", {0, 0, 0, 0, 2, 0, 0, 0, 2}},
                     {"indices", {0, 1, 2}},
                     {"colors", {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}},
                     {"collider", {{"shape", "mesh"}}},
                     {"cull", 50},
                     {"shadows", false}};
    return {
        {"format", "karvelo-stage"},
        {"version", 1},
        {"id", id},
        {"worldSize", 100},
        {"route",
         {{"points", points},
          {"wallOffset", 9},
          {"grip", 0.5},
          {"trackColor", {0.1, 0.2, 0.3, 0.4}},
          {"storm", true}}},
        {"terrain",
         {{"origin", {0, 2, 0}},
          {"size", {100, 100}},
          {"heightScale", 10},
          {"resolution", 5},
          {"heightMap", "Stages/" + id + ".r16"},
          {"colorMap", "Stages/" + id + "_color.rgb"},
          {"colorMapSize", 2}}},
        {"sun",
         {{"euler", {30, 90, 0}}, {"color", {1, 0.5, 0.25, 1}}, {"intensity", 0.8}, {"shadows", "hard"}}},
        {"ambient", {{"sky", {0.1, 0.2, 0.3}}, {"equator", {0.4, 0.5, 0.6}}, {"ground", {0.7, 0.8, 0.9}}}},
        {"fog", {{"color", {0.5, 0.4, 0.3}}, {"density", 0.004}}},
        {"sky", {{"tint", {0.3, 0.4, 0.5}}, {"exposure", 0.9}, {"sunSize", 0.02}}},
        {"materials", {{{"name", "Stone"}, {"color", {0.5, 0.5, 0.5, 1}}}}},
        {"meshes",
         {{{"name", "Block"},
           {"primitive", "box"},
           {"collider", {{"shape", "box"}, {"size", {1, 1, 1}}, {"center", {0, 0.5, 0}}}}},
          triangle}},
        {"props",
         {{{"mesh", "Block"}, {"material", "Stone"}, {"at", {10, 3, 12}}, {"yaw", 90}, {"scale", {2, 1, 4}}},
          {{"mesh", "Wedge"}, {"material", "Stone"}, {"at", {90, 3, 90}}}}},
        {"spots",
         {{{"kind", "pickup"}, {"at", {80, 4, 50}}, {"pickup", "slow"}},
          {{"kind", "jump"}, {"at", {50, 4, 80}}, {"yaw", 270}},
          {{"kind", "puddle"}, {"at", {20, 4, 50}}, {"size", {6, 8}}}}}};
}

// Writes the three files a stage needs, under the names SmallStage refers to. The sizes must agree
// with the JSON: 5 x 5 samples of 2 bytes are 50 bytes, and a 2 x 2 colour map of 3 bytes a pixel
// is 12.
void WriteSmallStage(const TempAssets& a, const std::string& id, const json& j) {
    a.Write("Stages/" + id + ".json", j.dump());
    a.Write("Stages/" + id + ".r16", HeightMap());
    a.Write("Stages/" + id + "_color.rgb", std::string(12, char(200)));
}

TEST(StageFile, ASmallStageComesBackAsItsSceneBuiltOverSeveralFrames) {
    TempAssets assets;
    WriteSmallStage(assets, "mini", SmallStage("mini"));
    engine::Engine e;
    StageFiles::Register(e);
    LogLines log("STAGE|");

    ASSERT_TRUE(e.CanLoadScene("Stage_mini"));
    engine::SceneOp op = e.LoadSceneAdditive("Stage_mini");
    int frames = 0;
    // The frame count is bounded so that a load which never finishes fails the assertion after the
    // loop instead of hanging, and it is kept to show below that the build was spread out.
    while (!op.Done() && frames < 100) {
        e.Frame(1.0f / 60);
        ++frames;
    }
    ASSERT_TRUE(op.Done());
    EXPECT_FALSE(op.Failed());
    EXPECT_GE(frames, 4) << "look, route, terrain, props and spots come a frame at a time";
    // The log has been watched since before CanLoadScene, so a good stage passes both the check
    // and the build without a word.
    EXPECT_TRUE(log.lines.empty());
    engine::Scene* s = e.SceneByHandle(op.SceneHandle());
    ASSERT_NE(s, nullptr);

    // The route.
    RoutePath* route = RoutePath::Instance;
    ASSERT_NE(route, nullptr);
    // RoutePath::Instance is static; comparing its scene shows that it comes from the stage just
    // loaded.
    EXPECT_EQ(route->GetNode().GetScene(), s);
    ASSERT_EQ(route->Count(), 24);
    EXPECT_NEAR(route->Point(6).x, 50, 1e-4);
    EXPECT_NEAR(route->Point(6).z, 80, 1e-4);
    EXPECT_FLOAT_EQ(route->wallOffset, 9);
    EXPECT_FLOAT_EQ(route->grip, 0.5f);
    EXPECT_FLOAT_EQ(route->worldSize, 100);
    EXPECT_EQ(route->trackColor, (engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(route->dustColor, (engine::Color{0.95f, 0.86f, 0.70f, 0.60f})) << "the default stays";
    EXPECT_TRUE(route->storm);
    EXPECT_FALSE(route->snow);

    // The terrain below "Stage", its heights as the map holds them.
    engine::Node* stage = s->Find("Stage");
    ASSERT_NE(stage, nullptr);
    engine::Node* tn = stage->Find("Terrain");
    ASSERT_NE(tn, nullptr);
    auto* terrain = tn->GetComponent<engine::Terrain>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_NE(tn->GetComponent<engine::TerrainCollider>(), nullptr);
    auto* tr = tn->GetComponent<engine::TerrainRenderer>();
    ASSERT_NE(tr, nullptr);
    ASSERT_NE(tr->material, nullptr);
    ASSERT_NE(tr->material->mainTexture, nullptr);
    EXPECT_EQ(tr->material->mainTexture->Width(), 2);
    EXPECT_EQ(terrain->Resolution(), 5);
    // Five samples across 100 m stand 25 m apart. Sample (2, 1) holds 5000, which gives 2 + 5000 /
    // 65535 * 10 = 2.763 m at (50, 25). Two samples with x and z unequal in weight would also
    // reveal a map read with its axes swapped.
    for (auto [x, z] : {std::pair{0, 0}, {2, 1}, {4, 4}})
        EXPECT_NEAR(terrain->HeightAt(x * 25.0f, z * 25.0f), 2 + (1000.0f * x + 3000.0f * z) / 65535 * 10,
                    1e-3)
            << x << ", " << z;

    // The look.
    auto& rs = e.Get<engine::RenderSettings>();
    ASSERT_NE(rs.sun.Get(), nullptr);
    EXPECT_EQ(rs.sun->GetNode().Name(), "Sun");
    EXPECT_EQ(rs.sun->shadows, engine::LightShadows::Hard);
    EXPECT_FLOAT_EQ(rs.sun->intensity, 0.8f);
    // The file gives three numbers for this colour; a missing alpha is read as 1.
    EXPECT_EQ(rs.ambientEquator, (engine::Color{0.4f, 0.5f, 0.6f, 1}));
    EXPECT_TRUE(rs.fog);
    EXPECT_FLOAT_EQ(rs.fogDensity, 0.004f);
    EXPECT_EQ(rs.sky.tint, (engine::Color{0.3f, 0.4f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(rs.sky.sunSize, 0.02f);

    // The props: a scaled, turned box with its collider, and a coloured triangle with a mesh collider.
    engine::Node* block = stage->Find("Block");
    ASSERT_NE(block, nullptr);
    EXPECT_NEAR(block->Position().x, 10, 1e-4);
    EXPECT_NEAR(block->Forward().x, 1, 1e-4) << "turned 90 degrees to face +x";
    EXPECT_EQ(block->LocalScale(), engine::Vec3(2, 1, 4));
    auto* box = block->GetComponent<engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsTrigger());
    EXPECT_EQ(box->Center(), engine::Vec3(0, 0.5f, 0));
    engine::Node* wedge = stage->Find("Wedge");
    ASSERT_NE(wedge, nullptr);
    auto* wedgeRenderer = wedge->GetComponent<StageProp>();
    ASSERT_NE(wedgeRenderer, nullptr);
    EXPECT_FLOAT_EQ(wedgeRenderer->cullDistance, 50);
    // Small dressing (a short draw distance) knows its placed size, and its own share of the distance.
    EXPECT_GT(wedgeRenderer->sizeMetres, 0);
    // The exact share differs from prop to prop, so the test holds it only to its range.
    EXPECT_GE(wedgeRenderer->reach, 0.75f);
    EXPECT_LE(wedgeRenderer->reach, 1.0f);
    EXPECT_EQ(wedgeRenderer->castShadows, engine::ShadowCasting::Off);
    ASSERT_EQ(wedgeRenderer->mesh->colors.size(), 3u);
    EXPECT_EQ(wedgeRenderer->mesh->colors[1], engine::Vec4(0, 1, 0, 1));
    auto* wedgeCollider = wedge->GetComponent<engine::MeshCollider>();
    ASSERT_NE(wedgeCollider, nullptr);
    EXPECT_EQ(wedgeCollider->Indices().size(), 3u);

    // The spots, with their data and trigger boxes; the puddle shows water below "Stage".
    std::vector<StageSpot*> spots;
    // The spots are expected in the order of the file, so the indices below follow the "spots"
    // list in SmallStage.
    s->Find("Spots")->GetComponentsInChildren(spots);
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots[0]->GetNode().Name(), "PickupSpot");
    // The file's word "slow" becomes pickup kind 1.
    EXPECT_EQ(spots[0]->pickupKind, 1);
    EXPECT_TRUE(spots[0]->GetNode().GetComponent<engine::BoxCollider>()->IsTrigger());
    EXPECT_EQ(spots[1]->GetNode().Name(), "JumpSpot");
    EXPECT_EQ(spots[1]->kind, StageSpot::Kind::Jump);
    // A yaw of 270 degrees turns +z to -x, the opposite of the block's 90 degrees.
    EXPECT_NEAR(spots[1]->GetNode().Forward().x, -1, 1e-4);
    EXPECT_EQ(spots[2]->kind, StageSpot::Kind::Puddle);
    EXPECT_EQ(spots[2]->size, engine::Vec2(6, 8));
    EXPECT_TRUE(spots[2]->GetNode().GetComponent<engine::BoxCollider>()->IsTrigger());
    EXPECT_NE(stage->Find("PuddleWater"), nullptr);
}

// The stage's own air comes back on a root "Air"; a stage without it gets none.
TEST(StageFile, TheAirSectionBecomesTheStagesAir) {
    TempAssets assets;
    json j = SmallStage("mini");
    j["air"] = {{"haze", {0.6, 0.6, 0.6, 0.85}},
                {"hazeDensity", 0.0058},
                {"skyDim", 0.7},
                {"nightGlow", {0.5, 0.15, 0.04, 1}},
                {"motes", "ash"}};
    WriteSmallStage(assets, "mini", j);
    // Both stages lie in the same folder, so the one without an "air" section also shows that the
    // other's air is not carried over.
    WriteSmallStage(assets, "plain", SmallStage("plain"));
    for (const char* id : {"mini", "plain"}) {
        // A new engine for each stage keeps the nodes and render settings of the first out of the
        // second.
        engine::Engine e;
        StageFiles::Register(e);
        engine::SceneOp op = e.LoadSceneAdditive(std::string("Stage_") + id);
        for (int f = 0; f < 100 && !op.Done(); ++f) e.Frame(1.0f / 60);
        ASSERT_TRUE(op.Done() && !op.Failed()) << id;
        engine::Scene* s = e.SceneByHandle(op.SceneHandle());
        engine::Node* n = s->Find("Air");
        if (std::string(id) == "plain") {
            EXPECT_EQ(n, nullptr);
            continue;
        }
        ASSERT_NE(n, nullptr);
        auto* air = n->GetComponent<StageAir>();
        ASSERT_NE(air, nullptr);
        EXPECT_FLOAT_EQ(air->haze.a, 0.85f);
        EXPECT_FLOAT_EQ(air->hazeDensity, 0.0058f);
        EXPECT_FLOAT_EQ(air->skyDim, 0.7f);
        EXPECT_FLOAT_EQ(air->nightGlow.g, 0.15f);
        EXPECT_EQ(air->motes, StageAir::Motes::Ash);
    }
}

// Each way a stage file can be bad, and what it should leave in the log.
struct BadFile {
    const char* name;
    // Called after the good files have been written. It can change files through TempAssets, or
    // edit the JSON, which the test writes again afterwards.
    std::function<void(const TempAssets&, json&)> spoil;
    // A part of the expected log line, enough to show that the file was refused for the intended
    // reason and not for another fault in it.
    const char* says;
};

// Each row becomes a test of its own, named by its first field, so names must be unique and made
// of letters, digits and underscores. A row should break one thing and leave the rest good,
// because the reader reports a single reason.
const BadFile BadFiles[] = {
    {"cut_short",
     [](const TempAssets& a, json& j) {
         std::string text = j.dump();
         a.Write("Stages/kum.json", text.substr(0, text.size() / 2));
         // A null document tells the test not to write the JSON again, which would replace the
         // half file with a whole one.
         j = nullptr;
     },
     "not valid JSON"},
    {"height_map_missing", [](const TempAssets& a, json&) { fs::remove(a.root / "Stages/kum.r16"); },
     "missing"},
    {"height_map_short", [](const TempAssets& a, json&) { a.Write("Stages/kum.r16", HeightMap(4)); },
     "bytes"},
    {"height_map_outside",
     [](const TempAssets& a, json& j) {
         // The file exists and has the right size, so the path is the only thing left to object
         // to.
         a.Write(a.base / "outside.r16", HeightMap());
         j["terrain"]["heightMap"] = "../outside.r16";
     },
     "out of the assets folder"},
    {"height_map_absolute",
     [](const TempAssets& a, json& j) { j["terrain"]["heightMap"] = (a.root / "Stages/kum.r16").string(); },
     "absolute"},
    {"height_map_linked_outside",
     [](const TempAssets& a, json& j) {
         a.Write(a.base / "outside.r16", HeightMap());
         // The path in the JSON looks as if it stays inside the root; only following the link
         // shows that it does not.
         fs::create_symlink(a.base / "outside.r16", a.root / "Stages/link.r16");
         j["terrain"]["heightMap"] = "Stages/link.r16";
     },
     "out of the assets folder"},
    {"prop_of_unknown_mesh", [](const TempAssets&, json& j) { j["props"][0]["mesh"] = "Nothing"; },
     "\"Nothing\" is not defined"},
    {"route_too_short", [](const TempAssets&, json& j) { j["route"]["points"] = {0, 0, 0, 4, 0, 0}; },
     "at least 16 points"},
    {"not_a_number", [](const TempAssets&, json& j) { j["route"]["wallOffset"] = "wide"; }, "wallOffset"},
    {"another_stage_id", [](const TempAssets&, json& j) { j["id"] = "kanyon"; }, "file's name"},
    // Files that read fine but give a race that can never finish, or sizes no game can hold.
    {"route_points_all_alike",
     [](const TempAssets&, json& j) { j["route"]["points"] = Ring(24, 0, {50, 4, 50}); },
     "16 distinct points"},
    {"route_a_straight_line",
     [](const TempAssets&, json& j) {
         // The 16 points run from x = 20 to 80 in steps of 4 m, so they are numerous enough,
         // distinct, close together and on the terrain. Only the shape is wrong.
         json points = json::array();
         for (int i = 0; i < 16; ++i)
             for (double v : {20.0 + 4 * i, 4.0, 50.0}) points.push_back(v);
         j["route"]["points"] = points;
     },
     "a line, not a loop"},
    {"route_points_at_1e30",
     [](const TempAssets&, json& j) {
         // The largest coordinate becomes 8e31, which a float can still hold, so this row reaches
         // the distance limit. The next row uses 1e300, which overflows a float to infinity and is
         // refused earlier as not finite.
         for (json& v : j["route"]["points"]) v = v.get<double>() * 1e30;
     },
     "100 km out"},
    {"route_a_float_infinity",
     [](const TempAssets&, json& j) { j["route"]["points"][4] = 1e300; }, "\"points\" is not finite"},
    {"route_wider_than_the_terrain",
     [](const TempAssets&, json& j) { j["route"]["points"] = Ring(200, 1000, {50, 4, 50}); },
     "leaves the terrain"},
    {"route_with_a_gap",
     [](const TempAssets&, json& j) { j["route"]["points"][30] = 500; }, "jumps"},
    {"route_too_long_to_drive",
     [](const TempAssets&, json& j) {
         // Without a terrain the route cannot be refused for leaving it. The ring is 2π * 20 km =
         // 125.7 km long, over the 100 km limit, while its points are only about 6.3 m apart and
         // 20 km out, so the checks for jumps and far coordinates stay quiet.
         j.erase("terrain");
         j["route"]["points"] = Ring(20000, 20000, {0, 4, 0});
     },
     "not 100 m .. 100 km"},
    {"terrain_size_1e30", [](const TempAssets&, json& j) { j["terrain"]["size"] = {1e30, 1e30}; },
     "10 .. 20000 m"},
    {"terrain_size_1e_minus_30", [](const TempAssets&, json& j) { j["terrain"]["size"] = {1e-30, 1e-30}; },
     "10 .. 20000 m"},
    {"height_scale_1e30", [](const TempAssets&, json& j) { j["terrain"]["heightScale"] = 1e30; },
     "heightScale"},
    {"origin_at_1e30", [](const TempAssets&, json& j) { j["terrain"]["origin"] = {1e30, 0, 1e30}; },
     "100 km out"},
    {"height_map_all_ffff",
     [](const TempAssets& a, json&) { a.Write("Stages/kum.r16", std::string(50, char(0xff))); },
     "under the ground"},
    {"prop_at_1e300", [](const TempAssets&, json& j) { j["props"][0]["at"] = {1e300, 0, 0}; },
     "\"at\" is not finite"},
    {"grip_of_1e30", [](const TempAssets&, json& j) { j["route"]["grip"] = 1e30; }, "grip"},
    {"air_sky_dim_2", [](const TempAssets&, json& j) { j["air"] = {{"skyDim", 2}}; }, "skyDim"},
    {"air_haze_density_negative", [](const TempAssets&, json& j) { j["air"] = {{"hazeDensity", -0.01}}; },
     "hazeDensity"},
    {"air_motes_unknown", [](const TempAssets&, json& j) { j["air"] = {{"motes", "snowflakes"}}; },
     "no motes \"snowflakes\""},
};

// GoogleTest finds this by argument type and uses it to print the parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const BadFile& b, std::ostream* os) {
    *os << b.name;
}

class StageFileRefused : public ::testing::TestWithParam<BadFile> {};

// Writes a good stage, lets the row spoil it, then looks at the result twice: through the loader
// alone, where the log line is examined, and through a full game start, where the fallback is.
TEST_P(StageFileRefused, WithOneLogLineAndTheGameTakesItsFlatStage) {
    TempAssets assets;
    json j = SmallStage("kum");
    WriteSmallStage(assets, "kum", j);
    GetParam().spoil(assets, j);
    if (!j.is_null()) assets.Write("Stages/kum.json", j.dump());

    // The loader alone: it cannot load the stage, and says why once.
    {
        // This engine and its log hook end with the block, so the lines counted for the game below
        // are the game's own.
        engine::Engine e;
        StageFiles::Register(e);
        LogLines log("STAGE|");
        EXPECT_FALSE(e.CanLoadScene("Stage_kum"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("Stages/kum.json"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(GetParam().says), std::string::npos) << log.lines[0];
    }
    // The game: the menu's backdrop is stage 0, which falls back to the flat ring.
    engine::Args::Set(std::vector<std::string>{});
    // Arguments and settings are static and may hold what an earlier test left, so both are reset
    // before the game starts.
    GameSettings::ResetFields();
    engine::Engine e;
    e.time.fastClock = 1.0f / 60;
    LogLines log("STAGE|");
    GameBootstrap::Init(e);
    ASSERT_TRUE(e.RunUntil([] { return GameFlow::Instance->InMenu(); }, 600));
    EXPECT_EQ(GameFlow::Instance->loadedStage, "fallback");
    ASSERT_NE(RoutePath::Instance, nullptr);
    // The flat ring has 440 points and the small stage 24, so this cannot pass with the spoiled
    // stage loaded.
    EXPECT_EQ(RoutePath::Instance->Count(), 440);
    // Starting the game must give the reason once as well, however often it asks about the stage
    // on the way to the menu.
    EXPECT_EQ(log.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(StageFile, StageFileRefused, ::testing::ValuesIn(BadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A stage of more props or spots than the game builds loads with the first of them and one line.
TEST(StageFile, CountsPastTheCapsAreCutWithOneLine) {
    TempAssets assets;
    json j = SmallStage("mini");
    json props = json::array(), spots = json::array();
    // Each prop gets its own place on a 1 m grid: i = 10049 lands at (49, 3, 100), still on the
    // terrain's edge. Building them all would make 50 more than the cap.
    for (int i = 0; i < 10050; ++i)
        props.push_back({{"mesh", "Block"}, {"material", "Stone"}, {"at", {i % 100, 3, i / 100}}});
    for (int i = 0; i < 1010; ++i) spots.push_back({{"kind", "jump"}, {"at", {i % 100, 4, 20}}});
    // The test counts nodes only, so thousands of box colliders would add work and show nothing.
    j["meshes"][0].erase("collider");
    j["props"] = props;
    j["spots"] = spots;
    WriteSmallStage(assets, "mini", j);
    engine::Engine e;
    StageFiles::Register(e);
    LogLines log("STAGE|");
    ASSERT_TRUE(e.CanLoadScene("Stage_mini"));
    // Both lines come from CanLoadScene, one for each list that is cut. The last check repeats the
    // count to show that building the scene does not report them again.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("has 10050 props; only the first 10000 are built"), std::string::npos)
        << log.lines[0];
    EXPECT_NE(log.lines[1].find("has 1010 spots; only the first 1000 are built"), std::string::npos)
        << log.lines[1];
    engine::SceneOp op = e.LoadSceneAdditive("Stage_mini");
    for (int frames = 0; !op.Done() && frames < 200; ++frames) e.Frame(1.0f / 60);
    ASSERT_TRUE(op.Done());
    engine::Scene* s = e.SceneByHandle(op.SceneHandle());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Find("Stage")->Find("Props")->ChildCount(), 10000u);
    EXPECT_EQ(s->Find("Spots")->ChildCount(), 1000u);
    EXPECT_EQ(log.lines.size(), 2u) << "the build says nothing more";
}

TEST(StageFile, AMissingFileIsNotLoadableAndOnlyStageNamesAreAnswered) {
    TempAssets assets;
    engine::Engine e;
    StageFiles::Register(e);
    LogLines log("STAGE|");
    EXPECT_FALSE(e.CanLoadScene("Stage_nothere"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no stage file Stages/nothere.json"), std::string::npos) << log.lines[0];
    // Other scene names, and ids that would name a path, are none of the stage files' business.
    EXPECT_FALSE(e.CanLoadScene("Garage"));
    EXPECT_FALSE(e.CanLoadScene("Stage_../kum"));
    EXPECT_FALSE(e.CanLoadScene("Stage_"));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(StageFile, PathsInsideAFileStayInsideTheAssetsFolder) {
    TempAssets assets;
    struct Case {
        const char* path;
        bool ok;
    };
    // No kum.r16 is written here, so the first two rows also show that a path is judged by where
    // it leads, not by whether the file exists. "Stages/../../kum.r16" goes down one folder and up
    // two, which ends above the root. The last two are refused although a backslash or a colon can
    // be part of a plain file name on some systems.
    for (Case c : {Case{"Stages/kum.r16", true},
                   {"Stages/./kum.r16", true},
                   {"", false},
                   {"/etc/hostname", false},
                   {"../kum.r16", false},
                   {"Stages/../../kum.r16", false},
                   {"Stages\\kum.r16", false},
                   {"C:/kum.r16", false}}) {
        std::string why;
        std::string full = StageFiles::ResolveAsset(c.path, &why);
        EXPECT_EQ(!full.empty(), c.ok) << c.path << ": " << why;
        if (c.ok) EXPECT_EQ(fs::path(full).parent_path().filename(), "Stages") << c.path;
        // A refusal must also give its reason, because the log line for a bad stage is built
        // around it.
        if (!c.ok) EXPECT_FALSE(why.empty()) << c.path;
    }
}

TEST(StageFile, PropsBeyondTheirDrawDistanceAreLeftOutAndCastOnlyNearTheCamera) {
    engine::Engine e;
    engine::Node* n = e.CreateNode("Rock");
    n->SetPosition({0, 0, 100});
    auto* prop = n->AddComponent<StageProp>();
    prop->mesh = engine::Mesh::Cube();
    prop->material = std::make_shared<engine::Material>();
    // Items drawn from a camera at z, and how many of them cast a shadow.
    auto drawn = [&](float z) {
        // Collect is called directly with a view made by hand, so no frame or window is needed and
        // the camera can stand anywhere.
        engine::CameraView v;
        v.position = {0, 0, z};
        std::vector<engine::DrawItem> items;
        prop->Collect(v, items);
        return std::pair{items.size(), size_t(std::count_if(items.begin(), items.end(),
                                                             [](const auto& d) { return d.castShadows; }))};
    };
    // Distances run from the camera to the near face at 99.5. With a cull of 200, z = -99 is 198.5
    // m away and drawn, z = -101 is 200.5 m and left out. At half distance the limit is 100, which
    // z = 0 passes at 99.5 and z = -1 misses at 100.5. For shadows, z = 40 is 59.5 m away and
    // casts, z = 39 is 60.5 m and does not.
    struct Case {
        float cull, lodBias, cameraZ;
        size_t items, casting;
    };
    // The cube's near face is at z 99.5; quality 2's bias keeps the full distance, lower ones half.
    // Within its draw distance a prop casts only within ShadowReach (60 m); one always drawn always casts.
    for (Case c : {Case{0, 1.2f, -5000, 1, 1},
                   {200, 1.2f, -99, 1, 0},
                   {200, 1.2f, -101, 0, 0},
                   {200, 1.2f, 40, 1, 1},
                   {200, 1.2f, 39, 1, 0},
                   {200, 0.4f, 0, 1, 0},
                   {200, 0.4f, -1, 0, 0},
                   {200, 0.55f, 0, 1, 0}}) {
        // One prop and one engine serve all rows, so each row sets both the draw distance and the
        // bias; otherwise the values of the row before would still hold.
        prop->cullDistance = c.cull;
        e.quality.lodBias = c.lodBias;
        auto [items, casting] = drawn(c.cameraZ);
        EXPECT_EQ(items, c.items) << "cull " << c.cull << " bias " << c.lodBias << " at " << c.cameraZ;
        EXPECT_EQ(casting, c.casting) << "cull " << c.cull << " bias " << c.lodBias << " at " << c.cameraZ;
    }
}

TEST(StageFile, SmallDressingIsLeftOutOnceItStandsUnderSixPixelsTall) {
    engine::Engine e;
    engine::Node* n = e.CreateNode("Pebble");
    n->SetPosition({0, 0, 100});
    auto* prop = n->AddComponent<StageProp>();
    prop->mesh = engine::Mesh::Cube();
    prop->material = std::make_shared<engine::Material>();
    // At 720 pixels the size limit of 41.6 m is nearer than this, so size decides. At 1440 pixels
    // 0.4 m stays six pixels tall up to about 83 m, so the 75 m here decides: 74 is drawn and 76
    // is not.
    prop->cullDistance = 75;
    struct Case {
        float size, reach;
        int pixelHeight;
        float gap;  // metres from the camera to the cube's near face
        bool drawn;
    };
    // 720 pixels over 60 degrees: 623.5 pixels a radian, so 0.4 m stands 6 pixels tall at 41.6 m, or
    // at 31.2 m for a prop whose own share is three quarters; twice the pixels reach past the draw
    // distance, which then holds; no size known: the draw distance alone.
    for (Case c : {Case{0.4f, 1, 720, 41, true},
                   {0.4f, 1, 720, 42.5f, false},
                   {0.4f, 0.75f, 720, 30.5f, true},
                   {0.4f, 0.75f, 720, 32, false},
                   {0.4f, 1, 1440, 74, true},
                   {0.4f, 1, 1440, 76, false},
                   {0, 1, 720, 74, true}}) {
        prop->sizeMetres = c.size;
        prop->reach = c.reach;
        engine::CameraView v;
        // Places the camera so that gap is the distance to the near face: a gap of 41 puts it at z
        // = 58.5.
        v.position = {0, 0, 99.5f - c.gap};
        v.pixelHeight = c.pixelHeight;
        v.fieldOfView = 60;
        std::vector<engine::DrawItem> items;
        prop->Collect(v, items);
        EXPECT_EQ(!items.empty(), c.drawn) << c.size << " m, share " << c.reach << ", " << c.pixelHeight
                                           << " pixels, " << c.gap << " m away";
    }
}

TEST(StageFile, AScatteredPropDrawsItsFarCopyBeyondNinetyMetresAndSoonerAtLowQuality) {
    engine::Engine e;
    engine::Node* n = e.CreateNode("Pine");
    auto* prop = n->AddComponent<StageProp>();
    // Two different shapes are used so that the mesh pointer in the draw item tells which copy was
    // chosen.
    prop->mesh = engine::Mesh::Sphere();
    prop->farMesh = engine::Mesh::Cube();
    prop->material = std::make_shared<engine::Material>();
    prop->cullDistance = 300;
    auto drawn = [&](float z, float lodBias) {
        e.quality.lodBias = lodBias;
        engine::CameraView v;
        v.position = {0, 0, z};
        std::vector<engine::DrawItem> items;
        prop->Collect(v, items);
        // A null result means that nothing was drawn, which would fail the comparisons below, so
        // they also show that the prop is still within its 300 m.
        return items.empty() ? nullptr : items[0].mesh;
    };
    EXPECT_EQ(drawn(-89, 1.2f), prop->mesh.get());
    EXPECT_EQ(drawn(-91, 1.2f), prop->farMesh.get());
    // Ninety metres halved is 45, so a camera at 46 already gets the far copy.
    EXPECT_EQ(drawn(-46, 0.4f), prop->farMesh.get()) << "the lowest quality halves the distance";
    prop->farMesh.reset();
    EXPECT_EQ(drawn(-200, 1.2f), prop->mesh.get()) << "without a far copy the mesh goes all the way";
}

}  // namespace
