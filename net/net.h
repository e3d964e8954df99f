// The LAN session: one phone hosts a room, the others find it by its beacon or a typed address, meet in
// its lobby, start together and then trade car states and finishes directly. Text datagrams over UDP,
// polled once a frame on the main thread. A sender may speak only for the ids its endpoint owns.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/net/udp.h"

// A static event of the session: handlers added by the screens and the game flow, fired in order.
template <class... A>
class NetEvent {
  public:
    int Add(std::function<void(A...)> f) {
        handlers_.push_back({++next_, std::move(f)});
        return next_;
    }
    void Remove(int token) {
        std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
    }
    void Fire(A... a) {
        auto copy = handlers_;  // a handler may add or remove handlers
        for (auto& h : copy) h.second(a...);
    }
    void Clear() { handlers_.clear(); }

  private:
    std::vector<std::pair<int, std::function<void(A...)>>> handlers_;
    int next_ = 0;
};

class Net : public engine::Component {
  public:
    enum class Role { None = 0, Host = 1, Client = 2 };
    using Endpoint = engine::Endpoint;

    static constexpr int Port = 47777, BeaconPort = 47778, MaxPlayers = 5;
    static constexpr int BotBase = 100, MaxBots = 26;
    static constexpr int MaxDatagram = 1400;  // larger ones are dropped unread
    static constexpr const char* Tag = "VESKORIN";
    // What a datagram may carry before it reaches the race; anything outside is dropped.
    static constexpr int MaxStage = 63, MaxLaps = 20, MaxTod = 9, MaxWeather = 3;
    static constexpr float MaxCoord = 20000, MaxSpeed = 300, MaxFinish = 36000;

    struct Peer {
        int id = 0;
        std::string name;
        std::string car = "Dakar";
        int body = -1, trim = -1;
        std::optional<Endpoint> ep;
        float seen = 0;
    };
    struct Room {
        std::string ip, name;
        int players = 0, stage = 0, limit = MaxPlayers;
        std::string session;
        float seen = 0;
    };
    struct State {
        engine::Vec3 pos{0};
        engine::Vec3 vel{0};
        engine::Quat rot = engine::Identity();
        float time = 0;
    };
    struct PendingFinish {
        int id = 0;
        float time = 0;
        int left = 6;
        float next = 0;
    };

    static inline Net* I = nullptr;
    static inline NetEvent<> LobbyChanged, RoomsChanged, RaceStart, Closed;
    static inline NetEvent<const std::string&> Notice;

    // Session.
    Role role = Role::None;
    int myId = 0;
    bool joined = false, started = false;
    std::string session;
    // Race settings.
    int stage = 0, laps = 2, tod = 2, limit = MaxPlayers, weather = 0, bots = 0, seed = 0;
    // Members and race data.
    std::vector<Peer> peers;
    std::map<std::string, Room> rooms;
    std::map<int, State> states;
    std::map<int, float> finishTimes;
    std::set<int> left;
    std::vector<PendingFinish> botFinishes;
    float startTime = 0;
    std::optional<Endpoint> hostEp;
    // Timers, unscaled seconds.
    float tBeacon = -100, tLobby = -100, tJoin = -100, lastHeard = 0, startRepeat = -100;
    int startsLeft = 0;
    float finishResend = -100;
    int finishRepeats = 0;

    // Traffic counters since the session opened (for the diagnostics and the cost note).
    struct Traffic {
        long sent = 0, sentBytes = 0, received = 0, receivedBytes = 0, dropped = 0;
    } traffic;
    // Wall-clock time spent in the session's frame work and the LAN race step, and frames counted.
    static inline double busySeconds = 0;
    static inline long busyFrames = 0;

    // Tests and the in-process checks: every datagram goes here instead of a socket, and the clock
    // is set by hand. Without them the sockets and the engine's unscaled clock are used.
    std::function<void(const Endpoint&, std::string_view)> sendHook;
    std::optional<float> clock;
    // Where beacons go and what the interface list is; tests replace it.
    static inline std::function<std::vector<engine::NetInterface>()> interfaces = engine::ListInterfaces;
    // Who this phone is (the profile's name, car and paints by default).
    static inline std::function<Peer(int id)> mine;

    static bool Active();
    static Net& Ensure();
    bool Host(int stage, int laps, int tod, int weather, int bots);
    void Browse();
    bool Join(std::string_view ip);
    static void Stop();
    void Stop(bool notifyPeers);
    void StartRace();
    Peer MineInfo(int id) const;
    std::vector<Peer> Sorted() const;
    void SendMine(engine::Vec3 pos, engine::Quat rot, engine::Vec3 vel);
    void SendBot(int id, engine::Vec3 pos, engine::Quat rot, engine::Vec3 vel);
    void SendFinish(float time);
    void SendBotFinish(int id, float time);
    bool TryGet(int id, State& out) const;
    bool TryFinish(int id, float& out) const;
    bool IsLeft(int id) const;
    static std::string LocalAddress();
    static std::vector<uint32_t> BroadcastAddresses();
    bool Browsing() const { return listener_.IsOpen(); }
    uint16_t GamePort() const { return sock_.LocalPort(); }

    // The format.
    static std::string Clean(std::string_view text);
    std::string PeerString() const;
    static std::vector<Peer> ReadPeers(std::string_view text, float now);
    // pos, rot, vel from fields[offset..]; false when a number is missing, not finite or out of range.
    static bool ReadState(const std::vector<std::string_view>& f, size_t offset, float now, State& out);
    static std::string F(float v, int decimals = 2);
    struct Fixed {
        char text[48];
        size_t size = 0;
        std::string_view View() const { return {text, size}; }
    };
    static Fixed Fx(float v, int decimals);  // F without allocating
    static float Pf(std::string_view text);
    static int Pi(std::string_view text, int fallback = 0);
    static bool TryInt(std::string_view text, int& out);
    static std::vector<std::string_view> Split(std::string_view text, char sep);
    static void SplitInto(std::string_view text, char sep, std::vector<std::string_view>& out);

    // One frame of the session at unscaled time now (Update calls it with the engine's clock).
    void Tick(float now);
    // One datagram from an endpoint, as the socket pump hands it over.
    void Receive(std::string_view data, const Endpoint& from, float now);
    // A beacon datagram from a browsing listener.
    void ReceiveBeacon(std::string_view data, const Endpoint& from, float now);

    // The session's unscaled clock, the one state times are in.
    float Now() const;

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void Handle(const std::vector<std::string_view>& f, const Endpoint& from, float now);
    void Reject(const char* what, const Endpoint& from, float now);
    bool MaySpeakFor(int id, const Endpoint& from) const;
    bool FromHost(const Endpoint& from) const { return hostEp && *hostEp == from; }
    bool ValidId(int id) const;
    void Send(const Endpoint& to, std::string_view data);
    void SendAll(std::string_view data);  // every target of S, F and BYE
    void SendMembers(std::string_view data);  // every member with a non-zero id (host)
    std::string LobbyFields() const;
    void ReadSettings(const std::vector<std::string_view>& f);
    void Pump(float now);
    void Prune(float now);
    void CloseWith(const char* notice);

    engine::UdpSocket sock_, listener_;
    float lastReject_ = -100;
    int rejectsSilenced_ = 0;
    float lastBad_ = -100;
    bool roomsDirty_ = false;
    std::vector<std::string_view> fields_;
    char rx_[2048];
};
