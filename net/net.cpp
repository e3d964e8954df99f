// The LAN session's rooms, lobby, start and race traffic, and the datagram format every phone shares.
// Who may speak for an id is checked on every state, finish and departure: the host trusts only the
// endpoint a member joined from, a client only the host and the endpoints the host's lobby names.
#include "net/net.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "common/net_link.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "progress/profile.h"

using engine::Endpoint;
using engine::Quat;
using engine::Vec3;

namespace {
// Seconds, compared with differences of Now(). The repeat intervals stay well below the matching
// timeouts: a JOIN every 0.5 s against MemberTimeout 6 means about a dozen must be lost in a row
// before the host drops a member.
constexpr float BeaconEvery = 1, LobbyEvery = 0.4f, JoinEvery = 0.5f, StartEvery = 0.2f;
constexpr float FinishEvery = 0.3f, RoomTimeout = 4, MemberTimeout = 6, HostTimeout = 6;
// Used by IsLeft once the race runs: the first counts from the last state received, the second
// from the race start for a car that has sent none.
constexpr float StateTimeout = 10, NoStateTimeout = 25;
// MaxRooms bounds the map that beacons fill; MaxName is in bytes, not characters.
constexpr size_t MaxRooms = 64, MaxName = 32;
constexpr float LogEvery = 1;

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// At most MaxName bytes, never cutting a UTF-8 sequence in two.
std::string Shorten(std::string s) {
    if (s.size() <= MaxName) return s;
    // s[n] is the first byte to be cut off. If it is a continuation byte the cut moves back to the
    // lead byte: for a two-byte character at bytes 31 and 32, n goes from 32 to 31 and the whole
    // character is dropped.
    size_t n = MaxName;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}
}  // namespace

// ---- format -------------------------------------------------------------------------------------

void Net::SplitInto(std::string_view text, char sep, std::vector<std::string_view>& out) {
    // Clearing keeps the capacity, so a vector passed in again, as Receive does with fields_, soon
    // stops allocating. The pieces are views and live no longer than the text behind them.
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t p = text.find(sep, start);
        if (p == std::string_view::npos) {
            // The rest is pushed even when empty, so the result has at least one piece; Handle
            // relies on this when it reads f[0] of an empty datagram.
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, p - start));
        start = p + 1;
    }
}

std::vector<std::string_view> Net::Split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    SplitInto(text, sep, out);
    return out;
}

std::string Net::Clean(std::string_view text) {
    std::string out(text);
    // Replaces every separator of the message format, one byte for one byte. Bytes of multi-byte
    // UTF-8 characters are all 0x80 or above, so none of them can be hit.
    for (char& c : out)
        if (c == '|' || c == ';' || c == ',' || c == '/' || c == ':') c = ' ';
    return out;
}

std::string Net::F(float v, int decimals) { return std::string(Fx(v, decimals).View()); }

// Shortest fixed-point text for the wire: with two decimals 12.50 becomes "12.5" and 3.00 becomes
// "3". Non-finite values are sent as 0.
Net::Fixed Net::Fx(float v, int decimals) {
    Fixed f;
    if (!std::isfinite(v)) v = 0;
    auto r = fmt::format_to_n(f.text, sizeof f.text - 1, "{:.{}f}", v, decimals);
    // format_to_n reports the length the full text would have had, so it is capped at what the
    // buffer holds.
    size_t n = std::min(r.size, sizeof f.text - 1);
    std::string_view sv(f.text, n);
    // Zeros are stripped only behind a decimal point; with no decimals "100" must stay "100".
    if (sv.find('.') != std::string_view::npos) {
        while (n > 0 && f.text[n - 1] == '0') --n;
        if (n > 0 && f.text[n - 1] == '.') --n;
    }
    // A small negative such as -0.001 at two decimals prints "-0.00" and is stripped to "-0",
    // which is sent as "0".
    if (n == 2 && f.text[0] == '-' && f.text[1] == '0') {
        f.text[0] = '0';
        n = 1;
    }
    f.size = n;
    return f;
}

// Unreadable text, trailing characters and overflow all give 0. from_chars also accepts "inf" and
// "nan", so callers have to test the result with isfinite. It takes no leading plus, hence the
// removal below.
float Net::Pf(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return 0;
    return v;
}

