/*
 * Keeps custom shader parameters in small unsorted lists searched by name, so setting a key again
 * replaces its value in place and first-set order holds.
 */
#include "engine/render/material.h"

namespace engine {
namespace {
template <class V, class T>
void Put(std::vector<std::pair<std::string, V>>& list, const std::string& key, T&& value) {
    for (auto& [k, v] : list)
        if (k == key) {
            v = std::forward<T>(value);
            return;
        }
    list.emplace_back(key, std::forward<T>(value));
}
}  // namespace

void Material::SetFloat(const std::string& key, float v) { Put(floats_, key, v); }
void Material::SetColor(const std::string& key, Color c) { Put(colors_, key, c); }
void Material::SetTexture(const std::string& key, std::shared_ptr<Texture> t) { Put(textures_, key, std::move(t)); }

// A linear scan by exact name; a key that was never set yields def.
float Material::GetFloat(const std::string& key, float def) const {
    for (const auto& [k, v] : floats_)
        if (k == key) return v;
    return def;
}

}  // namespace engine
