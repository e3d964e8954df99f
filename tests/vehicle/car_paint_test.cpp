// Liveries and paints without drawing: the tables, which parameters the recolouring material gets in
// which order of override, index wrap, the fallbacks for a missing shader and a body without paint,
// and that a body is recoloured once per change and never by the frames in between.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/assets.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "tests/support/physics_scene.h"
#include "tests/vehicle/car_scene.h"
#include "vehicle/car_model_asset.h"

namespace {

using Mode = CarController::Mode;
using engine::Color;

// Compares channel by channel, alpha included, with an absolute and strict tolerance: at the
// default 0.002, 0.500 matches 0.501 but not 0.503.
bool Near(Color a, Color b, float tol = 0.002f) {
    return std::abs(a.r - b.r) < tol && std::abs(a.g - b.g) < tol && std::abs(a.b - b.b) < tol &&
           std::abs(a.a - b.a) < tol;
}

TEST(CarPaint, TablesHoldTheColoursAsTheyAreNamed) {
    struct Row {
        int index;
        const char* name;
        Color rgb;
    };
    // The HSV-given paints after conversion, to the rounding they are written down with.
    const Row body[] = {
        {0, "KIRMIZI", {0.9f, 0.09f, 0.09f, 1}},   {1, "TURUNCU", {0.95f, 0.454f, 0.095f, 1}},
        {2, "SARI", {1.0f, 0.91f, 0.1f, 1}},       {3, "YEŞİL", {0.125f, 0.75f, 0.113f, 1}},
        {4, "TURKUAZ", {0.128f, 0.85f, 0.763f, 1}}, {5, "MAVİ", {0.09f, 0.414f, 0.9f, 1}},
        {6, "MOR", {0.595f, 0.16f, 0.8f, 1}},      {7, "PEMBE", {1.0f, 0.3f, 0.72f, 1}},
        {8, "BEYAZ", {0.95f, 0.95f, 0.95f, 1}},    {9, "GRİ", {0.45f, 0.46f, 0.48f, 1}},
        {10, "SİYAH", {0.07f, 0.07f, 0.08f, 1}},
    };
    ASSERT_EQ(CarController::BodyPaints.size(), std::size(body));
    for (const Row& r : body) {
        EXPECT_EQ(CarController::BodyPaints[size_t(r.index)].name, r.name);
        // The rows are rounded to three decimals and can be off by 0.0005 from that alone; 0.0015
        // leaves room for it and is still tighter than Near's default.
        EXPECT_TRUE(Near(CarController::BodyPaints[size_t(r.index)].color, r.rgb, 0.0015f)) << r.name;
    }
    EXPECT_EQ(CarController::TrimPaints.size(), 6u);
    EXPECT_EQ(CarController::TrimPaints[2].name, "ALTIN");
    EXPECT_TRUE(Near(CarController::TrimPaints[2].color, {1, 0.8f, 0.2f, 1}));

    EXPECT_EQ(CarController::LiveryCount(), 6);
    struct Name {
        int index;
        const char* name;
    };
    // Six liveries wrap in both directions: 13 gives 1, -1 gives 5, and -7 gives 5 as well. C++'s
    // % alone turns -7 into -1, so the negative side needs a further step before it can index a
    // table.
    for (Name n : {Name{0, "ORİJİNAL"}, {3, "YEŞİL - SARI"}, {5, "MOR - PEMBE"}, {6, "ORİJİNAL"}, {-1, "MOR - PEMBE"},
                   {-7, "MOR - PEMBE"}, {13, "KIRMIZI"}})
        EXPECT_EQ(CarController::LiveryName(n.index), n.name) << n.index;
}

TEST(CarPaint, ABodyPaintsValueAndSaturationAreTakenRelativeToTheBodiesOwn) {
    struct Case {
        Color paint;
        float hue, sat, val;
    };
    // Saturation and value are divided by 0.9. Paint 2 has saturation (1.0 - 0.1) / 1.0 = 0.9,
    // which becomes 1. Paint 10 has 0.01 / 0.08 = 0.125, which becomes 0.139, while its value 0.08
    // / 0.9 = 0.089 is lifted to 0.1. Clamping {3, -1, 0.5} gives {1, 0, 0.5}, whose hue of -1/12
    // wraps to 11/12.
    const Case cases[] = {
        {CarController::BodyPaints[2].color, 0.15f, 1.0f, 1.0f / 0.9f},   // value 1.0: 1.111...
        {CarController::BodyPaints[10].color, 0.666f, 0.139f, 0.1f},       // "SİYAH", value 0.08: the floor
        {CarController::BodyPaints[8].color, 0, 0, 0.95f / 0.9f},         // white has no saturation
        {{3, -1, 0.5f, 1}, 11.0f / 12, 1.0f / 0.9f, 1.0f / 0.9f},          // out of range: clamped first
        {{2, 2, 2, 1}, 0, 0, 1.0f / 0.9f},                                 // value 2 stays under the 1.2 ceiling
    };
    for (const Case& c : cases) {
        car_paint::PaintTarget t = car_paint::TargetFor(c.paint);
        EXPECT_NEAR(t.hue, c.hue, 0.002f) << c.paint.r << "," << c.paint.g << "," << c.paint.b;
        EXPECT_NEAR(t.sat, c.sat, 0.002f) << c.paint.r << "," << c.paint.g << "," << c.paint.b;
        EXPECT_NEAR(t.val, c.val, 0.002f) << c.paint.r << "," << c.paint.g << "," << c.paint.b;
    }
}

// What the body shows and what the recolouring material was told, after a sequence of calls.
struct Expect {
    const char* what;
    const char* car;
    int livery;         // Create's
    // Rows left out of the braces are filled with zeros, and {0, 0, 0} means SetLivery(0). The
    // {-1} row is therefore needed after the last real call, or the rows behind it would put the
    // car back to livery 0.
    int calls[3][3];    // {0 livery, i} or {1 paint, body, trim}; {-1} ends
    bool ownTexture;    // the body shows its atlas rather than the recoloured texture
    int liveryIndex;
    // custom is 1 when a body paint is set and 0 for a livery or a trim alone. gray is 1 where a
    // body paint goes on the Dakar or the Warthog; the Buggy keeps 0. None of these is compared
    // when ownTexture is true.
    float dstHue, custom, recolorWhite, gray;
    Color whiteTo;      // checked when recolorWhite
};

TEST(CarPaint, PaintOverridesLiveryAndIndicesWrap) {
    const Color none{0, 0, 0, 0};
    const float dakar = 0.07f;
    // A body paint index wraps, but a negative trim means none: 12 % 11 gives paint 1 with hue
    // 0.07, while trim -7 leaves recolorWhite at 0 instead of wrapping to 5. The livery index is
    // kept even where it doesn't show, as with the Buggy's 4 under paint 5 and the Warthog's 2.
    const Expect cases[] = {
        {"Create with livery 3", "Dakar", 3, {{-1}}, false, 3, 0.33f, 0, 1, 0, {1, 0.88f, 0.25f, 1}},
        {"no paint shows the livery", "Dakar", 3, {{1, -1, -1}, {-1}}, false, 3, 0.33f, 0, 1, 0, {1, 0.88f, 0.25f, 1}},
        {"body 12 is body 1", "Buggy", 0, {{1, 12, -1}, {-1}}, false, 0, 0.07f, 1, 0, 0, none},
        {"livery -1 is livery 5", "Buggy", 0, {{0, -1}, {-1}}, false, 5, 0.78f, 0, 1, 0, {1, 0.68f, 0.88f, 1}},
        {"livery 0 is the own texture", "Buggy", 2, {{0, 0}, {-1}}, true, 0, 0.59f, 0, 0, 0, none},
        {"a paint replaces the livery", "Buggy", 4, {{1, 5, 1}, {-1}}, false, 4, 0.6f, 1, 1, 0,
         {0.1f, 0.1f, 0.12f, 1}},
        {"trim alone keeps the body's hue", "Dakar", 0, {{1, -1, 2}, {-1}}, false, 0, dakar, 0, 1, 0, {1, 0.8f, 0.2f, 1}},
        {"a negative trim is none", "Buggy", 0, {{1, 0, -7}, {-1}}, false, 0, 0, 1, 0, 0, none},
        {"a light body greys for a body paint", "Dakar", 0, {{1, 0, -1}, {-1}}, false, 0, 0, 1, 0, 1, none},
        {"clearing the paint goes back to the livery", "Buggy", 2, {{1, 3, 3}, {1, -1, -1}, {-1}}, false, 2, 0.59f, 0,
         0, 0, none},
        {"a camouflage body ignores liveries", "Warthog", 3, {{0, 2}, {-1}}, true, 2, 0, 0, 0, 0, none},
        {"but greys for a body paint", "Warthog", 0, {{1, 5, -1}, {-1}}, false, 0, 0.6f, 1, 0, 1, none},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.what);
        car_test::Scene s;
        CarController* car = CarController::Create(Mode::Showcase, Roster::Get(c.car), c.livery);
        // Without an atlas the texture comparison below could pass as null against null, and later
        // checks read through bodyMat and baked.
        ASSERT_TRUE(car->body.bodyMat && car->body.atlas && car->body.baked) << "no body model";
        for (const auto& call : c.calls) {
            if (call[0] < 0) break;
            if (call[0] == 0) car->SetLivery(call[1]);
            else car->SetPaint(call[1], call[2]);
        }
        EXPECT_EQ(car->LiveryIndex(), c.liveryIndex);
        EXPECT_EQ(car->body.bodyMat->mainTexture == car->body.atlas, c.ownTexture);
        if (c.ownTexture) continue;
        ASSERT_TRUE(car->body.hueMat);
        const engine::Material& m = *car->body.hueMat;
        EXPECT_EQ(car->body.bodyMat->mainTexture, car->body.liveryRt);
        // The fallback of -1 makes a parameter that was never set fail, since the expected values
        // are 0 or more; a fallback of 0 would hide a missing _Custom or _Gray.
        EXPECT_NEAR(m.GetFloat("_SrcHue", -1), car->body.baked->paintHue, 1e-5f);
        EXPECT_NEAR(m.GetFloat("_Range", -1), 0.07f, 1e-6f);
        EXPECT_NEAR(m.GetFloat("_DstHue", -1), c.dstHue, 0.002f);
        EXPECT_EQ(m.GetFloat("_Custom", -1), c.custom);
        EXPECT_EQ(m.GetFloat("_RecolorWhite", -1), c.recolorWhite);
        EXPECT_EQ(m.GetFloat("_Gray", -1), c.gray);
        if (c.recolorWhite > 0) {
            // If _WhiteTo were missing, the loop would end without comparing anything and without
            // a failure; found catches that.
            bool found = false;
            for (const auto& [key, col] : m.Colors())
                if (key == "_WhiteTo") {
                    found = true;
                    EXPECT_TRUE(Near(col, c.whiteTo)) << col.r << "," << col.g << "," << col.b;
                }
            EXPECT_TRUE(found);
        }
    }
}

