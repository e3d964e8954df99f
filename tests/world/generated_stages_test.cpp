// Every stage the build generates, loaded as the game loads it: a closed route of points about 4 m
// apart and 2-5 km long inside its terrain, a wide level start straight for the grid, a corridor the
// cars can drive (gentle slopes, level across, no prop in it), spots on the road, and the character
// each stage's name promises (slippery ice and snow, the storm at dusk, the puddles of the riverbed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/terrain.h"
#include "engine/render/render_settings.h"
#include "common/route_path.h"
#include "support/stage_loading.h"
#include "world/stage_air.h"
#include "world/stage_file.h"
#include "world/stages.h"

namespace {

using engine::Vec2;
using engine::Vec3;

constexpr int StartIndex = 12;
constexpr int GridBack = 51;  // slot 20 of the grid: 12 - 3 - 20 x 3 points behind the start

Vec2 Plan(Vec3 p) {
    return {p.x, p.z};
}

// The route's centre line in plan, with segments binned for quick distance queries.
class CentreLine {
  public:
    explicit CentreLine(const RoutePath& r) : route_(r) {
        for (int i = 0; i < r.Count(); ++i) {
            Vec2 a = Plan(r.Point(i)), b = Plan(r.Point(i + 1));
            lo_ = glm::min(lo_, glm::min(a, b));
            hi_ = glm::max(hi_, glm::max(a, b));
        }
        lo_ -= Vec2(Reach);
        hi_ += Vec2(Reach);
        bins_.resize(Bins * Bins);
        for (int i = 0; i < r.Count(); ++i) {
            Vec2 a = Plan(r.Point(i)), b = Plan(r.Point(i + 1));
            auto [x0, z0] = Bin(glm::min(a, b) - Vec2(Reach));
            auto [x1, z1] = Bin(glm::max(a, b) + Vec2(Reach));
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) bins_[size_t(z * Bins + x)].push_back(i);
        }
    }
    // Distance in plan to the centre line; anything beyond Reach counts as Reach.
    float Distance(Vec2 p) const {
        if (p.x < lo_.x || p.y < lo_.y || p.x > hi_.x || p.y > hi_.y) return Reach;
        auto [x, z] = Bin(p);
        float best = Reach;
        for (int i : bins_[size_t(z * Bins + x)]) {
            Vec2 a = Plan(route_.Point(i)), ab = Plan(route_.Point(i + 1)) - a;
            float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
            best = std::min(best, glm::length(p - (a + ab * t)));
        }
        return best;
    }
    static constexpr float Reach = 60;

  private:
    static constexpr int Bins = 64;
    std::pair<int, int> Bin(Vec2 p) const {
        Vec2 f = (p - lo_) / (hi_ - lo_);
        return {std::clamp(int(f.x * Bins), 0, Bins - 1), std::clamp(int(f.y * Bins), 0, Bins - 1)};
    }
    const RoutePath& route_;
    Vec2 lo_{1e9f}, hi_{-1e9f};
    std::vector<std::vector<int>> bins_;
};

// The outline of a collider in plan, as points at most a metre apart along its edges.
std::vector<Vec2> Outline(const engine::Collider& c) {
    std::vector<Vec2> out;
    const engine::Node& n = c.GetNode();
    auto edge = [&](Vec3 a, Vec3 b) {
        Vec3 wa = n.TransformPoint(a), wb = n.TransformPoint(b);
        int steps = std::max(1, int(std::ceil(glm::length(Plan(wb) - Plan(wa)))));
        for (int k = 0; k <= steps; ++k) out.push_back(Plan(glm::mix(wa, wb, float(k) / steps)));
    };
    if (auto* box = dynamic_cast<const engine::BoxCollider*>(&c)) {
        Vec3 h = box->Size() * 0.5f, o = box->Center();
        for (int i = 0; i < 8; ++i)
            for (int axis = 0; axis < 3; ++axis) {
                int j = i | (1 << axis);
                if (j == i) continue;
                auto corner = [&](int k) {
                    return o + Vec3(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z);
                };
                edge(corner(i), corner(j));
            }
    } else if (auto* mesh = dynamic_cast<const engine::MeshCollider*>(&c)) {
        const auto& v = mesh->Vertices();
        const auto& idx = mesh->Indices();
        for (size_t t = 0; t + 2 < idx.size(); t += 3)
            for (int e = 0; e < 3; ++e) edge(v[idx[t + size_t(e)]], v[idx[t + size_t((e + 1) % 3)]]);
    }
    return out;
}

