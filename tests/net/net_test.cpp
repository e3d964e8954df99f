// The LAN session through its receive path: several sessions in one process wired by a fake wire, so
// every rule of the lobby, the start, the departures and who may speak for an id is seen at work.
#include "net/net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/core/engine.h"
#include "engine/core/node.h"

using engine::Endpoint;

namespace {

// Gives 10.0.0.last with the port, the form in which addresses appear as text in the tests below.
Endpoint Ep(int last, int port) { return Endpoint{(10u << 24) | uint32_t(last), uint16_t(port)}; }
// The port fills the low 16 bits and the address the bits above, so two different endpoints cannot
// share a key.
uint64_t Key(const Endpoint& e) { return (uint64_t(e.addr) << 16) | e.port; }

// Joins sessions without sockets: what a session sends lands in the queue, and Deliver hands it to
// the Receive of whoever is registered at the target address. Time moves when a test moves it. The
// Net callbacks are static, so the constructor and destructor set and reset them for all sessions
// at once.
struct Wire {
    struct Packet {
        Endpoint from, to;
        std::string data;
    };
    engine::Engine e;
    std::vector<Packet> queue;
    // Decides who can receive, while the list below decides who is ticked. A test takes a session
    // out of one or both to make it deaf or silent.
    std::map<uint64_t, Net*> at;
    std::vector<Net*> all;
    float now = 0;
    float loss = 0;  // share of datagrams lost, from a fixed sequence
    uint32_t lossState = 1;

    Wire() {
        Net::mine = [](int id) {
            Net::Peer p;
            p.name = "Sürücü";
            p.car = "Dakar";
            p.id = id;
            return p;
        };
        Net::interfaces = [] { return std::vector<engine::NetInterface>{}; };
    }
    // The handlers are static and capture locals of the tests by reference, so they must go before
    // another test can raise them.
    ~Wire() {
        Net::mine = nullptr;
        Net::interfaces = engine::ListInterfaces;
        Net::LobbyChanged.Clear();
        Net::RoomsChanged.Clear();
        Net::RaceStart.Clear();
        Net::Closed.Clear();
        Net::Notice.Clear();
    }

    // Creates a session at the given address and registers it for both receiving and ticking. The
    // hook keeps a pointer to this wire, so a Wire must stay where it was built.
    Net* Make(Endpoint self) {
        Net* n = e.CreateNode("Net")->AddComponent<Net>();
        n->clock = now;
        n->sendHook = [this, self](const Endpoint& to, std::string_view d) {
            // The datagram comes as a view, so it is copied to last until delivery.
            queue.push_back({self, to, std::string(d)});
        };
        at[Key(self)] = n;
        all.push_back(n);
        return n;
    }
    // Replies sent while a round is delivered wait for the next one, so a JOIN and its WELCOME
    // take two rounds. After eight rounds the rest stays queued, which keeps sessions that answer
    // each other endlessly from hanging a test.
    void Deliver() {
        for (int round = 0; round < 8 && !queue.empty(); ++round) {
            // Receive can push replies into the queue, so the loop has to walk a separate list.
            auto q = std::move(queue);
            queue.clear();
            for (auto& p : q) {
                if (loss > 0) {
                    lossState = lossState * 1103515245u + 12345u;
                    if (float((lossState >> 8) % 1000) < loss * 1000) continue;
                }
                // A datagram to an address nobody holds just disappears, as it would on a network.
                auto it = at.find(Key(p.to));
                if (it != at.end()) it->second->Receive(p.data, p.from, now);
            }
        }
    }
    // Each step advances the clock, ticks every listed session and only then delivers, so all of
    // them see the same time. One second is about 20 steps of 0.05.
    void Run(float seconds, float step = 0.05f) {
        for (float t = 0; t < seconds; t += step) {
            now += step;
            for (Net* n : all) {
                n->clock = now;
                n->Tick(now);
            }
            Deliver();
        }
    }
    // Looks at what is still queued and removes nothing, so it has to be called before Deliver.
    // The kind is a prefix and may include the id, as in "F|1|".
    std::vector<std::string> SentTo(const Endpoint& to, std::string_view kind) const {
        std::vector<std::string> out;
        for (auto& p : queue)
            if (p.to == to && p.data.starts_with(kind)) out.push_back(p.data);
        return out;
    }
};

const Endpoint HostEp = Ep(1, Net::Port);
Endpoint ClientEp(int k) { return Ep(10 + k, 40000 + k); }

// A host and n clients that joined it, all in the lobby.
struct Room : Wire {
    Net* host;
    std::vector<Net*> clients;
    explicit Room(int n, int limit = 5, int bots = 0) {
        host = Make(HostEp);
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(host->Host(1, 3, 2, 0, bots));
        // The limit counts the host too: with a limit of 3, two clients fill the room.
        host->limit = limit;
        for (int k = 0; k < n; ++k) {
            Net* c = Make(ClientEp(k));
            EXPECT_TRUE(c->Join("10.0.0.1"));
            clients.push_back(c);
        }
        // Gives the joins, the welcomes and the first lobby time to arrive, so the tests start
        // from a settled room.
        Run(1.0f);
    }
};

}  // namespace

