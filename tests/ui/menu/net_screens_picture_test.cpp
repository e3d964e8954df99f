// The LAN screens drawn offscreen at 1920 x 1080 at their fullest, on a session whose datagrams go to
// nowhere: the LAN menu with a notice, the join screen with four rooms of long names, the host's lobby
// with five members of the longest names and bots, in Turkish and in German. Every label must be
// drawable and stay inside the screen. KARVELO_TEST_PICTURES=DIR keeps the pictures as PNG files.
#include <gtest/gtest.h>

#include <string>

#include "common/game_settings.h"
#include "engine/core/log.h"
#include "loc/loc.h"
#include "net/net.h"
#include "progress/profile.h"
#include "support/label_check.h"
#include "support/ui_fixture.h"
#include "ui/menu/menu_ui.h"

namespace {

using ui_test::ExpectReadable;
using ui_test::GlScreen;

engine::Endpoint Ep(uint32_t last, int port) { return {(10u << 24) | last, uint16_t(port)}; }

class NetScreenPicture : public ::testing::Test {
  protected:
    GlScreen s{1920, 1080};
    MenuUI* menu = nullptr;
    Net* lan = nullptr;

    void SetUp() override {
        if (!s.Ok()) GTEST_SKIP() << "no offscreen GL here";
        engine::Log::SetConsole(false);
        GameSettings::ResetFields();
        Net::interfaces = [] { return std::vector<engine::NetInterface>{}; };
        Profile::SetPlayerName("ŞİMŞEK AYGÜLİĞ");
        menu = MenuUI::Create();
        lan = &Net::Ensure();
        lan->clock = 5;
        lan->sendHook = [](const engine::Endpoint&, std::string_view) {};
    }
    void TearDown() override {
        Net::interfaces = engine::ListInterfaces;
        Net::LobbyChanged.Clear();
        Net::RoomsChanged.Clear();
        Net::Closed.Clear();
        Net::Notice.Clear();
        if (s.Ok()) Loc::Language(0);
    }
    void Picture(const std::string& name) {
        s.Draw(20);  // the fade-in is over after 0.2 s
        s.Keep("menu_" + name);
        ExpectReadable(s, menu->Shown(), name);
    }
    void All(const std::string& suffix) {
        menu->noticeText = "ODA DOLU YA DA YARIŞ BAŞLADI";
        menu->ShowNetMenu();
        Picture("netmenu" + suffix);

        lan->Stop(false);
        lan->rooms.clear();
        for (uint32_t i = 1; i <= 4; ++i)
            lan->ReceiveBeacon("VESKORIN|ĞÜZEL İPEK ŞAHİN|" + std::to_string(i) + "|" + std::to_string(10 + i) +
                                   "|12" + std::to_string(i) + "|5",
                               Ep(i, Net::BeaconPort), 5);
        lan->Tick(5);
        menu->Show(menu->netJoinP, "netjoin", false);
        MenuUI::RunAll(menu->refreshNetJoin);
        Picture("netjoin" + suffix);

        ASSERT_TRUE(lan->Host(9, 10, 3, 3, 10));
        for (uint32_t i = 1; i <= 4; ++i)
            lan->Receive("JOIN|ÇAĞLAYAN GÜNEŞÖZ|Dakar|-1|-1", Ep(20 + i, 40000), 5);
        menu->ShowNetLobby();
        Picture("netlobby" + suffix);
    }
};

TEST_F(NetScreenPicture, EveryLanScreenAtItsFullest) {
    All("");
    Loc::Language(2);
    All("_de");
}

}  // namespace
