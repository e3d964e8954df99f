// The showroom behind the garage screen: a closed, lit hall with a turntable, built from primitive
// shapes 3000 m above the stage, inactive except while the garage screen is up. Entering it swaps the
// scene's ambient light, fog and sun for the hall's own; leaving gives the stage back exactly what it had.
#pragma once

#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/lifetime.h"
#include "engine/core/math.h"

namespace engine {
class Light;
class Material;
class Node;
class TextMesh;
}  // namespace engine

class GarageSet : public engine::Component {
  public:
    static constexpr float Height = 3000;  // m above the stage's origin
    // How the showcase car stands on the turntable.
    static constexpr float CarYaw = 215;  // degrees about the vertical axis
    // The hall's three ambient colours.
    static constexpr engine::Color Sky{0.16f, 0.17f, 0.2f, 1};
    static constexpr engine::Color Equator{0.13f, 0.13f, 0.15f, 1};
    static constexpr engine::Color Ground{0.08f, 0.08f, 0.09f, 1};

    engine::Weak<engine::Node> carSpot;  // where the showcase car stands

    // The scene's lighting as Enter found it. The ambient "mode" of this renderer is its gradient
    // with an intensity and the eye's adaptation; all three are kept.
    bool savedAdaptation = false;
    float savedIntensity = 1;
    engine::Color savedSky, savedEquator, savedGround;
    bool savedFog = false;
    engine::Weak<engine::Light> sun;
    bool savedSunOn = false;
    // The hall is lit by its lamps alone, so the qualities that draw no per-pixel lamps by day still
    // get the two a night stage gets.
    static constexpr int MinPixelLights = 2;
    int savedPixelLights = 0;

    // A node "GarageSet" at (0, 3000, 0) holding the built set, switched off.
    static GarageSet* Create();
    void Build();
    void Enter();
    void Exit();
    bool Entered() const { return entered_; }

    // The set's pieces: a unit primitive of the given scale, without a collider.
    engine::Node* Box(const std::string& name, engine::Vec3 pos, engine::Vec3 scale,
                      const std::shared_ptr<engine::Material>& m);
    engine::Node* Cylinder(const std::string& name, engine::Vec3 pos, engine::Vec3 scale,
                           const std::shared_ptr<engine::Material>& m);
    engine::Node* Spot(const std::string& name, engine::Vec3 pos, engine::Vec3 euler, engine::Color color,
                       float intensity, float range, float angle);
    engine::Node* Point(const std::string& name, engine::Vec3 pos, engine::Color color, float intensity,
                        float range);

  private:
    engine::Node* Piece(const std::string& name, bool cube, engine::Vec3 pos, engine::Vec3 scale,
                        const std::shared_ptr<engine::Material>& m);
    std::shared_ptr<engine::Material> FloorMaterial();
    bool entered_ = false;
    engine::Weak<engine::TextMesh> sign_;
};