TEST(NetFormat, NumbersAndTextAsTheWireWritesThem) {
    struct Case {
        float v;
        int decimals;
        const char* text;
    } cases[] = {{1.5f, 2, "1.5"},   {2.0f, 2, "2"},          {-0.001f, 2, "0"}, {12.345f, 2, "12.35"},
                 {0.7071f, 3, "0.707"}, {-3.25f, 2, "-3.25"}, {NAN, 2, "0"},     {INFINITY, 3, "0"}};
    // Trailing zeros are dropped, a value that rounds to zero loses its minus sign, and NaN or
    // infinity is written as 0.
    for (const Case& c : cases) EXPECT_EQ(Net::F(c.v, c.decimals), c.text) << c.v;

    EXPECT_EQ(Net::Pf("3.5"), 3.5f);
    EXPECT_EQ(Net::Pf("-2e1"), -20.0f);
    EXPECT_EQ(Net::Pf("abc"), 0.0f);
    EXPECT_EQ(Net::Pf("3,5"), 0.0f);  // invariant culture: a comma is no decimal point
    // The second argument is the answer for unreadable text, where Pf gives 0.
    EXPECT_EQ(Net::Pi("x", 5), 5);
    EXPECT_EQ(Net::Pi("42"), 42);
    // The characters that separate fields and list entries turn into blanks, so a name cannot add
    // fields to a message.
    EXPECT_EQ(Net::Clean("a|b;c,d/e:f"), "a b c d e f");
    EXPECT_EQ(Net::Split("A||B|", '|').size(), 4u);  // empty fields are kept
}

TEST(NetFormat, PeerListReadsBackAndSkipsWhatItCannotRead) {
    Wire w;
    Net* n = w.Make(HostEp);
    n->peers = {Net::Peer{0, "Ali", "Dakar", -1, 2, std::nullopt, 0},
                Net::Peer{3, "Ve|li;", "Tundra", 4, -1, Ep(7, 50123), 0}};
    std::string s = n->PeerString();
    // A member without an endpoint is written with "-", otherwise as address, underscore and port.
    // Both separators in the second name have become blanks.
    EXPECT_EQ(s, "0,Ali,Dakar,-1,2,-;3,Ve li ,Tundra,4,-1,10.0.0.7_50123;");
    auto back = Net::ReadPeers(s, 9);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FALSE(back[0].ep.has_value());
    ASSERT_TRUE(back[1].ep.has_value());
    EXPECT_EQ(*back[1].ep, Ep(7, 50123));
    // The second argument of ReadPeers becomes the time at which each member was last seen.
    EXPECT_EQ(back[1].seen, 9);

    // Short entries go; a broken endpoint leaves the member without one; ids the race cannot seat go.
    auto odd = Net::ReadPeers(";;1,a,b,0;2,a,b,0,0,10.0.0.1_x;3,a,b,0,0,1.2.3_4_5;77,a,b,0,0,-;4,a,b,0,0", 0);
    // The two blank entries and member 1, with four fields, are dropped, and so is id 77. Members
    // 2 and 3 lose their unreadable endpoints but stay, and member 4 shows that five fields are
    // enough.
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[0].id, 2);
    EXPECT_FALSE(odd[0].ep.has_value());
    EXPECT_FALSE(odd[1].ep.has_value());
    EXPECT_EQ(odd[2].id, 4);
}

