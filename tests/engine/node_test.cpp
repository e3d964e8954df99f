// Transforms, parenting, the active hierarchy and finding nodes by name.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"

using engine::Engine;
using engine::Node;
using engine::Quat;
using engine::Vec3;

namespace {

// Compares axis by axis, so a failure names the component that is off.
void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transforms, ChildFollowsParentPositionRotationAndScale) {
    Engine e;
    Node* p = e.CreateNode("P");
    Node* c = e.CreateNode("C", p);
    p->SetPosition({10, 0, 0});
    p->SetEulerAngles({0, 90, 0});  // forward turns to +x (right)
    p->SetLocalScale({2, 2, 2});
    c->SetLocalPosition({0, 0, 1});
    // The child's (0, 0, 1) doubles to (0, 0, 2), turns to (2, 0, 0) and is added to (10, 0, 0),
    // giving x = 12.
    ExpectNear(c->Position(), {12, 0, 0});
    ExpectNear(c->Forward(), {1, 0, 0});
    ExpectNear(p->InverseTransformPoint(c->Position()), {0, 0, 1});

    p->SetPosition({0, 5, 0});  // moving the parent moves the cached child
    ExpectNear(c->Position(), {2, 5, 0});
}

TEST(Transforms, ReparentingKeepsTheWorldPoseUnlessAskedNotTo) {
    Engine e;
    Node* p = e.CreateNode("P");
    p->SetPosition({3, 0, 0});
    p->SetEulerAngles({0, 45, 0});
    Node* a = e.CreateNode("A");
    a->SetPosition({1, 2, 3});
    // Without a second argument the world pose is kept, so the local values have to be worked out
    // anew against the turned parent.
    a->SetParent(p);
    ExpectNear(a->Position(), {1, 2, 3});
    EXPECT_EQ(a->Parent(), p);

    Node* b = e.CreateNode("B");
    b->SetLocalPosition({1, 0, 0});
    // With false the local numbers stay and the world pose shifts: (1, 0, 0) turned 45° and moved
    // by 3 lands near x = 3.71.
    b->SetParent(p, false);
    ExpectNear(b->LocalPosition(), {1, 0, 0});
    EXPECT_NE(b->Position().x, 1.0f);

    a->SetParent(nullptr);
    ExpectNear(a->Position(), {1, 2, 3});

    // Once p hangs below a, putting a under p would close a loop, so the call must leave a as a
    // root.
    p->SetParent(a);
    a->SetParent(p);  // a cycle is refused
    EXPECT_EQ(a->Parent(), nullptr);
}

TEST(Transforms, WorldValuesReadOnceFollowEveryLaterChangeAbove) {
    // Each read makes the chain's world values clean; each change must make the ones below stale.
    Engine e;
    Node* g = e.CreateNode("G");
    Node* p = e.CreateNode("P", g);
    Node* c = e.CreateNode("C", p);
    c->SetLocalPosition({0, 0, 1});
    struct Change {
        const char* what;
        // A plain function pointer, so the lambdas can't capture; the nodes come in as arguments
        // instead.
        void (*apply)(Node* g, Node* p, Node* other);
    };
    Node* other = e.CreateNode("Other");
    other->SetPosition({0, 5, 0});
    other->SetEulerAngles({30, 0, 0});
    const Change changes[] = {
        {"grandparent turned", [](Node* g, Node*, Node*) { g->SetEulerAngles({0, 90, 0}); }},
        {"grandparent scaled", [](Node* g, Node*, Node*) { g->SetLocalScale({2, 3, 2}); }},
        {"parent moved", [](Node*, Node* p, Node*) { p->SetLocalPosition({1, 2, 3}); }},
        {"parent turned in the world", [](Node*, Node* p, Node*) { p->SetRotation(engine::FromEuler({10, 20, 30})); }},
        {"parent moved under another", [](Node*, Node* p, Node* o) { p->SetParent(o, false); }},
    };
    // The changes add up: each one works on the scene left by those before it, so their order
    // matters.
    for (const Change& ch : changes) {
        SCOPED_TRACE(ch.what);
        (void)c->Rotation(), (void)c->LossyScale(), (void)c->WorldToLocal();  // clean before the change
        ch.apply(g, p, other);
        const Node* parent = c->Parent();
        // The parent's parent is looked up each time because the last change swaps G for Other.
        // Both are roots, so their world rotation equals their local one.
        const Quat want = parent->Parent()->Rotation() * parent->LocalRotation() * c->LocalRotation();
        EXPECT_NEAR(std::abs(glm::dot(c->Rotation(), want)), 1, 1e-5f);
        // The expected scale is a plain product of local scales per axis, even where a non-uniform
        // scale meets a turned child.
        ExpectNear(c->LossyScale(), parent->Parent()->LocalScale() * parent->LocalScale() * c->LocalScale());
        ExpectNear(c->InverseTransformPoint(c->Position()), {0, 0, 0});
        ExpectNear(Vec3(c->WorldToLocal() * engine::Vec4(c->TransformPoint({1, 2, 3}), 1)), {1, 2, 3});
    }
}