// The whole text must be one integer, so "1.5" fails. On failure out is left untouched.
bool Net::TryInt(std::string_view text, int& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return false;
    out = v;
    return true;
}

int Net::Pi(std::string_view text, int fallback) {
    int v = fallback;
    return TryInt(text, v) ? v : fallback;
}

std::string Net::PeerString() const {
    // Entries are "id,name,car,body,trim,endpoint;" and ReadPeers reads them by position. The
    // endpoint is address and port joined by "_", or "-" for a member without one, such as the
    // host's own entry, whose ep MineInfo resets.
    std::string s;
    for (const Peer& p : peers) {
        std::string ep = p.ep ? fmt::format("{}_{}", p.ep->AddrText(), p.ep->port) : "-";
        s += fmt::format("{},{},{},{},{},{};", p.id, Clean(p.name), Clean(p.car), p.body, p.trim, ep);
    }
    return s;
}

std::vector<Net::Peer> Net::ReadPeers(std::string_view text, float now) {
    std::vector<Peer> out;
    for (std::string_view entry : Split(text, ';')) {
        // PeerString ends each entry with ";", so the last piece is empty.
        if (entry.empty()) continue;
        auto pieces = Split(entry, ',');
        if (pieces.size() < 5) continue;
        Peer p;
        p.id = Pi(pieces[0]);
        p.name = Shorten(std::string(pieces[1]));
        p.car = Shorten(std::string(pieces[2]));
        p.body = Pi(pieces[3]);
        p.trim = Pi(pieces[4]);
        p.seen = now;
        // A missing or malformed endpoint does not drop the member: ep stays empty, SendAll skips
        // it, and its states are then taken only from the host's endpoint.
        if (pieces.size() > 5 && pieces[5] != "-") {
            auto parts = Split(pieces[5], '_');
            int port = 0;
            auto addr = parts.size() == 2 ? Endpoint::ParseAddr(parts[0]) : std::nullopt;
            if (addr && TryInt(parts[1], port) && InRange(port, 1, 65535)) p.ep = Endpoint{*addr, uint16_t(port)};
        }
        // A member the race could not seat, or a second entry for an id, never reaches the lobby.
        if (!InRange(p.id, 0, MaxPlayers - 1)) continue;
        // The first entry for an id wins.
        if (std::any_of(out.begin(), out.end(), [&](const Peer& q) { return q.id == p.id; })) continue;
        p.body = std::clamp(p.body, -1, 255);
        p.trim = std::clamp(p.trim, -1, 255);
        out.push_back(std::move(p));
        if (out.size() >= size_t(MaxPlayers)) break;
    }
    return out;
}

// Reads position x y z, rotation x y z w and velocity x y z from offset on. The first seven are
// required; velocity fields that are absent stay 0.
bool Net::ReadState(const std::vector<std::string_view>& f, size_t offset, float now, State& out) {
    if (f.size() < offset + 7) return false;
    float v[10] = {};
    const size_t n = std::min<size_t>(10, f.size() - offset);
    for (size_t i = 0; i < n; ++i) {
        v[i] = Pf(f[offset + i]);
        // Pf turns garbage into 0 but lets "inf" and "nan" through; they stop here.
        if (!std::isfinite(v[i])) return false;
    }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) > MaxCoord) return false;
    Quat q(v[6], v[3], v[4], v[5]);  // w, x, y, z
    float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // Rounding to three decimals moves the length slightly off 1: 0, 0.707, 0, 0.707 gives about
    // 0.9998, which the division below corrects. A rotation of all zeros, as unreadable fields
    // produce, has length 0 and is refused before it can be divided by.
    if (!(len > 0.5f && len < 1.5f)) return false;
    State s;
    s.pos = Vec3(v[0], v[1], v[2]);
    s.rot = Quat(q.w / len, q.x / len, q.y / len, q.z / len);
    s.vel = Vec3(v[7], v[8], v[9]);
    // Excess speed costs only the velocity; the position and rotation are still used.
    if (glm::length(s.vel) > MaxSpeed) s.vel = Vec3(0);
    s.time = now;
    // Written only after every check has passed, so a refused state leaves the caller's value as
    // it was.
    out = s;
    return true;
}

// ---- life ---------------------------------------------------------------------------------------

bool Net::Active() { return I && I->role != Role::None; }