TEST(NetLobby, FourJoinGetTheirIdsAndTheLobbyWithCleanedNames) {
    Wire w;
    // Set after the Wire is built, since its constructor installs a profile of its own. The
    // separators in this name must come out as blanks on every client.
    Net::mine = [](int id) {
        Net::Peer p;
        p.name = "A|B;C";
        p.car = "Tundra";
        p.body = 2;
        p.id = id;
        return p;
    };
    Net* host = w.Make(HostEp);
    ASSERT_TRUE(host->Host(1, 3, 2, 1, 3));
    std::vector<Net*> cs;
    for (int k = 0; k < 4; ++k) {
        cs.push_back(w.Make(ClientEp(k)));
        // Blanks around a typed address are accepted, whereas the three-part address at the end is
        // refused.
        ASSERT_TRUE(cs.back()->Join(" 10.0.0.1 "));
    }
    w.Run(1.0f);
    ASSERT_EQ(host->peers.size(), 5u);
    std::set<int> ids;
    for (Net* c : cs) {
        EXPECT_TRUE(c->joined);
        EXPECT_EQ(c->session, host->session);
        EXPECT_EQ(c->peers.size(), 5u);
        EXPECT_EQ(c->bots, 3);
        EXPECT_EQ(c->seed, host->seed);
        EXPECT_EQ(c->weather, 1);
        ids.insert(c->myId);
        for (auto& p : c->peers) EXPECT_EQ(p.name, "A B C");
    }
    // Compared as a set, because which client gets which id does not matter here.
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4}));
    EXPECT_FALSE(cs[0]->Join("10.0.0"));
}

TEST(NetLobby, FullRoomAnswersStrangersButKeepsWelcomingItsMembers) {
    Room r(2, 3);
    ASSERT_EQ(r.host->peers.size(), 3u);
    int notices = 0, closed = 0;
    std::string said;
    Net::Notice.Add([&](const std::string& s) { said = s, ++notices; });
    Net::Closed.Add([&] { ++closed; });
    Net* late = r.Make(ClientEp(9));
    late->Join("10.0.0.1");
    r.Run(0.6f);
    // FULL sends the latecomer back to no role, with one notice and one Closed, while the member
    // list stays as it was.
    EXPECT_EQ(late->role, Net::Role::None);
    EXPECT_EQ(said, "ODA DOLU YA DA YARIŞ BAŞLADI");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(r.host->peers.size(), 3u);
    // The members keep their ids and WELCOMEs.
    r.Run(1.0f);
    EXPECT_EQ(r.clients[0]->role, Net::Role::Client);
    EXPECT_EQ(r.clients[0]->myId, 1);
    EXPECT_EQ(r.clients[1]->myId, 2);
}

TEST(NetLobby, NextClientTakesTheLowestFreeId) {
    Wire w;
    Net* host = w.Make(HostEp);
    host->Host(0, 2, 2, 0, 0);
    // Members are put in directly to leave a gap: 0, 1 and 3 are taken, so the newcomer must get
    // 2.
    host->peers.push_back({1, "a", "Dakar", -1, -1, ClientEp(1), 0});
    host->peers.push_back({3, "b", "Dakar", -1, -1, ClientEp(3), 0});
    host->Receive("JOIN|c|Dakar|-1|-1", ClientEp(5), 0);
    ASSERT_EQ(w.queue.size(), 1u);
    EXPECT_EQ(w.queue[0].data, "WELCOME|2|" + host->session);
}

