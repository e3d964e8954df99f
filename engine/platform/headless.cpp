// The headless back end: no window, no GL, no sound device. Used by tests and -headless.
#include "engine/platform/app.h"

namespace engine {
namespace {
class HeadlessBackend final : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void PumpEvents(Engine&) override {}
    void Present(Engine&, const std::function<void()>& beforeSwap) override {
        if (beforeSwap) beforeSwap();
    }
};
}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace engine