Net& Net::Ensure() {
    if (I) return *I;
    engine::Engine& e = engine::Engine::Current();
    engine::Node* node = e.CreateNode("Net");
    e.MakePersistent(node);
    return *node->AddComponent<Net>();
}

void Net::Awake() {
    I = this;
    NetLink::active = [] { return Net::Active(); };
}

void Net::OnDestroy() {
    Stop(false);
    if (I == this) I = nullptr;
}

void Net::Update() {
    const auto t0 = std::chrono::steady_clock::now();
    Tick(Now());
    busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Counts only frames that end with a session open, while busySeconds grows on every frame.
    if (role != Role::None) ++busyFrames;
}

float Net::Now() const {
    // A clock that is set replaces engine time for every interval and timeout here.
    if (clock) return *clock;
    engine::Engine* e = engine::Engine::CurrentOrNull();
    return e ? float(e->time.realTime) : 0;
}

Net::Peer Net::MineInfo(int id) const {
    Peer p;
    if (mine) {
        p = mine(id);
    } else {
        p.name = Profile::PlayerName();
        p.car = Profile::SelectedCar();
        p.body = Profile::GetBodyPaint(p.car);
        p.trim = Profile::GetTrimPaint(p.car);
    }
    // Set after either source, so the mine hook cannot change the id, the endpoint or the time.
    p.id = id;
    p.ep.reset();
    p.seen = Now();
    return p;
}

// peers is in joining order, not id order: with 0, 1, 2 present, if 1 leaves and another phone
// joins, it gets id 1 and the list reads 0, 2, 1.
std::vector<Net::Peer> Net::Sorted() const {
    std::vector<Peer> out = peers;
    std::stable_sort(out.begin(), out.end(), [](const Peer& a, const Peer& b) { return a.id < b.id; });
    return out;
}

bool Net::Host(int stage_, int laps_, int tod_, int weather_, int bots_) {
    Stop(false);
    std::string error;
    // With sendHook set no socket is opened: Send goes to the hook and datagrams come in through
    // Receive.
    if (!sendHook && !sock_.Open(Port, true, false, error)) {
        engine::Log::Warn("NET|host failed {}", error);
        return false;
    }
    role = Role::Host;
    myId = 0;
    joined = true;
    started = false;
    // These are the ranges a client demands of a LOBBY or START; a value outside them would make
    // clients refuse every lobby of this room.
    stage = std::clamp(stage_, 0, MaxStage);
    laps = std::clamp(laps_, 1, MaxLaps);
    tod = std::clamp(tod_, 0, MaxTod);
    weather = std::clamp(weather_, 0, MaxWeather);
    bots = std::clamp(bots_, 0, MaxBots);
    seed = engine::Random::Range(1, 100000);
    // Goes out in the beacon, WELCOME, LOBBY and START; a client ignores lobbies and starts that
    // carry another session.
    session = std::to_string(engine::Random::Range(1000, 9999));
    peers = {MineInfo(0)};
    states.clear();
    traffic = {};
    const float now = Now();
    tBeacon = tLobby = now - 100;  // the first beacon and lobby go out at once
    return true;
}

void Net::Browse() {
    Stop(false);
    rooms.clear();
    std::string error;
    if (!listener_.Open(BeaconPort, false, true, error)) engine::Log::Warn("NET|browse failed {}", error);
}

bool Net::Join(std::string_view ip) {
    // Parsed before anything is closed, so a malformed address leaves the current session as it
    // is.
    auto addr = Endpoint::ParseAddr(Trim(ip));
    if (!addr) return false;
    listener_.Close();
    sock_.Close();
    std::string error;
    if (!sendHook && !sock_.Open(0, true, false, error)) {
        engine::Log::Warn("NET|join failed {}", error);
        return false;
    }
    role = Role::Client;
    hostEp = Endpoint{*addr, uint16_t(Port)};
    // Until WELCOME sets joined, LOBBY and START are ignored and myId 0 is only a placeholder.
    joined = false;
    started = false;
    myId = 0;
    session.clear();
    peers.clear();
    states.clear();
    finishTimes.clear();
    left.clear();
    traffic = {};
    // Far enough back that the next Tick sends the first JOIN.
    tJoin = -100;
    // Starts the HostTimeout countdown, so a host that never answers closes the attempt after 6
    // seconds.
    lastHeard = Now();
    return true;
}

