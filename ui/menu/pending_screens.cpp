// The panels of the championship and LAN screens as far as they go today: each has
// its head and a way back, so every screen name can be shown and left.
#include "engine/core/node.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

engine::Node* MenuUI::BuildPending(const std::string& node, std::string_view title, std::function<void()> back) {
    engine::Node* p = NewPanel(node);
    Header(p, title, std::move(back));
    return p;
}



void MenuUI::ShowNetMenu() { Show(netMenuP, "netmenu", false); }
