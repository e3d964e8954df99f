// Stage files: a race stage kept as data in the assets folder and built into the scene "Stage_" + id
// over several frames. This header is the file format's one description.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace engine {
class Engine;
}

// The format. <assets>/Stages/<id>.json is one JSON object; every field not marked required has the
// default shown. Colours are [r, g, b, a] floats 0..1, points [x, y, z] in metres (x right, y up,
// z forward), angles in degrees. A file that breaks any rule below is refused as a whole.
//
//   "format": "karvelo-stage"       required; "version": 1 (required, and no other)
//   "id": the stage id, which must be the file's name; "worldSize": 2400
//   "route" (required):
//       "points": [x0, y0, z0, x1, y1, z1, ...] required, at least 16 points, a closed loop in driving
//                 order about 4 m apart, the start line at point 12 and the grid behind it
//       "wallOffset": 21, "grip": 1, "trackColor": [0.32, 0.22, 0.12, 0.55],
//       "dustColor": [0.95, 0.86, 0.70, 0.60], "storm": false, "snow": false
//   "terrain" (optional):
//       "origin": [x, y, z] the grid's minimum corner; "size": [sizeX, sizeZ] m (required);
//       "heightScale": m that the height value 65535 stands for (required);
//       "resolution": N samples a side, 2..4097 (required);
//       "heightMap": path of N x N little-endian unsigned 16-bit heights, rows along +z, each row
//                    along +x (required); height = origin.y + value / 65535 x heightScale
//       "colorMap": path of an RGB8 picture laid over the whole grid, bottom row at the minimum z
//                   (optional); "colorMapSize": its side in pixels (required with it)
//       "color": [1, 1, 1, 1] (multiplies the colour map), "smoothness": 0.05
//   "sun" (optional): "euler": [50, 330, 0], "color": [1, 0.96, 0.9, 1], "intensity": 1.3,
//       "shadows": "soft" | "hard" | "none"  (a directional light "Sun", the render settings' sun)
//   "ambient" (optional): "sky", "equator", "ground" colours (gradient ambient light)
//   "fog" (optional): "color", "density" (exponential squared; 0 turns fog off)
//   "sky" (optional): "tint", "ground", "exposure", "sunSize", "atmosphereThickness"
//   "air" (optional): the stage's own air, laid over whatever time of day is applied:
//       "haze": [0, 0, 0, 0] (the fog's colour leans towards it by its alpha, keeping the time of
//       day's brightness), "hazeDensity": 0 (0 .. 0.1: the fog at least this thick), "skyDim": 1
//       (0 .. 1: sun, ambient light and sky exposure dimmed by it), "nightGlow": [0, 0, 0, 0]
//       (added to the ambient light at night: the glow of lava), "motes": "none" | "ash" | "dust"
//       (drifting round the camera; a root "Air" with a StageAir holds them)
//   "materials": [{"name" (required, unique), "color": [1, 1, 1, 1], "smoothness": 0.2,
//       "metallic": 0, "emission": 0 (intensity of a glow in the material's colour),
//       "transparent": false}]
//   "meshes": [{"name" (required, unique), then either "primitive": "box" | "cylinder" | "cone" |
//       "sphere" | "quad" (unit sizes: 1 m box, cylinder 1 m across and 2 m high, cone 1 m across
//       and 1 m high standing on its base, sphere 1 m across, quad 1 m facing up), or the mesh
//       itself: "positions": [x, y, z, ...], "indices": [a, b, c, ...], "colors": [r, g, b, a, ...]
//       (one per position, optional); normals are worked out from the faces, so a faceted look
//       comes from unshared vertices.
//       "collider": none (no collider) | {"shape": "box", "size": [x, y, z], "center": [x, y, z]}
//       (in the mesh's own units, scaled with each prop) | {"shape": "mesh"} (the mesh's triangles);
//       "cull": 0 (draw distance in m at the highest quality, 0 = always drawn),
//       "shadows": true}]
//   "props": [{"mesh" (required), "material" (required), "at" (required), "yaw": 0, "tilt": [0, 0]
//       (pitch and roll), "scale": 1 or [x, y, z]}]
//   "spots": [{"kind": "pickup" | "jump" | "puddle" (required), "at" (required), "yaw": 0,
//       "size": [4, 4] (across and along, m), "pickup": "boost" | "slow" | "point" | "extra"}]
//
// Paths name files inside the assets folder, relative to it ("Stages/kum.r16"): absolute paths, ".."
// and anything that leads outside it are refused.
//
// What the scene holds: the root "Stage" with the stage's renderers (the "Terrain" node with its
// Terrain, TerrainCollider and TerrainRenderer, and the props below "Props", each a StageProp with
// its collider), the root "Sun", the root "Route" at the origin with the RoutePath, and the root
// "Spots" holding "PickupSpot", "JumpSpot" and "PuddleSpot" nodes, each with a StageSpot; pickups and
// puddles sit on trigger boxes of their size, puddles show a sheet of water lying on the ground.
//
// A stage whose file is missing or refused cannot be loaded (Engine::CanLoadScene is false), so the
// game builds its flat stage instead; either way the log says why in one "STAGE|" line.
namespace StageFiles {

// Answers the engine's scene loader for every "Stage_" + id name.
void Register(engine::Engine& e);
// Where the file of a stage lives: <assets>/Stages/<id>.json.
std::string FileFor(std::string_view id);
// The full path of a file named inside a stage file, or empty (with why) when it is refused.
std::string ResolveAsset(std::string_view relative, std::string* why = nullptr);
// Forget the file read last (tests rewrite files with the same size and time).
void ForgetCache();

}  // namespace StageFiles

// A spot the stage's author put along the route for the pickups, jump zones and puddles to come alive
// on: the node's position is the spot, its rotation faces along the road.
class StageSpot : public engine::Component {
  public:
    enum class Kind { Pickup = 0, Jump = 1, Puddle = 2 };
    Kind kind = Kind::Pickup;
    int pickupKind = 0;       // as the pickups count them: 0 boost, 1 slow, 2 point, 3 extra
    engine::Vec2 size{4, 4};  // across and along the road, m
};

// A prop's renderer: one shared mesh and material, left out beyond its draw distance (scaled down by
// the quality's level-of-detail bias), so a stage of thousands of props draws only the near ones.
// Those with a draw distance may carry a far copy (farMesh), drawn beyond FarMetres.
class StageProp : public engine::MeshRenderer {
  public:
    float cullDistance = 0;  // m at the highest quality; 0: always drawn
    // How near the camera a prop with a cull distance casts its shadow, m: beyond it the shadow
    // would cover a few texels of the far cascade.
    static constexpr float ShadowReach = 60;
    static constexpr float FarMetres = 90;

    // The small dressing of the verges (pebbles, tufts, little bushes: a draw distance up to
    // DressingCull) is also left out once a prop would stand under MinPixels tall, the smallest well
    // before the draw distance; each at a distance of its own within the last quarter (reach), so
    // the edge does not show as a ring. Landmarks keep their draw distance alone.
    static constexpr float DressingCull = 100;
    static constexpr float MinPixels = 6;
    float sizeMetres = 0;  // the largest extent of the placed mesh; 0: only the draw distance counts
    float reach = 1;       // 0.75 .. 1, fixed per prop

    StageProp() { farDistance = FarMetres; }
    void Collect(const engine::CameraView& view, std::vector<engine::DrawItem>& out) override;
    // The draw distance the camera sees now.
    float DrawDistance() const;
};
