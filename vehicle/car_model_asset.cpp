// Reading car bodies from glTF binaries. glTF is right-handed with the front along +z and x to the left;
// the game's frame has x to the right, so every position, normal and rotation is mirrored in x (which
// keeps the triangles' winding as seen from their front).
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NOEXCEPTION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <tiny_gltf.h>
#pragma GCC diagnostic pop

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/assets.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "vehicle/car_model_asset.h"

using engine::Vec3;

namespace {

// One node of a model as read: placement, and the meshes (with their materials) it draws.
struct ProtoNode {
    std::string name;
    // Already mirrored into the game's frame by Read, so Build applies it unchanged.
    Vec3 position{0};
    engine::Quat rotation{1, 0, 0, 0};
    Vec3 scale{1};
    // Shared pointers: all nodes and cars made from this model draw the same meshes and materials.
    std::vector<std::pair<std::shared_ptr<engine::Mesh>, std::shared_ptr<engine::Material>>> draws;
    // Indices into Proto::nodes, which keeps the file's own numbering.
    std::vector<int> children;
};

// What is kept of a file between cars. A failed read is kept too, with ok false, so a bad file is
// read and warned about once until the cache is cleared.
struct Proto {
    bool ok = false;
    std::vector<ProtoNode> nodes;
    std::vector<int> roots;
    // Null when neither the scene nor a root node carries the data.
    std::unique_ptr<BakedCar> baked;
};

std::map<std::string, std::shared_ptr<Proto>>& Cache() {
    static std::map<std::string, std::shared_ptr<Proto>> cache;
    return cache;
}

// Keeps the encoded bytes of an image given inline; they are decoded here with the game's own image
// reader. One in a buffer view is left where it is: the parser hands over its bytes before anything
// has checked the view against its buffer, so DecodeTexture copies them once the file has passed.
bool KeepImage(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
               const unsigned char* bytes, int size, void*) {
    if (image->bufferView < 0 && bytes && size > 0) image->image.assign(bytes, bytes + size);
    // The picture's size stays unknown until DecodePixels reads it from the encoded bytes.
    image->width = image->height = -1;
    // False would make the parser give up on the whole model, where a picture that cannot be read
    // should only cost its texture.
    return true;
}

// Whether count elements of elem bytes, stride apart, starting at offset, lie inside size bytes,
// without the sums wrapping whatever a damaged file claims.
bool Fits(size_t offset, size_t stride, size_t count, size_t elem, size_t size) {
    if (offset > size) return false;
    if (count == 0) return true;
    size_t room = size - offset;
    if (elem > room) return false;
    // The last element needs only its own bytes, not a full stride, and dividing avoids a product
    // that could wrap. With size 100, offset 4, and stride and elem 12, room is 96 and (96 - 12) /
    // 12 = 7, so 8 elements fit. A stride of 0 means packed; elem must then not be 0.
    return count - 1 <= (room - elem) / (stride ? stride : elem);
}

// A texture larger than this is not a car's: refused before decoding allocates for it.
constexpr int kMaxTextureSide = 4096;

// Why the file cannot be used as it is, or "": every view inside its buffer, every accessor inside its
// view, every index in range, and the nodes a tree (each reached once from the scene). The rest of the
// reader leans on these checks.
std::string Unsound(const tinygltf::Model& m) {
    // Views come first, because the accessor check below measures only against the view's length
    // and relies on the view lying inside its buffer.
    for (size_t i = 0; i < m.bufferViews.size(); ++i) {
        const tinygltf::BufferView& bv = m.bufferViews[i];
        if (bv.buffer < 0 || size_t(bv.buffer) >= m.buffers.size())
            return fmt::format("buffer view {} names no buffer", i);
        if (!Fits(bv.byteOffset, 1, bv.byteLength, 1, m.buffers[size_t(bv.buffer)].data.size()))
            return fmt::format("buffer view {} ends past its buffer", i);
        // 0 means tightly packed; otherwise glTF allows strides from 4 to 252.
        if (bv.byteStride != 0 && (bv.byteStride < 4 || bv.byteStride > 252))
            return fmt::format("buffer view {} has a stride of {}", i, bv.byteStride);
    }
    for (size_t i = 0; i < m.accessors.size(); ++i) {
        const tinygltf::Accessor& acc = m.accessors[i];
        if (acc.bufferView < 0) continue;  // all zeros (or sparse): nothing is read from a buffer
        if (size_t(acc.bufferView) >= m.bufferViews.size())
            return fmt::format("accessor {} names no buffer view", i);
        int component = tinygltf::GetComponentSizeInBytes(uint32_t(acc.componentType));
        int n = tinygltf::GetNumComponentsInType(uint32_t(acc.type));
        // An unknown type comes back as a negative size, which must be refused before the cast to
        // size_t below turns it into a huge one.
        if (component <= 0 || n <= 0) return fmt::format("accessor {} is of no known type", i);
        const tinygltf::BufferView& bv = m.bufferViews[size_t(acc.bufferView)];
        size_t elem = size_t(component) * size_t(n);
        // Together with the view check this puts the accessor inside the buffer, so the two
        // offsets can be added later without wrapping.
        if (!Fits(acc.byteOffset, bv.byteStride ? bv.byteStride : elem, acc.count, elem, bv.byteLength))
            return fmt::format("accessor {} ends past its buffer view", i);
    }
    for (size_t i = 0; i < m.images.size(); ++i)
        if (m.images[i].bufferView >= 0 && size_t(m.images[i].bufferView) >= m.bufferViews.size())
            return fmt::format("image {} names no buffer view", i);

    // Counts how many parents list each node.
    std::vector<int> reached(m.nodes.size(), 0);
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        for (int c : m.nodes[i].children) {
            if (c < 0 || size_t(c) >= m.nodes.size())
                return fmt::format("node {} lists a child {} that does not exist", i, c);
            // A second parent, or a node listing itself, ends the check. A ring such as 1 to 2 to
            // 1 still passes, as each has one parent, but no scene root can lead into it: that
            // would take a second parent for one of its nodes.
            if (++reached[size_t(c)] > 1 || size_t(c) == i)
                return fmt::format("node {} is reached twice: the nodes are not a tree", c);
        }
        // Tested as a float because that is how the placement is stored: 1e300 is finite as a
        // double but not as a float.
        auto finite = [](const std::vector<double>& v) {
            return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(float(x)); });
        };
        const tinygltf::Node& n = m.nodes[i];
        if (!finite(n.translation) || !finite(n.rotation) || !finite(n.scale))
            return fmt::format("node {} is placed at a number that is not finite", i);
    }
    for (const tinygltf::Scene& scene : m.scenes)
        for (int r : scene.nodes) {
            if (r < 0 || size_t(r) >= m.nodes.size())
                return fmt::format("a scene lists a node {} that does not exist", r);
            // A root that is also somebody's child would be built twice.
            if (reached[size_t(r)] != 0)
                return fmt::format("node {} is reached twice: the nodes are not a tree", r);
        }
    for (const tinygltf::Scene& scene : m.scenes) {
        // A fresh list for each scene: two scenes may share a root, but one scene may not name it
        // twice.
        std::vector<int> seen;
        for (int r : scene.nodes) {
            if (std::find(seen.begin(), seen.end(), r) != seen.end())
                return fmt::format("node {} is reached twice: the nodes are not a tree", r);
            seen.push_back(r);
        }
    }
    return "";
}

