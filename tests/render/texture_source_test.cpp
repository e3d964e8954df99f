// Textures that can have their pixels again let the CPU copy go once uploaded, and still draw and
// read right after a new GL context; a texture changed in code keeps its pixels.
#include <cstdio>
#include <filesystem>

#include "common/mats.h"
#include "engine/core/log.h"
#include "engine/render/capture.h"
#include "engine/render/gl_resources.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "gl_fixture.h"

namespace {

std::vector<uint8_t> Solid(int side, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(size_t(side) * side * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return px;
}

class TextureSource : public GlPicture {
protected:
    void Show(std::shared_ptr<engine::Texture> t) {
        engine::Node* n = e.CreateNode("Quad");
        n->SetPosition({0, 0, 5});
        n->SetLocalScale(engine::Vec3(20));
        auto* r = n->AddComponent<engine::MeshRenderer>();
        r->mesh = engine::Mesh::Quad();
        r->material = Mats::Unlit({1, 1, 1, 1}, std::move(t));
    }
    // What a lost and remade context does to every texture: the GPU names are forgotten.
    static void NewContext() { engine::SetGlAlive(true); }
};

TEST_F(TextureSource, LetsGoOnceUploadedAndBringsThePixelsBackForANewContextOrAReader) {
    auto t = std::make_shared<engine::Texture>(8, 8, false, true);
    t->Pixels() = Solid(8, 255, 0, 0);
    t->Apply();
    int reads = 0;
    t->SetSource([&reads](std::vector<uint8_t>& out) {
        ++reads;
        out = Solid(8, 255, 0, 0);
        return true;
    });
    Show(t);
    Draw();
    ExpectNear(At(W / 2, H / 2), {1, 0, 0, 1});
    EXPECT_FALSE(t->PixelsHeld()) << "the CPU copy was kept after the upload";
    EXPECT_EQ(reads, 0);

    NewContext();
    Draw();
    ExpectNear(At(W / 2, H / 2), {1, 0, 0, 1});
    EXPECT_EQ(reads, 1) << "the new context's upload read the source";
    EXPECT_FALSE(t->PixelsHeld());

    // A reader gets the pixels back.
    EXPECT_EQ(t->GetPixel(3, 3).r, 1);
    EXPECT_EQ(reads, 2);

    // Changing them keeps them: the source would not have the change.
    t->SetPixel(0, 0, {0, 1, 0, 1});
    std::vector<uint8_t>& px = t->Pixels();
    px = Solid(8, 0, 255, 0);
    t->Apply();
    EXPECT_FALSE(t->HasSource());
    Draw();
    ExpectNear(At(W / 2, H / 2), {0, 1, 0, 1});
    EXPECT_TRUE(t->PixelsHeld());
    NewContext();
    Draw();
    ExpectNear(At(W / 2, H / 2), {0, 1, 0, 1});
}

TEST_F(TextureSource, ASourceThatFailsOrGivesTheWrongSizeDrawsTransparentWithALine) {
    for (bool wrongSize : {false, true}) {
        SCOPED_TRACE(wrongSize ? "wrong size" : "failing");
        auto t = std::make_shared<engine::Texture>(8, 8, false, true);
        t->name = "Gone";
        t->Pixels() = Solid(8, 255, 0, 0);
        t->Apply();
        t->SetSource([wrongSize](std::vector<uint8_t>& out) {
            if (!wrongSize) return false;
            out = Solid(4, 255, 0, 0);
            return true;
        });
        engine::UploadTexture(*t, false);
        ASSERT_FALSE(t->PixelsHeld());
        int warned = 0;
        int hook = engine::Log::AddHook([&](engine::LogLevel, std::string_view line) {
            if (line.find("TEXTURE|Gone") != std::string_view::npos) ++warned;
        });
        EXPECT_EQ(t->GetPixel(2, 2).a, 0);
        EXPECT_EQ(t->Pixels().size(), size_t(8 * 8 * 4));
        engine::Log::RemoveHook(hook);
        EXPECT_EQ(warned, 1);
    }
}

TEST_F(TextureSource, APictureFileIsReadAgainWhenItsPixelsAreWanted) {
    std::string path = ::testing::TempDir() + "texture_source_test.png";
    std::vector<uint8_t> px = Solid(4, 0, 0, 255);
    px[0] = 255;  // the bottom-left pixel red, to see the rows come back the right way up
    ASSERT_TRUE(engine::WritePng(path, 4, 4, 4, px));
    auto t = engine::LoadPngTexture(path, false, true);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->HasSource());
    engine::UploadTexture(*t, false);
    EXPECT_FALSE(t->PixelsHeld());
    EXPECT_EQ(t->GetPixel(0, 0).r, 1);
    EXPECT_EQ(t->GetPixel(3, 3).b, 1);
    EXPECT_EQ(t->GetPixel(3, 3).r, 0);
    // Gone from disk: a new context uploads what the reader brought back and lets it go again; the
    // next reader is told and gets transparent pixels, no crash.
    std::filesystem::remove(path);
    NewContext();
    engine::UploadTexture(*t, false);
    EXPECT_FALSE(t->PixelsHeld());
    EXPECT_EQ(t->GetPixel(0, 0).a, 0);
}

}  // namespace
