// What particle systems and trails share: one late-frame pass that steps every live one, and the
// check that pulls a definition's number into its range with one warning.
#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/render_system.h"

namespace engine {

// What an effect needs to know to decide whether to step this frame.
struct EffectFrame {
    uint64_t frame = 0;
    bool drawing = false;          // a GL renderer draws frames (never headless)
    bool simulateUnseen = false;   // QualitySettings::simulateUnseenEffects
    // Whether a renderer was in some camera's view in the frame drawn last.
    bool Saw(const Renderer& r) const {
        return simulateUnseen || (drawing && r.LastSeenFrame() != 0 && r.LastSeenFrame() + 1 >= frame);
    }
};

// Steps every registered effect once a frame, after all LateUpdates, so an emitter that game code moves
// or re-rates in LateUpdate is honoured in the same frame. T has StepFrame(const EffectFrame&).
template <class T>
class LateStepper : public Service {
public:
    explicit LateStepper(Engine& e) {
        e.Hooks().lateFrame.push_back([this, &e] {
            const RenderSystem* rs = e.Find<RenderSystem>();
            EffectFrame f{e.time.frameCount, rs && rs->HasGl(), e.quality.simulateUnseenEffects};
            for (T* t : items_) t->StepFrame(f);
        });
    }
    void Add(T* t) { items_.push_back(t); }
    void Remove(T* t) {
        auto it = std::find(items_.begin(), items_.end(), t);
        if (it == items_.end()) return;
        *it = items_.back();
        items_.pop_back();
    }

private:
    std::vector<T*> items_;
};

// v pulled into lo..hi; fallback when it is not a number. Each change logs one "FX|" warning.
inline float CheckedFloat(float v, float lo, float hi, float fallback, std::string_view owner,
                          std::string_view field) {
    if (!std::isfinite(v)) {
        Log::Warn("FX|{}: {} is not a number; using {}", owner, field, fallback);
        return fallback;
    }
    if (v < lo || v > hi) {
        float c = std::clamp(v, lo, hi);
        Log::Warn("FX|{}: {} {} is outside {}..{}; using {}", owner, field, v, lo, hi, c);
        return c;
    }
    return v;
}

}  // namespace engine
