// The menus' picture and length of every stage, as the build generates them: StagePreview/<id>.png is
// 768 x 432 with the route drawn in the orange the menus turn into the stage's outline, and nothing but
// the route in that orange; StagePreview/<id>.txt holds the route's closed length in metres.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "engine/core/engine.h"
#include "engine/platform/assets.h"
#include "common/route_path.h"
#include "support/stage_loading.h"
#include "tools/stage_preview.h"
#include "world/stage_file.h"
#include "world/stages.h"

namespace {

using engine::Vec2;

// The menus' outline rule: these pixels become opaque white, all others transparent.
bool Outline(const unsigned char* c) {
    return c[0] >= 216 && c[1] >= 111 && c[1] <= 194 && c[2] < 75;
}

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

class StagePreview : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        StageFiles::Register(e);
        id = std::string(Stages::At(GetParam()).id);
        ASSERT_NE(stage_test::Load(e, id), nullptr) << id << " does not load";
        ASSERT_NE(RoutePath::Instance, nullptr);
        route = RoutePath::Instance;
    }
    engine::Engine e;
    std::string id;
    const RoutePath* route = nullptr;
};

TEST_P(StagePreview, PictureShowsTheRouteAndOnlyTheRouteInTheOutlineOrange) {
    std::string path = engine::Assets::Path("StagePreview/" + id, ".png");
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(data, nullptr) << path << " does not load: the build generates it with the stage";
    std::vector<unsigned char> rgb(data, data + size_t(w) * size_t(h) * 3);
    stbi_image_free(data);
    ASSERT_EQ(w, 768);
    ASSERT_EQ(h, 432);

    // The route as the picture frames it, in pixels.
    std::vector<Vec2> plan;
    for (int i = 0; i < route->Count(); ++i) plan.push_back({route->Point(i).x, route->Point(i).z});
    stage_preview::Frame frame = stage_preview::FrameOf(plan);
    std::vector<Vec2> line;
    for (Vec2 p : plan) line.push_back(frame.ToPixel(p));

    // Every white pixel of the outline lies on the line: within 4 px of the centre line.
    constexpr float Near = 4;
    std::vector<unsigned char> near(size_t(w) * size_t(h), 0);
    for (size_t k = 0; k < line.size(); ++k) {
        Vec2 a = line[k], b = line[(k + 1) % line.size()];
        for (int y = std::max(0, int(std::min(a.y, b.y) - Near - 1));
             y <= std::min(h - 1, int(std::max(a.y, b.y) + Near + 1)); ++y)
            for (int x = std::max(0, int(std::min(a.x, b.x) - Near - 1));
                 x <= std::min(w - 1, int(std::max(a.x, b.x) + Near + 1)); ++x)
                if (SegmentDistance({x + 0.5f, y + 0.5f}, a, b) <= Near)
                    near[size_t(y) * size_t(w) + size_t(x)] = 1;
    }
    int white = 0, stray = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Outline(&rgb[(size_t(y) * size_t(w) + size_t(x)) * 3])) {
                ++white;
                if (!near[size_t(y) * size_t(w) + size_t(x)] && stray++ < 5)
                    ADD_FAILURE() << id << ": outline pixel at " << x << ", " << y << " is off the route";
            }
    EXPECT_EQ(stray, 0) << id << ": outline pixels away from the route";

    // And the line is whole: almost every point along it, a pixel apart, has white within 3 px.
    int samples = 0, covered = 0;
    float length = 0;
    for (size_t k = 0; k < line.size(); ++k) {
        Vec2 a = line[k], b = line[(k + 1) % line.size()];
        length += glm::length(b - a);
        int steps = std::max(1, int(std::ceil(glm::length(b - a))));
        for (int s = 0; s < steps; ++s) {
            Vec2 p = glm::mix(a, b, float(s) / steps);
            ASSERT_TRUE(p.x >= 8 && p.y >= 8 && p.x <= w - 8 && p.y <= h - 8)
                << id << ": the route leaves the picture";
            ++samples;
            bool found = false;
            for (int y = int(p.y) - 3; y <= int(p.y) + 3 && !found; ++y)
                for (int x = int(p.x) - 3; x <= int(p.x) + 3 && !found; ++x)
                    found = glm::length(Vec2(x + 0.5f, y + 0.5f) - p) <= 3 &&
                            Outline(&rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]);
            covered += found;
        }
    }
    EXPECT_GE(covered, samples * 95 / 100) << id << ": " << covered << " of " << samples << " route points";
    // A line some pixels wide, not a hairline.
    EXPECT_GE(white, 4 * length) << id;
}

TEST_P(StagePreview, LengthTextIsTheRoutesClosedLengthInMetres) {
    std::ifstream in(engine::Assets::Path("StagePreview/" + id, ".txt"));
    ASSERT_TRUE(in) << id << ": no length text";
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    char* end = nullptr;
    double metres = std::strtod(s.c_str(), &end);
    ASSERT_NE(end, s.c_str()) << id << ": \"" << s << "\" is not a number";
    EXPECT_EQ(std::string(end).find_first_not_of(" \n"), std::string::npos) << id << ": \"" << s << "\"";
    double length = 0;
    for (int i = 0; i < route->Count(); ++i) length += glm::length(route->Point(i + 1) - route->Point(i));
    EXPECT_NEAR(metres, length, length * 0.005) << id;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StagePreview, ::testing::Range(0, Stages::Count),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Stages::At(info.param).id);
                         });

}  // namespace