TEST(CarPaint, RecolouringHappensOncePerChangeAndNeverPerFrame) {
    car_test::Scene s;
    CarController* player = s.Car(Mode::Player, "RallyB");
    CarController* ai = s.Car(Mode::AI, "RallyB", {10, 0, 0});
    EXPECT_EQ(player->body.paintRenders, 0) << "livery 0 at creation needs no pass";
    player->SetPaint(3, 0);
    ai->SetLivery(2);
    EXPECT_EQ(player->body.paintRenders, 1);
    EXPECT_EQ(ai->body.paintRenders, 1);
    // This shared copy keeps the first texture alive, so a replacement could not get the same
    // address and pass for it in the comparison below.
    auto target = player->body.liveryRt;
    s.Steps(200);
    EXPECT_EQ(player->body.paintRenders, 1) << "the frames repaint nothing";
    EXPECT_EQ(ai->body.paintRenders, 1);
    player->SetPaint(4, 2);
    EXPECT_EQ(player->body.paintRenders, 2);
    EXPECT_EQ(player->body.liveryRt, target) << "one render texture per car, reused";
    // Square and as wide as the atlas; a computer car's no wider than 1024.
    EXPECT_EQ(target->Width(), player->body.atlas->Width());
    EXPECT_EQ(target->Height(), target->Width());
    EXPECT_TRUE(target->mipmaps);
    EXPECT_LE(ai->body.liveryRt->Width(), 1024);
}

