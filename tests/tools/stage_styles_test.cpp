// The stage generator's table of styles: one per catalogue stage, in the catalogue's order, and every
// style sets the things that have no sensible default.
#include "tools/stage_styles.h"

#include <gtest/gtest.h>

#include <set>

#include "world/stages.h"

namespace {

TEST(StageStyles, OnePerCatalogueStageInItsOrder) {
    auto styles = stagegen::Styles();
    ASSERT_EQ(styles.size(), Stages::All.size());
    for (size_t i = 0; i < styles.size(); ++i) EXPECT_EQ(styles[i].id, Stages::All[i].id) << "style " << i;
}

TEST(StageStyles, EachSetsItsOwnThemeTrackColourAndGround) {
    std::set<int> themes;
    for (const stagegen::Style& st : stagegen::Styles()) {
        themes.insert(int(st.theme));
        // A zero here is the default left in place: invisible wheel marks, black ground.
        EXPECT_GT(st.track.w, 0) << st.id;
        for (glm::vec3 c :
             {st.palette.ground, st.palette.groundAlt, st.palette.rock, st.palette.road, st.palette.roadEdge})
            EXPECT_GT(c.x + c.y + c.z, 0) << st.id;
    }
    // Every stage its own landscape: the shape, colouring and props follow the theme.
    EXPECT_EQ(themes.size(), stagegen::Styles().size());
}

}  // namespace
