// The headless back end: no window, no GL, no sound device. Used by tests and -headless; its only
// events are the ones injected into SDL's queue (a script's), polled when that queue runs.
#include "engine/platform/app.h"
#include "engine/platform/sdl_pump.h"

namespace engine {
namespace {
class HeadlessBackend final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void PumpEvents(Engine& e) override { PumpSdlQueue(e); }  // injected events only
    void Present(Engine&, const std::function<void()>& beforeSwap) override {
        if (beforeSwap) beforeSwap();
    }
};
}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace engine
