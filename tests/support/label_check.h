// The menu picture tests' check that a shown panel is readable: every active label draws all its
// characters and every line of it lies on the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "support/ui_fixture.h"

namespace ui_test {

inline void ExpectReadable(GlScreen& s, engine::Node* panel, const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<engine::Label*> labels;
    panel->GetComponentsInChildren(labels);  // active ones only
    int checked = 0;
    for (engine::Label* l : labels) {
        if (l->text.empty() || l->color.a <= 0.01f) continue;
        ++checked;
        EXPECT_EQ(l->MissingGlyphCount(), 0) << l->text;
        const engine::Vec2 origin = l->LayoutOrigin();
        for (const auto& line : l->Layout().lines) {
            const engine::Vec2 a = l->Rect()->LocalToScreen(origin + engine::Vec2(line.left, line.baseline));
            const engine::Vec2 b =
                l->Rect()->LocalToScreen(origin + engine::Vec2(line.left + line.width, line.baseline));
            EXPECT_GE(a.x, -1) << l->text;
            EXPECT_LE(b.x, float(s.w) + 1) << l->text;
            EXPECT_GE(a.y, 0) << l->text;
            EXPECT_LE(a.y, float(s.h)) << l->text;
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace ui_test