void Net::Stop() {
    if (I) I->Stop(true);
}

void Net::Stop(bool notifyPeers) {
    // The BYE has to go first: SendAll needs the role, the socket, hostEp and peers, all of which
    // are reset below.
    if (notifyPeers && role != Role::None) SendAll(fmt::format("BYE|{}", myId));
    sock_.Close();
    listener_.Close();
    role = Role::None;
    joined = started = false;
    session.clear();
    hostEp.reset();
    peers.clear();
    states.clear();
    finishTimes.clear();
    left.clear();
    botFinishes.clear();
    finishRepeats = 0;
    startsLeft = 0;
}

void Net::StartRace() {
    if (role != Role::Host || started) return;
    started = true;
    startTime = Now();
    finishTimes.clear();
    left.clear();
    // Makes the first START due in the next Tick, which sends all eight. Datagrams can be lost and
    // START is not acknowledged, so it is repeated.
    startRepeat = startTime - 100;
    startsLeft = 8;
    // Fired last, so handlers see the race as started with the old finishes cleared.
    RaceStart.Fire();
}

// ---- sending ------------------------------------------------------------------------------------

void Net::Send(const Endpoint& to, std::string_view data) {
    // Counts attempts, before the hook and whatever the socket makes of the datagram.
    ++traffic.sent;
    traffic.sentBytes += long(data.size());
    if (sendHook) {
        sendHook(to, data);
        return;
    }
    sock_.Send(to, data);
}

void Net::SendAll(std::string_view data) {
    // The host's lobby entry normally carries no endpoint, so a client sends to hostEp separately.
    // Should the list name that endpoint after all, the check in the loop keeps it from getting
    // the message twice.
    if (role == Role::Client && hostEp) Send(*hostEp, data);
    for (const Peer& p : peers)
        if (p.id != myId && p.ep) {
            if (role == Role::Client && hostEp && *p.ep == *hostEp) continue;
            Send(*p.ep, data);
        }
}

void Net::SendMembers(std::string_view data) {
    for (const Peer& p : peers)
        if (p.id != 0 && p.ep) Send(*p.ep, data);
}

std::string Net::LobbyFields() const {
    // The order is the wire format. With the kind in f[0], Handle and ReadSettings find session in
    // f[1], stage, laps and tod in f[2] to f[4], members in f[5], then limit, weather, bots and
    // seed in f[6] to f[9]. A new field belongs at the end.
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}", session, stage, laps, tod, PeerString(), limit, weather,
                       bots, seed);
}

namespace {
// Into a fixed buffer: a state goes out about 30 times a second per car and must not allocate.
std::string_view FormatState(char (&out)[160], int id, Vec3 pos, Quat rot, Vec3 vel) {
    // The Fixed temporaries live until the end of this full expression, which keeps their views
    // valid while formatting. Rotation goes out as x, y, z, w, the order ReadState expects.
    auto r = fmt::format_to_n(out, sizeof out, "S|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", id, Net::Fx(pos.x, 2).View(), Net::Fx(pos.y, 2).View(),
                              Net::Fx(pos.z, 2).View(), Net::Fx(rot.x, 3).View(), Net::Fx(rot.y, 3).View(), Net::Fx(rot.z, 3).View(),
                              Net::Fx(rot.w, 3).View(), Net::Fx(vel.x, 2).View(), Net::Fx(vel.y, 2).View(), Net::Fx(vel.z, 2).View());
    // The view points into the caller's buffer, so it must be sent before that buffer goes out of
    // scope.
    return std::string_view(out, std::min(r.size, sizeof out));
}
}  // namespace

void Net::SendMine(Vec3 pos, Quat rot, Vec3 vel) {
    // Kept locally because Handle ignores any S that carries our own id.
    states[myId] = State{pos, vel, rot, Now()};
    char b[160];
    SendAll(FormatState(b, myId, pos, rot, vel));
}

void Net::SendBot(int id, Vec3 pos, Quat rot, Vec3 vel) {
    char b[160];
    SendAll(FormatState(b, id, pos, rot, vel));
}

void Net::SendFinish(float time) {
    finishTimes[myId] = time;
    // Only schedules: Tick sends the finish eight times, FinishEvery apart, starting with the next
    // Tick.
    finishRepeats = 8;
    finishResend = Now() - 100;
}

