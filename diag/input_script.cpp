// Parsing the scripted player's lines: the time, the action word, and the action's arguments, each
// checked so a typo shows as one clear line instead of a strange replay.
#include "diag/input_script.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/platform/event_injection.h"

namespace {

// The limit for waits as well as holds, in seconds. The messages in Parse spell out 3600 and have
// to change with it.
constexpr double kLongestHold = 3600;

bool Space(char c) {
    return c == ' ' || c == '\t';
}

// The carriage return is stripped because the file is read as binary: lines ending in CR LF still
// carry it here.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (Space(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (Space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The next word, and the rest after the spaces that follow it.
std::string_view Word(std::string_view& s) {
    // Takes the word off the front of s: "2.5  tap 960 540" gives "2.5" and leaves "tap 960 540".
    // At the end of the line the word is empty, which the callers report as a missing argument.
    size_t n = 0;
    while (n < s.size() && !Space(s[n])) ++n;
    std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    while (!s.empty() && Space(s.front())) s.remove_prefix(1);
    return w;
}

std::optional<double> Number(std::string_view w) {
    double v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The whole word has to be the number: "1.5s", "+2" and an empty word are refused. from_chars
    // does read "inf" and "nan", so those are turned away separately.
    if (ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Removes one pair of quotes around the whole text; a lone quote stays as it is. As the line was
// trimmed before, quotes are the way to give a text spaces at its ends.
std::string_view Unquoted(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

bool EndsWithPng(std::string_view s) {
    // Five is the shortest that has a name before the ending: ".png" alone is no file name.
    if (s.size() < 5) return false;
    std::string tail(s.substr(s.size() - 4));
    // tolower is undefined for negative values, which a plain char can have in a non-ASCII name,
    // hence the cast.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

struct Kinds {
    const char* name;
    InputAction::Kind kind;
};
// Read in both directions: Parse looks up the word, InputActionName the kind. A new action needs a
// row here, a case in Parse and in the player's Start, and a mention in the message for unknown
// actions.
constexpr Kinds kKinds[] = {
    {"tap", InputAction::Kind::Tap},   {"press", InputAction::Kind::Press}, {"field", InputAction::Kind::Field},
    {"key", InputAction::Kind::Key},   {"hold", InputAction::Kind::Hold},   {"text", InputAction::Kind::Text},
    {"shot", InputAction::Kind::Shot}, {"quit", InputAction::Kind::Quit},   {"wait", InputAction::Kind::Wait},
};

// One line's action, or why it is not one.
std::optional<std::string> Parse(std::string_view line, InputAction& a) {
    // Success is the empty result; a string is the reason for refusing. The action is filled in as
    // the line is read, so after a failure it is half done and must be dropped, as
    // ParseInputScript does.
    const std::string_view timeWord = Word(line);
    const auto at = Number(timeWord);
    if (!at) return "\"" + std::string(timeWord) + "\" is not a time in seconds";
    if (*at < 0) return "the time " + std::string(timeWord) + " is before start-up";
    a.at = *at;
    const std::string_view actionWord = Word(line);
    bool known = false;
    for (const Kinds& k : kKinds)
        if (actionWord == k.name) {
            a.kind = k.kind;
            known = true;
        }
    if (!known) {
        if (actionWord.empty()) return std::string("no action after the time");
        return "unknown action \"" + std::string(actionWord) + "\" (tap, press, field, key, hold, text, shot, quit, wait)";
    }
    const std::string_view rest = line;  // trimmed at both ends already
    switch (a.kind) {
        case InputAction::Kind::Tap: {
            std::string_view args = rest;
            const auto x = Number(Word(args));
            const auto y = Number(Word(args));
            // What is left in args counts as an error too, so "tap 10 20 30" is refused; with "tap
            // 10" the second word is empty and y is missing. Points off the canvas are not
            // checked.
            if (!x || !y || !args.empty()) return std::string("tap wants X Y, two numbers");
            a.point = {float(*x), float(*y)};
            return std::nullopt;
        }
        case InputAction::Kind::Press:
        case InputAction::Kind::Field:
        case InputAction::Kind::Text:
            a.text = std::string(Unquoted(rest));
            // Tested after the quotes are gone, so a pair of quotes with nothing between them is
            // refused as well.
            if (a.text.empty())
                return std::string(InputActionName(a.kind)) +
                       (a.kind == InputAction::Kind::Text ? " wants the text to type" : " wants a label");
            return std::nullopt;
        case InputAction::Kind::Key:
            a.text = std::string(Unquoted(rest));
            if (a.text.empty()) return std::string("key wants a key name");
            a.scancode = engine::ScancodeFromKeyName(a.text);
            // Scancode 0 is SDL's value for an unknown key.
            if (a.scancode == 0) return "\"" + a.text + "\" is not an SDL key name";
            return std::nullopt;
        case InputAction::Kind::Hold: {
            // The name may hold spaces ("Left Shift"): the seconds are the last word.
            const size_t cut = rest.find_last_of(" \t");
            // With hold "Left Shift" 2.5 the cut is the blank before 2.5, and the name is what
            // remains in front, without its quotes. A single word has no blank and so lacks one of
            // the two arguments.
            if (cut == std::string_view::npos) return std::string("hold wants NAME SECONDS");
            const auto s = Number(rest.substr(cut + 1));
            a.text = std::string(Unquoted(Trim(rest.substr(0, cut))));
            if (!s || *s <= 0 || *s > kLongestHold) return std::string("hold wants seconds above 0 and up to 3600");
            a.seconds = *s;
            a.scancode = engine::ScancodeFromKeyName(a.text);
            if (a.scancode == 0) return "\"" + a.text + "\" is not an SDL key name";
            return std::nullopt;
        }
        case InputAction::Kind::Wait: {
            // As with hold, the label may hold spaces and the seconds are the last word.
            const size_t cut = rest.find_last_of(" \t");
            if (cut == std::string_view::npos) return std::string("wait wants LABEL SECONDS");
            const auto s = Number(rest.substr(cut + 1));
            a.text = std::string(Unquoted(Trim(rest.substr(0, cut))));
            // An empty label could never show up, and the replay would only fail once the time ran
            // out, so it is refused here.
            if (!s || *s <= 0 || *s > kLongestHold || a.text.empty())
                return std::string("wait wants a label and seconds above 0 and up to 3600");
            a.seconds = *s;
            return std::nullopt;
        }
        case InputAction::Kind::Shot:
            a.text = std::string(Unquoted(rest));
            if (!EndsWithPng(a.text)) return std::string("shot wants a FILE.png");
            return std::nullopt;
        case InputAction::Kind::Quit:
            if (!rest.empty()) return std::string("quit takes nothing after it");
            return std::nullopt;
    }
    // Each kind above returns from its own case; this is reached only by one that has a row in the
    // table but no case.
    return std::string("unreadable");
}

}  // namespace

const char* InputActionName(InputAction::Kind kind) {
    // A scan of the few rows will do, as this serves only messages. A kind without a row shows as
    // "?".
    for (const Kinds& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

InputScript ParseInputScript(std::string_view text) {
    InputScript script;
    int number = 0;
    // Running up to and including the size takes in a last line without a newline: in "a\nb" the
    // second line starts at 2 and ends at 3, and pos = 4 stops the loop. A text that ends in a
    // newline gives one more, empty line, which is skipped.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Blank and comment lines are counted too, so the numbers in the log match those in an
        // editor.
        ++number;
        // A # starts a comment only at the front of the line; further on it belongs to the action,
        // for example to a text to type.
        if (line.empty() || line.front() == '#') continue;
        InputAction a;
        a.line = number;
        // Actions keep the order of the file and are not sorted by time. The player stops at the
        // first that isn't due, so a line with an earlier time below a later one runs right after
        // it.
        if (auto why = Parse(line, a))
            script.problems.push_back({number, std::move(*why)});
        else
            script.actions.push_back(std::move(a));
    }
    return script;
}

std::optional<InputScript> LoadInputScript(const std::string& path) {
    std::error_code ec;
    // The form with an error code doesn't throw: a path that can't be examined counts as no file.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;  // missing, or a folder
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    // Only a real read error fails here. An empty file gives a script without actions, which is
    // valid.
    if (in.bad()) return std::nullopt;
    return ParseInputScript(all.str());
}
