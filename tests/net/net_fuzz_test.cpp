// A million hostile datagrams at a host and a client, in the lobby and in the race: valid messages cut
// short, numbers swapped for huge, negative, NaN or unreadable ones, wrong ids, unknown kinds, binary
// junk and oversized datagrams, from members and strangers. Nothing may crash or hang, nothing may land
// for an id the sender does not own, and nothing out of range may reach the race.
#include "net/net.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/core/random.h"

using engine::Endpoint;

namespace {

Endpoint Ep(int last, int port) { return Endpoint{(10u << 24) | uint32_t(last), uint16_t(port)}; }

// Several sit right at a limit: 3.4e38 still fits a float while 1e39 does not, and 2147483648 is
// one more than a 32-bit int holds. Others, such as "+3", " 7", "1,5" and "0x10", test how
// strictly the text is read.
const char* const Numbers[] = {"0",   "1",    "-1",  "100", "101",  "4",    "5",    "nan", "NaN",  "inf",
                               "-inf", "1e39", "-1e39", "3.4e38", "1e-45", "999999999999", "x", "",
                               "0.5", "-0", "2147483648", "+3", " 7", "1,5", "0x10", "Infinity"};

// Makes one datagram, with all choices drawn from the given generator so that a run can be
// repeated. Range must exclude its upper bound, since its results index arrays here.
std::string Mutate(engine::Rng& rng, const std::vector<std::string>& seeds) {
    const int how = rng.Range(0, 10);
    if (how == 0) {  // binary junk
        std::string s(size_t(rng.Range(0, 200)), '\0');
        for (char& c : s) c = char(rng.Range(0, 256));
        return s;
    }
    // The lengths run from 1390 to 1499 and so fall on both sides of the size limit; the session
    // tests expect 1401 bytes to be dropped. A run of bars also makes a message of nothing but
    // empty fields.
    if (how == 1) return std::string(size_t(rng.Range(1390, 1500)), "S|"[rng.Range(0, 2)]);
    std::string base = seeds[size_t(rng.Range(0, int(seeds.size())))];
    auto f = Net::Split(base, '|');
    std::vector<std::string> fields(f.begin(), f.end());
    // Zero to three edits. With zero the seed goes out whole, so valid messages keep moving the
    // session into new states between the broken ones.
    const int edits = rng.Range(0, 4);
    for (int e = 0; e < edits; ++e) {
        const int op = rng.Range(0, 5);
        size_t i = size_t(rng.Range(0, int(fields.size())));
        // At least one field stays, which the index draw and fields[0] rely on. Cutting a lone
        // field, or op 3 on field 0, falls through to the last branch, which replaces the kind
        // with a slice of up to five characters, sometimes a whole word such as "FULL".
        if (op == 0 && fields.size() > 1) fields.resize(size_t(rng.Range(1, int(fields.size()))));
        else if (op == 1) fields[i] = Numbers[rng.Range(0, int(std::size(Numbers)))];
        else if (op == 2) fields.push_back(Numbers[rng.Range(0, int(std::size(Numbers)))]);
        else if (op == 3 && i > 0) fields[i] = fields[i] + ";9,|,;,_,,";
        else fields[0] = std::string("JOIN\0WELCOMEFULLSTARTBYE", 24).substr(size_t(rng.Range(0, 20)), size_t(rng.Range(0, 6)));
    }
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
    return out;
}

// What a session held before one datagram, so that each later difference can be pinned on that
// datagram and its sender.
struct Snapshot {
    std::map<int, Net::State> states;
    std::map<int, float> finishes;
    std::set<int> left;
};

// Who may speak for an id as the protocol lets them: the test's own reading, independent of the code.
bool Allowed(const Net& n, const std::vector<Net::Peer>& peers, const Endpoint& hostEp, int id, const Endpoint& from) {
    // A client takes the host's word for every id, its own included.
    if (n.role == Net::Role::Client && from == hostEp) return true;
    // Id 0 and the bots belong to the host, so past the line above no sender may speak for them.
    if (id == 0 || id >= Net::BotBase) return false;
    for (const auto& p : peers)
        if (p.id == id) return p.ep && *p.ep == from;
    return false;
}

// The limits that must hold whatever has arrived. A failed ASSERT leaves this function alone; the
// caller carries on with the failure recorded.
void CheckSane(const Net& n) {
    for (auto& [id, s] : n.states) {
        ASSERT_TRUE((id >= 0 && id < Net::MaxPlayers) || (id >= Net::BotBase && id < Net::BotBase + Net::MaxBots)) << id;
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(std::isfinite(s.pos[k]) && std::fabs(s.pos[k]) <= Net::MaxCoord);
            ASSERT_TRUE(std::isfinite(s.vel[k]) && std::fabs(s.vel[k]) <= Net::MaxSpeed);
        }
        // The squared length is checked, so a rotation has to be stored normalized.
        ASSERT_NEAR(s.rot.x * s.rot.x + s.rot.y * s.rot.y + s.rot.z * s.rot.z + s.rot.w * s.rot.w, 1.0f, 1e-3);
    }
    for (auto& [id, t] : n.finishTimes) ASSERT_TRUE(std::isfinite(t) && t >= 0 && t <= Net::MaxFinish) << id;
    ASSERT_TRUE(n.stage >= 0 && n.stage <= Net::MaxStage);
    ASSERT_TRUE(n.laps >= 1 && n.laps <= Net::MaxLaps);
    ASSERT_TRUE(n.bots >= 0 && n.bots <= Net::MaxBots);
    ASSERT_LE(n.peers.size(), size_t(Net::MaxPlayers));
}