void Net::SendBotFinish(int id, float time) {
    finishTimes[id] = time;
    // Six sends, the first due at once. Each bot has its own entry, so bots finishing close
    // together do not cut each other's repeats short.
    botFinishes.push_back({id, time, 6, Now()});
}

// ---- queries ------------------------------------------------------------------------------------

bool Net::TryGet(int id, State& out) const {
    auto it = states.find(id);
    if (it == states.end()) return false;
    out = it->second;
    return true;
}

bool Net::TryFinish(int id, float& out) const {
    auto it = finishTimes.find(id);
    if (it == finishTimes.end()) return false;
    out = it->second;
    return true;
}

bool Net::IsLeft(int id) const {
    // Bots run on the host, so they are gone once the host has left, except those that already
    // finished.
    if (id >= BotBase) return !finishTimes.contains(id) && left.contains(0);
    // A recorded finish outranks leaving: a player who finishes and then quits still counts as
    // finished.
    if (id == myId || finishTimes.contains(id)) return false;
    if (left.contains(id)) return true;
    if (!started) return false;
    const float now = Now();
    auto it = states.find(id);
    // With the last state at 40 s, the car is still in at 50 s and gone just after.
    if (it != states.end()) return now - it->second.time > StateTimeout;
    return now - startTime > NoStateTimeout;
}

std::vector<uint32_t> Net::BroadcastAddresses() {
    // Starts with the limited broadcast address, then adds one per network, made by setting all
    // host bits: a 24-bit mask turns the last 8 bits to ones.
    std::vector<uint32_t> out{0xFFFFFFFFu};
    // A zero mask would only yield the all-ones address again, so it is skipped.
    for (const engine::NetInterface& i : interfaces())
        if (i.up && !i.loopback && i.mask != 0) out.push_back(i.addr | ~i.mask);
    return out;
}

std::string Net::LocalAddress() {
    std::string found;
    // Link-local addresses are passed over. The first other address is kept until one from the
    // usual home range appears; of several such, the last wins. Empty when there is none.
    for (const engine::NetInterface& i : interfaces()) {
        if (!i.up || i.loopback) continue;
        std::string a = Endpoint{i.addr, 0}.AddrText();
        if (a.starts_with("169.254")) continue;
        if (found.empty() || a.starts_with("192.168")) found = a;
    }
    return found;
}

// ---- receiving ----------------------------------------------------------------------------------

void Net::Reject(const char* what, const Endpoint& from, float now) {
    ++traffic.dropped;
    // One line per second at most. If four more drops follow a logged one within that second, the
    // next line reports 4.
    if (now - lastReject_ < LogEvery) {
        ++rejectsSilenced_;
        return;
    }
    engine::Log::Warn("NET|dropped {} from {} ({} more dropped since the last line)", what, from.Text(),
                      rejectsSilenced_);
    lastReject_ = now;
    rejectsSilenced_ = 0;
}

bool Net::ValidId(int id) const {
    // With no bots the second range ends below its start and matches nothing; with three it is
    // BotBase to BotBase + 2.
    return InRange(id, 0, MaxPlayers - 1) || InRange(id, BotBase, BotBase + std::max(bots, 0) - 1);
}

bool Net::MaySpeakFor(int id, const Endpoint& from) const {
    if (!ValidId(id)) return false;
    if (role == Role::Host) {
        if (id == 0 || id >= BotBase) return false;  // the host itself and its bots live here
        // Ids are unique in peers, so the first match decides. A member with no endpoint cannot be
        // matched.
        for (const Peer& p : peers)
            if (p.id == id) return p.ep && *p.ep == from;
        return false;
    }
    if (role != Role::Client) return false;
    // The host may speak for any valid id, including its bots and other members.
    if (FromHost(from)) return true;
    // Beyond this point the sender is not the host, so it can speak neither for id 0 nor for a
    // bot.
    if (id == 0 || id >= BotBase) return false;
    for (const Peer& p : peers)
        if (p.id == id) return p.ep && *p.ep == from;
    return false;
}