// The texture's picture as RGBA rows, bottom row first; false when there is none or it is unreadable.
bool DecodePixels(const tinygltf::Model& m, int textureIndex, int& w, int& h, std::vector<uint8_t>& out,
                  std::string* name) {
    // An index of -1, the parser's value for a material without a texture, ends here.
    if (textureIndex < 0 || textureIndex >= int(m.textures.size())) return false;
    int src = m.textures[size_t(textureIndex)].source;
    if (src < 0 || src >= int(m.images.size())) return false;
    const tinygltf::Image& img = m.images[size_t(src)];
    std::vector<unsigned char> encoded = img.image;
    // Empty means KeepImage left the picture in its buffer view. Copying it now is possible
    // because Unsound has already matched the view to its buffer.
    if (encoded.empty() && img.bufferView >= 0 && img.bufferView < int(m.bufferViews.size())) {
        const tinygltf::BufferView& bv = m.bufferViews[size_t(img.bufferView)];
        const auto& data = m.buffers[size_t(bv.buffer)].data;
        if (Fits(bv.byteOffset, 1, bv.byteLength, 1, data.size()))
            encoded.assign(data.begin() + long(bv.byteOffset),
                           data.begin() + long(bv.byteOffset + bv.byteLength));
    }
    // The image reader takes the length as an int, so anything longer is refused before the casts.
    if (encoded.empty() || encoded.size() > size_t(INT_MAX)) return false;
    int c = 0;
    // Only the picture's header is read here, so an oversized one is turned down before its pixels
    // are allocated. The largest allowed, 4096 by 4096, takes 64 MiB as RGBA.
    if (!stbi_info_from_memory(encoded.data(), int(encoded.size()), &w, &h, &c) || w > kMaxTextureSide ||
        h > kMaxTextureSide)
        return false;
    // The final 4 asks for RGBA whatever the file holds; c reports the file's own channel count
    // and is not used further.
    unsigned char* px = stbi_load_from_memory(encoded.data(), int(encoded.size()), &w, &h, &c, 4);
    if (!px) return false;
    if (name) *name = img.name;
    out.resize(size_t(w) * size_t(h) * 4);
    // The file's rows run top down; textures keep the bottom row first.
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(h - 1 - y) * size_t(w) * 4], px + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    // The reader allocated px, so its own function frees it once the rows are copied.
    stbi_image_free(px);
    return true;
}


