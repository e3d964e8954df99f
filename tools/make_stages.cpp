// Builds the twenty race stages at build time: for each, Stages/<id>.json (route, props, spots, sun
// and sky), a 16-bit height map and a colour map of the ground, and the menus' StagePreview/<id>.png
// with StagePreview/<id>.txt, the route's length in metres. The same source gives the same bytes.
// Usage: make_stages ASSETS_DIR [id ...]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tools/stage_gen.h"

using stagegen::Style;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_stages ASSETS_DIR [id ...]\n");
        return 2;
    }
    std::filesystem::path dir = std::filesystem::path(argv[1]) / "Stages";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::create_directories(dir.parent_path() / "StagePreview", ec);
    std::vector<std::string> only(argv + 2, argv + argc);
    std::span<const Style> styles = stagegen::Styles();
    std::vector<const Style*> todo;
    for (const Style& st : styles)
        if (only.empty() || std::find(only.begin(), only.end(), st.id) != only.end()) todo.push_back(&st);
    // Stages are independent: one per thread, each written whole by the thread that made it.
    std::vector<int> results(todo.size(), 0);
    unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    std::vector<std::thread> pool;
    std::atomic<size_t> next{0};
    for (unsigned t = 0; t < workers; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < todo.size();) {
                int index = 0;
                for (int s = 0; s < Stages::Count; ++s)
                    if (Stages::All[size_t(s)].id == todo[i]->id) index = s;
                results[i] = stagegen::Generate(*todo[i], Stages::All[size_t(index)], dir) ? 1 : 0;
            }
        });
    for (auto& t : pool) t.join();
    for (size_t i = 0; i < todo.size(); ++i)
        if (!results[i]) {
            std::fprintf(stderr, "make_stages: could not write stage %s\n", std::string(todo[i]->id).c_str());
            return 1;
        }
    return 0;
}
