/*
 * Turns command-line switches into AppOptions, picks a back end and drives the engine frame by
 * frame until it is asked to quit. The constructor settles the back end, the picture list and the
 * preference store; Run then lets the game set itself up before the loop starts. In each pass the
 * back end pumps events, the engine advances by the measured wall time, and Present is handed
 * TakePictures to run before the frame is shown. The frame's cost then goes to JudgeRenderScale,
 * whose result reaches later frames through the engine's quality settings.
 */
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
#include "engine/platform/gl_backends.h"
#include "engine/render/capture.h"
#include "engine/render/render_system.h"

namespace engine {
namespace {
// The last signal caught, 0 for none. The handler only stores the number, since little else is
// allowed inside one; Run collects it once per frame.
std::atomic<int> gSignal{0};
extern "C" void OnSignal(int sig) { gSignal.store(sig); }

using Clock = std::chrono::steady_clock;
// Where the automatic render scale stood when it last changed, for the next run to start from.
constexpr const char* kSceneScaleKey = "render.scale";
}  // namespace

AppOptions AppOptions::FromArgs() {
    AppOptions o;
    o.headless = Args::Has("-headless");
    // Headless wins when both switches are given.
    o.offscreen = !o.headless && Args::Has("-offscreen");
    o.gles = kPhoneBuild || Args::Has("-gles");
    o.shotPath = Args::After("-shot").value_or("");
    o.shotAt = Args::Float("-shotat", 1);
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
    // Written as a negated range test so that NaN, which fails every ordered comparison, is
    // rejected too.
    if (!(o.fastClock >= 0 && o.fastClock <= 1)) {
        Log::Warn("ARGS|-fastclock {} is outside 0..1 s; using the wall clock", o.fastClock);
        o.fastClock = 0;
    }
    o.quitAfter = Args::Float("-quitafter", -1);
    if (o.quitAfter < 0 && o.quitAfter != -1) {  // -1 (or no number, already logged): no limit
        Log::Warn("ARGS|-quitafter {} is below 0 s; the game runs until it is closed", o.quitAfter);
        o.quitAfter = -1;
    }
    o.prefsPath = Args::After("-prefs").value_or("");
    if (Args::Has("-prefs") && o.prefsPath.empty()) {
        // Asked for a store of its own: never fall back to the player's per-user one.
        Log::Warn("ARGS|-prefs names no file; settings stay in memory this run");
        o.prefsPath = ":memory:";
    }
    o.logPath = Args::After("-log").value_or("");
    // One of these switches is enough to turn the automatic scale off for the run.
    for (const char* job : {"-shot", "-smoke", "-perf", "-input", "-introshot", "-fixedscale", "-scenescale"})
        o.fixedScale = o.fixedScale || Args::Has(job);
    if (Args::Has("-scenescale")) {
        float s = Args::Float("-scenescale", 1);
        if (!(s >= 0.25f && s <= 1)) {
            Log::Warn("ARGS|-scenescale {} is outside 0.25..1; using 1", s);
            s = 1;
        }
        o.sceneScale = s;
    }
    return o;
}

// The parameter has been moved from by the time the body runs, so everything below reads options_.
App::App(AppOptions options) : options_(std::move(options)), engine_(std::make_unique<Engine>()) {
    if (!options_.logPath.empty() && !Log::SetFile(options_.logPath))
        Log::Warn("LOG|cannot write the log file {}", options_.logPath);
    if (Args::Has("-seed")) Random::Seed(uint64_t(Args::Int("-seed", 0)));
    engine_->time.fastClock = options_.fastClock;
    engine_->quality.autoRenderScale = !options_.fixedScale;
    if (!options_.shotPath.empty()) shots_.push_back({options_.shotPath, options_.shotAt});
    // Only the path is chosen here: the branch for a missing display may still replace it, so the
    // store must not open before the back end is settled.
    std::string prefs = options_.prefsPath.empty() ? UserDataDir() + "prefs.db" : options_.prefsPath;
    if (options_.headless) {
        backend_ = MakeHeadlessBackend();
        engine_->quality.layoutOnDemand = true;  // nothing shows it
    } else if (options_.offscreen) {
        backend_ = MakeOffscreenBackend(*engine_, options_.width, options_.height, options_.gles);
    } else {
        backend_ = MakeWindowBackend(*engine_, options_.width, options_.height, options_.gles);
        if (!backend_) {
            // No display (a server, CI): draw offscreen and leave pictures of what a player would see.
            backend_ = MakeOffscreenBackend(*engine_, options_.width, options_.height, options_.gles);
            // With -shot the list is already filled, and the run keeps to that picture.
            if (backend_ && shots_.empty()) {
                playDir_ = Args::After("-out").value_or("shots");
                std::error_code mk;
                std::filesystem::create_directories(playDir_, mk);
                engine_->quality.autoRenderScale = false;  // its pictures are the run's purpose
                if (options_.noDisplayPlay && !Args::Has("-input")) {
                    playScripted_ = true;
                    quitAfterShots_ = false;
                    // The demonstration starts from a fresh profile of its own, so it meets the first
                    // run's questions and leaves the player's own store alone.
                    if (options_.prefsPath.empty()) {
                        prefs = playDir_ + "/play_prefs.db";
                        std::filesystem::remove(prefs, mk);
                    }
                    Log::Info("APP|no display: playing a short scripted game offscreen; pictures go to {}/", playDir_);
                } else {
                    // The pictures fall due at 2.5, 5 and 7.5 seconds of engine real time.
                    for (int i = 1; i <= 3; ++i)
                        shots_.push_back({playDir_ + "/play_" + std::to_string(i) + ".png", 2.5f * i});
                    // An explicit -quitafter keeps control of when the run ends.
                    quitAfterShots_ = options_.quitAfter < 0;
                    Log::Info("APP|no display: drawing offscreen; pictures go to {}/", playDir_);
                }
            }
        }
    }
    std::error_code ec;
    // A bare file name or ":memory:" has no parent path, so no folder is made for it.
    if (auto dir = std::filesystem::path(prefs).parent_path(); !dir.empty())
        std::filesystem::create_directories(dir, ec);  // a failure shows when the store opens
    engine_->prefs.Open(prefs);
    if (!backend_) {
        Log::Warn("APP|no GL back end could start; running headless");
        backend_ = MakeHeadlessBackend();
        engine_->quality.layoutOnDemand = true;
    }
}

void App::TakePictures() {
    bool all = true;
    for (Shot& s : shots_) {
        if (!s.done && engine_->time.realTime >= s.at) {
            CaptureScreen(*engine_, s.path);
            s.done = true;
        }
        all = all && s.done;
    }
    if (all && quitAfterShots_ && !shots_.empty()) engine_->RequestQuit(0);
}

// workMs is the time spent on the frame without the pacing sleep; wall is the whole time since the
// previous frame began, sleep included.
void App::JudgeRenderScale(double workMs, float wall) {
    QualitySettings& q = engine_->quality;
    // A fast clock runs flat out, so its frame time says nothing against the frame rate.
    if (!q.autoRenderScale || engine_->time.fastClock > 0) {
        if (renderScale_.Scale() != 1) renderScale_.Reset();
        q.sceneScale = options_.sceneScale;
        return;
    }
    // False means there is no new scale to apply. Otherwise the new one takes effect and is
    // stored, so the next run can begin from it.
    if (!renderScale_.Feed(workMs, wall, q.targetFrameRate)) return;
    Log::Info("RENDER|scene scale {:.2f} to hold {} fps", renderScale_.Scale(),
              q.targetFrameRate >= 1 ? q.targetFrameRate : 60);
    q.sceneScale = renderScale_.Scale();
    engine_->prefs.SetFloat(kSceneScaleKey, q.sceneScale);
}

// Members are destroyed in reverse order of declaration, which would take backend_ before engine_;
// the explicit resets turn that round.
App::~App() {
    // The engine's nodes and GPU objects go while the GL context still exists.
    engine_.reset();
    backend_.reset();
}

int App::Run(const std::function<void(Engine&)>& init) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Engine& e = *engine_;
    init(e);
    // playScripted_ is set only when noDisplayPlay holds a function, so the call needs no check.
    // When it returns false, the run falls back to the three timed pictures.
    if (playScripted_ && !options_.noDisplayPlay(e, playDir_)) {
        for (int i = 1; i <= 3; ++i) shots_.push_back({playDir_ + "/play_" + std::to_string(i) + ".png", 2.5f * i});
        quitAfterShots_ = options_.quitAfter < 0;
    }