// Once uploaded, a body's texture lives in its file: the model is read again for it when a new GL
// context (or a caller) wants the pixels, and a file that changed shape meanwhile is refused.
std::shared_ptr<engine::Texture> DecodeTexture(const tinygltf::Model& m, int textureIndex, const std::string& path) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    std::string name;
    // A null result leaves the material without a texture; the model is still used.
    if (!DecodePixels(m, textureIndex, w, h, rgba, &name)) return nullptr;
    auto tex = std::make_shared<engine::Texture>(w, h, true, true);
    tex->name = name;
    tex->Pixels() = std::move(rgba);
    tex->Apply();
    // The callback captures the path, index and size by value, not the parsed model, which is gone
    // once Read returns.
    tex->SetSource([path, textureIndex, w, h](std::vector<uint8_t>& out) {
        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(KeepImage, nullptr);
        tinygltf::Model again;
        std::string err, warn;
        // The file may have changed since the first read, so it has to pass Unsound again before
        // DecodePixels indexes into it.
        if (!loader.LoadBinaryFromFile(&again, &err, &warn, path) || !Unsound(again).empty()) return false;
        int w2 = 0, h2 = 0;
        // The texture was made for w by h pixels, so a picture of another size cannot replace it.
        return DecodePixels(again, textureIndex, w2, h2, out, nullptr) && w2 == w && h2 == h;
    });
    return tex;
}

// Reads accessor a as floats, count elements of n components each. False when it does not fit.
bool ReadFloats(const tinygltf::Model& m, int a, int n, std::vector<float>& out, size_t& count) {
    if (a < 0 || a >= int(m.accessors.size())) return false;
    const tinygltf::Accessor& acc = m.accessors[size_t(a)];
    // Only plain floats are taken. Texture coordinates stored as normalised integers, which glTF
    // also allows, are refused, and the mesh then goes without them.
    if (acc.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) return false;
    if (tinygltf::GetNumComponentsInType(uint32_t(acc.type)) != n) return false;
    // An accessor with no view, which Unsound lets pass, stops here.
    if (acc.bufferView < 0 || acc.bufferView >= int(m.bufferViews.size())) return false;
    const tinygltf::BufferView& bv = m.bufferViews[size_t(acc.bufferView)];
    if (bv.buffer < 0 || bv.buffer >= int(m.buffers.size())) return false;
    const auto& data = m.buffers[size_t(bv.buffer)].data;
    // Without a stride the elements lie end to end: 12 bytes apart for n = 3. With a stride of 32
    // the same 12 bytes are copied from every 32.
    size_t stride = bv.byteStride ? bv.byteStride : size_t(n) * 4;
    size_t start = bv.byteOffset + acc.byteOffset;  // both checked by Unsound
    if (!Fits(start, stride, acc.count, size_t(n) * 4, data.size())) return false;
    // Set only once everything fits, so the caller's count stays 0 after a failure.
    count = acc.count;
    out.resize(acc.count * size_t(n));
    for (size_t i = 0; i < acc.count; ++i)
        std::memcpy(&out[i * size_t(n)], &data[start + i * stride], size_t(n) * 4);
    return true;
}

