// The car's body: the wheel layout a model implies, a model read from a glTF binary, the placeholder,
// the blob shadow, rear lamps, lights, dust and tyre tracks, and the camera points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/platform/assets.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/trail_renderer.h"
#include "tests/support/physics_scene.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/baked_car.h"
#include "vehicle/car_model_asset.h"
#include "vehicle/wheel_layout.h"

using car_test::Scene;
using engine::Vec3;
using Mode = CarController::Mode;

namespace {

// Checks the three components separately with non-fatal expectations, so one failing call reports
// x, y and z together. The tolerance is absolute, and a failure is located inside this helper,
// which is why looping callers add a trace.
void ExpectVec(Vec3 got, Vec3 want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Wheel order used throughout: 0 front left, 1 front right, 2 rear left, 3 rear right, with -x to
// the left and +z ahead.
const std::array<Vec3, 4> kDefaultPos{
    Vec3{-0.95f, 0.45f, 1.4f}, {0.95f, 0.45f, 1.4f}, {-0.95f, 0.45f, -1.4f}, {0.95f, 0.45f, -1.4f}};
const std::array<float, 4> kDefaultRadius{0.45f, 0.45f, 0.45f, 0.45f};

TEST(BodyWheelLayout, AxlesAreMirroredMadeSymmetricAndTheirRadiiClamped) {
    struct Case {
        const char* what;
        FoundWheels found;
        // Radii stated by the model itself; left empty, the expected radii come from the nodes or
        // the defaults.
        std::vector<float> bakedRadius;
        std::array<Vec3, 4> pos;
        std::array<float, 4> radius;
    };
    // Takes the set by value and returns the changed copy, so calls can be nested and a set such
    // as fronts can be extended without altering it.
    auto wheel = [](FoundWheels f, int i, Vec3 p, float r) {
        f.found[size_t(i)] = true;
        f.position[size_t(i)] = p;
        f.radius[size_t(i)] = r;
        return f;
    };
    FoundWheels fronts = wheel(wheel({}, 0, {-0.8f, 0.4f, 1.5f}, 0.4f), 1, {0.8f, 0.4f, 1.5f}, 0.4f);
    // The rear pair disagrees on purpose. Height and depth are averaged, (0.5 + 0.46) / 2 = 0.48
    // and (-1.3 - 1.36) / 2 = -1.33, and so is the radius, 0.55. The half track is the left
    // wheel's 1.0, not the mean 0.95.
    FoundWheels crooked = wheel(wheel(fronts, 2, {-1.0f, 0.5f, -1.3f}, 0.5f), 3, {0.9f, 0.46f, -1.36f}, 0.6f);
    // One wheel per axle, with values beyond the limits: the half track 0.3 is raised to 0.6, the
    // radius 0.1 to 0.25, and 1.4 is cut to 0.9.
    FoundWheels tiny = wheel(wheel({}, 0, {-0.3f, 0.2f, 1.2f}, 0.1f), 3, {0.9f, 0.5f, -1.2f}, 1.4f);
    FoundWheels rearLeft = wheel({}, 2, {-0.85f, 0.45f, -1.6f}, 0.42f);
    // In the row with the model's own radii, 0.52 from the front left serves both front wheels.
    // The rear left's 0.05 is not taken, so the rear keeps the 0.4 mirrored from the front nodes.
    // The right-hand entries, 0.1 and 0.6, do not show in the result.
    const Case cases[] = {
        {"no wheel node keeps the defaults", {}, {}, kDefaultPos, kDefaultRadius},
        {"front nodes only: the rear is the front mirrored, on a 0.6 m half track",
         fronts,
         {},
         {Vec3{-0.8f, 0.4f, 1.5f}, {0.8f, 0.4f, 1.5f}, {-0.6f, 0.4f, -1.5f}, {0.6f, 0.4f, -1.5f}},
         {0.4f, 0.4f, 0.4f, 0.4f}},
        {"crooked nodes give a symmetric set",
         crooked,
         {},
         {Vec3{-0.8f, 0.4f, 1.5f}, {0.8f, 0.4f, 1.5f}, {-1.0f, 0.48f, -1.33f}, {1.0f, 0.48f, -1.33f}},
         {0.4f, 0.4f, 0.55f, 0.55f}},
        {"radii are clamped to 0.25 .. 0.9; one wheel of an axle sets it",
         tiny,
         {},
         {Vec3{-0.6f, 0.2f, 1.2f}, {0.6f, 0.2f, 1.2f}, {-0.9f, 0.5f, -1.2f}, {0.9f, 0.5f, -1.2f}},
         {0.25f, 0.25f, 0.9f, 0.9f}},
        {"the model's own radii win over the nodes' sizes",
         fronts,
         {0.52f, 0.1f, 0.05f, 0.6f},
         {Vec3{-0.8f, 0.4f, 1.5f}, {0.8f, 0.4f, 1.5f}, {-0.6f, 0.4f, -1.5f}, {0.6f, 0.4f, -1.5f}},
         {0.52f, 0.52f, 0.4f, 0.4f}},
        {"a lone rear wheel is mirrored forward",
         rearLeft,
         {},
         {Vec3{-0.6f, 0.45f, 1.6f}, {0.6f, 0.45f, 1.6f}, {-0.85f, 0.45f, -1.6f}, {0.85f, 0.45f, -1.6f}},
         {0.42f, 0.42f, 0.42f, 0.42f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BakedCar baked;
        baked.wheelRadius = k.bakedRadius;
        // The baked data is passed in each row, even when its radius list is empty, so the rows
        // differ just in found wheels and stated radii.
        WheelLayout l = WheelLayout::From(k.found, &baked, kDefaultPos, kDefaultRadius);
        // The visual offset is the modelled place minus the physics place. For the crooked rear
        // right wheel that is (0.9, 0.46, -1.36) - (1.0, 0.48, -1.33) = (-0.1, -0.02, -0.03). A
        // wheel without a node has nothing to be offset from, so zero is expected.
        for (int i = 0; i < 4; ++i) {
            ExpectVec(l.position[size_t(i)], k.pos[size_t(i)]);
            EXPECT_NEAR(l.radius[size_t(i)], k.radius[size_t(i)], 1e-5f) << i;
            // Each visual keeps its modelled place; the physics wheels are always symmetric.
            if (k.found.found[size_t(i)])
                ExpectVec(l.position[size_t(i)] + l.visualOffset[size_t(i)], k.found.position[size_t(i)]);
            else
                ExpectVec(l.visualOffset[size_t(i)], Vec3(0));
        }
        // Symmetry is checked far more tightly here than by the 1e-4 tolerance above, which would
        // let the two sides differ slightly.
        EXPECT_FLOAT_EQ(l.position[0].x, -l.position[1].x);
        EXPECT_FLOAT_EQ(l.position[2].x, -l.position[3].x);
        EXPECT_FLOAT_EQ(l.position[2].y, l.position[3].y);
    }
}

// A glTF binary written by hand: a box body and two front wheels, with BakedCar in the root's extras.
class BodyModelFile : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        // One folder per test and process: ctest runs these tests side by side.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name separates the tests and the process id separates runs, so no two of them
        // write to or delete the same folder.
        dir = std::filesystem::temp_directory_path() /
              ("karvelo_body_model_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // Clears what an aborted run with the same name and process id could have left, so a stale
        // model file cannot be picked up.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "Cars" / "TestCar");
        // The root is set before the cache is cleared, and both before a car is created, so that
        // the first lookup goes to this folder.
        engine::Assets::SetRoot(dir.string() + "/");
        CarModelAsset::ClearCache();
    }
    // The root and the cache are static and outlive the fixture. Left as they are, a later test in
    // the same process would be pointed at a folder that has been deleted.
    void TearDown() override {
        engine::Assets::SetRoot("");
        CarModelAsset::ClearCache();
        std::filesystem::remove_all(dir);
    }

    // Boxes of the given sizes as one buffer; positions in glTF's own frame (x to the left).
    // spoil, when given, changes the file's JSON before it is written (the damaged-file cases).
    static void Write(const std::filesystem::path& file, const nlohmann::json& extras,
                      const std::function<void(nlohmann::json&)>& spoil = {}) {
        // Positions and indices share one array of 4-byte elements. Byte offsets are therefore
        // element counts times 4, which also gives the alignment that glTF asks for.
        std::vector<float> bin;
        nlohmann::json accessors = nlohmann::json::array(), views = nlohmann::json::array(),
                       meshes = nlohmann::json::array();
        // Appends one box centred on the origin and returns its mesh index. Each call adds 96
        // bytes of positions and 144 of indices, two views, two accessors and one mesh. The body
        // thus owns views and accessors 0 and 1, which the damaged-file cases address by number.
        auto box = [&](Vec3 size) {
            Vec3 h = size * 0.5f;
            size_t offset = bin.size() * 4;
            // The bits of the corner number choose the signs: bit 0 for x, bit 1 for y, bit 2 for
            // z. Corner 5 is (+x, -y, +z).
            std::vector<Vec3> v;
            for (int i = 0; i < 8; ++i)
                v.push_back({i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
            for (Vec3 p : v) bin.insert(bin.end(), {p.x, p.y, p.z});
            // Two triangles per face, in the order -z, +z, -y, +y, -x, +x. The numbers are the
            // corner numbers built above, so the two must change together.
            const uint32_t idx[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
            size_t idxOffset = bin.size() * 4;
            for (uint32_t i : idx) {
                // Copies the integer's bits into a float slot. A plain conversion would store
                // index 1 as 1.0f, whose bits read back as a huge index.
                float f;
                std::memcpy(&f, &i, 4);
                bin.push_back(f);
            }
            // The view index is taken before the pushes, so it names the positions' view and pv +
            // 1 the indices'. The accessor index below works the same way.
            int pv = int(views.size());
            views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", 8 * 12}});
            views.push_back({{"buffer", 0}, {"byteOffset", idxOffset}, {"byteLength", 36 * 4}});
            int pa = int(accessors.size());
            // In glTF 5126 means 32-bit float and 5125 unsigned 32-bit integer. The standard
            // requires min and max for a position accessor.
            accessors.push_back({{"bufferView", pv},
                                 {"componentType", 5126},
                                 {"count", 8},
                                 {"type", "VEC3"},
                                 {"min", {-h.x, -h.y, -h.z}},
                                 {"max", {h.x, h.y, h.z}}});
            accessors.push_back(
                {{"bufferView", pv + 1}, {"componentType", 5125}, {"count", 36}, {"type", "SCALAR"}});
            meshes.push_back(
                {{"primitives",
                  {{{"attributes", {{"POSITION", pa}}}, {"indices", pa + 1}, {"material", 0}}}}});
            return int(meshes.size()) - 1;
        };
        int body = box({2.0f, 1.0f, 4.4f});
        // The wheel is 0.8 m high, so its mesh implies a radius of 0.4. Both wheel nodes share
        // this mesh.
        int wheel = box({0.3f, 0.8f, 0.8f});
        // Node numbers are positions in this list: 0 the root, 1 the chassis, 2 the front left
        // wheel, 3 the front right. The root's child list and the damaged-file cases depend on
        // that order.
        nlohmann::json j = {
            {"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", {0}}}}},
            {"nodes",
             {{{"name", "TestCarRoot"}, {"children", {1, 2, 3}}, {"extras", extras}},
              {{"name", "Chassis"}, {"mesh", body}, {"translation", {0, 0.9, 0}}},
              // glTF's x points left: the front-left wheel sits at +x in the file.
              {{"name", "Wheel_FL"}, {"mesh", wheel}, {"translation", {0.9, 0.4, 1.5}}},
              {{"name", "Wheel_FR"}, {"mesh", wheel}, {"translation", {-1.0, 0.42, 1.45}}}}},
            {"meshes", meshes},
            {"materials",
             {{{"name", "Paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.4, 0.9, 1}}}}}}},
            {"accessors", accessors},
            {"bufferViews", views},
            {"buffers", {{{"byteLength", bin.size() * 4}}}},
        };
        // Runs before the text is produced and measured, so the chunk lengths in the header stay
        // right. The damage lies in what the JSON says and not in the container around it.
        if (spoil) spoil(j);
        // A glTF binary needs its chunks to end on a 4-byte boundary, and JSON is padded with
        // spaces. The padding has to come before the length is taken. The binary chunk needs none,
        // being made of 4-byte floats.
        std::string text = j.dump();
        while (text.size() % 4) text += ' ';
        uint32_t jsonLen = uint32_t(text.size()), binLen = uint32_t(bin.size() * 4);
        // The 12-byte file header, then an 8-byte header in front of each of the two chunks.
        uint32_t total = 12 + 8 + jsonLen + 8 + binLen;
        // The stream closes when the function returns, so the file is complete on disk before a
        // test creates a car from it.
        std::ofstream f(file, std::ios::binary);
        // Writes the value in the machine's own byte order, which matches glTF's little-endian
        // layout on a little-endian host.
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        u32(0x46546C67);  // "glTF"
        u32(2);
        u32(total);
        u32(jsonLen);
        u32(0x4E4F534A);  // "JSON"
        f.write(text.data(), std::streamsize(text.size()));
        u32(binLen);
        u32(0x004E4942);  // "BIN"
        f.write(reinterpret_cast<const char*>(bin.data()), std::streamsize(binLen));
    }

    // A copy of the Dakar under another id: the model is looked up in Cars/TestCar while the rest
    // of the definition stays that of a real car. The roster's entry is not changed.
    static CarDef TestCar() {
        CarDef d = Roster::Get("Dakar");
        d.id = "TestCar";
        return d;
    }
};

TEST_F(BodyModelFile, ABakedModelSetsTheWheelsTheCollisionBoxAndTheVisuals) {
    // The figures differ on purpose from what the meshes imply, for example a radius of 0.5
    // against the mesh's 0.4, so the checks can tell which source was used.
    nlohmann::json baked = {{"BakedCar",
                             {{"length", 4.6},
                              {"width", 2.2},
                              {"height", 1.6},
                              {"hasTail", true},
                              {"tail", {0.7, 1.0, -2.25}},
                              {"tailSize", {0.2, 0.1}},
                              {"wheelRadius", {0.5, 0.5, 0.55, 0.55}}}}};
    Write(dir / "Cars/TestCar/TestCar_Baked.glb", baked);
    Scene s;
    CarController* c = CarController::Create(Mode::AI, TestCar(), 0);
    engine::Node& n = c->GetNode();
    ASSERT_NE(n.Find("Model"), nullptr);
    EXPECT_EQ(n.Find("Body"), nullptr) << "no placeholder";
    EXPECT_EQ(n.Find("WheelVisual0"), nullptr) << "the model brings its own wheels";
    ASSERT_NE(c->body.baked, nullptr);
    EXPECT_FLOAT_EQ(c->body.baked->length, 4.6f);
    // The collision box is narrower and shorter than the stated size: 2.2 * 0.95 = 2.09 and 4.6 *
    // 0.9 = 4.14.
    EXPECT_NEAR(c->bodyWidth, 2.09f, 1e-5f);
    EXPECT_NEAR(c->bodyLength, 4.14f, 1e-5f);
    EXPECT_EQ(n.GetComponent<engine::BoxCollider>()->Size(), Vec3(c->bodyWidth, 0.6f, c->bodyLength));

    // Fronts averaged and made symmetric; the rear mirrored from the front-left at a 0.6 m half track.
    ExpectVec(c->wheelPos[0], {-0.9f, 0.41f, 1.475f});
    // Height is (0.4 + 0.42) / 2 = 0.41 and depth (1.5 + 1.45) / 2 = 1.475. The half track is the
    // left wheel's 0.9, although the right wheel is modelled at 1.0.
    ExpectVec(c->wheelPos[1], {0.9f, 0.41f, 1.475f});
    // The missing rear takes the front left wheel's own height 0.4 and depth 1.5, not the averaged
    // 0.41 and 1.475.
    ExpectVec(c->wheelPos[2], {-0.6f, 0.4f, -1.5f});
    ExpectVec(c->wheelPos[3], {0.6f, 0.4f, -1.5f});
    EXPECT_FLOAT_EQ(c->wheelRadius[0], 0.5f);
    EXPECT_FLOAT_EQ(c->wheelRadius[2], 0.55f);
    // The physics wheel has to be built with the same radius as the layout, not just the car's own
    // record of it.
    EXPECT_FLOAT_EQ(c->Wheel(2)->Def().radius, 0.55f);
    ASSERT_NE(c->Visual(0), nullptr);
    EXPECT_EQ(c->Visual(0)->Name(), "Wheel_FL");
    // The file has no rear wheel nodes, so there is nothing to show there although the physics
    // wheel exists.
    EXPECT_EQ(c->Visual(2), nullptr);
    // Modelled place minus physics place: 1.0 - 0.9, 0.42 - 0.41 and 1.45 - 1.475.
    ExpectVec(c->visualOffset[1], {0.1f, 0.01f, -0.025f});
    // Every renderer shares the body's own material copy.
    ASSERT_NE(c->body.bodyMat, nullptr);
    // The blue part of the file's Paint material, which shows that the copy kept the model's
    // colour.
    EXPECT_NEAR(c->body.bodyMat->color.b, 0.9f, 1e-5f);
    // The model's own lamp place is used (it is not in the catalogue's table).
    ExpectVec(c->TailSpot(), {0.7f, 1.0f, -2.262f});
    EXPECT_FLOAT_EQ(c->TailSize().x, 0.2f);

    // After a frame the visual of the front-right wheel stands at its modelled place beside its wheel.
    c->Respawn({0, 0, 0}, engine::Identity());
    // A step is 0.01 s, so the car gets half a second to settle on its wheels before the poses are
    // compared.
    s.Steps(50);
    Vec3 pos;
    engine::Quat rot;
    c->Wheel(1)->GetWorldPose(pos, rot);
    // The offset is in the car's frame, so it is turned by the car's rotation before being added
    // to the wheel's world position.
    ExpectVec(c->Visual(1)->Position(), pos + c->GetNode().Rotation() * c->visualOffset[1], 1e-3f);
    // Wheel radius 0.5 from the half height of the wheel mesh (0.4) was replaced by the model's 0.5.
    EXPECT_GT(c->GroundedNow(), 3);
}

TEST_F(BodyModelFile, ARawModelWinsAndAMissingOrBrokenOneFallsBack) {
    // With empty extras there is no BakedCar entry, which is why the car has a model below but no
    // baked data.
    Write(dir / "Cars/TestCar/TestCar_Raw.glb", nlohmann::json::object());
    {
        // The inner scope ends this scene and its car before the files are changed for the second
        // half.
        Scene s;
        CarController* c = CarController::Create(Mode::AI, TestCar(), 0);
        EXPECT_NE(c->GetNode().Find("Model"), nullptr);
        EXPECT_EQ(c->body.baked, nullptr);
        EXPECT_FLOAT_EQ(c->bodyWidth, 1.9f) << "a raw model keeps the default box";
        EXPECT_EQ(c->body.rawParts.size(), 0u) << "no textured part to recolour";
    }
    // Without this the raw model would still be there to load, and the broken baked file would not
    // be put to the test.
    std::filesystem::remove(dir / "Cars/TestCar/TestCar_Raw.glb");
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the car is created.
        std::ofstream(dir / "Cars/TestCar/TestCar_Baked.glb") << "not a model";
        CarModelAsset::ClearCache();
        Scene s;
        // Has to exist before the car is created, as the message is logged during loading.
        physics_test::LogCatcher log;
        CarController* c = CarController::Create(Mode::AI, TestCar(), 0);
        EXPECT_NE(c->GetNode().Find("Body"), nullptr) << "the placeholder stands in";
        EXPECT_TRUE(log.Has("unreadable"));
    }
}

// A damaged body file is refused whole before anything reads through it: the placeholder stands in,
// one line says why, and nothing is read past a buffer or built twice.
TEST_F(BodyModelFile, ADamagedModelIsRefusedWithOneLineAndThePlaceholderStandsIn) {
    using nlohmann::json;
    struct Case {
        const char* what;
        // Changes the finished JSON in place; Write calls it just before the text is produced.
        std::function<void(json&)> spoil;
        // A piece of the log line that is expected, so a case cannot pass by being refused for a
        // different reason.
        const char* says;
    };
    // A picture whose view runs far past the end of the buffer, as the body's texture.
    auto pictureView = [](json& j, uint64_t offset, uint64_t length) {
        // The whole buffer is 2 * 240 = 480 bytes, so a length of 2^20 clearly overruns it. In the
        // wrapping case 16 + (2^64 - 9) comes to 7 in 64-bit arithmetic, so a check that simply
        // adds offset and length would let it through.
        j["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}});
        // The index is read after the push, so it names the view just added.
        j["images"] = {{{"bufferView", j["bufferViews"].size() - 1}, {"mimeType", "image/png"}}};
        j["textures"] = {{{"source", 0}}};
        // Links the body's material to texture 0, that to image 0 and that to the new view, so
        // that the picture belongs to the model being loaded.
        j["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
    };
    // The count of 2^62 is another overflow: times 12 bytes it is a multiple of 2^64, so an
    // unchecked product would be 0. The position 1e300 is a valid JSON number but exceeds the
    // range of a float.
    const Case cases[] = {
        {"every view starts 2^40 bytes in",
         [](json& j) {
             for (json& v : j["bufferViews"]) v["byteOffset"] = uint64_t(1) << 40;
         },
         "ends past its buffer"},
        {"a picture's view ends past the buffer", [&](json& j) { pictureView(j, 0, 1 << 20); },
         "ends past its buffer"},
        {"a picture's view wraps around", [&](json& j) { pictureView(j, 16, ~uint64_t(0) - 8); },
         "ends past its buffer"},
        {"an accessor of 2^62 elements", [](json& j) { j["accessors"][0]["count"] = uint64_t(1) << 62; },
         "ends past its buffer view"},
        {"an accessor starting past its view", [](json& j) { j["accessors"][1]["byteOffset"] = 1 << 20; },
         "ends past its buffer view"},
        {"two nodes that list each other twice",
         [](json& j) {
             // Nodes 1 and 2 form a loop, so a walk that simply follows children would not end.
             j["nodes"][1]["children"] = {2, 2};
             j["nodes"][2]["children"] = {1, 1};
         },
         "not a tree"},
        {"a 40-deep chain listing each child twice",
         [](json& j) {
             // The next free node number, 4, where the chain starts. The chassis and the 40 links
             // each name their child twice, so a plain walk would reach the end 2^41 times from a
             // tiny file.
             size_t first = j["nodes"].size();
             j["nodes"][1]["children"] = {first, first};
             for (size_t i = 0; i < 40; ++i)
                 j["nodes"].push_back(
                     {{"name", "Link"}, {"mesh", 0}, {"children", {first + i + 1, first + i + 1}}});
             // Gives the last link a child that exists (node 44), so the case is refused for its
             // shape and not for a missing node.
             j["nodes"].push_back({{"name", "End"}});
         },
         "not a tree"},
        {"a node that is its own child", [](json& j) { j["nodes"][3]["children"] = {3}; }, "not a tree"},
        {"a child that does not exist", [](json& j) { j["nodes"][0]["children"].push_back(99); },
         "does not exist"},
        {"a root that is also a child", [](json& j) { j["scenes"][0]["nodes"].push_back(1); }, "not a tree"},
        {"a wheel placed at 1e300", [](json& j) { j["nodes"][2]["translation"] = {1e300, 0, 0}; },
         "not finite"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case overwrites the same path, so the cache has to be cleared before the next car
        // is created or an earlier result could answer.
        Write(dir / "Cars/TestCar/TestCar_Baked.glb", {{"BakedCar", {{"length", 4.6}}}}, k.spoil);
        CarModelAsset::ClearCache();
        Scene s;
        physics_test::LogCatcher log;
        CarController* c = CarController::Create(Mode::AI, TestCar(), 0);
        EXPECT_NE(c->GetNode().Find("Body"), nullptr) << "the placeholder stands in";
        EXPECT_EQ(c->GetNode().Find("Model"), nullptr);
        // Adds one for each line with the car prefix. Exactly one is demanded, so repeated
        // complaints about the same file fail the test too.
        int carLines = 0;
        for (const std::string& l : log.lines) carLines += l.starts_with("CAR|");
        EXPECT_EQ(carLines, 1);
        // Prints the first caught line on failure, with a guard for a log that stayed empty.
        EXPECT_TRUE(log.Has(k.says)) << (log.lines.empty() ? "" : log.lines[0]);
    }
}

// The placeholder stands in when a car has no model file: the assets are pointed at an empty folder.
struct WithoutModels {
    // Declare this before the Scene in a test: locals are destroyed in reverse order, so the car
    // and scene are gone before the root is changed back and the folder deleted.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("karvelo_no_models_" + std::to_string(getpid()));
    WithoutModels() {
        std::filesystem::create_directories(dir);
        engine::Assets::SetRoot(dir.string() + "/");
        CarModelAsset::ClearCache();
    }
    ~WithoutModels() {
        engine::Assets::SetRoot("");
        CarModelAsset::ClearCache();
        std::filesystem::remove_all(dir);
    }
};

TEST(BodyPlaceholder, BoxesShadowCameraPointsAndCylinderWheels) {
    WithoutModels none;
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    engine::Node& n = c->GetNode();
    for (const char* part : {"Body", "Cabin", "BumperFront", "BumperRear"})
        EXPECT_NE(n.Find(part), nullptr) << part;
    ExpectVec(n.Find("Cabin")->LocalPosition(), {0, 1.15f, -0.35f});
    ASSERT_TRUE(c->HasBounds());
    // These bounds feed the expectations that follow: 1.9 m wide, 1.1 m high from 0.325, and 4.6 m
    // long.
    ExpectVec(c->ModelBounds().min, {-0.95f, 0.325f, -2.3f});
    ExpectVec(c->ModelBounds().max, {0.95f, 1.425f, 2.3f});
    engine::Node* blob = c->BlobShadow();
    ASSERT_NE(blob, nullptr);
    ExpectVec(blob->LocalPosition(), {0, 0.385f, 0});
    // The shadow reaches beyond the car: 1.9 * 1.35 = 2.565 across and 4.6 * 1.25 = 5.75 along.
    ExpectVec(blob->LocalScale(), {2.565f, 5.75f, 1});
    // The point comes from the bounds and not from the offset passed in: half way up, 0.325 + 1.1
    // / 2 = 0.875, and ahead of the nose, 2.3 * 1.06 = 2.438.
    ExpectVec(c->HoodOffset({0, 1.6f, 1.1f}), {0, 0.875f, 2.438f});
    // Likewise 0.325 + 1.1 * 0.55 = 0.93 and, behind the tail, 2.3 * 1.08 = 2.484.
    ExpectVec(c->RearOffset(), {0, 0.93f, -2.484f});
    ExpectVec(c->HeadlightCentre(), {0, 0.65f, 2.3f});
    engine::Node* tyre = n.Find("WheelVisual0")->Find("Tyre");
    ASSERT_NE(tyre, nullptr);
    // The tyre's diameter is twice the wheel radius of 0.45.
    ExpectVec(tyre->LocalScale(), {0.9f, 0.075f, 0.9f});
    // Turned to roll along the car: its axis lies along x.
    EXPECT_NEAR(std::abs((tyre->LocalRotation() * engine::kUp).x), 1, 1e-5f);
    // Without wheels the headlight centre falls back to 2 m ahead.
    CarController* show = s.Car(Mode::Showcase, "Dakar");
    ExpectVec(show->HeadlightCentre(), {0, 0.65f, 2});
    EXPECT_TRUE(show->HasBounds());
}

TEST(BodyBlobShadow, ShowsBelowHighQualityAndFollowsAChange) {
    Scene s;
    // Set before the car is created, so the first check covers the state at creation; the later
    // ones cover a change while the car exists.
    GameSettings::Quality = 2;
    CarController* c = s.Car(Mode::AI, "Dakar");
    EXPECT_FALSE(c->BlobShadow()->ActiveSelf());
    GameSettings::Quality = 1;
    s.Steps(1);
    EXPECT_TRUE(c->BlobShadow()->ActiveSelf()) << "on the next frame";
    GameSettings::Quality = 2;
    s.Steps(1);
    EXPECT_FALSE(c->BlobShadow()->ActiveSelf());
}

TEST(BodyTailLamps, HiddenInDaylightShownAtNightInRainAndFogAndBrighterWhenBraking) {
    struct Case {
        const char* what;
        bool night;
        int weather;
        Mode mode;
        bool shown;
    };
    const Case cases[] = {
        {"daylight, dry", false, Weather::Sunny, Mode::AI, false},
        {"daylight, snow", false, Weather::Snow, Mode::AI, false},
        {"night", true, Weather::Sunny, Mode::AI, true},
        {"rain", false, Weather::Rain, Mode::Player, true},
        {"fog", false, Weather::Fog, Mode::AI, true},
        {"showcase at night", true, Weather::Sunny, Mode::Showcase, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        CarController* c = s.Car(k.mode, "Dakar");
        // Night and weather are set after the car exists, so the lamps have to pick them up in the
        // step that follows.
        TimeOfDay::NightNow = k.night;
        Weather::Current = k.weather;
        c->braking = true;  // input is off: the car is held by its brakes
        s.Steps(1);
        engine::Node* lamps = c->TailLightsRoot();
        ASSERT_NE(lamps, nullptr);
        EXPECT_EQ(lamps->ActiveSelf(), k.shown);
        auto* glow = lamps->Find("TailGlow")->GetComponent<engine::MeshRenderer>();
        auto* core = lamps->Find("TailCore")->GetComponent<engine::MeshRenderer>();
        // The rows with hidden lamps end here, since the rest is about brightness.
        if (!k.shown) continue;
        EXPECT_NEAR(core->material->color.g, 0.16f, 1e-5f);
        EXPECT_NEAR(glow->material->color.a, 0.9f, 1e-5f);
        ExpectVec(glow->GetNode().LocalScale(), c->body.tailGlowBase * Vec3(1.8f, 1.8f, 1));
        // Off the brakes the lamps dim back.
        c->inputEnabled = true;
        // Two steps give the car time to release the brake and the lamps time to follow.
        s.Steps(2);
        EXPECT_FALSE(c->braking);
        EXPECT_NEAR(core->material->color.r, 0.65f, 1e-5f);
        EXPECT_NEAR(glow->material->color.a, 0.2f, 1e-5f);
        // Back at the exact base size, so the 1.8 braking scale is taken from the stored base and
        // does not build up.
        ExpectVec(glow->GetNode().LocalScale(), c->body.tailGlowBase);
    }
}

TEST(BodyTailLamps, ThePlaceholderKeepsItsLampsOnItsOwnRearFace) {
    WithoutModels none;
    Scene s;
    CarController* c = s.Car(Mode::AI, "Dakar");
    // On the body's rear face (z -2.15), between the bumper and the body's top.
    ExpectVec(c->TailSpot(), {0.608f, 0.886f, -2.165f}, 1e-3f);
    EXPECT_FLOAT_EQ(c->TailSize().x, 0.3f);
    EXPECT_FLOAT_EQ(c->TailSize().y, 0.12f);
    engine::Node* lamps = c->TailLightsRoot();
    int cores = 0;
    // Find yields a single node, so the children are counted by name to see the lamp on both
    // sides.
    for (size_t i = 0; i < lamps->ChildCount(); ++i) cores += lamps->Child(i)->Name() == "TailCore";
    EXPECT_EQ(cores, 2);
    // The quads face backwards, out of the car.
    ExpectVec(lamps->Find("TailCore")->Rotation() * Vec3(0, 0, -1), {0, 0, -1});
}

TEST(BodyLights, HeadlightsCheapLampsAndTheLightsButton) {
    Scene s;
    // Below high quality the two kinds of car differ, so both are created under this setting.
    GameSettings::Quality = 1;
    TimeOfDay::NightNow = true;
    CarController* ai = s.Car(Mode::AI, "Dakar");
    CarController* player = s.Car(Mode::Player, "Dakar", {10, 0, 0});
    EXPECT_TRUE(ai->LightsOn());
    EXPECT_FALSE(ai->Headlights()[0]->Enabled()) << "computer cars use glows below high quality";
    for (engine::Node* n : ai->CheapLamps()) EXPECT_TRUE(n->ActiveSelf());
    EXPECT_TRUE(player->Headlights()[0]->Enabled());
    engine::Light* l = player->Headlights()[0];
    EXPECT_EQ(l->type, engine::LightType::Spot);
    EXPECT_FLOAT_EQ(l->range, 80);
    EXPECT_FLOAT_EQ(l->spotAngle, 62);
    EXPECT_FLOAT_EQ(l->intensity, 6.5f);
    // The bit for the car layer is cleared, so the beam leaves objects on that layer unlit.
    EXPECT_EQ(l->cullingMask & (1u << CarController::CarLayer), 0u);
    // The sine of 3 degrees is about 0.052, so -0.04 leaves room for small differences in the
    // car's own tilt.
    EXPECT_LT(l->GetNode().Forward().y, -0.04f) << "pitched 3 degrees down";
    // The HUD's lights button toggles the player's lamps once per press.
    CarInput::LightsRequested = true;
    // The step uses up the request and resets the flag; were it left set, the lamps would toggle
    // again on the next step.
    s.Steps(1);
    EXPECT_FALSE(CarInput::LightsRequested);
    EXPECT_FALSE(player->LightsOn());
    EXPECT_FALSE(l->Enabled());
    ai->SetLights(false);
    for (engine::Node* n : ai->CheapLamps()) EXPECT_FALSE(n->ActiveSelf());
    // With quality raised, switching the lights on again gives the computer car real headlights in
    // place of its glows.
    GameSettings::Quality = 2;
    ai->SetLights(true);
    EXPECT_TRUE(ai->Headlights()[0]->Enabled());
}

TEST(BodyDust, DustAndTracksFollowSpeedGroundAndRespawns) {
    Scene s;
    s.Ring()->dustColor = {0.5f, 0.4f, 0.3f, 0.6f};
    CarController* c = s.Car(Mode::AI, "Dakar", s.route->Point(0));
    EXPECT_EQ(c->Dust(0)->Def().maxParticles, 200);
    EXPECT_EQ(c->Trail(1)->Def().time, 9);
    c->inputEnabled = true;
    // Input is on but there is no throttle, so the standing car must raise no dust and lay no
    // track.
    s.Steps(50);
    EXPECT_EQ(c->Dust(0)->ParticleCount(), 0);
    EXPECT_FALSE(c->Trail(0)->emitting);
    c->aiThrottle = 1;
    s.Seconds(4);
    // Stops the test if the car did not get going, because the dust and track checks below depend
    // on its speed.
    ASSERT_GT(c->SpeedKmh(), 40);
    EXPECT_GT(c->Dust(0)->ParticleCount(), 20);
    EXPECT_TRUE(c->Trail(0)->emitting);
    EXPECT_GT(c->Trail(1)->PointCount(), 10);
    EXPECT_NEAR(c->Dust(1)->Particles()[0].startColor.r, 0.5f, 1e-5f);
    // In snow the dust turns white.
    Weather::Current = Weather::Snow;
    s.Seconds(0.5f);
    // Three quarters of the way from the ground's red 0.5 to 0.96: 0.5 + 0.46 * 0.75 = 0.845.
    EXPECT_NEAR(c->body.lastDust.r, 0.5f + 0.46f * 0.75f, 1e-4f);
    // Put back elsewhere: the ribbons do not stretch across the map.
    c->Respawn(s.route->Point(200), engine::Identity());
    // Checked without a step in between, so the respawn itself has to empty the ribbon.
    EXPECT_EQ(c->Trail(0)->PointCount(), 0);
    s.Steps(1);
    // One point may already lie at the new place. A stretch from the old place would need two.
    EXPECT_LE(c->Trail(0)->PointCount(), 1);
    // The player's car may have more dust.
    CarController* p = s.Car(Mode::Player, "Dakar", {0, 0, 50});
    EXPECT_EQ(p->Dust(0)->Def().maxParticles, 520);
}

}  // namespace
