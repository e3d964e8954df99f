// The glTF binary container: a JSON chunk and one binary chunk that holds every mesh and the image.
#include "tools/glb_writer.h"

#include <cstring>

namespace cars {

namespace {

using nlohmann::json;

// Zero-fills to a multiple of 4, so 10 bytes become 12. That alignment suits the floats and both
// index widths written here.
void Pad(std::vector<uint8_t>& bin) {
    while (bin.size() % 4) bin.push_back(0);
}

// Returns where the data landed, which can lie up to 3 bytes past the old end of bin, so callers
// must use this offset and not the earlier size.
template <class T>
size_t Put(std::vector<uint8_t>& bin, const std::vector<T>& data) {
    Pad(bin);
    size_t at = bin.size();
    bin.resize(at + data.size() * sizeof(T));
    // With no data, at equals bin.size() and bin[at] would be out of range.
    if (!data.empty()) std::memcpy(&bin[at], data.data(), data.size() * sizeof(T));
    return at;
}

void U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// The binary buffer is filled first, because the JSON quotes its offsets and final size; only then
// are the two chunks joined behind the header.
std::vector<uint8_t> GlbBytes(const GlbModel& model) {
    std::vector<uint8_t> bin;
    json views = json::array(), accessors = json::array(), meshes = json::array(), nodes = json::array();
    // Returns the new view's index, which accessors and the image refer to. A target of 0 leaves
    // the field out, as for the image.
    auto view = [&](size_t offset, size_t length, int target) {
        json v = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
        if (target) v["target"] = target;
        views.push_back(v);
        return int(views.size()) - 1;
    };
    auto accessor = [&](int bufferView, int componentType, size_t count, const char* type) {
        accessors.push_back({{"bufferView", bufferView}, {"componentType", componentType}, {"count", count},
                             {"type", type}});
        return int(accessors.size()) - 1;
    };

    for (const Mesh& m : model.meshes) {
        std::vector<float> pos, nrm, uv;
        V3 lo(1e9f), hi(-1e9f);
        for (size_t i = 0; i < m.pos.size(); ++i) {
            // Mirrors x, so (1, 2, 3) becomes (-1, 2, 3). Normals and node translations take the
            // same flip and must change together with this.
            V3 p{-m.pos[i].x, m.pos[i].y, m.pos[i].z};
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            pos.insert(pos.end(), {p.x, p.y, p.z});
            nrm.insert(nrm.end(), {-m.nrm[i].x, m.nrm[i].y, m.nrm[i].z});
            uv.insert(uv.end(), {m.uv[i].x, m.uv[i].y});
        }
        size_t n = m.pos.size();
        int p = accessor(view(Put(bin, pos), pos.size() * 4, 34962), 5126, n, "VEC3");
        // glTF requires bounds on positions; these come from the mirrored values, so they match
        // the stored floats.
        accessors[size_t(p)]["min"] = {lo.x, lo.y, lo.z};
        accessors[size_t(p)]["max"] = {hi.x, hi.y, hi.z};
        int nr = accessor(view(Put(bin, nrm), nrm.size() * 4, 34962), 5126, n, "VEC3");
        int t = accessor(view(Put(bin, uv), uv.size() * 4, 34962), 5126, n, "VEC2");
        int ix;
        // 65535 vertices still fit 16 bits with a top index of 65534; index 65535 is barred by
        // glTF as the primitive restart value.
        if (n < 65536) {
            std::vector<uint16_t> idx(m.idx.begin(), m.idx.end());
            ix = accessor(view(Put(bin, idx), idx.size() * 2, 34963), 5123, idx.size(), "SCALAR");
        } else {
            ix = accessor(view(Put(bin, m.idx), m.idx.size() * 4, 34963), 5125, m.idx.size(), "SCALAR");
        }
        meshes.push_back({{"primitives",
                           {{{"attributes", {{"POSITION", p}, {"NORMAL", nr}, {"TEXCOORD_0", t}}},
                             {"indices", ix},
                             {"material", 0}}}}});
    }
    int image = view(Put(bin, model.png), model.png.size(), 0);
    // The last padding must precede the JSON, which records bin.size() as the buffer length.
    Pad(bin);

    for (const GlbNode& g : model.nodes) {
        json n = {{"name", g.name}};
        if (g.translation != V3(0)) n["translation"] = {-g.translation.x, g.translation.y, g.translation.z};
        // A negative mesh marks a node without geometry. Mesh and child numbers are positions in
        // the model's own lists, whose order is kept.
        if (g.mesh >= 0) n["mesh"] = g.mesh;
        if (!g.children.empty()) n["children"] = g.children;
        nodes.push_back(n);
    }
    // The scene lists node 0 alone, so other nodes show up only if they descend from it.
    json doc = {
        {"asset", {{"version", "2.0"}, {"generator", "make_cars"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0}}, {"extras", model.sceneExtras}}}},
        {"nodes", nodes},
        {"meshes", meshes},
        {"materials",
         {{{"name", "Body"},
           {"pbrMetallicRoughness",
            {{"baseColorTexture", {{"index", 0}}},
             {"metallicFactor", model.metallic},
             {"roughnessFactor", model.roughness}}}}}},
        {"textures", {{{"source", 0}, {"sampler", 0}}}},
        {"samplers", {{{"magFilter", 9729}, {"minFilter", 9985}}}},
        {"images", {{{"bufferView", image}, {"mimeType", "image/png"}, {"name", "Atlas"}}}},
        {"accessors", accessors},
        {"bufferViews", views},
        {"buffers", {{{"byteLength", bin.size()}}}},
    };
    // JSON is padded with spaces, which parsers skip, where zero bytes would be invalid.
    std::string text = doc.dump();
    while (text.size() % 4) text += ' ';

    std::vector<uint8_t> out;
    U32(out, 0x46546C67);  // "glTF"
    U32(out, 2);
    // Counts the 12-byte header and two 8-byte chunk headers too: 1000 bytes of text and 2000 of
    // binary give 3028.
    U32(out, uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    U32(out, uint32_t(text.size()));
    U32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    U32(out, uint32_t(bin.size()));
    U32(out, 0x004E4942);  // "BIN"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

}  // namespace cars