bool ReadIndices(const tinygltf::Model& m, int a, size_t vertexCount, std::vector<uint32_t>& out) {
    // A primitive without indices uses its vertices in order, three to a triangle.
    if (a < 0) {
        out.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i) out[i] = uint32_t(i);
        return true;
    }
    if (a >= int(m.accessors.size())) return false;
    const tinygltf::Accessor& acc = m.accessors[size_t(a)];
    if (acc.bufferView < 0 || acc.bufferView >= int(m.bufferViews.size())) return false;
    const tinygltf::BufferView& bv = m.bufferViews[size_t(acc.bufferView)];
    if (bv.buffer < 0 || bv.buffer >= int(m.buffers.size())) return false;
    const auto& data = m.buffers[size_t(bv.buffer)].data;
    // These three unsigned types are the ones glTF allows for indices; any other gives 0 and is
    // refused.
    int size = acc.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT     ? 4
               : acc.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
               : acc.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE  ? 1
                                                                             : 0;
    if (!size) return false;
    size_t stride = bv.byteStride ? bv.byteStride : size_t(size);
    size_t start = bv.byteOffset + acc.byteOffset;
    if (!Fits(start, stride, acc.count, size_t(size), data.size())) return false;
    out.resize(acc.count);
    for (size_t i = 0; i < acc.count; ++i) {
        const unsigned char* p = &data[start + i * stride];
        // Put together byte by byte, low byte first as glTF stores it, so neither alignment nor
        // the machine's byte order matters. The bytes 02 01 give 258. The top byte is cast before
        // its shift to keep it out of the sign bit.
        uint32_t v = size == 4   ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                     : size == 2 ? uint32_t(p[0] | p[1] << 8)
                                 : uint32_t(p[0]);
        // One index past the vertices rejects the whole primitive, as drawing it would read
        // outside the vertex data.
        if (v >= vertexCount) return false;
        out[i] = v;
    }
    return true;
}

// Sizes feed the collision box: a number that is not finite as a float keeps the default.
float Num(const tinygltf::Value& v, const char* key, float def) {
    if (!v.Has(key) || !v.Get(key).IsNumber()) return def;
    float f = float(v.Get(key).GetNumberAsDouble());
    return std::isfinite(f) ? f : def;
}

// Takes a JSON boolean, or a number where anything but 0 is true. Other kinds, such as a string,
// give the default.
bool Flag(const tinygltf::Value& v, const char* key, bool def) {
    if (!v.Has(key)) return def;
    const tinygltf::Value& b = v.Get(key);
    if (b.IsBool()) return b.Get<bool>();
    if (b.IsNumber()) return b.GetNumberAsDouble() != 0;
    return def;
}

// Entries that are not finite numbers are dropped, not zeroed, so the result can be shorter than
// the array. A tail with one bad entry comes out with two numbers and fails ReadBaked's test for
// three.
std::vector<float> Numbers(const tinygltf::Value& v, const char* key) {
    std::vector<float> out;
    if (!v.Has(key) || !v.Get(key).IsArray()) return out;
    const tinygltf::Value& a = v.Get(key);
    for (size_t i = 0; i < a.ArrayLen(); ++i)
        if (a.Get(int(i)).IsNumber() && std::isfinite(float(a.Get(int(i)).GetNumberAsDouble())))
            out.push_back(float(a.Get(int(i)).GetNumberAsDouble()));
    return out;
}