void Net::ReceiveBeacon(std::string_view data, const Endpoint& from, float now) {
    if (data.size() > size_t(MaxDatagram)) return;
    auto f = Split(data, '|');
    if (f.size() <= 4 || f[0] != Tag) return;
    std::string key = from.AddrText();
    // When the list is full, new addresses are ignored while known rooms keep refreshing. The key
    // has no port, so one address holds one room.
    if (!rooms.contains(key) && rooms.size() >= MaxRooms) return;
    Room& r = rooms[key];
    r.ip = key;
    r.name = Shorten(Clean(f[1]));
    r.players = std::clamp(Pi(f[2]), 0, MaxPlayers);
    r.stage = std::clamp(Pi(f[3]), 0, MaxStage);
    r.session = Shorten(Clean(f[4]));
    int lim = MaxPlayers;
    // Without a readable sixth field the room is taken to allow MaxPlayers.
    r.limit = (f.size() > 5 && TryInt(f[5], lim)) ? std::clamp(lim, 2, MaxPlayers) : MaxPlayers;
    r.seen = now;
    roomsDirty_ = true;
}

void Net::Receive(std::string_view data, const Endpoint& from, float now) {
    ++traffic.received;
    traffic.receivedBytes += long(data.size());
    if (role == Role::None) return;
    if (data.size() > size_t(MaxDatagram)) {
        Reject("an oversized datagram", from, now);
        return;
    }
    // The fields are views into data, which Pump points at the reused receive buffer. Whatever
    // outlives Handle has to be copied into a string, as the names and session are.
    SplitInto(data, '|', fields_);
    Handle(fields_, from, now);
}

// Stores without checking, so Handle tests the ranges first. Optional fields keep the current
// value when absent, and bots and seed are read only as a pair.
void Net::ReadSettings(const std::vector<std::string_view>& f) {
    stage = Pi(f[2]);
    laps = Pi(f[3]);
    tod = Pi(f[4]);
    if (f.size() > 6) limit = Pi(f[6], limit);
    if (f.size() > 7) weather = Pi(f[7], weather);
    if (f.size() > 9) {
        bots = Pi(f[8], bots);
        seed = Pi(f[9], seed);
    }
}

