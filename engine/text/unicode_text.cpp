// Hand-written so the engine needs no Unicode library; the ranges cover the game's twelve languages.
#include "engine/text/unicode_text.h"

namespace engine::text {

// Turns UTF-8 text into code points with their byte offsets, and sorts code points into the
// classes that line breaking and glyph fallback ask about. DecodeUtf8 appends to both vectors in
// step, so equal indices match as long as the vectors came in with equal lengths. A dropped
// character adds to neither, so the offsets can skip bytes. The class tests share no state, and
// one code point can be in several: U+3000 is both a break space and CJK breakable.
int DecodeUtf8(std::string_view s, std::vector<uint32_t>& codepoints, std::vector<uint32_t>& offsets) {
    int bad = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const size_t start = i;
        uint32_t c = p[i];
        int extra = 0;
        uint32_t minimum = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, minimum = 0x10000;
        } else {
            extra = -1;
        }
        ++i;
        bool ok = extra >= 0;
        // Each continuation byte adds six bits: E3 81 82 starts as 3, becomes 0xC1, then 0x3042.
        for (int k = 0; ok && k < extra; ++k, ++i) {
            if (i >= n || (p[i] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values past the Unicode limit have a valid bit pattern
        // but are still bad. C0 80, for example, gives c = 0, below the two-byte minimum of 0x80.
        if (ok && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            ++bad;
            c = 0xFFFD;
            // Restarts just after the lead byte, so a plain character that cut the sequence short
            // is kept: E2 82 41 gives one U+FFFD, and the next pass reads 0x41.
            i = start + 1;
            while (i < n && (p[i] & 0xC0) == 0x80) ++i;  // skip the rest of the broken sequence
        }
        if (c == '\t') c = ' ';
        if (c != '\n' && (c < 0x20 || (c >= 0x7F && c < 0xA0))) continue;
        codepoints.push_back(c);
        offsets.push_back(uint32_t(start));
    }
    return bad;
}

bool IsHangul(uint32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF);
}

// U+2007 lies inside the 0x2000 to 0x200A range but is a no-break space, so it is cut out.
bool IsBreakSpace(uint32_t c) {
    return c == 0x20 || c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) ||
           c == 0x205F;
}

// Hangul syllables are outside these ranges, so this test allows no break between them.
bool IsCjkBreakable(uint32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FFFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool NoBreakBefore(uint32_t c) {
    switch (c) {
        case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E: case 0x30FB: case 0xFF1A: case 0xFF1B:
        case 0xFF1F: case 0xFF01: case 0x30FC: case 0xFF09: case 0x300D: case 0x300F: case 0x3011:
        case 0x3015: case 0x3009: case 0x300B: case 0x3019: case 0x3017: case 0xFF3D: case 0xFF5D:
        case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049: case 0x3063: case 0x3083:
        case 0x3085: case 0x3087: case 0x308E: case 0x30A1: case 0x30A3: case 0x30A5: case 0x30A7:
        case 0x30A9: case 0x30C3: case 0x30E3: case 0x30E5: case 0x30E7: case 0x30EE: case 0x30F5:
        case 0x30F6: case 0x309D: case 0x309E: case 0x30FD: case 0x30FE: case 0x3005:
        case '!': case '?': case ',': case '.': case ':': case ';': case ')': case ']': case '}':
            return true;
        default:
            return false;
    }
}

bool NoBreakAfter(uint32_t c) {
    switch (c) {
        case 0x300C: case 0x300E: case 0x3010: case 0x3014: case 0x3008: case 0x300A: case 0x3018:
        case 0x3016: case 0xFF08: case 0xFF3B: case 0xFF5B: case '(': case '[': case '{':
            return true;
        default:
            return false;
    }
}

bool IsIgnorableForCoverage(uint32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

}  // namespace engine::text
