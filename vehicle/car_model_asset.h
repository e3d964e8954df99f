// Car body models: glTF binary files under the assets folder, read once per path and copied into the
// scene as nodes with mesh renderers, plus the BakedCar data they carry in their extras.
#pragma once

#include <memory>
#include <string>

#include "vehicle/baked_car.h"

namespace engine {
class Node;
}

namespace CarModelAsset {

// The file an asset name like "Cars/Dakar/Dakar_Baked" stands for.
std::string PathFor(const std::string& assetName);
bool Exists(const std::string& assetName);

// Builds the model under parent as one node of that name (the file's single root, or a holder of its
// roots). Null when the file is missing or unreadable (logged once per path). baked receives the
// model's BakedCar data, or none.
engine::Node* Instantiate(const std::string& assetName, engine::Node* parent, const std::string& name,
                          std::unique_ptr<BakedCar>* baked);

// Forgets what was read (tests that write model files).
void ClearCache();

}  // namespace CarModelAsset