void Net::Handle(const std::vector<std::string_view>& f, const Endpoint& from, float now) {
    const std::string_view kind = f[0];
    // Counts every bad message but logs at most one per second, on a timer separate from Reject's.
    // Handle returns right after it.
    auto bad = [&](const char* why) {
        ++traffic.dropped;
        if (now - lastBad_ >= LogEvery) {
            engine::Log::Warn("NET|bad message {} ({} from {})", why, std::string(kind.substr(0, 16)), from.Text());
            lastBad_ = now;
        }
    };

    if (kind == "JOIN") {
        if (role != Role::Host) return;
        if (f.size() < 5) return bad("too few fields");
        // Members are recognised by endpoint. A client repeats its JOIN, so a known one just
        // updates its name, car, paint and seen, and gets another WELCOME.
        auto it = std::find_if(peers.begin(), peers.end(), [&](const Peer& p) { return p.ep && *p.ep == from; });
        const bool fresh = it == peers.end();
        if (fresh) {
            // Only a new endpoint can be turned away; a member whose JOIN arrives after the start
            // is still welcomed.
            if (started || int(peers.size()) >= std::min(limit, int(MaxPlayers))) {
                Send(from, "FULL");
                return;
            }
            // Takes the lowest free id: with 0, 1 and 3 present it is 2. Fewer than MaxPlayers
            // members are present here, so the id stays below MaxPlayers.
            int id = 1;
            while (std::any_of(peers.begin(), peers.end(), [&](const Peer& p) { return p.id == id; })) ++id;
            Peer p;
            p.id = id;
            p.ep = from;
            peers.push_back(std::move(p));
            // push_back may have moved the elements, so the iterator is taken anew.
            it = peers.end() - 1;
        }
        it->name = Shorten(Clean(f[1]));
        it->car = Shorten(Clean(f[2]));
        it->body = std::clamp(Pi(f[3]), -1, 255);
        it->trim = std::clamp(Pi(f[4]), -1, 255);
        it->seen = now;
        // Copied out because a LobbyChanged handler may change peers and leave the iterator
        // dangling.
        const int id = it->id;
        if (fresh) {
            LobbyChanged.Fire();
            if (role != Role::Host) return;  // a handler closed the room
        }
        Send(from, fmt::format("WELCOME|{}|{}", id, session));
        return;
    }

    // Everything below but S, F and BYE speaks for the room: only its host may send it.
    if (kind == "WELCOME" || kind == "FULL" || kind == "LOBBY" || kind == "START") {
        if (role != Role::Client) return;
        if (!FromHost(from)) return Reject(kind == "LOBBY" ? "a LOBBY" : "a room message", from, now);
    }

    if (kind == "WELCOME") {
        if (f.size() < 3) return bad("too few fields");
        int id = 0;
        // Id 0 belongs to the host and is never handed out.
        if (!TryInt(f[1], id) || !InRange(id, 1, MaxPlayers - 1)) return bad("id out of range");
        myId = id;
        session = Shorten(Clean(f[2]));
        joined = true;
        lastHeard = now;
        LobbyChanged.Fire();
    } else if (kind == "FULL") {
        CloseWith("ODA DOLU YA DA YARIŞ BAŞLADI");
    } else if (kind == "LOBBY" || kind == "START") {
        if (!joined || f.size() < 2 || f[1] != session) return;
        if (f.size() < 6) return bad("too few fields");
        // Everything is read into locals and checked before anything is stored, so a message with
        // one bad setting changes nothing.
        int st = Pi(f[2]), lp = Pi(f[3]), td = Pi(f[4]);
        int lim = f.size() > 6 ? Pi(f[6], limit) : limit;
        int we = f.size() > 7 ? Pi(f[7], weather) : weather;
        int bo = f.size() > 9 ? Pi(f[8], bots) : bots;
        if (!InRange(st, 0, MaxStage) || !InRange(lp, 1, MaxLaps) || !InRange(td, 0, MaxTod) ||
            !InRange(lim, 2, MaxPlayers) || !InRange(we, 0, MaxWeather) || !InRange(bo, 0, MaxBots))
            return bad("setting out of range");
        auto list = ReadPeers(f[5], now);
        lastHeard = now;
        ReadSettings(f);
        // The host's list replaces ours whole, so members it no longer names are gone here too.
        peers = std::move(list);
        if (kind == "LOBBY") {
            LobbyChanged.Fire();
        } else if (!started) {
            started = true;
            startTime = now;
            finishTimes.clear();
            left.clear();
            RaceStart.Fire();
        }
    } else if (kind == "BYE") {
        if (f.size() < 2) return bad("too few fields");
        int id = -1;
        if (!TryInt(f[1], id) || !MaySpeakFor(id, from)) return Reject("a BYE", from, now);
        // After the start the member stays in peers and is only marked, for IsLeft. Before it, the
        // host removes the member, while a client acts only on the host's own BYE and learns of
        // others from the next LOBBY.
        if (started) {
            left.insert(id);
        } else if (role == Role::Client) {
            if (id == 0) CloseWith("ODAYI KURAN ÇIKTI");
        } else if (role == Role::Host && id != 0) {
            auto n = std::erase_if(peers, [id](const Peer& p) { return p.id == id; });
            if (n) LobbyChanged.Fire();
        }
    } else if (kind == "S") {
        // The kind, the id and the seven required fields of ReadState.
        if (f.size() < 9) return bad("too few fields");
        int id = -1;
        if (!TryInt(f[1], id)) return bad("unreadable id");
        if (id == myId) return;
        if (!MaySpeakFor(id, from)) return Reject("a state", from, now);
        State s;
        if (!ReadState(f, 2, now, s)) return bad("state out of range");
        for (Peer& p : peers)
            if (p.id == id) p.seen = now;
        states[id] = s;
    } else if (kind == "F") {
        if (f.size() < 3) return bad("too few fields");
        int id = -1;
        if (!TryInt(f[1], id)) return bad("unreadable id");
        if (id == myId) return;  // our own finish is ours to know
        if (!MaySpeakFor(id, from)) return Reject("a finish", from, now);
        float t = Pf(f[2]);
        // Unreadable text comes back from Pf as 0 and is refused here along with negative times.
        if (!std::isfinite(t) || t <= 0 || t > MaxFinish) return bad("finish time out of range");
        finishTimes[id] = t;
    }
}

void Net::CloseWith(const char* notice) {
    // Stops before firing, so handlers find no session and one they open is not wiped afterwards.
    Stop(false);
    Notice.Fire(notice);
    Closed.Fire();
}

