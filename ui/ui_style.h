// Two mesh effects of the kit: UiStyle, a vertical colour gradient with an italic lean for big
// labels and images; UiSkew, a horizontal shear that turns rectangles into parallelograms.
#pragma once

#include "engine/core/color.h"
#include "engine/ui/graphic.h"

class UiStyle : public engine::MeshEffect {
  public:
    float lean = 0.16f;      // horizontal shear: x moves by (y - middle) * lean
    bool useColors = false;  // the two colours below rather than the vertex's own, darkened and lightened
    engine::Color topColor{1, 1, 1, 1};
    engine::Color bottomColor{1, 1, 1, 1};

    void ModifyMesh(engine::UiMesh& mesh) override;
    bool Changed() const override;

  private:
    float usedLean_ = -1;
    bool usedColors_ = false;
    engine::Color usedTop_{-1, -1, -1, -1}, usedBottom_{-1, -1, -1, -1};
};

class UiSkew : public engine::MeshEffect {
  public:
    float slant = 0.2f;  // the top edge moves right and the bottom edge left by (height / 2) * slant

    void ModifyMesh(engine::UiMesh& mesh) override;
    bool Changed() const override { return slant != usedSlant_; }

  private:
    float usedSlant_ = -1e9f;
};