TEST(NetLobby, JoinAfterTheStartWelcomesMembersAndTurnsStrangersAway) {
    Room r(1);
    r.host->StartRace();
    // Drops what the start has queued, so the counts below see nothing but the answers to each
    // JOIN.
    r.queue.clear();
    r.host->Receive("JOIN|Yeni|Tundra|4|5", ClientEp(0), r.now);
    EXPECT_EQ(r.SentTo(ClientEp(0), "WELCOME").size(), 1u);
    // A member that joins again keeps its place, but its name, car and body are refreshed even
    // after the start. Index 0 is the host.
    EXPECT_EQ(r.host->peers[1].car, "Tundra");
    EXPECT_EQ(r.host->peers[1].body, 4);
    EXPECT_EQ(r.host->peers[1].name, "Yeni");
    r.host->Receive("JOIN|x|Dakar|0|0", ClientEp(7), r.now);
    EXPECT_EQ(r.SentTo(ClientEp(7), "FULL").size(), 1u);
    EXPECT_EQ(r.host->peers.size(), 2u);
}

TEST(NetLobby, LobbyOfAnotherSessionOrSenderIsIgnored) {
    Room r(1);
    Net* c = r.clients[0];
    const float heard = c->lastHeard;
    // Time moves on first, because otherwise an accepted message could leave lastHeard at the same
    // value and go unnoticed.
    r.now += 2;
    c->clock = r.now;
    c->Receive("LOBBY|0000|7|5|1|0,X,Dakar,-1,-1,-;|5|3|2|9", HostEp, r.now);
    EXPECT_EQ(c->lastHeard, heard);
    EXPECT_EQ(c->stage, 1);
    // The right session from anyone but the host moves nothing either.
    c->Receive("LOBBY|" + c->session + "|7|5|1|0,X,Dakar,-1,-1,-;|5|3|2|9", Ep(99, Net::Port), r.now);
    EXPECT_EQ(c->stage, 1);
    EXPECT_EQ(c->lastHeard, heard);
}

TEST(NetLobby, ShortLobbiesUpdateOnlyWhatTheyCarry) {
    Room r(1, 5, 2);
    Net* c = r.clients[0];
    const std::string s = c->session, peers = "|0,H,Dakar,-1,-1,-;1,C,Dakar,-1,-1,10.0.0.10_40000;";
    const int seed = c->seed;
    c->Receive("LOBBY|" + s + "|4|3|1" + peers + "|3", HostEp, r.now);  // seven fields
    // The limit comes from the seventh field, while weather and bots keep the values from the
    // join.
    EXPECT_EQ(c->stage, 4);
    EXPECT_EQ(c->limit, 3);
    EXPECT_EQ(c->weather, 0);
    EXPECT_EQ(c->bots, 2);
    c->Receive("LOBBY|" + s + "|4|3|1" + peers + "|4|2|9", HostEp, r.now);  // nine fields
    EXPECT_EQ(c->limit, 4);
    EXPECT_EQ(c->weather, 2);
    // The 9 stands where the bots go, but no seed follows it, so neither bots nor seed is taken.
    // The ten-field message below brings both.
    EXPECT_EQ(c->bots, 2);
    EXPECT_EQ(c->seed, seed);
    c->Receive("LOBBY|" + s + "|4|3|1" + peers + "|4|2|5|777", HostEp, r.now);
    EXPECT_EQ(c->bots, 5);
    EXPECT_EQ(c->seed, 777);
    // Out-of-range settings never reach the race.
    for (const char* bad : {"|99|3|1", "|4|0|1", "|4|3|-1"})
        c->Receive("LOBBY|" + s + bad + peers + "|4|2|5|777", HostEp, r.now);
    // Each message breaks one setting, with stage 99, laps 0 or a negative fifth field, and the
    // earlier values stand.
    EXPECT_EQ(c->stage, 4);
    EXPECT_EQ(c->laps, 3);
    c->Receive("LOBBY|" + s + "|4|3|1" + peers + "|4|2|500|1", HostEp, r.now);
    // 500 is over the bot limit, so the 5 from before stays.
    EXPECT_EQ(c->bots, 5);
}