    // Read after init, so a choice that init makes about the automatic scale counts here.
    if (e.quality.autoRenderScale && e.time.fastClock <= 0 && e.Get<RenderSystem>().HasGl() &&
        e.prefs.Has(kSceneScaleKey)) {
        renderScale_.StartAt(e.prefs.GetFloat(kSceneScaleKey, 1));
        e.quality.sceneScale = renderScale_.Scale();
        Log::Info("RENDER|scene scale {:.2f} from the last run", renderScale_.Scale());
    }

    // Started after init, so loading time does not land in the first frame's step.
    auto last = Clock::now();
    while (!e.QuitRequested()) {
        auto frameStart = Clock::now();
        backend_->PumpEvents(e);
        float wall = std::chrono::duration<float>(frameStart - last).count();
        last = frameStart;
        e.Frame(wall);
        backend_->Present(e, [this] { TakePictures(); });
        // Measured before the pacing sleep below, so idle time does not count as work.
        double cpuMs = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
        if (e.Get<RenderSystem>().HasGl()) {
            // A negative value stands for no GPU reading and is reported as 0.
            double gpu = e.Get<RenderSystem>().GpuMs();
            e.frameTiming = FrameTiming{cpuMs, gpu >= 0 ? gpu : 0};
            JudgeRenderScale(cpuMs, wall);
        }

        // The exchange reads and clears in one step, so a signal is handled once. SIGINT, number
        // 2, gives exit code 130.
        if (int sig = gSignal.exchange(0)) {
            Log::Info("APP|signal {}; quitting", sig);
            e.RequestQuit(128 + sig);
        }
        if (options_.quitAfter >= 0 && e.time.realTime >= options_.quitAfter) e.RequestQuit(0);

        // Pace to the target frame rate; a fast clock runs flat out.
        if (e.time.fastClock <= 0 && e.quality.targetFrameRate > 0) {
            // The deadline counts from the frame's start: at 60 fps a frame that took 5 ms sleeps
            // about 11.7 ms. After an overrun the deadline has passed and the sleep returns at
            // once.
            auto next = frameStart + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(1.0 / e.quality.targetFrameRate));
            std::this_thread::sleep_until(next);
        }
    }
    e.prefs.Flush();
    return e.ExitCode();
}

}  // namespace engine