// Runs one session, as host or as client, against datagrams that carry made-up sender addresses.
// No second session exists: replies go into an empty hook and every message enters through
// Receive.
void Fuzz(bool host, bool race, int count) {
    engine::Engine e;
    Net::mine = [](int id) {
        Net::Peer p;
        p.name = "Fuzz";
        p.id = id;
        return p;
    };
    // With an empty list the run does not depend on the interfaces of the machine it runs on.
    Net::interfaces = [] { return std::vector<engine::NetInterface>{}; };
    Net* n = e.CreateNode("Net")->AddComponent<Net>();
    n->clock = 0;
    n->sendHook = [](const Endpoint&, std::string_view) {};
    const Endpoint hostEp = Ep(1, Net::Port);
    const Endpoint members[] = {Ep(10, 40000), Ep(11, 40001), Ep(12, 40002)};
    // One shares its port with a member and another shares its address, so a sender has to match
    // in both to count as that member.
    const Endpoint strangers[] = {Ep(66, 40000), Ep(10, 40009), Ep(1, 47778)};
    std::string session;
    // Brings the session to a known start with four peers, and runs again each time a client has
    // been closed.
    auto open = [&] {
        n->clock = 0;
        if (host) {
            n->Host(1, 3, 2, 0, 3);
            for (int k = 0; k < 3; ++k) n->Receive("JOIN|m|Dakar|-1|-1", members[k], 0);
            session = n->session;
        } else {
            n->Join("10.0.0.1");
            // WELCOME must come first, as it gives the client its id and the session that the
            // LOBBY below has to name.
            n->Receive("WELCOME|2|5555", hostEp, 0);
            session = "5555";
            n->Receive("LOBBY|5555|1|3|2|0,H,Dakar,-1,-1,-;1,a,Dakar,-1,-1,10.0.0.10_40000;"
                       "2,me,Dakar,-1,-1,10.0.0.11_40001;3,c,Dakar,-1,-1,10.0.0.12_40002;|5|0|3|42",
                       hostEp, 0);
        }
        ASSERT_EQ(n->peers.size(), 4u);
        if (race) {
            if (host) n->StartRace();
            else n->Receive("START|5555|1|3|2|" + n->PeerString() + "|5|0|3|42", hostEp, 0);
            ASSERT_TRUE(n->started);
        }
    };
    open();
    int reopened = 0;
    // Built after open() because the seeds carry the live session and peer list. A reopened client
    // gets session 5555 again, so they stay valid for the whole run.
    const std::vector<std::string> seeds = {
        "JOIN|ad|Dakar|1|2", "WELCOME|3|" + session, "FULL",
        "LOBBY|" + session + "|2|3|1|" + n->PeerString() + "|5|1|3|42",
        "START|" + session + "|2|3|1|" + n->PeerString() + "|5|1|3|42",
        "BYE|1", "BYE|0", "BYE|100", "S|1|1|2|3|0|0|0|1|4|5|6", "S|0|1|2|3|0|0|0|1|4|5|6",
        "S|101|1|2|3|0|0|0|1|4|5|6", "S|3|1|2|3|0.5|0.5|0.5|0.5", "F|1|61.25", "F|0|70", "F|102|80.5",
        "VESKORIN|x|1|2|3|4", "Q|1|2"};
    // Each of the four runs has its own fixed seed, 7 to 10; the host in the race gets 1 * 2 + 1 +
    // 7 = 10. A failure therefore comes back on the next run.
    engine::Rng rng(host * 2 + race + 7);
    const bool wasClient = n->role == Net::Role::Client;
    for (int i = 0; i < count; ++i) {
        const float now = 0.001f * float(i % 3000);  // never long enough for a time-out
        n->clock = now;
        const int who = rng.Range(0, 8);
        // Of the eight draws three are members, two are strangers and three are the host's
        // endpoint.
        const Endpoint from = who < 3 ? members[who] : who < 5 ? strangers[who - 3] : hostEp;
        const std::string msg = Mutate(rng, seeds);
        Snapshot before{n->states, n->finishTimes, n->left};
        // Ownership is judged by the list as it stood before the datagram, so a message cannot
        // justify itself by changing the peers.
        const auto peers = n->peers;
        const bool wasStarted = n->started;
        n->Receive(msg, from, now);
        if (n->role == Net::Role::None) {
            // Only the host's own word closes a client (FULL, its BYE in the lobby).
            ASSERT_TRUE(wasClient && from == hostEp) << msg;
            ++reopened;
            open();
            // The snapshot describes the closed room, so comparing it with the new one would mean
            // nothing.
            continue;
        }
        if (wasClient) {
            ASSERT_TRUE(n->peers.size() == peers.size() || from == hostEp) << msg;
        }
        if (wasStarted) {
            ASSERT_TRUE(n->started);
        }
        // An entry that is new, or whose time or position differs, counts as landed and needs a
        // sender allowed to speak for its id.
        for (auto& [id, s] : n->states) {
            auto it = before.states.find(id);
            if (it == before.states.end() || it->second.time != s.time || it->second.pos != s.pos)
                ASSERT_TRUE(Allowed(*n, peers, hostEp, id, from)) << msg << " from " << from.Text();
        }
        for (auto& [id, t] : n->finishTimes) {
            auto it = before.finishes.find(id);
            if (it == before.finishes.end() || it->second != t)
                ASSERT_TRUE(Allowed(*n, peers, hostEp, id, from)) << msg << " from " << from.Text();
        }
        for (int id : n->left)
            if (!before.left.contains(id)) ASSERT_TRUE(Allowed(*n, peers, hostEp, id, from)) << msg;
        if (i % 64 == 0) CheckSane(*n);
        // The clock restarts every 3000 datagrams, so these ticks fall at 0, 1 and 2 seconds.
        if (i % 1000 == 0) n->Tick(now);  // the repeats and the lobby keep running
    }
    CheckSane(*n);
    if (host) {
        // No datagram may close a host, so its room is opened just once.
        EXPECT_EQ(reopened, 0);
    }
    // These are static and would otherwise carry over into the next test in the process.
    Net::mine = nullptr;
    Net::interfaces = engine::ListInterfaces;
}

}  // namespace

// A quarter of a million datagrams for each of the four, a million in all.
TEST(NetFuzz, HostInTheLobby) { Fuzz(true, false, 250000); }
TEST(NetFuzz, HostInTheRace) { Fuzz(true, true, 250000); }
TEST(NetFuzz, ClientInTheLobby) { Fuzz(false, false, 250000); }
TEST(NetFuzz, ClientInTheRace) { Fuzz(false, true, 250000); }
