// The command line in the game's style: switches are words ("-flat"); a switch's argument is the
// next word ("-out DIR").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::Args {

void Set(int argc, char** argv);
void Set(std::vector<std::string> words);
const std::vector<std::string>& All();

bool Has(std::string_view name);
// The word after the switch, when the switch is there and a word follows it.
std::optional<std::string> After(std::string_view name);
// The word after the switch read as a number; def when absent or not a number (logged).
float Float(std::string_view name, float def);  // NaN and infinities count as not a number
int Int(std::string_view name, int def);

// A switch the program knows, and whether a word after it is its value.
struct Switch {
    enum class Value { None, Required, Optional } value = Value::None;
    std::string_view name;
    std::string_view optional = "";  // for Optional: the words taken as its value, '|' between ("full|best")
};
// Logs one ARGS line for each word that is no known switch (nor a known switch's value) and for
// each switch whose required value is missing; returns how many there were. Nothing else changes:
// the program runs on with what it understood.
int Check(const std::vector<Switch>& known);

}  // namespace engine::Args
