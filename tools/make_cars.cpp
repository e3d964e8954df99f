// Builds the sixteen car bodies at build time: Cars/<id>/<id>_Baked.glb for each, a body node with the
// four wheel nodes below it, one embedded texture atlas, and the BakedCar data in the scene's extras.
// The same source gives the same bytes.
// Usage: make_cars ASSETS_DIR [--stats] [id ...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/car_shapes.h"
#include "tools/glb_writer.h"

namespace {

using namespace cars;
using nlohmann::json;

// Keeps three decimals: 1.23456 scales to 1234.56, rounds to 1235 and comes back as 1.235. Halves
// round away from zero.
float Round(float v) {
    return std::round(v * 1000.0f) / 1000.0f;
}

struct Bounds {
    // The box starts inside out, so the first vertex added replaces both corners. With no
    // vertices, hi - lo would stay hugely negative.
    V3 lo{1e9f}, hi{-1e9f};
    void Add(const Mesh& m, V3 at) {
        for (const V3& p : m.pos) {
            lo = glm::min(lo, p + at);
            hi = glm::max(hi, p + at);
        }
    }
};

// Triangles of a car: its body and each of its four wheels.
struct Counts {
    // The wheels are in the order of Model's names: front left, front right, rear left, rear
    // right.
    size_t body = 0, wheels[4] = {};
    size_t Total() const { return body + wheels[0] + wheels[1] + wheels[2] + wheels[3]; }
};

// Besides returning the model, fills `triangles`, which main prints with --stats.
GlbModel Model(const CarPlan& plan, Counts& triangles) {
    Atlas atlas(plan.pal, plan.front.rim, plan.rear.rim);
    Body body{atlas, plan, {}};
    plan.build(body);

    GlbModel g;
    // The order of the meshes matters, as nodes refer to them by index: 0 is the body, 1 the front
    // wheel, 2 the rear wheel.
    g.meshes.push_back(body.m);
    const Axle* axles[2] = {&plan.front, &plan.rear};
    for (int i = 0; i < 2; ++i)
        g.meshes.push_back(
            Wheel(axles[i]->radius, axles[i]->width, axles[i]->Sides(), WheelCellsOf(atlas, i)));
    // The children 1 to 4 are the indices the wheel nodes get in the loop below, so the body has
    // to be pushed first.
    g.nodes.push_back({std::string(plan.id) + "_Body", V3(0), 0, {1, 2, 3, 4}});
    static constexpr const char* names[4] = {"Wheel_FL", "Wheel_FR", "Wheel_RL", "Wheel_RR"};
    Bounds b;
    b.Add(body.m, V3(0));
    triangles.body = body.m.Triangles();
    std::vector<float> radii;
    for (int i = 0; i < 4; ++i) {
        const Axle& a = *axles[i / 2];
        // Even i is the -x side, odd the +x side, and i / 2 picks the axle: i = 3 gives the rear
        // axle, +halfTrack and mesh 2. The height is the wheel's radius.
        V3 at{i % 2 ? a.halfTrack : -a.halfTrack, a.radius, a.z};
        g.nodes.push_back({names[i], at, 1 + i / 2, {}});
        b.Add(g.meshes[size_t(1 + i / 2)], at);
        // Both wheels of an axle share a mesh, but each counts its triangles, so the total is for
        // the car as placed.
        triangles.wheels[i] = g.meshes[size_t(1 + i / 2)].Triangles();
        radii.push_back(Round(a.radius));
    }
    g.png = atlas.Png();
    g.metallic = plan.metallic;
    g.roughness = plan.roughness;
    const TailLamp& t = plan.tail;
    // Length, width and height span body and wheels together. tailZ is read from the body, so this
    // has to come after plan.build.
    g.sceneExtras = {{"BakedCar",
                      {{"paintHue", Round(plan.pal.paint.h)},
                       {"hasPaint", plan.pal.hasPaint},
                       {"length", Round(b.hi.z - b.lo.z)},
                       {"width", Round(b.hi.x - b.lo.x)},
                       {"height", Round(b.hi.y - b.lo.y)},
                       {"hasTail", true},
                       {"tail", {Round(t.x), Round(t.y), Round(body.tailZ)}},
                       {"tailSize", {Round(t.w), Round(t.h)}},
                       {"wheelRadius", radii}}}};
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_cars ASSETS_DIR [--stats] [id ...]\n");
        return 2;
    }
    std::filesystem::path root = std::filesystem::path(argv[1]) / "Cars";
    bool stats = false;
    std::vector<std::string> only;
    for (int i = 2; i < argc; ++i) {
        // Anything else after the directory is taken as a car id, even if it starts with a dash.
        if (std::string(argv[i]) == "--stats") stats = true;
        else only.push_back(argv[i]);
    }
    // An unknown id only gives a warning. It still keeps `only` from being empty, so a list of
    // nothing but unknown ids builds no car and returns 0.
    for (const std::string& id : only)
        if (std::none_of(Plans().begin(), Plans().end(), [&](const CarPlan& s) { return id == s.id; }))
            std::fprintf(stderr, "make_cars: no car \"%s\"; skipped\n", id.c_str());
    for (const CarPlan& plan : Plans()) {
        if (!only.empty() && std::find(only.begin(), only.end(), plan.id) == only.end()) continue;
        Counts triangles;
        std::vector<uint8_t> bytes = GlbBytes(Model(plan, triangles));
        std::filesystem::path dir = root / plan.id;
        // With an error code the call reports failure without throwing; if the directory is
        // missing, the file fails to open and the check after the write catches it.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::filesystem::path file = dir / (std::string(plan.id) + "_Baked.glb");
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Stops at the first failure; cars written before it stay on disk.
        if (!out) {
            std::fprintf(stderr, "make_cars: could not write %s\n", file.string().c_str());
            return 1;
        }
        if (stats)
            std::printf("%-13s %5zu triangles (body %4zu, wheels %zu %zu %zu %zu) %7zu bytes\n", plan.id,
                        triangles.Total(), triangles.body, triangles.wheels[0], triangles.wheels[1],
                        triangles.wheels[2], triangles.wheels[3], bytes.size());
    }
    return 0;
}
