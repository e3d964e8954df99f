// The material factory's textures and emission.
#include <gtest/gtest.h>

#include <cmath>

#include "common/mats.h"

namespace {

TEST(Mats, SoftCircleIsOneInTheMiddleAndZeroInTheCorners) {
    auto t = Mats::SoftCircle(32);
    ASSERT_EQ(t->Width(), 32);
    float centre = std::pow(1 - std::sqrt(0.5f) / 16, 2.0f);  // about 0.914
    for (auto [x, y] : {std::pair{15, 15}, {16, 15}, {15, 16}, {16, 16}}) EXPECT_NEAR(t->GetPixel(x, y).a, centre, 1.0 / 255);
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(t->GetPixel(x, y).a, 0);
    EXPECT_EQ(t->GetPixel(5, 9).r, 1);  // white everywhere, only alpha varies
    EXPECT_EQ(t->wrap, engine::WrapMode::Clamp);
    EXPECT_FALSE(t->mipmaps);
}

TEST(Mats, SoftRectFadesAtTheEdgeAndIsOpaqueInside) {
    auto t = Mats::SoftRect(16);
    EXPECT_NEAR(t->GetPixel(0, 8).a, 0.18f, 0.01f);
    EXPECT_EQ(t->GetPixel(7, 7).a, 1);
}

TEST(Mats, SoftTexturesAreMadeOncePerShapeAndSize) {
    // Every car asks for the same lamp and shadow spots: one texture each, not one per car.
    EXPECT_EQ(Mats::SoftCircle(64), Mats::SoftCircle(64));
    EXPECT_EQ(Mats::SoftRect(64), Mats::SoftRect(64));
    EXPECT_NE(Mats::SoftCircle(64), Mats::SoftCircle(32));
    EXPECT_NE(Mats::SoftCircle(64), Mats::SoftRect(64));
    EXPECT_EQ(Mats::SoftCircle(32)->Width(), 32);
    // The Make forms give a texture of one's own.
    EXPECT_NE(Mats::MakeSoftCircle(64), Mats::SoftCircle(64));
}

TEST(Mats, EmissiveScalesAllFourChannels) {
    auto m = Mats::Emissive({1, 0.5f, 0, 1}, 2);
    EXPECT_TRUE(m->emissionOn);
    EXPECT_EQ(m->emission, (engine::Color{2, 1, 0, 2}));
    EXPECT_FLOAT_EQ(m->smoothness, 0.3f);
    auto u = Mats::Unlit({1, 0, 0, 0.5f}, Mats::SoftCircle(8));
    EXPECT_EQ(u->shader, "Unlit");
    EXPECT_TRUE(u->Transparent());
    EXPECT_TRUE(u->mainTexture);
}

}  // namespace
