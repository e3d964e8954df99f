// One offscreen frame of the fallback stage with 21 placeholder car bodies (a dozen primitives
// each), two spot lights, sun shadows and 2,000 live particles, at two sizes and two qualities.
// KARVELO_BENCH_PICTURES=DIR also writes each configuration's frame there as a PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/gl_backends.h"
#include "engine/render/camera.h"
#include "engine/render/capture.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "common/mats.h"

namespace {

using engine::Vec3;

// Hangs one primitive under the car, placed in the car's own space, so a part's numbers hold for
// whichever car it belongs to. The shared pointers are taken by value and moved into the renderer;
// callers may pass the same material again for the next part.
void AddPart(engine::Engine& e, engine::Node* car, std::shared_ptr<engine::Mesh> mesh,
             std::shared_ptr<engine::Material> mat, Vec3 pos, Vec3 scale, Vec3 euler = Vec3(0)) {
    engine::Node* n = e.CreateNode("Part", car);
    n->SetLocalPosition(pos);
    n->SetLocalScale(scale);
    n->SetLocalEulerAngles(euler);
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = std::move(mesh);
    r->material = std::move(mat);
}

// Fills the scene, then writes e.quality. The order matters to the caller: the leave-out bits in
// BM_RenderFrame override what is set at the end here, and one of them looks up the Dust node by
// name.
void BuildScene(engine::Engine& e, int quality) {
    auto& rs = e.Get<engine::RenderSettings>();
    rs.fog = true;
    rs.fogColor = {0.78f, 0.80f, 0.84f, 1};
    rs.fogDensity = 0.0025f;

    engine::Node* sun = e.CreateNode("Sun");
    sun->SetEulerAngles({38, 300, 0});
    auto* light = sun->AddComponent<engine::Light>();
    light->shadows = engine::LightShadows::Soft;
    rs.sun = light;

    engine::Node* ground = e.CreateNode("TestGround");
    ground->SetLocalScale({400, 1, 400});
    auto* plane = ground->AddComponent<engine::MeshRenderer>();
    plane->mesh = engine::Mesh::Plane();
    plane->material = Mats::Make({0.8f, 0.66f, 0.45f, 1}, 0.05f, 0);

    // A grid of 21 cars in pairs, 8 m apart, all facing +z.
    auto wheel = Mats::Make({0.08f, 0.08f, 0.08f, 1}, 0.2f, 0);
    // These materials are made once and shared by all the cars; only the body colour gets a
    // material per car.
    auto glass = Mats::Make({0.1f, 0.14f, 0.18f, 1}, 0.9f, 0);
    auto lamp = Mats::Emissive({1, 0.95f, 0.8f, 1}, 1.5f);
    auto tail = Mats::Emissive({0.9f, 0.05f, 0.05f, 1}, 1.2f);
    auto trim = Mats::Make({0.15f, 0.15f, 0.16f, 1}, 0.4f, 0.6f);
    // Odd cars stand at x = 3 and even ones at x = -3, each 8 m further on: car 0 is at z = 10 and
    // car 20 at z = 170.
    for (int i = 0; i < 21; ++i) {
        engine::Node* car = e.CreateNode("Car");
        car->SetPosition({(i % 2) * 6.0f - 3.0f, 0, 10.0f + i * 8.0f});
        // Runs from 0 to 20/21, so red climbs from 0.3 to about 0.97 while green falls from 0.7 to
        // about 0.22, and no two bodies match.
        float hue = i / 21.0f;
        auto body = Mats::Make({0.3f + 0.7f * hue, 0.2f + 0.5f * (1 - hue), 0.25f + 0.4f * std::abs(0.5f - hue), 1},
                               0.6f, 0.2f);
        AddPart(e, car, engine::Mesh::Cube(), body, {0, 0.75f, 0}, {1.9f, 0.6f, 4.2f});
        AddPart(e, car, engine::Mesh::Cube(), glass, {0, 1.3f, -0.3f}, {1.6f, 0.55f, 2.0f});
        AddPart(e, car, engine::Mesh::Cube(), trim, {0, 0.45f, 2.15f}, {2.0f, 0.3f, 0.2f});
        AddPart(e, car, engine::Mesh::Cube(), trim, {0, 0.45f, -2.15f}, {2.0f, 0.3f, 0.2f});
        AddPart(e, car, engine::Mesh::Cube(), trim, {0, 1.7f, -1.9f}, {1.8f, 0.08f, 0.35f});
        // The low bit of w picks the side and w < 2 the front axle: w = 1 lands at x = 0.95, z =
        // 1.35, and w = 2 at x = -0.95, z = -1.35. The quarter turn about z lays the cylinder's
        // 0.14 scale across the car, and the centre height of 0.38 is half of 0.76, which rests
        // the wheel on the ground.
        for (int w = 0; w < 4; ++w)
            AddPart(e, car, engine::Mesh::Cylinder(), wheel, {w % 2 ? 0.95f : -0.95f, 0.38f, w < 2 ? 1.35f : -1.35f},
                    {0.76f, 0.14f, 0.76f}, {0, 0, 90});
        AddPart(e, car, engine::Mesh::Sphere(), lamp, {0.6f, 0.8f, 2.1f}, Vec3(0.25f));
        AddPart(e, car, engine::Mesh::Sphere(), lamp, {-0.6f, 0.8f, 2.1f}, Vec3(0.25f));
        AddPart(e, car, engine::Mesh::Cube(), tail, {0, 0.85f, -2.12f}, {1.5f, 0.12f, 0.06f});
    }
    // One spot from each side, both aimed at the same point between the cars. That point is about
    // 12.3 m away, well inside the range of 30.
    for (int s = 0; s < 2; ++s) {
        engine::Node* n = e.CreateNode("Spot");
        n->SetPosition({s ? 4.0f : -4.0f, 6, 14});
        n->LookAt({0, 0, 24});
        auto* l = n->AddComponent<engine::Light>();
        l->type = engine::LightType::Spot;
        l->color = {1, 0.9f, 0.7f, 1};
        l->intensity = 2;
        l->range = 30;
        l->spotAngle = 50;
    }
    // Dust: 2,000 live particles (400 a second for 5 s), soft round billboards.
    engine::Node* dust = e.CreateNode("Dust");
    dust->SetPosition({0, 0.5f, 30});
    engine::ParticleSystemDef def;
    def.maxParticles = 2000;
    def.emission.rateOverTime = 400;
    def.startLifetime = engine::FloatRange{5};
    def.startSpeed = engine::FloatRange{1.5f};
    def.startSize = engine::FloatRange{0.6f, 1.6f};
    def.simulationSpace = engine::SimulationSpace::World;
    def.shape.shape = engine::EmitterShape::Box;
    def.shape.boxSize = {14, 0.5f, 40};
    auto* ps = dust->AddComponent<engine::ParticleSystem>(def);
    ps->material = Mats::Unlit({0.86f, 0.72f, 0.5f, 0.35f}, Mats::SoftCircle(64));
    // Sixty steps of 0.1 s make 6 s, longer than the 5 s lifetime, so births and deaths already
    // balance when measuring starts.
    for (int i = 0; i < 60; ++i) ps->Simulate(0.1f);  // warm up to the full 2,000

    engine::Node* camNode = e.CreateNode("Main Camera");
    camNode->SetTag("MainCamera");
    camNode->SetPosition({2, 1.6f, 0});
    camNode->LookAt({0, 1.2f, 40});
    auto* cam = camNode->AddComponent<engine::Camera>();
    cam->farClip = 2500;

    // The quality table of the settings, rows 0 and 2.
    engine::QualitySettings& q = e.quality;
    // Copied by hand from kQuality in common/game_settings.cpp, so a change there has to be
    // repeated here. Any quality other than 2 gets the lower row, and settings not listed here,
    // such as lodBias, keep the engine's own values.
    q.shadows = quality == 2 ? engine::ShadowMode::HardAndSoft : engine::ShadowMode::Off;
    q.shadowCascades = quality == 2 ? 2 : 1;
    q.antiAliasing = quality == 2 ? 2 : 0;
    q.shadowDistance = quality == 2 ? 100 : 30;
    q.pixelLightCount = quality == 2 ? 4 : 0;
}

void BM_RenderFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    int w = int(state.range(0)), h = int(state.range(1)), quality = int(state.range(2));
    int without = state.range(3);  // what to leave out, to see what each part costs: 1 MSAA, 2 shadows, 4 lights, 8 particles
    engine::Engine e;
    e.time.fastClock = 1.0f / 60;
    // Declared after the engine, so it is destroyed before the engine it was made with.
    auto backend = engine::MakeOffscreenBackend(e, w, h, false);
    if (!backend) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    BuildScene(e, quality);
    // The bits are independent and can be added: 3 would drop both MSAA and shadows. The first
    // three change nothing at quality 0, where those settings are already off, which is why the
    // registered cases use them at quality 2.
    if (without & 1) e.quality.antiAliasing = 0;
    if (without & 2) e.quality.shadows = engine::ShadowMode::Off;
    if (without & 4) e.quality.pixelLightCount = 0;
    if (without & 8) e.Find("Dust")->SetActive(false);
    // Three untimed frames take the first-use work out of the timing and out of the allocation
    // count, whose baseline is read just after them.
    for (int i = 0; i < 3; ++i) {
        e.Frame(0);
        backend->Present(e, nullptr);
    }
    uint64_t allocs = engine::AllocationCount();
    auto& rs = e.Get<engine::RenderSystem>();
    std::vector<uint8_t> sync;
    for (auto _ : state) {
        e.Frame(0);
        backend->Present(e, nullptr);
        rs.ReadPixels(nullptr, sync, false);  // waits for the frame to finish, as a picture would
    }
    // Read once after the loop, so these describe the last frame and are not averages.
    state.counters["draw_calls"] = rs.Stats().drawCalls;
    state.counters["shadow_draws"] = rs.Stats().shadowDrawCalls;
    state.counters["triangles"] = rs.Stats().triangles;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(engine::AllocationCount() - allocs) / double(state.iterations()));
    // The file name carries size and quality but not the leave-out mask, so only the full frame is
    // written; otherwise the masked runs at 1280 x 720 would overwrite its picture.
    if (const char* dir = std::getenv("KARVELO_BENCH_PICTURES"); dir && without == 0) {
        std::string path = std::string(dir) + "/render_" + std::to_string(w) + "x" + std::to_string(h) + "_q" +
                           std::to_string(quality) + ".png";
        engine::CaptureScreen(e, path);
    }
}
// The first four cases are whole frames. Each of the last four differs from 1280 x 720 at quality
// 2 by a single bit, so its time subtracted from that case gives the cost of the part left out.
BENCHMARK(BM_RenderFrame)
    ->ArgNames({"w", "h", "q", "without"})
    ->Args({854, 480, 0, 0})
    ->Args({854, 480, 2, 0})
    ->Args({1280, 720, 0, 0})
    ->Args({1280, 720, 2, 0})
    ->Args({1280, 720, 2, 1})
    ->Args({1280, 720, 2, 2})
    ->Args({1280, 720, 2, 4})
    ->Args({1280, 720, 2, 8})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
