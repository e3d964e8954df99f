// The stage catalogue: order, scene names, clamping and the loaded-stage lookup.
#include <gtest/gtest.h>

#include "world/stages.h"

namespace {

TEST(Stages, CatalogueOrderSceneNamesAndDust) {
    EXPECT_EQ(Stages::All.size(), 20u);
    EXPECT_EQ(Stages::All[0].SceneName(), "Stage_kum");
    EXPECT_EQ(Stages::All[17].SceneName(), "Stage_gece");
    EXPECT_EQ(Stages::All[19].name, "SAHRA");
    // Floats are compared with a tolerance, and the id goes into the failure message to name the
    // stage.
    for (const StageDef& s : Stages::All) EXPECT_FLOAT_EQ(s.dust.a, 0.6f) << s.id;
    StageDef fresh;
    EXPECT_EQ(fresh.dust, (engine::Color{0.95f, 0.86f, 0.70f, 0.60f}));
}

TEST(Stages, IndicesClampAndUnknownIdsFindStageZero) {
    // Out-of-range indices clamp to the nearer end: -4 gives the first stage, and 25, past the
    // last index 19, gives the last.
    EXPECT_EQ(Stages::At(-4).id, "kum");
    EXPECT_EQ(Stages::At(25).id, "sahra");
    EXPECT_EQ(Stages::IndexOf("gece"), 17);
    EXPECT_EQ(Stages::IndexOf("fallback"), 0);
    EXPECT_EQ(Stages::IndexOf(""), 0);
}

}  // namespace
