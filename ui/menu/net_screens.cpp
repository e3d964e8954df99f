// The LAN screens: the LAN menu with its host and join cards, the join screen (rooms heard by their
// beacons and a typed address) and the lobby. They drive the LAN session and follow its events; the
// race itself starts from the session's start event, which the game flow handles.
#include "ui/menu/net_screens.h"

#include <algorithm>
#include <array>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"
#include "vehicle/roster.h"
#include "world/stages.h"
#include "world/time_of_day.h"
#include "world/weather.h"

using engine::Color;

namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kFaint{1, 1, 1, 0.3f};
constexpr const char* kSep = "   ·   ";
constexpr size_t kMaxTyped = 15;  // "255.255.255.255"

// Returns null for a null button or one without a "Label" child, so callers either test the result
// or hand it to SetText, which accepts null.
engine::Label* LabelOf(engine::Button* b) {
    engine::Node* n = b ? b->GetNode().Find("Label") : nullptr;
    return n ? n->GetComponent<engine::Label>() : nullptr;
}

// The refresh functions rewrite every text on each session event, so an unchanged text is left
// alone to spare the label needless work.
void SetText(engine::Label* l, const std::string& t) {
    if (l && l->text != t) l->SetText(t);
}

// The result is a view into the caller's text and is valid only as long as that text. A text of
// blanks alone gives an empty view.
std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// ---- texts ------------------------------------------------------------------------------------------

std::string NetScreens::RoomRow(const Net::Room& room) {
    // Gives name, players/limit and stage, such as "ODA   ·   2/6   ·   " and the stage name. The
    // stage number comes from another phone's beacon, so it is clamped before the lookup.
    return room.name + kSep + std::to_string(room.players) + "/" + std::to_string(room.limit) + kSep +
           std::string(Stages::At(Stages::Clamp(room.stage)).name);
}

// The index counts from zero and the row from one, so index 1 without a member gives "2.   -". Id
// 0 is the host, who gets the "(KURUCU)" mark.
std::string NetScreens::MemberRow(int index, const Net::Peer* member) {
    std::string row = std::to_string(index + 1) + ".   ";
    if (!member) return row + "-";
    row += member->name + kSep + std::string(Roster::Get(member->car).name);
    if (member->id == 0) row += "   (KURUCU)";
    return row;
}

std::string NetScreens::Summary(const Net& n) {
    // Weather, time of day and stage are brought into range before they index their tables, so an
    // odd value from the session shows the nearest entry instead of reading outside the table.
    const size_t weather = size_t(std::clamp(n.weather, 0, int(Weather::Names.size()) - 1));
    const int tod = std::clamp(n.tod, 0, int(TimeOfDay::All.size()) - 1);
    std::string s = std::string(Stages::At(Stages::Clamp(n.stage)).name) + kSep + std::to_string(n.laps) +
                    " tur" + kSep + std::string(TimeOfDay::At(tod).name) + kSep +
                    std::string(Weather::Names[weather]) + kSep + std::to_string(n.peers.size()) + "/" +
                    std::to_string(n.limit) + " oyuncu";
    // The bots are named only when there are some; otherwise the line ends with the player count.
    if (n.bots > 0) s += kSep + std::to_string(n.bots) + " bot";
    return s;
}

std::optional<std::string> NetScreens::TypedAddress(std::string_view typed) {
    auto addr = engine::Endpoint::ParseAddr(TrimBlanks(typed));
    if (!addr) return std::nullopt;
    const uint32_t first = *addr >> 24;
    // Nobody answers at "this network" (0.x.x.x); multicast, the reserved block and the limited
    // broadcast would send the join requests to every phone around, not to one host.
    if (first == 0 || first >= 224) return std::nullopt;
    return engine::Endpoint{*addr, 0}.AddrText();
}

// ---- the notice --------------------------------------------------------------------------------------

void NetNoticeHook::OnEnable() {
    // Init supplies both pointers after AddComponent, so an enable that comes before it does
    // nothing and the waiting text is kept.
    if (!menu || !t) return;
    menu->RefreshNetNotice(t);
    menu->noticeText.clear();  // shown once
}

// Only copies the text to the label. Clearing it is left to the hook, so calling this by itself
// does not use the notice up.
void MenuUI::RefreshNetNotice(engine::Label* label) {
    if (label) label->SetText(noticeText);
}

// ---- the LAN menu ------------------------------------------------------------------------------------

