// Where the fonts of the fallback chain live on this platform. Phones have no font service to ask,
// so this list is the one place that knows; a phone build points it at the fonts it ships.
#include <string>

#include "engine/text/font_library.h"

namespace engine {

FontSources PlatformFontSources() {
    const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-";
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans";
    FontSources s;
    auto set = [&s](FontSlot slot, std::array<std::string, kFontStyleCount> paths, int index) {
        for (int st = 0; st < kFontStyleCount; ++st) s.At(slot, FontStyle(st)) = {paths[size_t(st)], index};
    };
    // Regular, bold, italic, bold italic. The CJK collection has no italics (left empty, so they are
    // slanted from the upright faces); its face 0 draws Han characters the Japanese way, face 1 the
    // Korean way.
    set(FontSlot::Latin, {noto + "Regular.ttf", noto + "Bold.ttf", noto + "Italic.ttf", noto + "BoldItalic.ttf"}, 0);
    set(FontSlot::CjkJapanese, {cjk + "Regular.ttc", cjk + "Bold.ttc", "", ""}, 0);
    set(FontSlot::CjkKorean, {cjk + "Regular.ttc", cjk + "Bold.ttc", "", ""}, 1);
    set(FontSlot::Last, {dejavu + ".ttf", dejavu + "-Bold.ttf", dejavu + "-Oblique.ttf", dejavu + "-BoldOblique.ttf"},
        0);
    return s;
}

}  // namespace engine
