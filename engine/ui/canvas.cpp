// Canvases register with the UI service while enabled; the scaler's one formula.
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"

namespace engine {

void Canvas::Awake() {
    if (!UiRect::Of(&GetNode())) GetNode().AddComponent<UiRect>();
    batch_->dynamic = true;
}

void Canvas::OnEnable() {
    GetEngine().Get<UiSystem>().Add(this);
}

void Canvas::OnDisable() {
    if (UiSystem* ui = GetEngine().Find<UiSystem>()) ui->Remove(this);
}

void Canvas::EnsureBatch() const {
    // The items first, in case a graphic went since the last layout, then the batch from them.
    if (UiSystem* ui = GetEngine().Find<UiSystem>()) ui->EnsureFresh();
    if (batchStale_) UiSystem::BuildBatch(const_cast<Canvas&>(*this));
}

int Canvas::DrawCalls() const {
    EnsureBatch();
    return int(commands_.size());
}

uint64_t Canvas::BatchBuilds() const {
    EnsureBatch();
    return batchBuilds_;
}

const Mesh& Canvas::BatchMesh() const {
    EnsureBatch();
    return *batch_;
}

float CanvasScaler::ScaleFor(Vec2 pixels) const {
    if (!scaleWithScreen) return 1;
    if (!(referenceResolution.x > 0 && referenceResolution.y > 0)) {
        static bool warned = false;
        if (!warned)
            Log::Warn("UI|canvas reference resolution {}x{} is not positive; drawing unscaled",
                      referenceResolution.x, referenceResolution.y);
        warned = true;
        return 1;
    }
    if (!(pixels.x > 0 && pixels.y > 0)) return 1;
    // Between following the width and the height in log space, so halfway means halfway in ratio.
    const float lw = std::log2(pixels.x / referenceResolution.x),
                lh = std::log2(pixels.y / referenceResolution.y);
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(lw + (lh - lw) * m);
}

}  // namespace engine