engine::Node* MenuUI::BuildNetMenu() {
    engine::Node* p = NewPanel("NetMenu");
    Header(p, "ÇOK OYUNCULU", [this] { ShowRaceMenu(); });
    net_.notice = Label(p, "", 40, UiKit::Accent, 80, 150, 1760, 60);
    Squeeze(net_.notice, 24);
    Label(p, "Aynı Wi-Fi'a ya da bir telefonun açtığı hotspot'a bağlanın. İnternet gerekmez.", 32, Dim, 80,
          214, 1760, 50, engine::TextAlign::MiddleLeft, engine::FontStyle::Regular);

    struct Side {
        const char* node;
        float x;
        const Color* edge;
        const char* title;
        const char* text;
        bool primary;
        std::function<void()> click;
    };
    const Side sides[] = {
        {"Host", 80, &UiKit::Accent, "ODA KUR",
         "Odayı sen kurarsın, 5 kişiye kadar katılır. Yarışı sen başlatırsın.", true, [this] { ShowNetSetup(); }},
        {"Join", 980, &UiKit::Cyan, "ODAYA KATIL", "Yakındaki odaları bulur, birini seçersin.", false,
         [this] { ShowNetJoin(); }},
    };
    for (const Side& side : sides) {
        engine::Image* card = Card(p, side.node, side.x, 300, 860, 560, side.edge);
        // Only the join card starts past 900. Its right edge, 980 + 860 = 1840, stays 80 from the
        // screen's edge on any width, as the host card does on the left.
        if (side.x > 900) Right(card->Rect());
        engine::Node* c = &card->GetNode();
        engine::Label* title = Label(c, side.title, 64, *side.edge, 50, 60, 760, 90);
        Squeeze(title, 36);
        engine::Label* text = Label(c, side.text, 36, kWhite, 50, 180, 760, 220, engine::TextAlign::UpperLeft,
                                    engine::FontStyle::Regular);
        Squeeze(text, 22);
        // Both buttons use the card's own coordinates: 420 down and 100 high, which leaves 40 to
        // the bottom of the 560-high card.
        if (side.primary)
            UiKit::Primary(c, side.title, TL, {50, -420}, {760, 100}, side.click, 42);
        else
            UiKit::Btn(c, side.title, TL, {50, -420}, {760, 100}, side.click, 42);
    }
    // Sits on the panel itself, so each time the panel is enabled the waiting notice is moved to
    // the label, or the label is blanked when there is none.
    p->AddComponent<NetNoticeHook>()->Init(this, net_.notice);
    return p;
}

void MenuUI::ShowNetMenu() { Show(netMenuP, "netmenu", false); }

// ---- the join screen ---------------------------------------------------------------------------------

engine::Node* MenuUI::BuildNetJoin() {
    engine::Node* p = NewPanel("NetJoin");
    Header(p, "ODAYA KATIL", [this] {
        // Leaving the screen ends the session, whether it was still searching or already
        // connecting.
        Net::Stop();
        ShowNetMenu();
    });
    net_.status = Label(p, "", 40, UiKit::Cyan, 80, 150, 1760, 70);

    engine::Node* rooms = &Card(p, "Rooms", 80, 240, 1060, 740)->GetNode();
    for (size_t i = 0; i < net_.rooms.size(); ++i) {
        // Rows are 140 high and 172 apart, so the fourth runs from 556 to 696 inside the 740-high
        // card. The press looks up roomIps[i] when it happens, so a row follows the latest refresh
        // without being wired again.
        net_.rooms[i] = Btn(rooms, "", 40, 40 + 172 * float(i), 980, 140, [this, i] {
            if (!net_.roomIps[i].empty()) JoinTo(net_.roomIps[i]);
        }, 38);
        if (engine::Label* l = LabelOf(net_.rooms[i])) Squeeze(l, 22);
    }

    engine::Image* ipCard = Card(p, "Ip", 1170, 240, 670, 740, &UiKit::Cyan);
    // Ends at 1170 + 670 = 1840, so it is held 80 from the right edge like the join card of the
    // LAN menu.
    Right(ipCard->Rect());
    engine::Node* c = &ipCard->GetNode();
    engine::Label* line = Label(c, "Oda görünmüyorsa odayı kuranın ekranındaki adresi yaz:", 34, kWhite, 40, 50,
                                590, 170, engine::TextAlign::UpperLeft, engine::FontStyle::Regular);
    Squeeze(line, 22);
    engine::Image* box = UiKit::Img(c, "Input", TL, {40, -260}, {590, 110}, {1, 1, 1, 0.12f}, UiKit::Rounded(), true);
    box->type = engine::ImageType::Sliced;
    engine::Node* b = &box->GetNode();
    engine::Label* text = UiKit::Txt(b, "Text", "", 52, engine::TextAlign::MiddleCenter, kWhite, CC, {0, 0},
                                     {550, 110});
    Upright(text);
    engine::Label* hint = UiKit::Txt(b, "Placeholder", "192.168.43.1", 48, engine::TextAlign::MiddleCenter,
                                     {1, 1, 1, 0.35f}, CC, {0, 0}, {550, 110}, engine::FontStyle::Italic);
    ipInput = b->AddComponent<engine::InputField>();
    ipInput->targetGraphic = box;
    ipInput->textComponent = text;
    ipInput->placeholder = hint;
    ipInput->characterLimit = int(kMaxTyped);
    ipInput->onEndEdit = [](const std::string&) {};
    UiKit::Primary(c, "BAĞLAN", TL, {40, -420}, {590, 100}, [this] {
        if (ipInput->Focused()) ipInput->Unfocus();
        const std::string_view typed = TrimBlanks(ipInput->Text());
        // A blank box does nothing. A refused address is only logged by JoinTo, and the typed text
        // stays for correction.
        if (!typed.empty()) JoinTo(typed);
    }, 42);

    refreshNetJoin.push_back([this] { RefreshNetJoin(); });
    return p;
}

