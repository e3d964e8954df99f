#include "engine/platform/app.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/core/args.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/platform/device.h"

namespace engine {
namespace {
std::atomic<int> gSignal{0};
extern "C" void OnSignal(int sig) { gSignal.store(sig); }

using Clock = std::chrono::steady_clock;
}  // namespace

AppOptions AppOptions::FromArgs() {
    AppOptions o;
    o.offscreen = Args::Has("-offscreen");
    o.headless = Args::Has("-headless") || !o.offscreen;
    if (auto res = Args::After("-res")) {
        int w = 0, h = 0;
        if (std::sscanf(res->c_str(), "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 16384 && h <= 16384) {
            o.width = w;
            o.height = h;
        } else {
            Log::Warn("ARGS|-res wants WxH, got \"{}\"; using {}x{}", *res, o.width, o.height);
        }
    }
    o.fastClock = Args::Float("-fastclock", 0);
    if (o.fastClock < 0 || o.fastClock > 1) {
        Log::Warn("ARGS|-fastclock {} is outside 0..1 s; using the wall clock", o.fastClock);
        o.fastClock = 0;
    }
    o.quitAfter = Args::Float("-quitafter", -1);
    o.prefsPath = Args::After("-prefs").value_or("");
    o.logPath = Args::After("-log").value_or("");
    return o;
}

App::App(AppOptions options) : options_(std::move(options)), engine_(std::make_unique<Engine>()) {
    if (!options_.logPath.empty() && !Log::SetFile(options_.logPath))
        Log::Warn("LOG|cannot write the log file {}", options_.logPath);
    if (Args::Has("-seed")) Random::Seed(uint64_t(Args::Int("-seed", 0)));
    engine_->time.fastClock = options_.fastClock;
    std::string prefs = options_.prefsPath.empty() ? UserDataDir() + "prefs.db" : options_.prefsPath;
    std::error_code ec;
    if (auto dir = std::filesystem::path(prefs).parent_path(); !dir.empty())
        std::filesystem::create_directories(dir, ec);  // a failure shows when the store opens
    engine_->prefs.Open(prefs);
    // The window and offscreen back ends arrive with the renderer; until then every run is headless.
    if (!options_.headless) Log::Info("APP|no window back end in this build; running headless");
    backend_ = MakeHeadlessBackend();
}

App::~App() = default;

int App::Run(const std::function<void(Engine&)>& init) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Engine& e = *engine_;
    init(e);

    auto last = Clock::now();
    while (!e.QuitRequested()) {
        auto frameStart = Clock::now();
        backend_->PumpEvents(e);
        float wall = std::chrono::duration<float>(frameStart - last).count();
        last = frameStart;
        e.Frame(wall);
        backend_->Present(e);

        if (int sig = gSignal.exchange(0)) {
            Log::Info("APP|signal {}; quitting", sig);
            e.RequestQuit(128 + sig);
        }
        if (options_.quitAfter >= 0 && e.time.realTime >= options_.quitAfter) e.RequestQuit(0);

        // Pace to the target frame rate; a fast clock runs flat out.
        if (options_.fastClock <= 0 && e.quality.targetFrameRate > 0) {
            auto next = frameStart + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(1.0 / e.quality.targetFrameRate));
            std::this_thread::sleep_until(next);
        }
    }
    e.prefs.Flush();
    return e.ExitCode();
}

}  // namespace engine