class StageGenerated : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        StageFiles::Register(e);
        def = &Stages::At(GetParam());
        scene = stage_test::Load(e, def->id);
        ASSERT_NE(scene, nullptr) << def->id << " does not load: the build generates Stages/*.json";
        route = RoutePath::Instance;
        ASSERT_NE(route, nullptr);
        terrain = engine::Terrain::Active();
        ASSERT_NE(terrain, nullptr);
    }
    engine::Engine e;
    const StageDef* def = nullptr;
    engine::Scene* scene = nullptr;
    RoutePath* route = nullptr;
    engine::Terrain* terrain = nullptr;
};

TEST_P(StageGenerated, RouteIsAClosedLoopOfFourMetreStepsTwoToFiveKilometresLongInsideTheTerrain) {
    int n = route->Count();
    ASSERT_GT(n, 400);
    float length = 0;
    for (int i = 0; i < n; ++i) {
        float step = glm::length(route->Point(i + 1) - route->Point(i));  // i = n - 1 closes the loop
        ASSERT_GE(step, 3.0f) << def->id << " between points " << i << " and " << i + 1;
        ASSERT_LE(step, 5.0f) << def->id << " between points " << i << " and " << i + 1;
        length += step;
    }
    EXPECT_GE(length, 2000);
    EXPECT_LE(length, 5000);
    // Points do not double back: each turn from one step to the next stays gentle.
    for (int i = 0; i < n; ++i) {
        Vec3 a = route->Tangent(i), b = route->Tangent(i + 1);
        ASSERT_GT(glm::dot(a, b), std::cos(glm::radians(12.0f))) << def->id << " turns sharply at " << i;
    }
    Vec3 lo = terrain->Origin(), hi = lo + terrain->Size();
    float margin = route->wallOffset;
    for (int i = 0; i < n; ++i) {
        Vec3 p = route->Point(i);
        ASSERT_TRUE(p.x > lo.x + margin && p.x < hi.x - margin && p.z > lo.z + margin && p.z < hi.z - margin)
            << def->id << " point " << i << " is not inside the terrain with its corridor";
        ASSERT_NEAR(p.y, terrain->HeightAt(p), 0.15f) << def->id << " point " << i << " is not on the ground";
    }
}

TEST_P(StageGenerated, StartAndGridStandOnAWideLevelStraight) {
    EXPECT_GE(route->wallOffset, 14) << "the grid's two columns and the start gate need room";
    Vec3 start = route->Point(StartIndex), along = route->Tangent(StartIndex);
    Vec3 right = glm::cross(engine::kUp, along);
    for (int i = StartIndex - GridBack - 3; i <= StartIndex + 20; ++i) {
        Vec3 p = route->Point(i);
        EXPECT_GT(glm::dot(route->Tangent(i), along), std::cos(glm::radians(1.5f)))
            << def->id << " bends at " << i;
        EXPECT_NEAR(p.y, start.y, 0.3f) << def->id << " point " << i << " is not level with the start";
        // Level across, out to both columns of the grid and beyond.
        for (float side : {-0.8f, -0.4f, 0.4f, 0.8f})
            EXPECT_NEAR(terrain->HeightAt(p + right * (side * route->wallOffset)), p.y, 0.3f)
                << def->id << " point " << i << " at " << side << " of the corridor";
    }
}