TEST(NetLobby, RaceStartsOnceAndTheHostLeavingTheLobbyClosesIt) {
    Room r(2);
    int starts = 0;
    Net::RaceStart.Add([&] { ++starts; });
    r.host->StartRace();
    // The second call must not start the race again, and clients must likewise ignore the repeated
    // STARTs.
    r.host->StartRace();
    r.Run(2.0f);  // eight STARTs go out
    EXPECT_EQ(starts, 3);  // the host once, each client once
    EXPECT_TRUE(r.clients[0]->started);

    Room q(1);
    std::string said;
    Net::Notice.Add([&](const std::string& s) { said = s; });
    q.clients[0]->Receive("BYE|0", Ep(99, 1), q.now);  // a stranger cannot close the room
    EXPECT_EQ(q.clients[0]->role, Net::Role::Client);
    q.host->Stop(true);
    // No time passes here, so the client closes because of the BYE and not through a time-out.
    q.Deliver();
    EXPECT_EQ(q.clients[0]->role, Net::Role::None);
    EXPECT_EQ(said, "ODAYI KURAN ÇIKTI");
}

TEST(NetLobby, SilentMembersAndHostsTimeOut) {
    Room r(2);
    // Client 1 goes quiet: the host drops it after 6 s.
    r.all.erase(std::find(r.all.begin(), r.all.end(), r.clients[1]));
    // Client 1 can still receive but is no longer ticked, so it sends nothing. Client 0 keeps
    // ticking and keeps its place.
    r.Run(6.5f);
    EXPECT_EQ(r.host->peers.size(), 2u);
    // The host goes quiet: the client closes with its notice.
    std::string said;
    Net::Notice.Add([&](const std::string& s) { said = s; });
    r.all.erase(std::find(r.all.begin(), r.all.end(), r.host));
    r.at.erase(Key(HostEp));  // and hears nothing
    r.Run(6.5f);
    EXPECT_EQ(r.clients[0]->role, Net::Role::None);
    EXPECT_EQ(said, "BAĞLANTI KOPTU");
}

TEST(NetBrowse, BeaconsMakeRoomsThatExpire) {
    Wire w;
    Net* n = w.Make(ClientEp(1));
    int changes = 0;
    Net::RoomsChanged.Add([&] { ++changes; });
    n->ReceiveBeacon("VESKORIN|Ali|2|3|1234", Ep(5, 9), 0);          // five fields
    n->ReceiveBeacon("VESKORIN|Can|1|0|4321|3", Ep(6, 9), 0);
    n->ReceiveBeacon("VESKORIN|short|1|0", Ep(7, 9), 0);             // too short
    n->ReceiveBeacon("OTHER|x|1|0|1|3", Ep(8, 9), 0);
    n->Tick(0);
    ASSERT_EQ(n->rooms.size(), 2u);
    // Rooms are keyed by address without the port. A beacon without a sixth field gives the limit
    // 5.
    EXPECT_EQ(n->rooms["10.0.0.5"].limit, 5);
    EXPECT_EQ(n->rooms["10.0.0.6"].limit, 3);
    EXPECT_EQ(n->rooms["10.0.0.5"].players, 2);
    EXPECT_EQ(changes, 1);
    // Renews one room at second 1. At 4.05 the other has been silent for 4.05 seconds and goes,
    // while this one has been silent for 3.05 and stays until the tick at 5.1.
    n->ReceiveBeacon("VESKORIN|Can|1|0|4321|3", Ep(6, 9), 1.0f);
    n->Tick(4.05f);
    EXPECT_EQ(n->rooms.size(), 1u);  // 4.05 s silent
    n->Tick(5.1f);
    EXPECT_TRUE(n->rooms.empty());
}

TEST(NetBrowse, BeaconGoesToEveryBroadcastAddress) {
    Wire w;
    Net::interfaces = [] {
        return std::vector<engine::NetInterface>{
            {"lo", (127u << 24) | 1, 0xFF000000u, true, true},
            {"wlan0", (192u << 24) | (168u << 16) | (1u << 8) | 20, 0xFFFFFF00u, true, false},
            {"usb0", (169u << 24) | (254u << 16) | 7, 0xFFFF0000u, true, false},
            {"down0", (10u << 24) | 9, 0xFF000000u, false, false}};
    };
    Net* host = w.Make(HostEp);
    host->Host(0, 2, 2, 0, 0);
    host->Tick(0.1f);
    std::vector<std::string> to;
    for (auto& p : w.queue)
        if (p.to.port == Net::BeaconPort) to.push_back(p.to.AddrText());
    EXPECT_EQ(to, (std::vector<std::string>{"255.255.255.255", "192.168.1.255", "169.254.255.255"}));
    EXPECT_EQ(Net::LocalAddress(), "192.168.1.20");
    EXPECT_TRUE(w.queue[0].data.starts_with("VESKORIN|Sürücü|1|0|" + host->session + "|5"));
}