// BakedCar in the extras of the scene or of a root node: either under the key "BakedCar" or as the
// extras themselves.
std::unique_ptr<BakedCar> ReadBaked(const tinygltf::Value& extras) {
    if (!extras.IsObject()) return nullptr;
    const tinygltf::Value& v = extras.Has("BakedCar") ? extras.Get("BakedCar") : extras;
    // Extras can hold unrelated data. Without at least one of these keys the result is null, which
    // lets Read go on to look in the root nodes.
    if (!v.IsObject() || !(v.Has("length") || v.Has("width") || v.Has("wheelRadius") || v.Has("tail") ||
                           v.Has("hasPaint") || v.Has("paintHue")))
        return nullptr;
    auto b = std::make_unique<BakedCar>();
    b->paintHue = Num(v, "paintHue", b->paintHue);
    b->hasPaint = Flag(v, "hasPaint", false);
    b->length = Num(v, "length", b->length);
    b->width = Num(v, "width", b->width);
    b->height = Num(v, "height", b->height);
    std::vector<float> tail = Numbers(v, "tail"), size = Numbers(v, "tailSize");
    // The flag alone is not enough: hasTail true without 3 and 2 numbers still gives false, which
    // guards the indexing below. An explicit false hides a tail whose numbers are present.
    b->hasTail =
        Flag(v, "hasTail", tail.size() == 3 && size.size() == 2) && tail.size() == 3 && size.size() == 2;
    if (b->hasTail) {
        b->tail = {tail[0], tail[1], tail[2]};
        b->tailSize = {size[0], size[1]};
    }
    b->wheelRadius = Numbers(v, "wheelRadius");
    for (float& r : b->wheelRadius)
        if (!std::isfinite(r)) r = 0;
    return b;
}

