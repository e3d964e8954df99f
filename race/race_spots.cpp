// RaceSpots: from the stage's spots to the race's pickups, jump zones and puddles.
#include "race/race_spots.h"

#include "common/race_hud.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/physics/collider.h"
#include "race/jump_zone.h"
#include "race/pickup.h"
#include "race/water_puddle.h"
#include "vehicle/car_controller.h"
#include "world/stage_file.h"

using engine::Vec3;

// Turns each stage spot under root into an object the race can use. It collects the spots, lets
// each one's kind choose the component and its wiring, then places the new node on the spot and
// adds it to spawned. Pickups and puddles get a trigger box built here from the spot's size, while
// a jump zone takes its car, live test and HUD from setup. A null root spawns nothing.
void RaceSpots::Spawn(engine::Engine& e, engine::Node* root, const Setup& setup,
                      std::vector<engine::Weak<engine::Node>>& spawned) {
    if (!root) return;
    std::vector<StageSpot*> spots;
    root->GetComponentsInChildren(spots, true);
    for (StageSpot* spot : spots) {
        engine::Node& sn = spot->GetNode();
        engine::Node* n = nullptr;
        auto* stageTrigger = sn.GetComponent<engine::BoxCollider>();
        switch (spot->kind) {
            case StageSpot::Kind::Pickup: {
                n = e.CreateNode("Pickup");
                auto* p = n->AddComponent<Pickup>();
                p->kind = static_cast<Pickup::Kind>(spot->pickupKind);
                p->covers = stageTrigger;
                // The spot's size is a plan size, so its y becomes the box's z. Raised by 1.5, the
                // 3-high box stands on the ground.
                n->AddComponent<engine::BoxCollider>(Vec3(spot->size.x, 3, spot->size.y), Vec3(0, 1.5f, 0))
                    ->SetTrigger(true);
                break;
            }
            case StageSpot::Kind::Jump: {
                n = e.CreateNode("JumpZone");
                auto* z = n->AddComponent<JumpZone>();
                z->car = setup.player;
                z->isLive = setup.isLive;
                z->hud = setup.hud;
                break;
            }
            case StageSpot::Kind::Puddle: {
                n = e.CreateNode("WaterPuddle");
                auto* w = n->AddComponent<WaterPuddle>();
                w->covers = stageTrigger;
                n->AddComponent<engine::BoxCollider>(Vec3(spot->size.x, 1, spot->size.y), Vec3(0, 0.3f, 0))
                    ->SetTrigger(true);
                break;
            }
        }
        if (!n) continue;
        n->SetPositionAndRotation(sn.Position(), sn.Rotation());
        // The stage's box would overlap the new one. A jump zone is given no covers to wake its
        // box again, so that box stays on.
        if (stageTrigger && spot->kind != StageSpot::Kind::Jump) stageTrigger->SetEnabled(false);
        spawned.emplace_back(n);
    }
}