TEST(Transforms, EulerAnglesInDegreesRoundTrip) {
    // Several of these can come back as different angles for the same turn, so the loop compares
    // rotations, not numbers.
    const Vec3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 90, 5}, {45, 200, 310}, {89, 0, 0}, {0, 270, 180}};
    for (Vec3 deg : cases) {
        Quat q = engine::FromEuler(deg);
        Quat back = engine::FromEuler(engine::ToEuler(q));
        // Same rotation (q and -q are one rotation).
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f) << deg.x << "," << deg.y << "," << deg.z;
    }
    ExpectNear(engine::ToEuler(engine::FromEuler({10, 20, 30})), {10, 20, 30}, 1e-3f);
    // About the vertical axis +90 turns forward to the right; about x +90 turns forward down.
    ExpectNear(engine::FromEuler({0, 90, 0}) * engine::kForward, {1, 0, 0});
    ExpectNear(engine::FromEuler({90, 0, 0}) * engine::kForward, {0, -1, 0});
}

TEST(Transforms, LookAtPointsForwardAtTheTargetWithUpAbove) {
    Engine e;
    Node* n = e.CreateNode("Cam");
    n->SetPosition({0, 10, 0});
    n->LookAt({10, 0, 10});
    ExpectNear(n->Forward(), glm::normalize(Vec3(10, -10, 10)));
    EXPECT_GT(n->Up().y, 0);
    // A level right axis means the camera has no roll.
    EXPECT_NEAR(n->Right().y, 0, 1e-5f);
    // Straight down still gives a valid rotation.
    n->LookAt({0, 0, 0});
    // The target lies exactly below, so forward is parallel to the vertical axis and a cross
    // product with it would be zero; the result must still be a usable rotation.
    ExpectNear(n->Forward(), {0, -1, 0});
}

TEST(Hierarchy, ActiveFlagsAndFindByName) {
    Engine e;
    Node* root = e.CreateNode("Root");
    Node* mid = e.CreateNode("Mid", root);
    Node* leaf = e.CreateNode("Leaf", mid);
    EXPECT_EQ(root->Find("Leaf"), leaf);
    EXPECT_EQ(e.Find("Leaf"), leaf);
    mid->SetActive(false);
    // The node's own flag is untouched by an inactive ancestor; only the hierarchy flag combines
    // the two.
    EXPECT_TRUE(leaf->ActiveSelf());
    EXPECT_FALSE(leaf->ActiveInHierarchy());
    EXPECT_EQ(e.Find("Leaf"), nullptr);    // the engine finds active nodes only
    EXPECT_EQ(root->Find("Leaf"), leaf);   // a node finds its inactive descendants too
    mid->SetActive(true);
    EXPECT_TRUE(leaf->ActiveInHierarchy());

    leaf->SetTag("MainCamera");
    EXPECT_EQ(e.FindWithTag("MainCamera"), leaf);
}

}  // namespace
