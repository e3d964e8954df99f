// Font size for a label's longest word, two points at a time from the largest.
#include "ui/fit_words.h"

#include <string_view>

#include "engine/core/node.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"

namespace {
size_t Characters(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
}  // namespace

void FitWords::Start() {
    if (!label.Get()) label = GetNode().GetComponent<engine::Label>();
}

void FitWords::Fit() {
    engine::Label* l = label.Get();
    if (!l || l->text == seen) return;
    seen = l->text;
    engine::UiRect* r = l->Rect();
    const float width = r ? r->GetRect().Width() : 0.0f;

    // The longest piece between spaces and line feeds, by characters; the first of equals.
    const std::string_view text = seen;
    std::string_view longest;
    size_t longestCount = 0;
    for (size_t i = 0; i <= text.size();) {
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
        const std::string_view piece = text.substr(i, j - i);
        const size_t n = Characters(piece);
        if (n > longestCount) {
            longest = piece;
            longestCount = n;
        }
        i = j + 1;
    }

    // Measured in canvas units already, so no division by the screen's pixels per unit.
    int size = maxSize;
    for (; size > minSize; size -= 2)
        if (l->Measure(longest, float(size)).x <= width) break;
    l->fontSize = size;
}