TEST(NetRace, DepartureRules) {
    Room r(2, 5, 2);
    r.host->StartRace();
    r.Run(1.0f);
    Net* c = r.clients[0];
    const int other = r.clients[1]->myId;
    // The other client sends one state, then nothing.
    r.clients[1]->SendMine({1, 2, 3}, engine::Identity(), {0, 0, 0});
    r.Deliver();
    ASSERT_TRUE(c->states.contains(other));
    r.all.erase(std::find(r.all.begin(), r.all.end(), r.clients[1]));
    r.Run(9.5f);
    // Still present after 9.5 seconds of silence and gone after 10.5, so the limit lies between
    // the two.
    EXPECT_FALSE(c->IsLeft(other));
    r.Run(1.0f);
    EXPECT_TRUE(c->IsLeft(other));
    EXPECT_FALSE(c->IsLeft(c->myId));
    // The host never sent a state: it counts as left 25 s after the start.
    EXPECT_FALSE(c->IsLeft(0));
    // Moving the start back stands in for waiting out the 25 seconds.
    c->startTime = r.now - 25.5f;
    EXPECT_TRUE(c->IsLeft(0));
    // A finish wins over a departure.
    c->Receive("F|" + std::to_string(other) + "|61.5", ClientEp(1), r.now);
    EXPECT_FALSE(c->IsLeft(other));
    // The host's bots: left with the host unless they finished.
    r.host->SendBotFinish(101, 70.25f);
    // Long enough for the finish of bot 101 to reach the client before the host leaves.
    r.Run(0.4f);
    EXPECT_FALSE(c->IsLeft(100));
    r.host->Stop(true);
    r.Deliver();
    // The host's BYE takes bot 100 with it, while 101 keeps its finish and the time can still be
    // read.
    EXPECT_TRUE(c->IsLeft(100));
    EXPECT_FALSE(c->IsLeft(101));
    float t = 0;
    EXPECT_TRUE(c->TryFinish(101, t));
    EXPECT_EQ(t, 70.25f);
}

TEST(NetRace, StatesTravelToEveryPhoneAndFinishesRepeat) {
    Room r(2, 5, 1);
    r.host->StartRace();
    r.Run(1.0f);
    r.queue.clear();
    r.clients[0]->SendMine({10.123f, 2, -3}, engine::Quat(0.7071f, 0, 0.7071f, 0), {1, 0, 0});
    EXPECT_EQ(r.queue.size(), 2u);  // the host and the other client
    // Positions carry two decimals and rotations three. The quaternion is built with w first but
    // sent as x, y, z, w.
    EXPECT_EQ(r.queue[0].data, "S|1|10.12|2|-3|0|0.707|0|0.707|1|0|0");
    r.Deliver();
    Net::State s;
    ASSERT_TRUE(r.clients[1]->TryGet(1, s));
    EXPECT_NEAR(s.pos.x, 10.12f, 1e-4);
    // Two parts of 0.707 give a length of about 0.99985, outside the tolerance, so the receiver
    // must have normalized the rotation.
    EXPECT_NEAR(glm::length(glm::vec4(s.rot.x, s.rot.y, s.rot.z, s.rot.w)), 1.0f, 1e-5);
    r.host->SendBot(100, {5, 5, 5}, engine::Identity(), {0, 0, 0});
    r.Deliver();
    EXPECT_TRUE(r.clients[1]->TryGet(100, s));
    // The own finish goes out 8 times, 0.3 s apart.
    r.clients[0]->SendFinish(88.125f);
    size_t sent = 0;
    // Sixty steps make 3 seconds, more than eight sends 0.3 apart need. Run is not used because
    // the queue has to be counted between the ticks and the delivery.
    for (int i = 0; i < 60; ++i) {
        r.now += 0.05f;
        for (Net* n : r.all) n->Tick(r.now);
        sent += r.SentTo(HostEp, "F|1|").size();
        r.Deliver();
    }
    EXPECT_EQ(sent, 8u);
    float t = 0;
    EXPECT_TRUE(r.host->TryFinish(1, t));
    EXPECT_EQ(t, 88.125f);
    EXPECT_EQ(r.clients[0]->finishRepeats, 0);
}

