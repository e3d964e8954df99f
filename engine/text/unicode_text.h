// UTF-8 decoding and the few character classes line breaking and font fallback need.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::text {

// Appends the text's code points and the byte offset each starts at. Tabs become spaces; other
// control characters (carriage returns included) are dropped; bad sequences become U+FFFD.
// Returns the number of bad sequences met.
int DecodeUtf8(std::string_view s, std::vector<uint32_t>& codepoints, std::vector<uint32_t>& offsets);

bool IsHangul(uint32_t c);
// Spaces a line may break at (not the no-break ones).
bool IsBreakSpace(uint32_t c);
// Chinese characters and kana, between which lines may break without a space.
bool IsCjkBreakable(uint32_t c);
// Closing punctuation and small kana that must not start a line; opening marks that must not end one.
bool NoBreakBefore(uint32_t c);
bool NoBreakAfter(uint32_t c);
// Code points that never need a glyph of their own for fallback (joiners, variation selectors).
bool IsIgnorableForCoverage(uint32_t c);

}  // namespace engine::text
