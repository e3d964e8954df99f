// Fuzzing the car body reader: a generated body file, its JSON chunk changed in place (and the file
// put back together with the right lengths) or its bytes changed anywhere. Whatever comes in, the
// reader builds a body or refuses it with a CAR line; it never crashes or reads outside its buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/platform/assets.h"
#include "tests/support/fuzz.h"
#include "vehicle/car_model_asset.h"

namespace {

namespace fs = std::filesystem;

// Gives 0 when fewer than four bytes are left, so callers can read first and check sizes after.
// memcpy copes with an unaligned offset; the bytes are taken in the host's order, as PutU32 writes
// them.
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
    return v;
}

void PutU32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// The JSON and binary chunks of a glTF binary; empty JSON when it is not one.
struct Glb {
    std::string json, bin;
    // The JSON length stands at byte 12 and its text starts at 20. Lengths are widened to size_t
    // before adding, so a huge one cannot wrap round and pass the check. With no binary chunk, bin
    // stays empty.
    static Glb Split(const std::string& file) {
        Glb g;
        uint32_t jsonLen = U32(file, 12);
        if (file.size() < 20 || 20 + size_t(jsonLen) > file.size()) return g;
        g.json = file.substr(20, jsonLen);
        size_t binAt = 20 + size_t(jsonLen);
        uint32_t binLen = U32(file, binAt);
        if (binAt + 8 + size_t(binLen) <= file.size()) g.bin = file.substr(binAt + 8, binLen);
        return g;
    }
    std::string Join() const {
        // glTF wants chunks aligned to four bytes, and spaces are harmless after JSON: 1001
        // characters become 1004. The lengths below must be taken from this padded text, not from
        // json.
        std::string text = json;
        while (text.size() % 4) text += ' ';
        std::string out;
        PutU32(out, 0x46546C67);
        PutU32(out, 2);
        PutU32(out, uint32_t(12 + 8 + text.size() + 8 + bin.size()));
        PutU32(out, uint32_t(text.size()));
        PutU32(out, 0x4E4F534A);
        out += text;
        PutU32(out, uint32_t(bin.size()));
        PutU32(out, 0x004E4942);
        out += bin;
        return out;
    }
};

TEST(CarModelFuzz, AnyBodyFileBuildsOrIsRefusedWithALine) {
    const std::string seedPath = CarModelAsset::PathFor("Cars/Dakar/Dakar_Baked");
    const std::string seed = fuzz::ReadFile(seedPath);
    ASSERT_GT(seed.size(), 1000u) << seedPath;
    const Glb seedGlb = Glb::Split(seed);
    const nlohmann::json seedJson = nlohmann::json::parse(seedGlb.json, nullptr, false);
    ASSERT_FALSE(seedJson.is_discarded());

    // The process id keeps test runs side by side out of each other's files. The asserts above
    // return before any global state is changed.
    fs::path root = fs::temp_directory_path() / ("karvelo_car_fuzz_" + std::to_string(getpid()));
    fs::create_directories(root / "Cars/Fz");
    engine::Assets::SetRoot(root.string() + "/");
    engine::Log::SetConsole(false);
    int built = 0;
    {
        // Scoped so that the engine is gone before the asset root is put back and the folder
        // deleted.
        engine::Engine e;
        auto next = [&](fuzz::Mutator& m) {
            // Join writes fresh lengths, so changed JSON gets past the container's checks and into
            // the body reader. Changing raw bytes also breaks the header and the lengths
            // themselves.
            if (m.Chance(70)) {
                Glb g = seedGlb;
                nlohmann::json j = seedJson;
                m.Json(j);
                g.json = j.dump();
                if (m.Chance(10)) g.bin = m.Bytes(g.bin);
                return g.Join();
            }
            return m.Bytes(seed);
        };
        auto attempt = [&](const std::string& bytes) {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before it is loaded. Each attempt reuses the same path, so without ClearCache an
            // earlier result could be served again.
            std::ofstream(root / "Cars/Fz/Fz_Baked.glb", std::ios::binary | std::ios::trunc) << bytes;
            CarModelAsset::ClearCache();
            fuzz::FirstLine first;
            engine::Node* parent = e.CreateNode("Holder");
            std::unique_ptr<BakedCar> baked;
            engine::Node* body = CarModelAsset::Instantiate("Cars/Fz/Fz_Baked", parent, "Model", &baked);
            if (body) ++built;
            if (baked) {
                // A body built from damaged numbers is allowed, but NaN or infinity in its sizes
                // would spread into whatever is computed from them.
                for (float v : {baked->length, baked->width, baked->height}) EXPECT_TRUE(std::isfinite(v));
                for (float r : baked->wheelRadius) EXPECT_TRUE(std::isfinite(r));
            }
            e.Destroy(parent);
            e.Frame(1.0f / 60);
            return std::string(body ? "built " : "refused ") + first.Get();
        };
        fuzz::Run("car", fs::path(__FILE__).parent_path() / "fuzz" / "car", next, attempt);
    }
    std::printf("FUZZ|car: %d inputs built a body\n", built);
    // Console, asset root and cache are shared by the whole process, so they are put back for the
    // tests that follow.
    engine::Log::SetConsole(true);
    engine::Assets::SetRoot("");
    CarModelAsset::ClearCache();
    fs::remove_all(root);
}

}  // namespace
