// Images: a sprite drawn stretched, nine-sliced or filled horizontally; raw images: any texture (a
// render texture too) through a rectangle of texture coordinates.
#pragma once

#include <memory>

#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/sprite.h"

namespace engine {

enum class ImageType : uint8_t { Simple, Sliced, Filled };
enum class FillOrigin : uint8_t { Left, Right };

class Image : public Graphic {
  public:
    std::shared_ptr<Sprite> sprite;  // none: a plain rectangle in color
    ImageType type = ImageType::Simple;
    bool fillCenter = true;  // Sliced: draw the middle too
    float fillAmount = 1;    // Filled: the part of the width shown, 0..1
    FillOrigin fillOrigin = FillOrigin::Left;

    // Nine-slice borders in canvas units as drawn in rect: the sprite's, scaled by its pixels per unit
    // and shrunk together when the rectangle is smaller than two of them (left, bottom, right, top).
    Vec4 SlicedBorders(const Rect2& rect) const;

  protected:
    void Populate(UiMesh& mesh, const Rect2& rect, float pixelsPerUnit) override;
    bool Stale(float pixelsPerUnit) const override;

  private:
    std::shared_ptr<Sprite> builtSprite_;
    ImageType builtType_ = ImageType::Simple;
    bool builtFillCenter_ = true;
    float builtFill_ = -1;
    FillOrigin builtOrigin_ = FillOrigin::Left;
    Vec4 builtBorder_{0};
};

class RawImage : public Graphic {
  public:
    std::shared_ptr<Texture> texture;  // none: plain white
    Rect2 uvRect{Vec2(0), Vec2(1)};    // min.x above max.x mirrors it left to right

  protected:
    void Populate(UiMesh& mesh, const Rect2& rect, float pixelsPerUnit) override;
    bool Stale(float pixelsPerUnit) const override;

  private:
    std::shared_ptr<Texture> builtTexture_;
    Rect2 builtUv_{Vec2(-1), Vec2(-1)};
};

}  // namespace engine