// Rewrites the whole screen from the session, and copes with there being none. A pending
// connection outranks the list in the status line: a client that has not joined yet sees
// "BAĞLANIYOR..." even when rooms are known.
void MenuUI::RefreshNetJoin() {
    const Net* n = Net::I;
    const bool connecting = n && n->role == Net::Role::Client && !n->joined;
    const bool any = n && !n->rooms.empty();
    SetText(net_.status, connecting ? "BAĞLANIYOR..." : any ? "BULUNAN ODALAR" : "ODA ARANIYOR...");
    // The first four rooms in the session's own order; the rows without one are hidden.
    std::array<const Net::Room*, 4> shown{};
    // The pointers lead into the session's own map and are used only within this call. The rows
    // index shown directly, so there must be no more than four of them.
    if (n) {
        size_t k = 0;
        for (auto it = n->rooms.begin(); it != n->rooms.end() && k < shown.size(); ++it) shown[k++] = &it->second;
    }
    for (size_t i = 0; i < net_.rooms.size(); ++i) {
        net_.rooms[i]->GetNode().SetActive(shown[i] != nullptr);
        // A hidden row's address is emptied along with it, and the row's press handler does
        // nothing for an empty address.
        net_.roomIps[i] = shown[i] ? shown[i]->ip : std::string();
        if (shown[i]) SetText(LabelOf(net_.rooms[i]), NetScreens::RoomRow(*shown[i]));
    }
}

void MenuUI::ShowNetJoin() {
    // The search is started first, so that the refresh and then the opened screen reflect the new
    // state.
    Net::Ensure().Browse();
    RunAll(refreshNetJoin);
    Show(netJoinP, "netjoin", false);
}

// Serves both the room rows and the typed address. All checks come before the session is touched,
// so a refused address leaves the current state alone. True means only that the attempt has begun;
// the move to the lobby comes later, from the LobbyChanged handler in WireNet.
bool MenuUI::JoinTo(std::string_view ip) {
    const std::optional<std::string> addr = NetScreens::TypedAddress(ip);
    if (!addr) {
        engine::Log::Info("LAN|\"{}\" is not a phone's address; nothing joined", std::string(ip.substr(0, kMaxTyped)));
        return false;
    }
    // A directed broadcast of this phone's own network reaches everyone on it, like the limited one.
    const uint32_t value = *engine::Endpoint::ParseAddr(*addr);
    for (uint32_t b : Net::BroadcastAddresses())
        if (b == value) {
            engine::Log::Info("LAN|{} is a broadcast address; nothing joined", *addr);
            return false;
        }
    if (!Net::Ensure().Join(*addr)) return false;
    engine::Log::Info("LAN|joining {} from the join screen", *addr);
    // Brings up "BAĞLANIYOR...". The ip argument may view a roomIps entry that this refresh
    // rewrites, so it must not be read from here on.
    RunAll(refreshNetJoin);
    return true;
}

// ---- the lobby ---------------------------------------------------------------------------------------