TEST_P(StageGenerated, CorridorIsDrivableAndClearOfEveryProp) {
    int n = route->Count();
    for (int i = 0; i < n; ++i) {
        Vec3 p = route->Point(i), q = route->Point(i + 1);
        float run = glm::length(Plan(q) - Plan(p));
        float grade = std::abs(terrain->HeightAt(q) - terrain->HeightAt(p)) / run;
        ASSERT_LT(grade, 0.2f) << def->id << " climbs too steeply from point " << i;
        Vec3 right = glm::cross(engine::kUp, route->Tangent(i));
        for (float side : {-0.9f, 0.9f})
            ASSERT_NEAR(terrain->HeightAt(p + right * (side * route->wallOffset)), p.y, 1.0f)
                << def->id << " point " << i << " tilts across the corridor";
    }
    CentreLine line(*route);
    std::vector<engine::Collider*> colliders;
    scene->Find("Stage")->GetComponentsInChildren(colliders, true);
    int props = 0;
    for (engine::Collider* c : colliders) {
        if (c->IsTrigger() || c->GetKind() == engine::Collider::Kind::Terrain) continue;
        ++props;
        for (Vec2 p : Outline(*c))
            ASSERT_GE(line.Distance(p), route->wallOffset)
                << def->id << ": " << c->GetNode().Name() << " at " << c->GetNode().Position().x << ", "
                << c->GetNode().Position().z << " stands in the corridor";
    }
    EXPECT_GT(props, 30) << def->id << " has hardly any props with colliders";
}

// The computer drivers slow for a bend by at most 28 % and aim 30-40 m ahead: a tighter bend throws
// them off. Over a sharp crest a car at speed takes off, into a sharp dip it slams; jumps are meant to.
TEST_P(StageGenerated, BendsAndCrestsAreOnesTheComputerDriversTakeAtSpeed) {
    int n = route->Count();
    std::vector<int> jumps;
    std::vector<StageSpot*> spots;
    scene->Find("Spots")->GetComponentsInChildren(spots);
    for (StageSpot* s : spots)
        if (s->kind == StageSpot::Kind::Jump) jumps.push_back(route->NearestGlobal(s->GetNode().Position()));
    auto grade = [&](int i) {
        Vec3 p = route->Point(i), q = route->Point(i + 1);
        return (q.y - p.y) / glm::length(Plan(q) - Plan(p));
    };
    for (int i = 0; i < n; ++i) {
        Vec3 a = route->Point(i - 2) - route->Point(i - 4), b = route->Point(i + 4) - route->Point(i + 2);
        float turn =
            std::acos(std::clamp(glm::dot(glm::normalize(Plan(a)), glm::normalize(Plan(b))), -1.0f, 1.0f));
        float arc = 0;
        for (int k = i - 3; k < i + 3; ++k)
            arc += glm::length(Plan(route->Point(k + 1)) - Plan(route->Point(k)));
        ASSERT_GT(arc, 44 * turn) << def->id << " bends tighter than a 44 m radius at point " << i;
        bool nearJump = std::any_of(jumps.begin(), jumps.end(), [&](int j) {
            int ahead = ((j - i) % n + n) % n, past = ((i - j) % n + n) % n;
            return ahead <= 18 || past <= 8;
        });
        if (!nearJump)
            ASSERT_LT(std::abs(grade(i) - grade(i - 1)), 0.04f)
                << def->id << " crests or dips sharply at point " << i;
    }
}

TEST_P(StageGenerated, SpotsLieOnTheRoadAwayFromTheGrid) {
    std::vector<StageSpot*> spots;
    scene->Find("Spots")->GetComponentsInChildren(spots);
    CentreLine line(*route);
    int counts[3] = {0, 0, 0};
    for (StageSpot* s : spots) {
        Vec3 p = s->GetNode().Position();
        ++counts[int(s->kind)];
        float limit = s->kind == StageSpot::Kind::Jump ? 1.0f : route->wallOffset - 2;
        EXPECT_LT(line.Distance(Plan(p)), limit) << def->id << " " << s->GetNode().Name();
        EXPECT_NEAR(p.y, terrain->HeightAt(p), 0.2f) << def->id << " " << s->GetNode().Name();
        int at = route->NearestGlobal(p);
        int back = (at - StartIndex + route->Count()) % route->Count();
        EXPECT_TRUE(back > 20 && back < route->Count() - GridBack - 10)
            << def->id << " " << s->GetNode().Name() << " at point " << at << " is on the start straight";
    }
    EXPECT_GE(counts[int(StageSpot::Kind::Pickup)], 4) << def->id;
    EXPECT_GE(counts[int(StageSpot::Kind::Jump)], 1) << def->id;
}

