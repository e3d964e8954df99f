// Where the files shipped with the game live: the folder "assets" beside the executable (generated
// assets are written there at build time), the installed data folder share/karvelo beside the
// binary's bin/ or games/ folder, or the folder named by the environment variable KARVELO_ASSETS.
#pragma once

#include <string>
#include <string_view>

namespace engine::Assets {

// The assets folder, ending in a slash. Looked up once: KARVELO_ASSETS, else "assets" beside the
// executable, else "assets" one folder up (where the test and tool programs sit below the build
// root), else "../share/karvelo" from the executable's folder (an installed package: /usr/games/karvelo
// reads /usr/share/karvelo, and so does a package unpacked anywhere else), else "assets/" relative to
// the working folder.
const std::string& Root();
// That lookup for a given KARVELO_ASSETS value (null or empty: unset) and executable folder (empty:
// unknown).
std::string LookUp(const char* env, const std::string& exeFolder);
// Tests point the lookup elsewhere; an empty root goes back to the lookup above.
void SetRoot(std::string root);
// Root() + name + extension, e.g. Path("Music/RacingGameMenu", ".wav").
std::string Path(std::string_view name, std::string_view extension);

}  // namespace engine::Assets
