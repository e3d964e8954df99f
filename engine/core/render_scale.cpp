// The render scale's judgement: a window's mean frame time against the frame budget.
#include "engine/core/render_scale.h"

#include <algorithm>
#include <cmath>

namespace engine {

void RenderScaleGovernor::Reset() {
    scale_ = 1;
    sumMs_ = elapsed_ = 0;
    frames_ = over_ = room_ = 0;
    settle_ = false;
}

void RenderScaleGovernor::StartAt(float scale) {
    Reset();
    if (!(scale >= kFloor)) return;  // NaN and below the floor: as nothing was stored
    scale_ = std::min(1.0f, std::round(scale * 100) / 100);
    // The first window holds the start-up itself.
    settle_ = scale_ < 1;
}

bool RenderScaleGovernor::Feed(double workMs, double seconds, int targetFps) {
    if (!(workMs >= 0) || !(seconds >= 0) || !std::isfinite(workMs) || !std::isfinite(seconds)) return false;
    // A load or a stall of a quarter second says nothing about the scene's cost.
    sumMs_ += std::min(workMs, 250.0);
    elapsed_ += std::min(seconds, 0.25);
    ++frames_;
    if (elapsed_ < kWindow) return false;
    double mean = sumMs_ / frames_;
    sumMs_ = elapsed_ = 0;
    frames_ = 0;
    if (settle_) {
        settle_ = false;
        return false;
    }
    double budget = 1000.0 / (targetFps >= 1 ? targetFps : 60);
    float prev = scale_;
    if (mean > budget * kOver && scale_ > kFloor) {
        room_ = 0;
        if (++over_ >= kWindowsDown) scale_ = std::max(kFloor, scale_ - kStepDown);
    } else if (scale_ < 1) {
        over_ = 0;
        // As if the whole frame grew with the pixels: the most a step up can cost, so it never
        // steps up into a frame it then has to step down from.
        float next = std::min(1.0f, scale_ + kStepUp);
        double k = double(next) / scale_;
        if (mean * k * k < budget * kRoom) {
            if (++room_ >= kWindowsUp) scale_ = next;
        } else {
            room_ = 0;
        }
    } else {
        over_ = room_ = 0;
    }
    if (scale_ == prev) return false;
    // Whole hundredths, so the log and the targets' sizes stay tidy.
    scale_ = std::round(scale_ * 100) / 100;
    over_ = room_ = 0;
    settle_ = true;
    return true;
}

}  // namespace engine
