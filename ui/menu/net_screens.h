// The texts of the LAN screens, kept apart from the panels so the rules can be checked alone: a room
// row of the join screen, a member row and the summary of the lobby, and what a typed address may be.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/net.h"

namespace NetScreens {

// "HOST   ·   2/3   ·   STAGE" (the stage index clamped to the catalogue).
std::string RoomRow(const Net::Room& room);
// "2.   NAME   ·   CAR" with "   (KURUCU)" for the host; "3.   -" for an empty place (member none).
std::string MemberRow(int index, const Net::Peer* member);
// "STAGE   ·   2 tur   ·   TIME   ·   WEATHER   ·   1/5 oyuncu" and "   ·   3 bot" when bots race.
std::string Summary(const Net& session);
// The address a typed text stands for: blanks around it dropped, four decimal parts of 0..255, and a
// single phone's address (no "0.x.x.x", multicast, reserved or limited broadcast); none otherwise.
std::optional<std::string> TypedAddress(std::string_view typed);

}  // namespace NetScreens
