// The LAN screens headless, on a session whose datagrams go to a list instead of a socket: what a typed
// address may be, the rooms the join screen lists, the lobby following members as they come and go on
// the host and on a client, the room set-up, and the notices a closed room leaves on the LAN menu.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "net/net.h"
#include "progress/profile.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu/net_screens.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"
#include "world/stages.h"

namespace {

using engine::Endpoint;
using ui_test::Screen;

// The parse result is dereferenced unchecked, so addr must be a valid dotted address. The tests
// pass literals only.
Endpoint Ep(const char* addr, int port) { return Endpoint{*Endpoint::ParseAddr(addr), uint16_t(port)}; }

class NetScreensTest : public ::testing::Test {
  protected:
    Screen s{1920, 1080};
    MenuUI* menu = nullptr;
    Net* lan = nullptr;
    // Everything the session sends, oldest first, since the hook stands in for the socket.
    std::vector<std::pair<Endpoint, std::string>> sent;
    // The session's time in seconds. It moves only through Advance, so timeouts depend on the
    // test's own steps and never on how fast the machine runs.
    float now = 10;
    int starts = 0;

    void SetUp() override {
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Profile::SetPlayerName("DERYA");
        // This phone is 10.0.0.5 on a /24: the lobby shows that address, 10.0.0.255 is its broadcast.
        Net::interfaces = [] {
            engine::NetInterface i;
            i.name = "wlan0";
            i.addr = *Endpoint::ParseAddr("10.0.0.5");
            i.mask = 0xFFFFFF00u;
            i.up = true;
            return std::vector<engine::NetInterface>{i};
        };
        menu = MenuUI::Create();
        lan = &Net::Ensure();
        lan->clock = now;
        // The datagram is copied because the list outlives the call that hands over the view.
        lan->sendHook = [this](const Endpoint& to, std::string_view d) { sent.push_back({to, std::string(d)}); };
        Net::RaceStart.Add([this] { ++starts; });
        s.Frame();
    }
    // Net's interface function and events are static and outlive the fixture. The RaceStart
    // handler captures this object, so leaving it registered would let a later test's race start
    // write into a destroyed counter.
    void TearDown() override {
        Net::interfaces = engine::ListInterfaces;
        Net::LobbyChanged.Clear();
        Net::RoomsChanged.Clear();
        Net::RaceStart.Clear();
        Net::Closed.Clear();
        Net::Notice.Clear();
    }
    // The whole jump is one Tick. Advance(6.5f) shows the session a single long silence, not many
    // short steps.
    void Advance(float seconds) {
        now += seconds;
        lan->clock = now;
        lan->Tick(now);
        s.Frame();
    }
    // Delivers a datagram as if it had just arrived from addr. The clock stands still, so several
    // calls in a row share one moment.
    void From(const char* addr, int port, const std::string& data) {
        lan->Receive(data, Ep(addr, port), now);
        s.Frame();
    }
    // Unlike From, this moves the clock on by 0.05 s, so a Tick runs between hearing the room and
    // looking at the screen. Five beacons in a row take only 0.25 s.
    void Beacon(const char* addr, const std::string& data) {
        lan->ReceiveBeacon(data, Ep(addr, Net::BeaconPort), now);
        Advance(0.05f);
    }
    void Press(engine::Button* b) {
        ASSERT_NE(b, nullptr);
        s.Frame();
        s.Click(s.CentreOf(&b->GetNode()));
    }
    // Finds a button by its node's name, which stays the same when its text changes. "BAŞLA  ▶"
    // still finds the button while it reads "ODAYI AÇ  ▶".
    engine::Button* ButtonIn(engine::Node* root, std::string_view name) {
        engine::Node* n = root->Find(name);
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    static std::string LabelOf(engine::Button* b) {
        engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
        auto* l = n ? n->GetComponent<engine::Label>() : nullptr;
        return l ? l->text : "<none>";
    }
    // The visible labels of a card, top to bottom, as the player reads them.
    std::vector<std::string> Shown(engine::Node* root, std::string_view card) {
        std::vector<std::string> out;
        engine::Node* c = root->Find(card);
        if (!c) return out;
        // Only direct children count, in child order, and hidden ones are skipped. A button's text
        // lies one level deeper, so it is fetched through LabelOf.
        for (size_t i = 0; i < c->ChildCount(); ++i) {
            engine::Node* k = c->Child(i);
            if (!k->ActiveInHierarchy()) continue;
            if (auto* l = k->GetComponent<engine::Label>()) out.push_back(l->text);
            if (k->GetComponent<engine::Button>()) out.push_back(LabelOf(k->GetComponent<engine::Button>()));
        }
        return out;
    }
    engine::Label* LabelWithText(engine::Node* root, std::string_view text) {
        std::vector<engine::Label*> all;
        root->GetComponentsInChildren(all, false);
        // The match is on the exact text, so a label is no longer found once its text changes.
        // Tests that follow a label through a change keep the pointer.
        for (engine::Label* l : all)
            if (l->text == text) return l;
        return nullptr;
    }
    // The notice line of the LAN menu, as it reads when the menu opens.
    std::string OpenNetMenu() {
        // Goes by way of the race menu so that the LAN menu is opened anew each time, also when it
        // was already showing.
        menu->ShowRaceMenu();
        s.Frame();
        menu->ShowNetMenu();
        s.Frame();
        engine::Label* l = menu->netMenuP->Find("T_")->GetComponent<engine::Label>();
        return l->text;
    }
    // This phone as a client in the lobby of the host at 10.0.0.1 with session 4321.
    void JoinedAsClient() {
        menu->Show(menu->netJoinP, "netjoin", false);
        ASSERT_TRUE(menu->JoinTo("10.0.0.1"));
        // The welcome gives this phone id 1 in session 4321. The list that follows names the same
        // session and has DERYA under id 1, which is how the lobby can tell which row is this
        // phone's own.
        From("10.0.0.1", Net::Port, "WELCOME|1|4321");
        From("10.0.0.1", Net::Port,
             "LOBBY|4321|3|2|1|0,EV,Dakar,-1,-1,-;1,DERYA,Dakar,-1,-1,10.0.0.5_40000;|4|0|0|77");
    }
};

TEST(NetScreenTexts, ATypedAddressMustBeOnePhone) {
    struct Case {
        const char* typed;
        std::optional<std::string> address;
    };
    const std::vector<Case> cases{
        {"192.168.43.1", "192.168.43.1"},
        {"  10.0.0.7 ", "10.0.0.7"},
        {"010.000.000.001", "10.0.0.1"},
        {"127.0.0.1", "127.0.0.1"},
        {"223.255.255.254", "223.255.255.254"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"192.168.1", std::nullopt},
        {"192.168.1.256", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..2.3", std::nullopt},
        {"-1.2.3.4", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {"oda", std::nullopt},
        {"10.0.0.1:47777", std::nullopt},
        {"10.0.0.1/24", std::nullopt},
        {"10.0.0.1 x", std::nullopt},
        {"0.0.0.0", std::nullopt},
        {"0.1.2.3", std::nullopt},
        {"255.255.255.255", std::nullopt},
        {"224.0.0.1", std::nullopt},
        {"240.0.0.1", std::nullopt},
    };
    // The quotes in the message make the empty and blank inputs visible when one of them fails.
    for (const Case& c : cases) EXPECT_EQ(NetScreens::TypedAddress(c.typed), c.address) << '"' << c.typed << '"';
}

TEST_F(NetScreensTest, OnlyAnAddressOfOnePhoneStartsAJoin) {
    menu->Show(menu->netJoinP, "netjoin", false);
    MenuUI::RunAll(menu->refreshNetJoin);
    engine::Button* connect = ButtonIn(menu->netJoinP, "BAĞLAN");
    // Kept as a pointer because the text changes to "BAĞLANIYOR..." below, after which a search
    // for the old text would find nothing.
    engine::Label* status = LabelWithText(menu->netJoinP, "ODA ARANIYOR...");
    ASSERT_NE(status, nullptr);
    // Not an address, the broadcast of this phone's own network, or nothing at all: the screen stays.
    for (const char* typed : {"192.168.1", "10.0.0.255", "255.255.255.255", "   "}) {
        menu->ipInput->SetText(typed);
        Press(connect);
        EXPECT_EQ(status->text, "ODA ARANIYOR...") << typed;
        EXPECT_EQ(lan->role, Net::Role::None) << typed;
        EXPECT_TRUE(sent.empty()) << typed;
    }
    menu->ipInput->SetText(" 10.0.0.1 ");
    Press(connect);
    EXPECT_EQ(status->text, "BAĞLANIYOR...");
    EXPECT_EQ(lan->role, Net::Role::Client);
    ASSERT_TRUE(lan->hostEp);
    EXPECT_EQ(*lan->hostEp, Ep("10.0.0.1", Net::Port));
    EXPECT_EQ(menu->ipInput->characterLimit, 15);
}

TEST_F(NetScreensTest, TheJoinScreenListsFourRoomsAndJoinsTheOnePressed) {
    menu->Show(menu->netJoinP, "netjoin", false);
    MenuUI::RunAll(menu->refreshNetJoin);
    // Stage names come from the catalogue, so renaming or adding stages does not break the
    // expected rows.
    const std::string kum(Stages::At(0).name), last(Stages::At(Stages::Count - 1).name);
    // A room of three with two in it; a stage index past the catalogue shows the last stage.
    Beacon("10.0.0.1", "VESKORIN|EV|2|0|1111|3");
    EXPECT_EQ(Shown(menu->netJoinP, "Rooms"), std::vector<std::string>{"EV   ·   2/3   ·   " + kum});
    EXPECT_NE(LabelWithText(menu->netJoinP, "BULUNAN ODALAR"), nullptr);
    Beacon("10.0.0.2", "VESKORIN|ALİ|1|63|2222");
    Beacon("10.0.0.3", "VESKORIN|CAN|4|1|3333|5");
    Beacon("10.0.0.4", "VESKORIN|EMRE|1|2|4444|2");
    Beacon("10.0.0.6", "VESKORIN|NUR|1|3|5555|4");
    const std::vector<std::string> rows = Shown(menu->netJoinP, "Rooms");
    ASSERT_EQ(rows.size(), 4u) << "five rooms in range, four rows";
    // This beacon ended after the session number, without a limit, and the row then shows 5
    // places.
    EXPECT_EQ(rows[1], "ALİ   ·   1/5   ·   " + last);
    // The rooms that fall silent leave the list.
    Advance(4.1f);
    // The newest beacon was heard just before the jump, so by now all five rooms have been silent
    // for at least 4.1 s.
    EXPECT_TRUE(Shown(menu->netJoinP, "Rooms").empty());
    EXPECT_NE(LabelWithText(menu->netJoinP, "ODA ARANIYOR..."), nullptr);

    Beacon("10.0.0.3", "VESKORIN|CAN|4|1|3333|5");
    // Only one room is listed at this point, so the first button under "Rooms" is the one for
    // 10.0.0.3.
    Press(menu->netJoinP->Find("Rooms")->GetComponentInChildren<engine::Button>());
    EXPECT_EQ(lan->role, Net::Role::Client);
    ASSERT_TRUE(lan->hostEp);
    // The beacon came from the beacon port, but the join goes to the same address on the game
    // port.
    EXPECT_EQ(*lan->hostEp, Ep("10.0.0.3", Net::Port));
    EXPECT_NE(LabelWithText(menu->netJoinP, "BAĞLANIYOR..."), nullptr);
    // The host's welcome takes the client into the lobby; a client never has the start button.
    From("10.0.0.3", Net::Port, "WELCOME|2|3333");
    EXPECT_EQ(menu->ShownName(), "netlobby");
    EXPECT_NE(LabelWithText(menu->netLobbyP, "ODAYA BAĞLANDIN. YARIŞI KURAN BAŞLATINCA BAŞLAR."), nullptr);
    EXPECT_FALSE(ButtonIn(menu->netLobbyP, "YARIŞI BAŞLAT")->GetNode().ActiveInHierarchy());
}

TEST_F(NetScreensTest, TheHostsLobbyFollowsMembersAsTheyComeAndGo) {
    const std::string car(Roster::Selected().name);
    // Set on the menu only. Pressing the button has to carry both values over to the session,
    // which is checked just below.
    menu->netLimit = 3;
    menu->netBots = 2;
    menu->ShowNetSetup();
    Press(ButtonIn(menu->freeP, "BAŞLA  ▶"));
    ASSERT_EQ(menu->ShownName(), "netlobby");
    EXPECT_EQ(lan->role, Net::Role::Host);
    EXPECT_EQ(lan->limit, 3);
    EXPECT_EQ(lan->bots, 2);
    EXPECT_FALSE(menu->netSetup);
    engine::Button* start = ButtonIn(menu->netLobbyP, "YARIŞI BAŞLAT");
    ASSERT_NE(start, nullptr);
    // Reads the card again at each call, so every check sees the list as it stands at that moment.
    auto players = [&] { return Shown(menu->netLobbyP, "Players"); };
    const std::string host = "1.   DERYA   ·   " + car + "   (KURUCU)";

    // Alone: the host's own row in the accent colour, empty places faint, and no start yet.
    EXPECT_NE(LabelWithText(menu->netLobbyP, "ODA ADRESİ:  10.0.0.5"), nullptr);
    // The card has five rows whatever the limit. This room takes three, and rows 4 and 5 are still
    // listed as empty.
    EXPECT_EQ(players(), (std::vector<std::string>{host, "2.   -", "3.   -", "4.   -", "5.   -"}));
    EXPECT_EQ(LabelWithText(menu->netLobbyP, host)->color, UiKit::Accent);
    EXPECT_FLOAT_EQ(LabelWithText(menu->netLobbyP, "2.   -")->color.a, 0.3f);
    EXPECT_TRUE(start->GetNode().ActiveInHierarchy());
    EXPECT_FALSE(start->IsInteractable());
    EXPECT_EQ(LabelOf(start), "EN AZ 2 KİŞİ GEREK");
    Press(start);
    EXPECT_EQ(starts, 0);
    // Bots are counted apart from the players: the host alone is 1 of 3, with the 2 bots beside
    // it.
    EXPECT_NE(Shown(menu->netLobbyP, "Summary")[0].find("1/3 oyuncu   ·   2 bot"), std::string::npos);

    From("10.0.0.7", 40001, "JOIN|ALİ|Dakar|-1|-1");
    From("10.0.0.8", 40002, "JOIN|CAN|Dakar|-1|-1");
    const std::string dakar(Roster::Get("Dakar").name);
    EXPECT_EQ(players(), (std::vector<std::string>{host, "2.   ALİ   ·   " + dakar, "3.   CAN   ·   " + dakar,
                                                   "4.   -", "5.   -"}));
    EXPECT_EQ(LabelWithText(menu->netLobbyP, "2.   ALİ   ·   " + dakar)->color, (engine::Color{1, 1, 1, 1}));
    // The host and the two who joined fill the room: 1 + 2 = 3.
    EXPECT_NE(Shown(menu->netLobbyP, "Summary")[0].find("3/3 oyuncu"), std::string::npos);
    EXPECT_EQ(LabelOf(start), "YARIŞI BAŞLAT");
    EXPECT_TRUE(start->IsInteractable());

    // The first one leaves: the list closes up by id order.
    From("10.0.0.7", 40001, "BYE|1");
    // The number in front is the place in the list, so CAN moves up from 3 to 2 when ALİ leaves.
    EXPECT_EQ(players(), (std::vector<std::string>{host, "2.   CAN   ·   " + dakar, "3.   -", "4.   -", "5.   -"}));
    Press(start);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(lan->started);

    // Back out of the lobby: the session ends and the others are told.
    menu->ShowNetLobby();
    // Emptied first, so that sent[0] below is the first datagram caused by leaving. Its 0 is the
    // host's own id, the one a client takes to mean that the room has closed.
    sent.clear();
    EXPECT_TRUE(menu->PressBack());
    EXPECT_EQ(menu->ShownName(), "netmenu");
    EXPECT_EQ(lan->role, Net::Role::None);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].second, "BYE|0");
}

TEST_F(NetScreensTest, ALockedCarOpensNoRoomAndTheBackKeyLeavesTheSetUp) {
    // Looks for the first locked car instead of naming one, so the test holds when the roster or
    // its thresholds change. The loop stops as soon as one is found.
    int locked = -1;
    for (int i = 0; i < Roster::Count && locked < 0; ++i)
        if (!Roster::All[size_t(i)].IsUnlocked()) locked = i;
    ASSERT_GE(locked, 0);
    menu->ShowNetSetup();
    menu->garageIndex = locked;
    // The index was written directly, past the menu's own car buttons, so the page has to be
    // refreshed by hand.
    MenuUI::RunAll(menu->refreshFree);
    Press(ButtonIn(menu->freeP, "BAŞLA  ▶"));
    EXPECT_EQ(menu->ShownName(), "free");
    EXPECT_EQ(lan->role, Net::Role::None);
    EXPECT_TRUE(menu->netSetup);
    EXPECT_TRUE(menu->PressBack());
    // The set-up and the free race share the page called "free". With netSetup on, the back key
    // leads to the LAN menu and clears the flag on the way.
    EXPECT_EQ(menu->ShownName(), "netmenu");
    EXPECT_FALSE(menu->netSetup);
}

TEST_F(NetScreensTest, TheFreeRaceOpenedAfterARoomsSetUpIsTheFreeRaceAgain) {
    menu->ShowNetSetup();
    ASSERT_EQ(LabelOf(ButtonIn(menu->freeP, "BAŞLA  ▶")), "ODAYI AÇ  ▶");
    menu->ShowFree();  // as the race menu's tile does, the set-up left without its back button
    EXPECT_FALSE(menu->netSetup);
    EXPECT_EQ(LabelOf(ButtonIn(menu->freeP, "BAŞLA  ▶")), "BAŞLA  ▶");
    EXPECT_EQ(menu->freeTitle->text, "SERBEST MOD");
}

TEST_F(NetScreensTest, AClientFollowsTheHostsListInTheLobby) {
    JoinedAsClient();
    ASSERT_EQ(menu->ShownName(), "netlobby");
    const std::string dakar(Roster::Get("Dakar").name);
    const std::vector<std::string> two{"1.   EV   ·   " + dakar + "   (KURUCU)", "2.   DERYA   ·   " + dakar,
                                       "3.   -", "4.   -", "5.   -"};
    EXPECT_EQ(Shown(menu->netLobbyP, "Players"), two);
    EXPECT_EQ(LabelWithText(menu->netLobbyP, two[1])->color, UiKit::Accent) << "this phone's own row";
    EXPECT_NE(Shown(menu->netLobbyP, "Summary")[0].find("2/4 oyuncu"), std::string::npos);
    // The host sends the whole list each time, not just the newcomer, so the two earlier members
    // are repeated here.
    From("10.0.0.1", Net::Port,
         "LOBBY|4321|3|2|1|0,EV,Dakar,-1,-1,-;1,DERYA,Dakar,-1,-1,10.0.0.5_40000;2,NUR,Dakar,-1,-1,10.0.0.9_1;|4|0|0|77");
    EXPECT_EQ(Shown(menu->netLobbyP, "Players")[2], "3.   NUR   ·   " + dakar);
}

TEST_F(NetScreensTest, AClosedRoomSendsTheClientBackAndSaysWhyOnce) {
    struct Case {
        const char* why;
        std::function<void()> close;
    };
    const std::vector<Case> cases{
        {"ODA DOLU YA DA YARIŞ BAŞLADI", [this] { From("10.0.0.1", Net::Port, "FULL"); }},
        {"ODAYI KURAN ÇIKTI", [this] { From("10.0.0.1", Net::Port, "BYE|0"); }},
        {"BAĞLANTI KOPTU", [this] { Advance(6.5f); }},
    };
    // Each round joins from scratch, because the previous one ended with the session's role back
    // at None.
    for (const Case& c : cases) {
        JoinedAsClient();
        ASSERT_EQ(menu->ShownName(), "netlobby") << c.why;
        c.close();
        EXPECT_EQ(lan->role, Net::Role::None) << c.why;
        // The client lands on the race menu, not on the LAN menu. The reason therefore has to be
        // kept until the LAN menu is next opened.
        EXPECT_EQ(menu->ShownName(), "racemenu") << c.why;
        EXPECT_EQ(OpenNetMenu(), c.why);
        // The first opening used the notice up, so opening the menu again finds the line empty.
        EXPECT_EQ(OpenNetMenu(), "") << "a notice is shown once";
    }
    // A room that cannot be joined at all (full) says so from the join screen too.
    menu->Show(menu->netJoinP, "netjoin", false);
    ASSERT_TRUE(menu->JoinTo("10.0.0.1"));
    // The refusal comes before any welcome, so the client is still on the join screen and was
    // never in the lobby.
    From("10.0.0.1", Net::Port, "FULL");
    EXPECT_EQ(menu->ShownName(), "racemenu");
    EXPECT_EQ(OpenNetMenu(), "ODA DOLU YA DA YARIŞ BAŞLADI");
}

}  // namespace