// The parts are filled in by hand with textures of 2048 and 300 pixels, to reach the size limit
// from both sides: 2048 is cut to 1024 for the player and 512 for a computer car, while 300 stays
// as it is. Each part also holds its source texture, which clearing the paint must put back on the
// material.
TEST(CarPaint, RawPartsAreRecolouredEachIntoItsOwnTextureAndGiveItBack) {
    car_test::Scene s;
    for (Mode mode : {Mode::Player, Mode::AI}) {
        CarController* car = s.Car(mode, "Trophy");
        auto mat = std::make_shared<engine::Material>();
        auto big = std::make_shared<engine::Texture>(2048, 2048), small = std::make_shared<engine::Texture>(300, 300);
        auto mat2 = std::make_shared<engine::Material>();
        mat->mainTexture = big;
        mat2->mainTexture = small;
        car->body.rawParts = {{mat, big, nullptr}, {mat2, small, nullptr}};
        car->SetPaint(-1, 4);
        ASSERT_TRUE(car->body.hueMat);
        EXPECT_EQ(car->body.hueMat->GetFloat("_Auto"), 1);
        EXPECT_EQ(car->body.hueMat->GetFloat("_Custom", -1), 0);
        EXPECT_EQ(car->body.hueMat->GetFloat("_Gray", -1), 0);
        EXPECT_EQ(car->body.hueMat->GetFloat("_RecolorWhite"), 1);
        ASSERT_TRUE(car->body.rawParts[0].target && car->body.rawParts[1].target);
        EXPECT_EQ(car->body.rawParts[0].target->Width(), mode == Mode::AI ? 512 : 1024);
        EXPECT_EQ(car->body.rawParts[1].target->Width(), 300);
        EXPECT_EQ(mat->mainTexture, car->body.rawParts[0].target);
        car->SetPaint(1, -1);
        EXPECT_EQ(car->body.hueMat->GetFloat("_Gray"), 1);
        car->SetPaint(-1, -1);
        EXPECT_EQ(mat->mainTexture, big);
        EXPECT_EQ(mat2->mainTexture, small);
        car->body.rawParts.clear();
    }
}