TEST_P(StageGenerated, HasItsOwnSunSkyAndCatalogueDust) {
    auto& rs = e.Get<engine::RenderSettings>();
    ASSERT_NE(rs.sun.Get(), nullptr) << def->id;
    EXPECT_EQ(rs.sun->type, engine::LightType::Directional);
    EXPECT_TRUE(rs.fog);
    EXPECT_GT(rs.fogDensity, 0);
    EXPECT_NEAR(route->dustColor.r, def->dust.r, 1e-3f);
    EXPECT_NEAR(route->dustColor.g, def->dust.g, 1e-3f);
    EXPECT_NEAR(route->dustColor.b, def->dust.b, 1e-3f);
    EXPECT_NEAR(route->dustColor.a, def->dust.a, 1e-3f);
    ASSERT_NE(scene->Find("Stage"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageGenerated, ::testing::Range(0, Stages::Count),
                         [](const auto& info) { return std::string(Stages::At(info.param).id); });

// What the catalogue's names promise, checked across the stages.
TEST(StageGeneratedCharacter, IceAndSnowAreSlipperyTheDuskHasItsStormAndTheRiverbedItsPuddles) {
    struct Seen {
        float grip;
        bool snow, storm;
        int puddles;
    };
    std::vector<Seen> seen;
    for (const StageDef& def : Stages::All) {
        engine::Engine e;
        StageFiles::Register(e);
        engine::Scene* s = stage_test::Load(e, def.id);
        ASSERT_NE(s, nullptr) << def.id;
        std::vector<StageSpot*> spots;
        s->Find("Spots")->GetComponentsInChildren(spots);
        int puddles = int(std::count_if(spots.begin(), spots.end(),
                                        [](StageSpot* p) { return p->kind == StageSpot::Kind::Puddle; }));
        RoutePath* r = RoutePath::Instance;
        seen.push_back({r->grip, r->snow, r->storm, puddles});
    }
    auto at = [&](std::string_view id) { return seen[size_t(Stages::IndexOf(id))]; };
    EXPECT_LT(at("kar").grip, 0.75f);
    EXPECT_LT(at("buzul").grip, at("kar").grip) << "the glacier is the most slippery";
    EXPECT_LT(at("buzul").grip, 0.5f);
    for (size_t i = 0; i < seen.size(); ++i) {
        std::string_view id = Stages::All[i].id;
        bool snowy = id == "kar" || id == "buzul";
        EXPECT_EQ(seen[i].snow, snowy) << id;
        EXPECT_EQ(seen[i].storm, id == "gece") << id;
        if (!snowy && id != "orman") EXPECT_GE(seen[i].grip, 0.9f) << id;
        if (id != "nehir") EXPECT_LT(seen[i].puddles, at("nehir").puddles) << id;
    }
    EXPECT_GE(at("nehir").puddles, 30);
}

// The roadside as the driver sees it: on every stage the verges on both sides carry small dressing
// (no collider, drawn near the camera only), and the stages whose names promise a landscape have it
// beside the road: the forest's trees close on both sides, the mesa's cliff edge, the pass's hills.
TEST(StageGeneratedCharacter, TheRoadsideLooksLikeTheStagesName) {
    for (const StageDef& def : Stages::All) {
        SCOPED_TRACE(std::string(def.id));
        engine::Engine e;
        StageFiles::Register(e);
        engine::Scene* s = stage_test::Load(e, def.id);
        ASSERT_NE(s, nullptr);
        const RoutePath& r = *RoutePath::Instance;
        const engine::Terrain& t = *engine::Terrain::Active();
        CentreLine line(r);
        float km = 0;
        for (int i = 0; i < r.Count(); ++i) km += glm::length(Plan(r.Point(i + 1)) - Plan(r.Point(i))) / 1000;
        // Dressing and trees near each side of the road, by which side of the centre line they stand.
        std::vector<StageProp*> props;
        s->Find("Stage")->GetComponentsInChildren(props, true);
        int dressing[2] = {0, 0}, trees[2] = {0, 0};
        for (StageProp* p : props) {
            const engine::Node& n = p->GetNode();
            Vec2 at = Plan(n.Position());
            float d = line.Distance(at);
            bool bare = !n.GetComponent<engine::Collider>();
            bool tree = n.Name() == "Pine";
            if (!(bare && p->cullDistance > 0 && p->cullDistance <= 80 && d < r.wallOffset + 15) &&
                !(tree && d < r.wallOffset + 14))
                continue;
            int i = r.NearestGlobal(n.Position());
            Vec3 right = glm::cross(engine::kUp, r.Tangent(i));
            int side = glm::dot(n.Position() - r.Point(i), right) > 0 ? 1 : 0;
            (tree ? trees : dressing)[side]++;
        }
        for (int side : {0, 1}) EXPECT_GT(dressing[side] / km, 80) << "side " << side;
        if (def.id == std::string_view("orman"))
            for (int side : {0, 1}) EXPECT_GT(trees[side] / km, 80) << "pines beside the road, side " << side;
        // The ground a little past the corridor on each side: how much lower or higher than the road.
        int edge = 0, hemmed = 0;
        for (int i = 0; i < r.Count(); ++i) {
            Vec3 p = r.Point(i), right = glm::cross(engine::kUp, r.Tangent(i));
            float lowest = 1e9f, rise[2] = {-1e9f, -1e9f};
            for (int side : {0, 1})
                for (float out = r.wallOffset + 4; out <= r.wallOffset + 36; out += 4) {
                    float h = t.HeightAt(p + right * (side ? out : -out)) - p.y;
                    lowest = std::min(lowest, h);
                    rise[side] = std::max(rise[side], h);
                }
            edge += lowest < -40;
            hemmed += rise[0] > 10 && rise[1] > 10;
        }
        float edgeShare = float(edge) / r.Count(), hemmedShare = float(hemmed) / r.Count();
        if (def.id == std::string_view("mesa")) EXPECT_GT(edgeShare, 0.5f) << "the road runs along the cliff";
        if (def.id == std::string_view("kaya")) EXPECT_GT(hemmedShare, 0.5f) << "hills on both sides";
    }
}

// The air the names promise, whatever the time of day: the grey haze of the ash desert, the storm's
// dark sky and blowing dust at dusk, the volcano's falling ash and the glow of its lava at night.
TEST(StageGeneratedCharacter, AshDesertDuskStormAndVolcanoKeepTheirAir) {
    struct Want {
        const char* id;
        bool haze, dark;
        StageAir::Motes motes;
        bool glow;
    } wants[] = {{"kul", true, false, StageAir::Motes::None, false},
                 {"gece", true, true, StageAir::Motes::Dust, false},
                 {"volkan", true, false, StageAir::Motes::Ash, true},
                 {"kum", false, false, StageAir::Motes::None, false}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.id);
        engine::Engine e;
        StageFiles::Register(e);
        engine::Scene* s = stage_test::Load(e, w.id);
        ASSERT_NE(s, nullptr);
        engine::Node* n = s->Find("Air");
        StageAir* air = n ? n->GetComponent<StageAir>() : nullptr;
        if (!w.haze) {
            EXPECT_EQ(air, nullptr);
            continue;
        }
        ASSERT_NE(air, nullptr);
        EXPECT_GT(air->hazeDensity, 0.0024f) << "thicker than any clear day's fog";
        EXPECT_GT(air->haze.a, 0.3f);
        EXPECT_EQ(air->skyDim < 0.8f, w.dark);
        EXPECT_EQ(air->motes, w.motes);
        EXPECT_EQ(air->nightGlow.r > 0.2f, w.glow);
    }
}

}  // namespace