engine::Node* MenuUI::BuildNetLobby() {
    engine::Node* p = NewPanel("NetLobby");
    Header(p, "ODA", [this] {
        Net::Stop();  // the others hear "BYE"
        ShowNetMenu();
    });
    net_.address = Label(p, "", 40, UiKit::Cyan, 80, 150, 1760, 70);
    Squeeze(net_.address, 24);

    engine::Node* players = &Card(p, "Players", 80, 240, 1760, 570, &UiKit::Accent)->GetNode();
    for (size_t i = 0; i < net_.members.size(); ++i) {
        // Bands are 96 high with a gap of 10, and each label is 76 high, centred in its band: row
        // 1 spans 136 to 232 and its text 146 to 222.
        const float y = 30 + 106 * float(i);
        UiKit::Img(players, "Row" + std::to_string(i), TL, {20, -y}, {1720, 96},
                   {1, 1, 1, i % 2 == 0 ? 0.08f : 0.03f});
        net_.members[i] = Label(players, "", 42, kWhite, 50, y + 10, 1660, 76);
        Squeeze(net_.members[i], 24);
    }

    engine::Node* summary = &Card(p, "Summary", 80, 840, 1180, 160)->GetNode();
    net_.summary = Label(summary, "", 32, kWhite, 30, 20, 1120, 120, engine::TextAlign::MiddleLeft);
    Squeeze(net_.summary, 20);

    net_.start = UiKit::Primary(p, "YARIŞI BAŞLAT", BRc, {-80, 80}, {540, 110}, [this] {
        Net* n = Net::I;
        // Tested again at the press, because the session may have ended or lost a player since the
        // button was last refreshed. The host counts as a peer, so more than one means at least
        // one guest.
        if (n && n->role == Net::Role::Host && n->peers.size() > 1) n->StartRace();
    }, 42);
    net_.startLabel = LabelOf(net_.start);
    if (net_.startLabel) Squeeze(net_.startLabel, 22);

    refreshNetLobby.push_back([this] { RefreshNetLobby(); });
    return p;
}

// Rebuilds the lobby from the session. The host sees the address to pass on; anyone else sees the
// text about waiting for the host.
void MenuUI::RefreshNetLobby() {
    const Net* n = Net::I;
    const bool host = n && n->role == Net::Role::Host;
    SetText(net_.address, host ? "ODA ADRESİ:  " + Net::LocalAddress()
                               : std::string("ODAYA BAĞLANDIN. YARIŞI KURAN BAŞLATINCA BAŞLAR."));
    // Sorted() gives a list that is held here for the whole loop, since m points into it. Without
    // a session the list is empty, so m is null and n is not read for the colour.
    const std::vector<Net::Peer> members = n ? n->Sorted() : std::vector<Net::Peer>{};
    for (size_t i = 0; i < net_.members.size(); ++i) {
        const Net::Peer* m = i < members.size() ? &members[i] : nullptr;
        SetText(net_.members[i], NetScreens::MemberRow(int(i), m));
        // An empty place is faint, this phone's own player has the accent colour and the others
        // are white.
        net_.members[i]->color = !m ? kFaint : m->id == n->myId ? UiKit::Accent : kWhite;
    }
    SetText(net_.summary, n ? NetScreens::Summary(*n) : std::string());
    // Guests do not see the start button at all. A host alone sees it disabled, with its label
    // saying that two players are needed.
    net_.start->GetNode().SetActive(host);
    const bool ready = host && n->peers.size() > 1;
    net_.start->interactable = ready;
    SetText(net_.startLabel, ready ? "YARIŞI BAŞLAT" : "EN AZ 2 KİŞİ GEREK");
}

void MenuUI::ShowNetLobby() {
    RunAll(refreshNetLobby);
    Show(netLobbyP, "netlobby", false);
}

// ---- the session's events -----------------------------------------------------------------------------

void MenuUI::WireNet() {
    // The same event serves two screens. A client on the join screen moves to the lobby once
    // joined is set; on the lobby it only refreshes the texts. On other screens it is ignored, so
    // the player is not pulled out of them.
    net_.tokens[0] = Net::LobbyChanged.Add([this] {
        if (shownName_ != "netlobby" && shownName_ != "netjoin") return;
        if (Net::I && Net::I->joined && shownName_ != "netlobby")
            ShowNetLobby();
        else
            RunAll(refreshNetLobby);
    });
    net_.tokens[1] = Net::RoomsChanged.Add([this] {
        // Skipping this elsewhere loses nothing, as ShowNetJoin refreshes the list before it opens
        // the screen.
        if (shownName_ == "netjoin") RunAll(refreshNetJoin);
    });
    // Only a room that closed under the LAN screens moves the player; the reason waits for the LAN
    // menu either way.
    net_.tokens[2] = Net::Closed.Add([this] {
        if (shownName_ == "netjoin" || shownName_ == "netlobby") ShowRaceMenu();
    });
    // Only stores the text, and a newer notice replaces one not yet shown. NetNoticeHook displays
    // it when the LAN menu is next enabled.
    net_.tokens[3] = Net::Notice.Add([this](const std::string& text) { noticeText = text; });
}

// The events belong to Net and the handlers hold this menu by pointer, so they must be removed
// before it is gone. Each token goes back to the event that gave it, in the order used by WireNet.
void MenuUI::OnDestroy() {
    Net::LobbyChanged.Remove(net_.tokens[0]);
    Net::RoomsChanged.Remove(net_.tokens[1]);
    Net::Closed.Remove(net_.tokens[2]);
    Net::Notice.Remove(net_.tokens[3]);
}