TEST(NetSafety, NobodySpeaksForAnIdItDoesNotOwn) {
    Room r(2, 5, 2);
    r.host->StartRace();
    r.Run(1.0f);
    Net* h = r.host;
    Net* c = r.clients[0];
    const Endpoint stranger = Ep(77, 5000), other = ClientEp(1);
    const std::string state = "|1|2|3|0|0|0|1|0|0|0";
    // Table: who sends what to whom, and whether it may land.
    struct Case {
        Net* to;
        Endpoint from;
        std::string msg;
        int id;
        bool lands;
    } cases[] = {
        {h, stranger, "S|1" + state.substr(2), 1, false},  // a stranger for client 1
        {h, other, "S|1" + state.substr(2), 1, false},     // client 2 for client 1
        {h, ClientEp(0), "S|1" + state.substr(2), 1, true},
        {h, ClientEp(0), "S|100" + state.substr(2), 100, false},  // nobody moves the host's bots
        {c, stranger, "S|0" + state.substr(2), 0, false},
        {c, other, "S|0" + state.substr(2), 0, false},             // a client for the host
        {c, other, "S|2" + state.substr(2), 2, true},              // the endpoint the lobby names
        {c, HostEp, "S|100" + state.substr(2), 100, true},
        {c, other, "S|100" + state.substr(2), 100, false},
        {c, HostEp, "S|9" + state.substr(2), 9, false},  // no such id
    };
    for (const Case& k : cases) {
        // Clears what the race or an earlier case left, so an entry found afterwards comes from
        // this message.
        k.to->states.erase(k.id);
        k.to->Receive(k.msg, k.from, r.now);
        EXPECT_EQ(k.to->states.contains(k.id), k.lands) << k.msg << " from " << k.from.Text();
    }
    c->Receive("F|2|50", stranger, r.now);
    c->Receive("BYE|2", stranger, r.now);
    h->Receive("F|1|50", other, r.now);
    h->Receive("BYE|1", other, r.now);
    c->Receive("START|" + c->session + "|9|9|0|0,X,Dakar,-1,-1,-;|5|0|0|1", stranger, r.now);
    EXPECT_FALSE(c->finishTimes.contains(2));
    EXPECT_FALSE(c->left.contains(2));
    EXPECT_FALSE(h->finishTimes.contains(1));
    EXPECT_FALSE(h->left.contains(1));
    // The stranger's START named the right session and stage 9, so the sender alone is the reason
    // it is refused.
    EXPECT_EQ(c->stage, 1);
    c->Receive("FULL", stranger, r.now);
    EXPECT_EQ(c->role, Net::Role::Client);
    // Numbers that would hurt the physics never land, even from the right sender.
    for (const char* bad : {"S|1|nan|0|0|0|0|0|1|0|0|0", "S|1|1e30|0|0|0|0|0|1|0|0|0",
                            "S|1|0|0|0|0|0|0|0|0|0|0", "S|1|0|inf|0|0|0|0|1|0|0|0", "S|1|0|0|0"}) {
        h->states.erase(1);
        // The sender owns id 1, so only the content can be at fault: NaN, infinity, a position far
        // outside the track limits, a rotation of length zero, or too few fields.
        h->Receive(bad, ClientEp(0), r.now);
        EXPECT_FALSE(h->states.contains(1)) << bad;
    }
    for (const char* bad : {"F|1|nan", "F|1|-4", "F|1|1e9", "F|1|x"}) {
        h->Receive(bad, ClientEp(0), r.now);
        // The unreadable "x" must be refused outright, although Pf would read such text as 0.
        EXPECT_FALSE(h->finishTimes.contains(1)) << bad;
    }
    h->Receive(std::string(1401, 'S'), ClientEp(0), r.now);
    // One byte over 1400 is enough to be dropped, even from a member, and the drop is counted.
    EXPECT_GT(h->traffic.dropped, 0);
}