// Turns a file into a Proto and never returns null; ok stays false when the file could not be
// used. Materials are made first, then meshes that point to them, then nodes that point to the
// meshes.
std::shared_ptr<Proto> Read(const std::string& path) {
    auto proto = std::make_shared<Proto>();
    tinygltf::TinyGLTF loader;
    // Must come before the load: the parser is built without an image reader of its own.
    loader.SetImageLoader(KeepImage, nullptr);
    tinygltf::Model m;
    std::string err, warn;
    bool ok = loader.LoadBinaryFromFile(&m, &err, &warn, path);
    if (!ok) {
        // The parser ends each of its messages with a newline; the log keeps one line.
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        std::replace(err.begin(), err.end(), '\n', ';');
        engine::Log::Warn("CAR|model {} is unreadable ({}): using the placeholder", path, err);
        return proto;
    }
    // The code below indexes by the file's own numbers, so nothing is taken from the model before
    // this passes.
    if (std::string why = Unsound(m); !why.empty()) {
        engine::Log::Warn("CAR|model {} is damaged ({}): using the placeholder", path, why);
        return proto;
    }

    // Same order as in the file, so a primitive's material number indexes it directly.
    std::vector<std::shared_ptr<engine::Material>> mats(m.materials.size());
    for (size_t i = 0; i < m.materials.size(); ++i) {
        const tinygltf::Material& src = m.materials[i];
        auto mat = std::make_shared<engine::Material>("Lit");
        mat->name = src.name;
        const auto& f = src.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4) mat->color = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
        mat->metallic = float(src.pbrMetallicRoughness.metallicFactor);
        // Smoothness is roughness reversed: 0.3 becomes 0.7.
        mat->smoothness = 1 - float(src.pbrMetallicRoughness.roughnessFactor);
        // Decoded once per material, so two materials that name the same picture each get their
        // own texture.
        mat->mainTexture = DecodeTexture(m, src.pbrMetallicRoughness.baseColorTexture.index, path);
        mat->doubleSided = src.doubleSided;
        mats[i] = mat;
    }
    auto fallbackMat = std::make_shared<engine::Material>("Lit");

    // One entry per mesh of the file, even if all its primitives are skipped, so the nodes' mesh
    // numbers stay right.
    std::vector<std::vector<std::pair<std::shared_ptr<engine::Mesh>, std::shared_ptr<engine::Material>>>>
        meshes(m.meshes.size());
    for (size_t i = 0; i < m.meshes.size(); ++i) {
        for (const tinygltf::Primitive& prim : m.meshes[i].primitives) {
            // Lines, points and strips are passed over; -1 is a mode left unset and counts as
            // triangles.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
            auto pos = prim.attributes.find("POSITION");
            if (pos == prim.attributes.end()) continue;
            std::vector<float> p, nrm, uv;
            size_t n = 0, nn = 0, nu = 0;
            if (!ReadFloats(m, pos->second, 3, p, n)) {
                engine::Log::Warn("CAR|model {}: a mesh's positions are unreadable; skipped", path);
                continue;
            }
            auto mesh = std::make_shared<engine::Mesh>();
            mesh->positions.resize(n);
            for (size_t k = 0; k < n; ++k) mesh->positions[k] = {-p[k * 3], p[k * 3 + 1], p[k * 3 + 2]};
            // Normals are optional, and are used only if there is exactly one per vertex.
            // Otherwise the array stays empty and they are calculated below.
            if (auto a = prim.attributes.find("NORMAL");
                a != prim.attributes.end() && ReadFloats(m, a->second, 3, nrm, nn) && nn == n) {
                mesh->normals.resize(n);
                for (size_t k = 0; k < n; ++k)
                    mesh->normals[k] = {-nrm[k * 3], nrm[k * 3 + 1], nrm[k * 3 + 2]};
            }
            if (auto a = prim.attributes.find("TEXCOORD_0");
                a != prim.attributes.end() && ReadFloats(m, a->second, 2, uv, nu) && nu == n) {
                // glTF measures v from the top, while the textures here keep the bottom row first,
                // so 0.25 becomes 0.75.
                mesh->uvs.resize(n);
                for (size_t k = 0; k < n; ++k) mesh->uvs[k] = {uv[k * 2], 1 - uv[k * 2 + 1]};
            }
            // A count that is not a multiple of 3 would leave a broken last triangle. The mesh is
            // dropped on its own; the rest of the model is still read.
            if (!ReadIndices(m, prim.indices, n, mesh->indices) || mesh->indices.size() % 3) {
                engine::Log::Warn("CAR|model {}: a mesh's indices are unreadable; skipped", path);
                continue;
            }
            // Done after the indices are in place and before Apply.
            if (mesh->normals.empty()) mesh->RecalculateNormals();
            mesh->Apply();
            auto mat = prim.material >= 0 && prim.material < int(mats.size()) ? mats[size_t(prim.material)]
                                                                              : fallbackMat;
            meshes[i].emplace_back(mesh, mat);
        }
    }

    proto->nodes.resize(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& src = m.nodes[i];
        ProtoNode& dst = proto->nodes[i];
        dst.name = src.name;
        if (src.translation.size() == 3)
            dst.position = {-float(src.translation[0]), float(src.translation[1]), float(src.translation[2])};
        // The file puts w last, the constructor takes it first. Mirroring in x keeps the x part
        // and turns the signs of y and z, so a quarter turn about y, (0, 0.707, 0, 0.707), becomes
        // (0, -0.707, 0, 0.707).
        if (src.rotation.size() == 4)  // x, y, z, w; mirrored in x
            dst.rotation = glm::normalize(engine::Quat(float(src.rotation[3]), float(src.rotation[0]),
                                                       -float(src.rotation[1]), -float(src.rotation[2])));
        // Scale has no handedness, so it is taken without a change of sign.
        if (src.scale.size() == 3)
            dst.scale = {float(src.scale[0]), float(src.scale[1]), float(src.scale[2])};
        if (src.matrix.size() == 16)
            engine::Log::Warn("CAR|model {}: node \"{}\" is placed by a matrix, which is not read", path,
                              src.name);
        if (src.mesh >= 0 && src.mesh < int(meshes.size())) dst.draws = meshes[size_t(src.mesh)];
        for (int c : src.children)
            if (c >= 0 && c < int(m.nodes.size()) && c != int(i)) dst.children.push_back(c);
    }
    // A missing or invalid default falls back to the first scene. With no scene at all there are
    // no roots, and Instantiate makes just an empty node.
    int scene = m.defaultScene >= 0 && m.defaultScene < int(m.scenes.size()) ? m.defaultScene : 0;
    if (scene < int(m.scenes.size())) {
        for (int r : m.scenes[size_t(scene)].nodes)
            if (r >= 0 && r < int(m.nodes.size())) proto->roots.push_back(r);
        proto->baked = ReadBaked(m.scenes[size_t(scene)].extras);
    }
    // The scene's own data wins; failing that, the first root that has some.
    for (int r : proto->roots)
        if (!proto->baked) proto->baked = ReadBaked(m.nodes[size_t(r)].extras);
    proto->ok = true;
    return proto;
}