TEST(CarPaint, WithoutTheShaderEveryBodyKeepsItsOwnColoursAndTheLogSaysSoOnce) {
    namespace fs = std::filesystem;
    // The real car bodies, but no shaders beside them.
    fs::path root = fs::path(::testing::TempDir()) / "paint_no_shader";
    // A link left by an earlier run would make create_directory_symlink throw. remove_all deletes
    // the link itself and doesn't follow it, so the real Cars folder stays untouched.
    fs::remove_all(root);
    fs::create_directories(root);
    // The target must be absolute, because a relative link is resolved from the folder that holds
    // it and not from the working directory. Assets::Root() has to be read here, before SetRoot
    // replaces it.
    fs::create_directory_symlink(fs::absolute(fs::path(engine::Assets::Root()) / "Cars"), root / "Cars");
    engine::Assets::SetRoot(root.string() + "/");
    CarModelAsset::ClearCache();
    {
        car_test::Scene s;
        physics_test::LogCatcher log;
        for (const char* id : {"Dakar", "Buggy", "RallyB"}) {
            CarController* car = CarController::Create(Mode::Showcase, Roster::Get(id), 3);
            ASSERT_TRUE(car->body.atlas) << id;
            car->SetLivery(2);
            car->SetPaint(4, 1);
            EXPECT_EQ(car->body.bodyMat->mainTexture, car->body.atlas) << id;
            EXPECT_FALSE(car->body.hueMat);
            EXPECT_EQ(car->body.paintRenders, 0);
        }
        int lines = 0;
        // Adds 1 for a line that names the shader. Three cars each want a recolour three times, at
        // Create, SetLivery and SetPaint, so a message per request would give 9.
        for (const auto& l : log.lines) lines += l.find("RallyHue") != std::string::npos;
        EXPECT_EQ(lines, 1) << "one line, however many cars ask";
    }
    // Comes after the inner block, so the scene and its cars are gone before the root changes.
    // Clearing the cache again keeps later tests from getting a body loaded through the temporary
    // folder.
    engine::Assets::SetRoot("");
    CarModelAsset::ClearCache();
}

// The lock is checked on the material's colour and not its texture: SetPaint must leave that
// colour alone, and unlocking must bring it back to white.
TEST(CarPaint, LockedCarsAreDarkenedAndAPlaceholderIgnoresEverything) {
    car_test::Scene s;
    CarController* car = s.Car(Mode::Showcase, "Safari");
    car->SetLocked(true);
    EXPECT_TRUE(Near(car->body.bodyMat->color, {0.18f, 0.18f, 0.21f, 1}));
    car->SetPaint(2, 2);  // painting a locked car keeps it dark
    EXPECT_TRUE(Near(car->body.bodyMat->color, {0.18f, 0.18f, 0.21f, 1}));
    car->SetLocked(false);
    EXPECT_TRUE(Near(car->body.bodyMat->color, {1, 1, 1, 1}));

    // A car without a body model: nothing to paint, nothing breaks.
    CarDef def = Roster::Get("Safari");
    // def is a copy, so the new id doesn't reach the roster. Create is called directly because
    // Scene::Car looks its car up by roster id.
    def.id = "NoSuchBody";
    CarController* bare = CarController::Create(Mode::Showcase, def, 4);
    EXPECT_FALSE(bare->body.bodyMat);
    bare->SetLivery(3);
    bare->SetPaint(1, 1);
    bare->SetLocked(true);
    // The choice is recorded even with no material to show it on: Create was given livery 4 and
    // SetLivery made it 3.
    EXPECT_EQ(bare->LiveryIndex(), 3);
    EXPECT_EQ(bare->body.paintRenders, 0);
}

}  // namespace
