// The scripted player's file: one timed action a line, "SECONDS ACTION ARGS", read into a list the
// player replays. Bad lines are reported with their number and left out; the rest still runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

struct InputAction {
    enum class Kind { Tap, Press, Field, Key, Hold, Text, Shot, Quit, Wait };
    int line = 0;     // in the file, from 1
    double at = 0;    // engine real seconds from start-up
    Kind kind = Kind::Quit;
    engine::Vec2 point{0};  // Tap: design coordinates of the 1920 x 1080 canvas, origin top left
    std::string text;       // Press, Field, Wait: the label; Text: what is typed; Shot: the file; Key, Hold: the key's name
    int scancode = 0;       // Key, Hold
    double seconds = 0;     // Hold: how long the key stays down; Wait: the longest wait
};

struct InputScript {
    std::vector<InputAction> actions;  // in file order; each runs once its time has come and the one before ran
    struct Problem {
        int line;
        std::string why;
    };
    std::vector<Problem> problems;  // lines left out, and why
};

const char* InputActionName(InputAction::Kind kind);

// Reads a script's text. Blank lines and lines starting with '#' are skipped. LABEL, STRING and FILE
// are the rest of the line (surrounding double quotes are taken off, so a text may keep its spaces).
InputScript ParseInputScript(std::string_view text);
// The file read and parsed; none when it cannot be read.
std::optional<InputScript> LoadInputScript(const std::string& path);
