// Race times as the player reads them: minutes and seconds with one decimal, "01:23.2".
#pragma once

#include <string>

// Rounded to the tenth before minutes and seconds are split, so 59.96 s reads 01:00.0, never 00:60.0.
// Negative and non-finite times read as 00:00.0.
std::string FormatRaceTime(float seconds);
