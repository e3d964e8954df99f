// One stage built whole, step by step, and written out: its stage file, height and colour maps, and the
// menus' preview picture and length.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tools/stage_gen.h"
#include "tools/stage_preview.h"

namespace stagegen {

namespace {

// Colour channels are rounded to three decimals but alpha is passed through as given, which lets
// callers send another amount in the fourth slot, as the haze below does.
json Col(V3 c, float a = 1) {
    return {Round(c.x, 0.001f), Round(c.y, 0.001f), Round(c.z, 0.001f), a};
}
json Col(V4 c) {
    return {Round(c.x, 0.001f), Round(c.y, 0.001f), Round(c.z, 0.001f), Round(c.w, 0.001f)};
}

// Positions go out flat, three numbers a vertex, and colours four, both in the mesh's own vertex
// order so its indices stay valid: vertex 2 starts at positions[6] and colors[8]. A kind with
// Col::None gets no collider key.
json MeshJson(const PropKind& k) {
    json pos = json::array(), col = json::array();
    for (size_t i = 0; i < k.mesh.pos.size(); ++i) {
        V3 p = k.mesh.pos[i];
        pos.push_back(Round(p.x, 0.001f));
        pos.push_back(Round(p.y, 0.001f));
        pos.push_back(Round(p.z, 0.001f));
        V4 c = glm::clamp(k.mesh.col[i], V4(0), V4(1));
        // One is exactly 250 steps of 0.004, so a full channel survives the rounding as 1.
        for (int q = 0; q < 4; ++q) col.push_back(Round(c[q], 0.004f));
    }
    json m = {{"name", k.name}, {"positions", pos}, {"indices", k.mesh.idx}, {"colors", col}};
    if (k.collider == PropKind::Col::Box)
        m["collider"] = {
            {"shape", "box"},
            {"size", {Round(k.boxSize.x, 0.01f), Round(k.boxSize.y, 0.01f), Round(k.boxSize.z, 0.01f)}},
            {"center",
             {Round(k.boxCenter.x, 0.01f), Round(k.boxCenter.y, 0.01f), Round(k.boxCenter.z, 0.01f)}}};
    else if (k.collider == PropKind::Col::Mesh)
        m["collider"] = {{"shape", "mesh"}};
    // These keys are written only when they say something: a cull of zero or less is left out, and
    // shadows appears only to turn them off.
    if (k.cull > 0) m["cull"] = k.cull;
    if (!k.shadows) m["shadows"] = false;
    return m;
}

// A file that could not be opened leaves the stream failed, so the write does nothing and the
// result is false. Missing directories are not created.
bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

}  // namespace

// Runs the build steps on one Stage that each of them fills further, then turns it into JSON,
// writes the files and draws the preview. Returns false when a write fails or no picture could be
// made.
bool Generate(const Style& st, const StageDef& def, const std::filesystem::path& dir) {
    Stage s;
    s.st = st;
    s.def = def;
    // The seed comes from the id's text alone, so the same id repeats the same random sequence and
    // renaming a stage changes it.
    s.seed = uint32_t(HashText(st.id));
    s.rng = Rng(s.seed);
    s.grid.size = st.size;
    s.grid.n = Res;
    // n samples span n - 1 cells: a 1536 m stage has 384 cells of 4 m. The origin below centres
    // the stage on zero.
    s.grid.cell = st.size / float(s.grid.n - 1);
    s.grid.origin = V2(-st.size * 0.5f);

    BuildRoute(s);
    if (st.theme == Theme::Coast || st.theme == Theme::Lake) s.water = 0;
    BuildField(s);
    PlaceLandmark(s);
    // Needs the pond's centre, so it follows PlaceLandmark. The huge distance asks for the ground
    // as it is far from any road.
    if (st.theme == Theme::Oasis) s.water = Natural(s, s.pond, 1e9f, true) + 6;
    BuildProfile(s, JumpIndices(s));
    BuildHeights(s);
    if (st.theme == Theme::Volcano) BuildCracks(s);
    BuildColours(s);
    BuildProps(s);
    BuildSpots(s);
    BuildDressing(s);

    // Heights to 16 bits over the stage's own range.
    float lo = *std::min_element(s.grid.h.begin(), s.grid.h.end()) - 1;
    // The metre of margin at each end keeps the scale at 2 or more, so a flat stage does not
    // divide by zero.
    float hi = *std::max_element(s.grid.h.begin(), s.grid.h.end()) + 1;
    float scale = hi - lo;
    std::vector<uint8_t> raw(s.grid.h.size() * 2);
    for (size_t i = 0; i < s.grid.h.size(); ++i) {
        // With lo = -1 and scale = 100, a height of 24 gives 0.25, stored as 16384 and read back
        // as about 24.0004.
        uint16_t v = uint16_t(std::lround(std::clamp((s.grid.h[i] - lo) / scale, 0.0f, 1.0f) * 65535));
        s.grid.h[i] = lo + v / 65535.0f * scale;  // what the game will read back
        // Low byte first, whatever the machine's own byte order.
        raw[2 * i] = uint8_t(v & 0xff);
        raw[2 * i + 1] = uint8_t(v >> 8);
    }

    json pts = json::array();
    for (int i = 0; i < s.N(); ++i) {
        V2 p = s.P(i);
        pts.push_back(Round(p.x, 0.01f));
        // Sampled from the heights already rounded to 16 bits, not from roadH, so the points lie
        // on the ground as stored. This loop must stay after the one above.
        pts.push_back(Round(s.grid.Sample(p.x, p.y), 0.01f));
        pts.push_back(Round(p.y, 0.01f));
    }
    const Sky& k = st.sky;
    // The preview finds a prop's material by these names and skips a prop whose name is not
    // listed; "Water" also selects its water drawing.
    json materials = json::array({
        {{"name", "Painted"}, {"color", {1, 1, 1, 1}}, {"smoothness", 0.12}},
        {{"name", "Water"}, {"color", {1, 1, 1, 1}}, {"smoothness", 0.9}},
        {{"name", "Ice"}, {"color", {1, 1, 1, 1}}, {"smoothness", 0.75}},
        {{"name", "Lava"}, {"color", {1, 0.45, 0.1, 1}}, {"emission", 2.2}},
    });
    json meshes = json::array();
    for (const PropKind& pk : s.kinds) meshes.push_back(MeshJson(pk));
    std::string id(st.id);
    json j = {
        {"format", "karvelo-stage"},
        {"version", 1},
        {"id", id},
        {"worldSize", st.size},
        {"route",
         {{"points", pts},
          {"wallOffset", st.wallOffset},
          {"grip", st.grip},
          {"trackColor", Col(st.track)},
          {"dustColor", Col(V4(def.dust.r, def.dust.g, def.dust.b, def.dust.a))},
          {"storm", st.storm},
          {"snow", st.snow}}},
        {"terrain",
         {{"origin", {s.grid.origin.x, Round(lo, 0.001f), s.grid.origin.y}},
          {"size", {st.size, st.size}},
          {"heightScale", scale},
          {"resolution", s.grid.n},
          {"heightMap", "Stages/" + id + ".r16"},
          {"colorMap", "Stages/" + id + "_color.rgb"},
          {"colorMapSize", ColorRes},
          {"smoothness", st.smoothness}}},
        {"sun",
         {{"euler", {k.sunEuler.x, k.sunEuler.y, k.sunEuler.z}},
          {"color", Col(k.sunColor)},
          {"intensity", k.sunIntensity},
          {"shadows", "soft"}}},
        {"ambient", {{"sky", Col(k.ambSky)}, {"equator", Col(k.ambEquator)}, {"ground", Col(k.ambGround)}}},
        {"fog", {{"color", Col(k.fogColor)}, {"density", k.fogDensity}}},
        {"sky",
         {{"tint", Col(k.tint)},
          {"ground", Col(k.ground)},
          {"exposure", k.exposure},
          {"sunSize", k.sunSize},
          {"atmosphereThickness", k.thickness}}},
        {"materials", materials},
        {"meshes", meshes},
        {"props", s.props},
        {"spots", s.spots},
    };
    const Air& air = st.air;
    // Only settings that differ from neutral are written, and neutral for skyDim is 1, not 0. The
    // haze colour carries its amount as alpha.
    if (air.Any()) {
        json a = json::object();
        if (air.hazeAmount > 0) a["haze"] = Col(air.haze, air.hazeAmount);
        if (air.hazeDensity > 0) a["hazeDensity"] = air.hazeDensity;
        if (air.skyDim != 1) a["skyDim"] = air.skyDim;
        if (air.glow != V3(0)) a["nightGlow"] = Col(air.glow);
        if (air.motes) a["motes"] = air.motes;
        j["air"] = a;
    }
    // The height was rounded into the scale: write the terrain's numbers exactly as read back.
    std::string text = j.dump(1);
    // The first failure stops the chain, so the JSON that names both maps is written only after
    // they are.
    bool ok = WriteFile(dir / (id + ".r16"), raw.data(), raw.size()) &&
              WriteFile(dir / (id + "_color.rgb"), s.colour.data(), s.colour.size()) &&
              WriteFile(dir / (id + ".json"), text.data(), text.size());
    // The menus' picture of the stage and its length, from the file as written.
    std::string why;
    std::vector<uint8_t> png = stage_preview::EncodePng(stage_preview::Draw(j, {s.grid.h, s.colour}, &why));
    // No picture is a failure and makes the result false; a picture with a note in why is still
    // kept.
    if (png.empty())
        std::fprintf(stderr, "make_stages: %s: no preview: %s\n", id.c_str(), why.c_str());
    else if (!why.empty())
        std::fprintf(stderr, "make_stages: %s: preview: %s\n", id.c_str(), why.c_str());
    std::string length = std::to_string(std::lround(stage_preview::RouteLength(j)));
    // A sibling of dir: "out/Stages" gives "out/StagePreview". A trailing slash on dir would put
    // it inside Stages instead, since parent_path then only drops the slash.
    std::filesystem::path previews = dir.parent_path() / "StagePreview";
    ok = ok && !png.empty() && WriteFile(previews / (id + ".png"), png.data(), png.size()) &&
         WriteFile(previews / (id + ".txt"), length.data(), length.size());
    std::printf("stage %-8s %4d points %5s m, %4zu props, %3zu spots\n", id.c_str(), s.N(), length.c_str(),
                s.props.size(), s.spots.size());
    return ok;
}

}  // namespace stagegen
