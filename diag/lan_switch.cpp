// LanSwitch: hosting waits for the asked number of members, then starts; joining takes the first room a
// beacon shows or the typed address. "-lanleave S" walks out S seconds into the race.
#include "diag/lan_switch.h"

#include <fmt/format.h>

#include <charconv>

#include "engine/core/args.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "game/game_flow.h"
#include "net/net.h"
#include "progress/profile.h"

namespace {
// Takes the value only when the whole word is a number inside lo..hi. "3x", "+3" and anything out
// of range give the fallback with a warning, not the nearest bound: "-lanbots 9" means 0 bots. The
// fallback itself is not checked against the range, and Awake relies on that for "-lanleave".
int IntArg(const char* name, int fallback, int lo, int hi) {
    auto v = engine::Args::After(name);
    if (!v) return fallback;
    int out = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || p != v->data() + v->size() || out < lo || out > hi) {
        engine::Log::Warn("LAN|{} {}: not a number in {}..{}; using {}", name, *v, lo, hi, fallback);
        return fallback;
    }
    return out;
}
float Clock() { return float(engine::Engine::Current().time.realTime); }
}  // namespace

bool LanSwitch::Requested() { return engine::Args::Has("-lanhost") || engine::Args::Has("-lanjoin"); }

void LanSwitch::Install(engine::Engine& e) {
    // Awake sets Instance, so once that has run a second call adds no second component.
    if (!Requested() || Instance) return;
    engine::Node* n = e.CreateNode("LanSwitch");
    e.MakePersistent(n);
    n->AddComponent<LanSwitch>();
}

void LanSwitch::Awake() {
    Instance = this;
    // With both switches given, hosting wins: OnMenu looks at host_ first and reads "-lanjoin"
    // only when it is false.
    host_ = engine::Args::Has("-lanhost");
    want_ = IntArg("-lanhost", 2, 1, Net::MaxPlayers);
    bots_ = IntArg("-lanbots", 0, 0, 8);
    stage_ = IntArg("-lanstage", 0, 0, Net::MaxStage);
    laps_ = IntArg("-lanlaps", 1, 1, Net::MaxLaps);
    // -1 lies outside 1..3600, so it can only come from the fallback. It stands for never leaving,
    // which is why Update asks for a value above 0.
    leaveAfter_ = float(IntArg("-lanleave", -1, 1, 3600));
    if (auto name = engine::Args::After("-lanname")) Profile::SetPlayerName(*name);
    tokens_[0] = Net::LobbyChanged.Add([this] {
        Net* n = Net::I;
        // lastMembers_ starts at -1, so the first lobby message is logged whatever its size.
        if (!n || int(n->peers.size()) == lastMembers_) return;  // the lobby repeats; log its changes
        lastMembers_ = int(n->peers.size());
        engine::Log::Info("LAN|lobby members={} me={} joined={}", n->peers.size(), n->myId, n->joined ? 1 : 0);
    });
    tokens_[1] = Net::Notice.Add([](const std::string& s) { engine::Log::Info("LAN|notice {}", s); });
    tokens_[2] = Net::RaceStart.Add([this] {
        engine::Log::Info("LAN|start stage={} laps={} bots={} seed={}", Net::I->stage, Net::I->laps, Net::I->bots,
                          Net::I->seed);
        // Only this handler moves the step to Racing, for the host and the joined alike. The time
        // taken here is the zero for "-lanleave" and for the per-second rates in OnFinished.
        step_ = Step::Racing;
        raceStart_ = Clock();
    });
}

void LanSwitch::OnDestroy() {
    // The lobby and start handlers hold this, so they have to be removed before the component is
    // gone.
    Net::LobbyChanged.Remove(tokens_[0]);
    Net::Notice.Remove(tokens_[1]);
    Net::RaceStart.Remove(tokens_[2]);
    if (Instance == this) Instance = nullptr;
}

