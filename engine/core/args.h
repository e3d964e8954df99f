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
float Float(std::string_view name, float def);
int Int(std::string_view name, int def);

}  // namespace engine::Args
