// The LAN session's share of a frame on the busiest phone of a five-phone race: the host sends its own
// car and three bots to four members and takes in the four members' states, about what one 60 Hz frame
// carries, through the format and the receive path (the socket calls themselves are not in it), with the
// heap allocations of that steady state counted.
#include <benchmark/benchmark.h>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "net/net.h"

namespace {

void BM_NetHostFrame(benchmark::State& state) {
    engine::Log::SetConsole(false);
    engine::Engine e;
    Net::mine = [](int id) {
        Net::Peer p;
        p.name = "EV";
        p.id = id;
        return p;
    };
    Net::interfaces = [] { return std::vector<engine::NetInterface>{}; };
    Net* n = e.CreateNode("Net")->AddComponent<Net>();
    long sent = 0;
    n->sendHook = [&sent](const engine::Endpoint&, std::string_view d) { sent += long(d.size()); };
    n->clock = 0;
    n->Host(0, 1, 2, 0, 3);
    engine::Endpoint eps[4];
    for (int k = 0; k < 4; ++k) {
        eps[k] = engine::Endpoint{(10u << 24) | uint32_t(k + 2), uint16_t(40000 + k)};
        n->Receive("JOIN|m|Dakar|-1|-1", eps[k], 0);
    }
    n->StartRace();
    const std::string states[4] = {"S|1|412.35|3.12|-88.4|0.012|0.707|-0.004|0.707|21.35|-0.12|3.9",
                                   "S|2|402.35|3.02|-84.4|0.012|0.707|-0.004|0.707|22.35|-0.12|3.9",
                                   "S|3|392.35|3.22|-80.4|0.012|0.707|-0.004|0.707|23.35|-0.12|3.9",
                                   "S|4|382.35|3.32|-76.4|0.012|0.707|-0.004|0.707|24.35|-0.12|3.9"};
    float t = 1;
    uint64_t frames = 0, allocs = 0;
    for (auto _ : state) {
        t += 1 / 60.0f;
        n->clock = t;
        const uint64_t before = engine::AllocationCount();
        // Half the frames send (the state rate is 30 a second), every frame takes in what arrived.
        if (frames % 2 == 0) {
            n->SendMine({400, 3, -90}, engine::Identity(), {20, 0, 4});
            for (int b = 0; b < 3; ++b) n->SendBot(100 + b, {390, 3, -95}, engine::Identity(), {20, 0, 4});
            for (int k = 0; k < 4; ++k) n->Receive(states[k], eps[k], t);
        }
        n->Tick(t);
        if (frames > 600) allocs += engine::AllocationCount() - before;
        ++frames;
    }
    state.counters["allocsPerFrame"] = frames > 601 ? double(allocs) / double(frames - 601) : 0;
    state.counters["bytesSentPerFrame"] = double(sent) / double(frames);
    Net::mine = nullptr;
    Net::interfaces = engine::ListInterfaces;
}
BENCHMARK(BM_NetHostFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