bool LanSwitch::OnMenu(GameFlow&) {
    // The room is opened or sought once, on the first call. Later calls return false and leave the
    // menu to the flow, except in Done, where a quit is already asked for or timed and the menu
    // stays held off.
    if (step_ != Step::Menu) return step_ == Step::Done;
    Net& lan = Net::Ensure();
    if (host_) {
        if (!lan.Host(stage_, laps_, 2, 0, bots_)) {
            engine::Log::Error("LAN|could not host");
            // The failures here and in Update quit with 4; a finished or deliberately left race
            // quits with 0.
            GetEngine().RequestQuit(4);
            step_ = Step::Done;
            return true;
        }
        engine::Log::Info("LAN|hosting session={} addr={} want={} bots={}", lan.session, Net::LocalAddress(), want_, bots_);
        step_ = Step::Lobby;
        return true;
    }
    // "-lanjoin" without a value counts as "beacon".
    const std::string where = engine::Args::After("-lanjoin").value_or("beacon");
    if (where == "beacon") {
        lan.Browse();
        engine::Log::Info("LAN|browsing");
        step_ = Step::Browsing;
    } else if (lan.Join(where)) {
        engine::Log::Info("LAN|joining {} by address", where);
        step_ = Step::Lobby;
    } else {
        engine::Log::Error("LAN|cannot join \"{}\"", where);
        GetEngine().RequestQuit(4);
        step_ = Step::Done;
    }
    return true;
}

// Moves the step on by polling once a frame: Browsing to Lobby when a room shows up, Lobby to the
// start when the room is full, Racing to Done when the walk-out time has passed. The change from
// Lobby to Racing is not made here but by the RaceStart handler.
void LanSwitch::Update() {
    Net* lan = Net::I;
    const float now = Clock();
    // Tested before lan, so that a timed quit still happens when there is no Net left, as may be
    // the case after a walk-out.
    if (quitAt_ >= 0 && now >= quitAt_) {
        const double ms = Net::busyFrames ? 1000.0 * Net::busySeconds / double(Net::busyFrames) : 0;
        engine::Log::Info("LAN|cost net={:.4f}ms/frame frames={}", ms, Net::busyFrames);
        quitAt_ = -1;
        GetEngine().RequestQuit(0);
        return;
    }
    if (!lan) return;
    if (step_ == Step::Browsing && !lan->rooms.empty()) {
        const Net::Room& r = lan->rooms.begin()->second;
        engine::Log::Info("LAN|room {} name={} players={} limit={}", r.ip, r.name, r.players, r.limit);
        // Copied out because r refers into rooms, which Join may change before the log line below
        // uses the address.
        const std::string ip = r.ip;
        if (lan->Join(ip)) {
            engine::Log::Info("LAN|joining {} by beacon", ip);
            step_ = Step::Lobby;
        }
    } else if (step_ == Step::Lobby && host_ && lan->role == Net::Role::Host) {
        if (int(lan->peers.size()) >= want_) {
            if (fullAt_ < 0) fullAt_ = now;
            // A second of lobby so every member hears the whole list before the start.
            if (now - fullAt_ > 1.5f) lan->StartRace();
        } else {
            // Falling below want_ starts the 1.5 s afresh. With 3 wanted, a room full at 10.0,
            // short at 11.0 and full again at 12.0 starts just after 13.5, not 11.5.
            fullAt_ = -1;
        }
    } else if (step_ == Step::Racing && leaveAfter_ > 0 && now - raceStart_ > leaveAfter_) {
        engine::Log::Info("LAN|leaving mid-race");
        Net::Stop();
        step_ = Step::Done;
        quitAt_ = now + 0.5f;
    } else if (step_ == Step::Lobby && !host_ && lan->role == Net::Role::None) {
        engine::Log::Error("LAN|the room closed before the start");
        GetEngine().RequestQuit(4);
        step_ = Step::Done;
    }
}

bool LanSwitch::OnFinished(GameFlow&, const RaceResult& r) {
    // A result from a race outside the LAN is left to the flow, and no quit is timed for it.
    if (!r.net) return false;
    engine::Log::Info("LAN|result pos={}/{} time={:.2f} cup={}", r.position, r.count, r.time, r.cup);
    for (const std::string& line : r.standings) engine::Log::Info("LAN|line {}", line);
    if (Net* lan = Net::I) {
        // The floor keeps the divisions below from a zero time. 300 messages sent over 60 s are
        // logged as 5.0 per second.
        const float secs = std::max(0.001f, Clock() - raceStart_);
        engine::Log::Info("LAN|traffic sent={} sentBytes={} received={} receivedBytes={} dropped={} seconds={:.1f} "
                          "sentPerSecond={:.1f} sentBytesPerSecond={:.0f} receivedPerSecond={:.1f}",
                          lan->traffic.sent, lan->traffic.sentBytes, lan->traffic.received,
                          lan->traffic.receivedBytes, lan->traffic.dropped, secs, float(lan->traffic.sent) / secs,
                          float(lan->traffic.sentBytes) / secs, float(lan->traffic.received) / secs);
    }
    step_ = Step::Done;
    // Stay a few seconds: the own finish is still being repeated, and the host's bots with it.
    quitAt_ = Clock() + 4;
    return true;
}