// Makes the node and everything below it under parent, which must exist before its children do.
// The proto is only read, so it can serve for the next car.
void Build(const Proto& proto, int index, engine::Node* parent, int depth) {
    engine::Engine& e = engine::Engine::Current();
    const ProtoNode& src = proto.nodes[size_t(index)];
    engine::Node* n = e.CreateNode(src.name.empty() ? "Node" : src.name, parent);
    n->SetLocalPosition(src.position);
    n->SetLocalRotation(src.rotation);
    n->SetLocalScale(src.scale);
    for (const auto& [mesh, mat] : src.draws) {
        // A node of several primitives draws each from a child of its own.
        engine::Node* holder = src.draws.size() == 1 ? n : e.CreateNode(n->Name() + "_Part", n);
        auto* r = holder->AddComponent<engine::MeshRenderer>();
        r->mesh = mesh;
        r->material = mat;
    }
    // Tested after the node is made, so levels 0 to 64 are built and anything deeper is left out.
    // This also bounds the recursion for a very long chain.
    if (depth > 64) return;  // a cycle in a damaged file
    for (int c : src.children) Build(proto, c, n, depth + 1);
}

}  // namespace

namespace CarModelAsset {

std::string PathFor(const std::string& assetName) {
    return engine::Assets::Path(assetName, ".glb");
}

bool Exists(const std::string& assetName) {
    // With an error code the test does not throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFor(assetName), ec);
}

engine::Node* Instantiate(const std::string& assetName, engine::Node* parent, const std::string& name,
                          std::unique_ptr<BakedCar>* baked) {
    // Cleared first, so a failed call cannot leave the caller with an earlier car's data.
    if (baked) baked->reset();
    if (!Exists(assetName)) return nullptr;
    std::string path = PathFor(assetName);
    // Creates an empty slot for a new path, which Read then fills whether it succeeds or not.
    auto& slot = Cache()[path];
    if (!slot) slot = Read(path);
    const Proto& proto = *slot;
    if (!proto.ok) return nullptr;

    engine::Engine& e = engine::Engine::Current();
    engine::Node* root;
    // A lone root becomes the car itself and takes its name. If its name starts with "Wheel_" it
    // goes under a new node instead, since the renaming below would wipe out the wheel's name.
    if (proto.roots.size() == 1 && proto.nodes[size_t(proto.roots[0])].name.rfind("Wheel_", 0) != 0) {
        Build(proto, proto.roots[0], parent, 0);
        // Build returns nothing, so the new root is picked up as parent's last child. On this path
        // parent must not be null.
        root = parent->Child(parent->ChildCount() - 1);
    } else {
        root = e.CreateNode(name, parent);
        for (int r : proto.roots) Build(proto, r, root, 0);
    }
    root->SetName(name);
    // The caller gets a copy of its own; the cached one stays for the next car.
    if (baked && proto.baked) *baked = std::make_unique<BakedCar>(*proto.baked);
    return root;
}

// The next Instantiate of each model reads its file again, including files that had failed.
void ClearCache() {
    Cache().clear();
}

}  // namespace CarModelAsset