// ---- each frame ---------------------------------------------------------------------------------

void Net::Pump(float now) {
    // The guard bounds the work of a single frame. IsOpen is asked each round because a handled
    // message can end the session and close the socket.
    for (int guard = 0; guard < 4096 && sock_.IsOpen(); ++guard) {
        Endpoint from;
        int n = sock_.Receive(rx_, int(sizeof rx_), from);
        if (n == engine::UdpSocket::NothingWaiting || n == engine::UdpSocket::Failed) return;
        if (n > MaxDatagram) {
            ++traffic.received;
            traffic.receivedBytes += n;
            Reject("an oversized datagram", from, now);
            continue;
        }
        Receive(std::string_view(rx_, size_t(n)), from, now);
    }
}

void Net::Tick(float now) {
    if (listener_.IsOpen()) {
        for (int guard = 0; guard < 1024; ++guard) {
            Endpoint from;
            int n = listener_.Receive(rx_, int(sizeof rx_), from);
            if (n < 0) break;
            if (n <= MaxDatagram) ReceiveBeacon(std::string_view(rx_, size_t(n)), from, now);
        }
    }
    if (std::erase_if(rooms, [now](const auto& kv) { return now - kv.second.seen > RoomTimeout; })) roomsDirty_ = true;
    if (roomsDirty_) {
        // Cleared before firing, so a change marked during the handlers is reported by the next
        // Tick. Many beacons in one frame make one event.
        roomsDirty_ = false;
        RoomsChanged.Fire();
    }

    if (sock_.IsOpen()) Pump(now);
    // Asked after Pump, since a message may just have closed the session.
    if (role == Role::None) return;

    for (PendingFinish& p : botFinishes) {
        if (now < p.next) continue;
        p.next = now + FinishEvery;
        --p.left;
        // Plain "{}" prints the shortest text that reads back to the same float, so every phone
        // holds the identical time; Fx would round it.
        SendAll(fmt::format("F|{}|{}", p.id, fmt::format("{}", p.time)));
    }
    std::erase_if(botFinishes, [](const PendingFinish& p) { return p.left < 1; });

    if (finishRepeats > 0 && now - finishResend > FinishEvery) {
        finishResend = now;
        --finishRepeats;
        float t = 0;
        TryFinish(myId, t);
        SendAll(fmt::format("F|{}|{}", myId, fmt::format("{}", t)));
    }

    if (role == Role::Host && !started) {
        if (now - tBeacon > BeaconEvery) {
            tBeacon = now;
            // ReceiveBeacon reads these fields by position. peers[0] is the host: newcomers go to
            // the end and removals spare id 0.
            std::string b = fmt::format("{}|{}|{}|{}|{}|{}", Tag, Clean(peers.empty() ? "" : peers[0].name),
                                        peers.size(), stage, session, limit);
            for (uint32_t a : BroadcastAddresses()) Send(Endpoint{a, uint16_t(BeaconPort)}, b);
        }
        if (now - tLobby > LobbyEvery) {
            tLobby = now;
            // Silence removes members only in the lobby; during the race IsLeft judges it.
            auto gone = std::erase_if(peers, [now](const Peer& p) { return p.id != 0 && now - p.seen > MemberTimeout; });
            if (gone) LobbyChanged.Fire();
            // The LobbyChanged handler above may have closed the room.
            if (role == Role::Host) SendMembers("LOBBY|" + LobbyFields());
        }
    } else if (role == Role::Host && started) {
        if (startsLeft > 0 && now - startRepeat > StartEvery) {
            startRepeat = now;
            --startsLeft;
            SendMembers("START|" + LobbyFields());
        }
    } else if (role == Role::Client) {
        // JOIN goes on after the welcome, during the lobby and the race: it keeps the member's
        // seen fresh and carries changes of car and paint to the host.
        if (now - tJoin > JoinEvery) {
            tJoin = now;
            Peer m = MineInfo(myId);
            Send(*hostEp, fmt::format("JOIN|{}|{}|{}|{}", Clean(m.name), m.car, m.body, m.trim));
        }
        // WELCOME, LOBBY and START refresh lastHeard. The host's repeats end soon after the start,
        // so this test applies only before it.
        if (!started && now - lastHeard > HostTimeout) CloseWith("BAĞLANTI KOPTU");
    }
}
