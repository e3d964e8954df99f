// The render system's list of renderers follows them coming, going and switching on and off, also
// when nothing draws to close the gaps they leave.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"

namespace {

TEST(RenderList, CountsTheRenderersThatAreOnWhateverGoesAndComesBack) {
    engine::Engine e;
    engine::RenderSystem& rs = e.Get<engine::RenderSystem>();
    std::vector<engine::MeshRenderer*> all;
    for (int i = 0; i < 300; ++i) all.push_back(e.CreateNode("Prop")->AddComponent<engine::MeshRenderer>());
    EXPECT_EQ(rs.RendererCount(), 300u);

    for (size_t i = 0; i < all.size(); i += 2) e.Destroy(&all[i]->GetNode());
    e.Frame(0.01f);
    EXPECT_EQ(rs.RendererCount(), 150u);

    // Switched off and on again many times with nothing drawing: the same renderers, counted once.
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 1; i < all.size(); i += 2) all[i]->SetEnabled(round % 2 == 0 ? false : true);
        EXPECT_EQ(rs.RendererCount(), round % 2 == 0 ? 0u : 150u) << round;
    }
    // A new one after all that, and one more gone.
    e.CreateNode("Late")->AddComponent<engine::MeshRenderer>();
    e.Destroy(&all[1]->GetNode());
    e.Frame(0.01f);
    EXPECT_EQ(rs.RendererCount(), 150u);
}

}  // namespace
