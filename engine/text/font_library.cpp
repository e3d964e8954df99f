// Font fallback per character cluster, shaping per run of one font, line breaking and the nine
// alignments. Shaping works in em units, so a layout scales linearly with its size and measuring
// never touches the rasteriser.
#include "engine/text/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/text/font_face.h"
#include "engine/text/unicode_text.h"

namespace engine {

using text::FontFace;

namespace {

// The size takes the bits from 32 up in the atlas key built in LayoutInto, and the style flags
// start at bit 44, so a larger limit must still fit the 12 bits between them.
constexpr int kMaxRasterSize = 512;
// Made-up bold widens every glyph by what the rasteriser adds to its outline.
constexpr float kSynthBoldEm = 1.0f / 24;
// One budget for two warnings: bad UTF-8 in Prepare and unusable text sizes in LayoutInto both
// count against it, so text drawn every frame cannot flood the log.
constexpr int kMaxBadTextLogs = 10;

const char* StyleName(FontStyle s) {
    switch (s) {
        case FontStyle::Bold: return "bold";
        case FontStyle::Italic: return "italic";
        case FontStyle::BoldItalic: return "bold italic";
        default: return "regular";
    }
}
bool HasBold(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldItalic; }
bool HasItalic(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldItalic; }

std::string_view FileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

bool IsCommonScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

}  // namespace

// Everything that depends on the current font files, plus the scratch buffers of the layout.
// Prepare fills cps, ShapeParagraph appends to glyphs and BreakParagraph appends to lines, each
// reading what the step before left, so the results hold only until the next Prepare.
struct FontLibrary::Impl {
    // A slot's face for one style, and what the rasteriser has to make up.
    struct Entry {
        // Index into faces, -1 when the slot has no usable font. The made-up styles sit here and
        // not in the face, so one open file can serve several styles.
        int face = -1;
        bool bold = false, italic = false;
    };
    struct Chain {
        bool resolved = false;
        std::array<Entry, kFontSlotCount> slots;
        // -1 after resolving means no slot has a font; Prepare then refuses the text.
        int metricsFace = -1;
    };
    struct Glyph {
        uint8_t slot = 0;
        uint32_t id = 0;
        uint32_t cp = 0;  // index of its cluster's first code point
        // In em, with the made-up bold's widening already included; multiply by the text size to
        // get layout units.
        float advance = 0;
        Vec2 offset{0};
    };
    struct Line {
        // Both ranges are half open. Spaces dropped at a line's end lie outside them.
        uint32_t firstGlyph = 0, endGlyph = 0;
        uint32_t firstCp = 0, endCp = 0;
        float width = 0;
    };

    // Only grows, and keeps files that failed to load as well. Chains and atlas keys hold indexes
    // into it, so entries must not be removed or reordered while either is in use.
    std::vector<std::unique_ptr<FontFace>> faces;
    // Parallel to faces: true once a face's trouble has been reported, whether it came from
    // loading or from rasterising.
    std::vector<bool> faceLogged;
    std::array<Chain, kFontStyleCount> chains;
    bool noFontLogged = false;
    FT_Library ft = nullptr;
    bool ftFailed = false;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_language_t latinLanguage = hb_language_from_string("und", -1);
    hb_language_t japanese = hb_language_from_string("ja", -1);
    hb_language_t korean = hb_language_from_string("ko", -1);
    bool preferKorean = false;
    std::vector<uint32_t> missingLogged;  // code points no font has, each logged once
    int badTextLogs = 0;
    bool rasterClampLogged = false;

    // Scratch, kept between calls so laying out allocates only while it grows.
    std::vector<uint32_t> cps, offsets;
    std::vector<int8_t> cpSlot;
    std::vector<hb_script_t> cpScript;
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    TextLayout measured;

    // Members are destroyed after this body has run, which would be too late for the faces, so
    // they are cleared by hand.
    ~Impl() {
        hb_buffer_destroy(buffer);
        faces.clear();  // before the FreeType library they were opened with
        if (ft) FT_Done_FreeType(ft);
    }

    // Finds the face already opened for this path and index, or opens it now. A failed file is
    // found again too, so it is not reopened for the next style that names it.
    int FaceFor(const FontFile& file) {
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i]->Path() == file.path && faces[i]->FaceIndex() == file.faceIndex) return int(i);
        faces.push_back(std::make_unique<FontFace>(file.path, file.faceIndex));
        faceLogged.push_back(false);
        return int(faces.size()) - 1;
    }

    // Starts FreeType on the first request. A failure is remembered, so it is logged once and
    // later calls return null, which Rasterise answers with false.
    FT_Library Rasteriser() {
        if (!ft && !ftFailed && FT_Init_FreeType(&ft) != 0) {
            ft = nullptr;
            ftFailed = true;
            Log::Error("TEXT|the font rasteriser failed to start; text draws nothing");
        }
        return ft;
    }

    // Turns a code point index into a byte position in the source text. An index past the last
    // code point, as the end of the last line has, gives the text's full length.
    uint32_t ByteAt(size_t cp, size_t textSize) const {
        return cp < offsets.size() ? offsets[cp] : uint32_t(textSize);
    }

    const Chain& Resolve(const FontSources& sources, FontStyle style);
    void ShapeParagraph(const Chain& chain, const std::array<FontSlot, kFontSlotCount>& order, size_t p0,
                        size_t p1);
    int PickSlot(const Chain& chain, const std::array<FontSlot, kFontSlotCount>& order, size_t a, size_t b,
                 int prev);
    void BreakParagraph(size_t g0, size_t g1, uint32_t p1, float size, float wrap);
    bool Prepare(const FontSources& sources, std::string_view text, FontStyle style, const Chain*& chain);
};

// Works out, once per style, which face serves each slot. The answer is kept, failure included,
// and sources is not looked at again, so new sources need a new Impl.
const FontLibrary::Impl::Chain& FontLibrary::Impl::Resolve(const FontSources& sources, FontStyle style) {
    Chain& c = chains[size_t(style)];
    if (c.resolved) return c;
    // Set before the work so that each outcome counts as resolved, including the early return
    // without a font.
    c.resolved = true;

    std::vector<std::pair<int, int>> failed;  // slot, face
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        // An empty entry borrows the nearest style of the same slot and makes up the difference.
        const FontStyle tries[kFontStyleCount][4] = {
            {FontStyle::Regular, FontStyle::Regular, FontStyle::Regular, FontStyle::Regular},
            {FontStyle::Bold, FontStyle::Regular, FontStyle::Regular, FontStyle::Regular},
            {FontStyle::Italic, FontStyle::Regular, FontStyle::Regular, FontStyle::Regular},
            {FontStyle::BoldItalic, FontStyle::Bold, FontStyle::Italic, FontStyle::Regular}};
        const FontFile* file = nullptr;
        FontStyle got = style;
        for (FontStyle t : tries[size_t(style)]) {
            const FontFile& f = sources.At(FontSlot(slot), t);
            if (!f.path.empty()) {
                file = &f;
                got = t;
                break;
            }
        }
        if (!file) continue;
        int face = FaceFor(*file);
        // A listed file that fails to load leaves its slot empty; the borrowing above only steps
        // over entries with no path. Other slots then have to cover its characters.
        if (!faces[size_t(face)]->Loaded()) {
            failed.emplace_back(slot, face);
            continue;
        }
        Entry& e = c.slots[size_t(slot)];
        e.face = face;
        // Only the missing part is made up: bold italic borrowed from the bold file gets a slant
        // but no extra weight, and borrowed from the regular file it gets both.
        e.bold = HasBold(style) && !HasBold(got);
        e.italic = HasItalic(style) && !HasItalic(got);
    }

    bool any = std::any_of(c.slots.begin(), c.slots.end(), [](const Entry& e) { return e.face >= 0; });
    // Reached when the files picked for this style all failed, since empty entries have already
    // borrowed. The recursion goes one level deep because the regular style cannot enter this
    // branch, and c stays valid because chains is a fixed array.
    if (!any && style != FontStyle::Regular) {
        // No file of this style at all: the regular faces, made bold or slanted.
        const Chain& regular = Resolve(sources, FontStyle::Regular);
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            c.slots[size_t(slot)] = regular.slots[size_t(slot)];
            c.slots[size_t(slot)].bold = HasBold(style);
            c.slots[size_t(slot)].italic = HasItalic(style);
        }
        any = std::any_of(c.slots.begin(), c.slots.end(), [](const Entry& e) { return e.face >= 0; });
    }

    if (!any) {
        if (!noFontLogged) {
            std::string tried;
            for (auto [slot, f] : failed) {
                const std::string& path = faces[size_t(f)]->Path();
                if (tried.find(path) == std::string::npos) tried += (tried.empty() ? "" : ", ") + path;
            }
            Log::Warn("TEXT|no font could be loaded (tried: {}); text draws nothing",
                      tried.empty() ? std::string("no font files listed") : tried);
            noFontLogged = true;
        }
        // The single warning stands for all these files, so they are not reported one by one for
        // another style.
        for (auto [slot, f] : failed) faceLogged[size_t(f)] = true;
        return c;
    }

    // Some font works, so each failed file gets a warning that names the next filled slot after it
    // as the fallback.
    for (auto [failedSlot, f] : failed) {
        if (faceLogged[size_t(f)]) continue;
        // One line per file, however many slots name it.
        for (size_t k = 0; k < faces.size(); ++k)
            if (faces[k]->Path() == faces[size_t(f)]->Path()) faceLogged[k] = true;
        std::string next = "the fonts before it";
        for (int slot = failedSlot + 1; slot < kFontSlotCount; ++slot)
            if (c.slots[size_t(slot)].face >= 0) {
                next = std::string(FileName(faces[size_t(c.slots[size_t(slot)].face)]->Path()));
                break;
            }
        Log::Warn("TEXT|font {} (face {}) {}; {} text falls back to {}", faces[size_t(f)]->Path(),
                  faces[size_t(f)]->FaceIndex(), faces[size_t(f)]->Error(), StyleName(style), next);
    }

    // Line metrics come from the first face (Latin), so every language gets the same line height.
    for (const Entry& e : c.slots)
        if (e.face >= 0) {
            c.metricsFace = e.face;
            break;
        }
    return c;
}

// Chooses the slot for the cluster cps[a, b). It tries the previous cluster's slot for neutral
// characters, then the first font in order with the whole cluster, then the first that has at
// least its leading code point. If all fail, the text stays in the previous font, whose
// missing-glyph box is drawn.
int FontLibrary::Impl::PickSlot(const Chain& chain, const std::array<FontSlot, kFontSlotCount>& order, size_t a,
                                size_t b, int prev) {
    auto covers = [&](int slot, bool whole) {
        int face = chain.slots[size_t(slot)].face;
        if (face < 0) return false;
        for (size_t k = a; k < b; ++k) {
            if (k > a && !whole) break;
            // Ignorable code points need no glyph of their own, so a font that lacks them is not
            // turned down.
            if (text::IsIgnorableForCoverage(cps[k])) continue;
            if (!faces[size_t(face)]->Covers(cps[k])) return false;
        }
        return true;
    };
    // Spaces, digits and punctuation stay in the font of what they follow, so a Korean sentence keeps
    // its own spacing and runs stay long.
    if (prev >= 0 && IsCommonScript(hb_unicode_script(unicode, cps[a])) && covers(prev, true)) return prev;
    for (FontSlot s : order)
        if (covers(int(s), true)) return int(s);
    for (FontSlot s : order)
        if (covers(int(s), false)) return int(s);

    uint32_t c = cps[a];
    // The list stops at 64 entries, which bounds both the search and the log; further missing
    // characters are still drawn as boxes, without a warning.
    if (missingLogged.size() < 64 && std::find(missingLogged.begin(), missingLogged.end(), c) == missingLogged.end()) {
        missingLogged.push_back(c);
        Log::Warn("TEXT|no font has U+{:04X}; it is drawn as a missing-glyph box", c);
    }
    if (prev >= 0) return prev;
    for (FontSlot s : order)
        if (chain.slots[size_t(s)].face >= 0) return int(s);
    return -1;
}

// Shapes cps[p0, p1), one paragraph without its newline, and appends the glyphs in reading order
// with em measures. It gives each code point a slot and a script first, then cuts runs wherever
// either changes. An empty paragraph adds no glyphs.
void FontLibrary::Impl::ShapeParagraph(const Chain& chain, const std::array<FontSlot, kFontSlotCount>& order,
                                       size_t p0, size_t p1) {
    if (p0 == p1) return;
    // Clusters (a base and its marks, joiner sequences) each pick the first font that has all of it.
    int prev = -1;
    for (size_t i = p0; i < p1;) {
        size_t j = i + 1;
        while (j < p1) {
            uint32_t c = cps[j];
            hb_unicode_general_category_t gc = hb_unicode_general_category(unicode, c);
            // The base must share a font with whatever attaches to it, or the shaper could not
            // place a mark or join a sequence. Looking at cps[j - 1] pulls in the character after
            // a joiner whatever its category.
            bool joins = gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
                         gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
                         gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || text::IsIgnorableForCoverage(c) ||
                         cps[j - 1] == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF);
            if (!joins) break;
            ++j;
        }
        int slot = PickSlot(chain, order, i, j, prev);
        for (size_t k = i; k < j; ++k) cpSlot[k] = int8_t(slot);
        prev = slot;
        i = j;
    }

    // Scripts: neutral characters take the script around them.
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = p0; i < p1; ++i) {
        hb_script_t s = hb_unicode_script(unicode, cps[i]);
        // Before the first real script, last is still HB_SCRIPT_INVALID, which marks leading
        // neutrals for the second pass. In "(한)" the closing bracket becomes Hangul here and the
        // opening one below.
        if (IsCommonScript(s)) s = last;
        cpScript[i] = s;
        if (s != HB_SCRIPT_INVALID) last = s;
    }
    // Latin stands when the paragraph holds nothing but neutral characters, such as "12:30".
    hb_script_t first = HB_SCRIPT_LATIN;
    for (size_t i = p0; i < p1; ++i)
        if (cpScript[i] != HB_SCRIPT_INVALID) {
            first = cpScript[i];
            break;
        }
    for (size_t i = p0; i < p1 && cpScript[i] == HB_SCRIPT_INVALID; ++i) cpScript[i] = first;

    // One shaping call per run of one font and one script; the whole paragraph is the context.
    for (size_t a = p0; a < p1;) {
        size_t b = a + 1;
        while (b < p1 && cpSlot[b] == cpSlot[a] && cpScript[b] == cpScript[a]) ++b;
        const int slot = cpSlot[a];
        if (slot < 0) {
            a = b;
            continue;
        }
        const Entry& e = chain.slots[size_t(slot)];
        const FontFace& face = *faces[size_t(e.face)];
        // Clearing also drops the direction, script and language, so all three are set again for
        // each run.
        hb_buffer_clear_contents(buffer);
        // The whole paragraph is passed with the run as a window into it, so HarfBuzz sees the
        // neighbours and numbers clusters from p0, not from a. That is why p0 alone is added to
        // info[k].cluster below.
        hb_buffer_add_utf32(buffer, cps.data() + p0, int(p1 - p0), unsigned(a - p0), int(b - a));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, cpScript[a]);
        hb_buffer_set_language(buffer, FontSlot(slot) == FontSlot::CjkJapanese ? japanese
                                       : FontSlot(slot) == FontSlot::CjkKorean ? korean
                                                                               : latinLanguage);
        hb_shape(face.ShapingFont(), buffer, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
        // The font's scale is its units per em, so dividing by that gives em: an advance of 500 in
        // a 1000-unit font is 0.5.
        const float em = 1.0f / face.UnitsPerEm();
        const float extra = e.bold ? kSynthBoldEm : 0.0f;
        for (unsigned k = 0; k < n; ++k) {
            Glyph g;
            g.slot = uint8_t(slot);
            g.id = info[k].codepoint;
            g.cp = uint32_t(p0 + info[k].cluster);
            // Glyphs without an advance, such as combining marks, get no bold widening, or they
            // would push the next letter away from their base.
            g.advance = float(pos[k].x_advance) * em + (pos[k].x_advance != 0 ? extra : 0.0f);
            g.offset = Vec2(float(pos[k].x_offset), float(pos[k].y_offset)) * em;
            glyphs.push_back(g);
        }
        a = b;
    }
}

// Breaks glyphs[g0, g1) greedily into lines no wider than wrap where a break allows it; a wrap of
// 0 means no limit. It walks whole clusters and remembers the latest place to break, going back to
// it on overflow. It always emits at least one line, so an empty paragraph keeps its height.
void FontLibrary::Impl::BreakParagraph(size_t g0, size_t g1, uint32_t p1, float size, float wrap) {
    struct Break {
        size_t end = 0, next = 0;  // the line ends before end; the next starts at next
        float width = 0;           // of the line up to end
        float nextWidth = 0;       // accumulated width at next
        bool valid = false;
    };
    auto emit = [&](size_t a, size_t b, float width) {
        Line l;
        l.firstGlyph = uint32_t(a);
        l.endGlyph = uint32_t(b);
        // Past the paragraph's last glyph there is no cluster to ask, so the position is the
        // paragraph's end, p1. An empty line thus starts and ends at p1.
        l.firstCp = a < g1 ? glyphs[a].cp : p1;
        l.endCp = b < g1 ? glyphs[b].cp : p1;
        l.width = width;
        lines.push_back(l);
    };

    size_t lineStart = g0;
    float width = 0;
    Break br;
    bool prevSpace = false;
    uint32_t prevCp = 0;
    for (size_t g = g0; g < g1;) {
        size_t ge = g;
        float adv = 0;
        // A cluster can yield several glyphs with the same cp; their advances are summed so that a
        // line never splits them.
        const uint32_t cluster = glyphs[g].cp;
        while (ge < g1 && glyphs[ge].cp == cluster) adv += glyphs[ge++].advance * size;
        const uint32_t cp = cps[cluster];
        if (text::IsBreakSpace(cp)) {
            // The first space of a run fixes where the line ends, and later ones only move the
            // start of the next line, so the whole run vanishes at a break. Spaces skip the
            // overflow test and may hang past the wrap width.
            if (!prevSpace || !br.valid) br = {g, ge, width, width + adv, true};
            else br.next = ge, br.nextWidth = width + adv;
            prevSpace = true;
            width += adv;
            prevCp = cp;
            g = ge;
            continue;
        }
        // CJK text may break between characters, unless the punctuation rules forbid it on either
        // side. After a space the break is already recorded, and replacing it would count the
        // space in the line's width.
        if (!prevSpace && g > lineStart && (text::IsCjkBreakable(prevCp) || text::IsCjkBreakable(cp)) &&
            !text::NoBreakBefore(cp) && !text::NoBreakAfter(prevCp))
            br = {g, g, width, width, true};
        prevSpace = false;
        // With advances of 1 and a wrap of 4, "aa bb" overflows at the second b: the line ends at
        // width 2, and width drops from 4 to 4 - 3 = 1, the first b already on the new line.
        // Without an earlier break a long word runs over the edge.
        if (wrap > 0 && width + adv > wrap && br.valid && br.end > lineStart) {
            emit(lineStart, br.end, br.width);
            lineStart = br.next;
            width -= br.nextWidth;
            br.valid = false;
            // A CJK character that overflowed may itself start a new break chance later; nothing to do.
        }
        width += adv;
        prevCp = cp;
        g = ge;
    }
    // Trailing spaces take no room in the last line.
    size_t end = g1;
    while (end > lineStart && text::IsBreakSpace(cps[glyphs[end - 1].cp])) {
        width -= glyphs[end - 1].advance * size;
        --end;
    }
    // The subtractions can leave a tiny negative rounding error, which the clamp removes.
    emit(lineStart, end, std::max(width, 0.0f));
}

// Common start of LayoutInto and Shape: resolves the fonts, empties the scratch and decodes the
// text. It returns false for empty text or when no font is available, with no glyphs or lines left
// from the previous text.
bool FontLibrary::Impl::Prepare(const FontSources& sources, std::string_view textIn, FontStyle style,
                                const Chain*& chain) {
    chain = &Resolve(sources, style);
    cps.clear();
    offsets.clear();
    glyphs.clear();
    lines.clear();
    if (chain->metricsFace < 0 || textIn.empty()) return false;
    int bad = text::DecodeUtf8(textIn, cps, offsets);
    if (bad > 0 && badTextLogs < kMaxBadTextLogs) {
        ++badTextLogs;
        Log::Warn("TEXT|{} bad UTF-8 sequence(s) in \"{}\" drawn as U+FFFD{}", bad,
                  textIn.substr(0, std::min<size_t>(textIn.size(), 40)),
                  badTextLogs == kMaxBadTextLogs ? " (further bad texts are not logged)" : "");
    }
    // Old values may remain after the resize. ShapeParagraph overwrites them for each paragraph,
    // and the entries of newlines are never read.
    cpSlot.resize(cps.size());
    cpScript.resize(cps.size());
    return true;
}

FontLibrary::FontLibrary(Engine&) : FontLibrary(PlatformFontSources()) {}

FontLibrary::FontLibrary(FontSources sources) : sources_(std::move(sources)), impl_(std::make_unique<Impl>()) {}

// Defined here because destroying impl_ needs the complete Impl.
FontLibrary::~FontLibrary() = default;

void FontLibrary::SetSources(FontSources sources) {
    sources_ = std::move(sources);
    // A new Impl drops the open faces, the resolved chains and the record of what was logged, so
    // the new files are tried and reported afresh.
    impl_ = std::make_unique<Impl>();
    // The new Impl starts with the default language, so the chosen one has to be applied again.
    SetLanguage(language_);
    // Atlas keys contain face indexes, which now stand for other files; old glyphs would otherwise
    // be found under the new fonts' keys.
    atlas_.Clear();
}

void FontLibrary::SetLanguage(std::string_view language) {
    language_ = language.empty() ? "und" : std::string(language);
    impl_->latinLanguage = hb_language_from_string(language_.c_str(), -1);
    // A prefix test, so both "ko" and "ko-KR" put the Korean font ahead of the Japanese one.
    impl_->preferKorean = language_.rfind("ko", 0) == 0;
}

Vec2 FontLibrary::Measure(std::string_view text, float size, FontStyle style) {
    TextSettings s;
    s.size = size;
    s.style = style;
    return Measure(text, s);
}

Vec2 FontLibrary::Measure(std::string_view text, const TextSettings& settings) {
    LayoutInto(text, settings, impl_->measured, false);
    return impl_->measured.Size();
}

void FontLibrary::Layout(std::string_view text, const TextSettings& settings, TextLayout& out) {
    LayoutInto(text, settings, out, true);
}

// Shapes, breaks and aligns the text around the origin, y up, and with raster set also places a
// textured quad for each visible glyph. Without raster it stops after the lines and bounds,
// leaving the atlas untouched. Text that cannot be laid out leaves out cleared.
void FontLibrary::LayoutInto(std::string_view text, const TextSettings& in, TextLayout& out, bool raster) {
    Impl& m = *impl_;
    out.Clear();
    out.atlasGeneration = atlas_.Generation();
    if (!std::isfinite(in.size) || in.size <= 0) {
        if (m.badTextLogs < kMaxBadTextLogs) {
            ++m.badTextLogs;
            Log::Warn("TEXT|text size {} is not a positive number; \"{}\" is not laid out", in.size,
                      text.substr(0, std::min<size_t>(text.size(), 40)));
        }
        return;
    }
    const float size = in.size;
    // An unusable wrap width turns wrapping off, and an unusable line spacing becomes 1.
    const float wrap = std::isfinite(in.wrapWidth) && in.wrapWidth > 0 ? in.wrapWidth : 0.0f;
    const float spacing = std::isfinite(in.lineSpacing) ? std::max(in.lineSpacing, 0.0f) : 1.0f;

    const Impl::Chain* chain = nullptr;
    if (!m.Prepare(sources_, text, in.style, chain)) return;

    std::array<FontSlot, kFontSlotCount> order{FontSlot::Latin, FontSlot::CjkJapanese, FontSlot::CjkKorean,
                                               FontSlot::Last};
    // Japanese and Korean fonts share many Han characters, and the first in order wins. One Hangul
    // character anywhere switches the whole text, so its Han characters match.
    bool korean = m.preferKorean || std::any_of(m.cps.begin(), m.cps.end(), text::IsHangul);
    if (korean) std::swap(order[1], order[2]);

    // Paragraphs at '\n', shaped and broken into lines one by one.
    for (size_t p0 = 0; p0 <= m.cps.size();) {
        size_t p1 = p0;
        while (p1 < m.cps.size() && m.cps[p1] != '\n') ++p1;
        size_t g0 = m.glyphs.size();
        m.ShapeParagraph(*chain, order, p0, p1);
        m.BreakParagraph(g0, m.glyphs.size(), uint32_t(p1), size, wrap);
        p0 = p1 + 1;
    }

    const FontFace& metrics = *m.faces[size_t(chain->metricsFace)];
    const float asc = metrics.Ascender() * size, desc = metrics.Descender() * size;
    const float advance = (metrics.Ascender() - metrics.Descender() + metrics.LineGap()) * size * spacing;
    const size_t lineCount = m.lines.size();
    float widest = 0;
    for (const Impl::Line& l : m.lines) widest = std::max(widest, l.width);
    // Line spacing counts only between lines. With ascender 0.8, descender -0.2, no gap, size 20
    // and spacing 1.5, three lines take 20 + 2 * 30 = 80.
    const float height = lineCount ? asc - desc + float(lineCount - 1) * advance : 0.0f;
    const int col = AlignColumn(in.align), row = AlignRow(in.align);
    // Row 0 hangs the block below the origin, 1 centres it and 2 stands it on the origin: a height
    // of 40 gives a top of 0, 20 or 40. Columns work the same way to the left.
    const float top = height * 0.5f * float(row);
    out.min = Vec2(-widest * 0.5f * float(col), top - height);
    out.max = Vec2(out.min.x + widest, top);

    out.lines.reserve(lineCount);
    for (size_t k = 0; k < lineCount; ++k) {
        const Impl::Line& l = m.lines[k];
        TextLine tl;
        tl.firstByte = m.ByteAt(l.firstCp, text.size());
        tl.endByte = std::max(tl.firstByte, m.ByteAt(l.endCp, text.size()));
        tl.width = l.width;
        // Each line is aligned by its own width, not by the widest, so centred lines are centred
        // one by one.
        tl.left = -l.width * 0.5f * float(col);
        tl.baseline = top - asc - float(k) * advance;
        out.lines.push_back(tl);
    }
    if (!raster) return;

    const float rasterWanted = in.rasterSize > 0 && std::isfinite(in.rasterSize) ? in.rasterSize : size;
    const int px = std::clamp(int(std::lround(rasterWanted)), 1, kMaxRasterSize);
    // Rounding alone loses at most half a pixel, so a larger gap means the upper limit cut the
    // size.
    if (float(px) + 0.5f < rasterWanted && !m.rasterClampLogged) {
        m.rasterClampLogged = true;
        Log::Warn("TEXT|glyphs of {} pixels asked for; drawn from {} pixel bitmaps", rasterWanted, px);
    }
    // Converts bitmap pixels to layout units: size 20 drawn from 40 pixel bitmaps gives 0.5.
    const float scale = size / float(px);
    FT_Library lib = m.Rasteriser();

    // The atlas may start over while this text fills it; then every quad is placed again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint32_t generation = atlas_.Generation();
        out.quads.clear();
        for (size_t k = 0; k < lineCount; ++k) {
            const Impl::Line& l = m.lines[k];
            TextLine& tl = out.lines[k];
            tl.firstQuad = uint32_t(out.quads.size());
            float pen = tl.left;
            for (uint32_t gi = l.firstGlyph; gi < l.endGlyph; ++gi) {
                const Impl::Glyph& g = m.glyphs[gi];
                const Impl::Entry& e = chain->slots[g.slot];
                // Holds all that changes the bitmap: face, made-up styles, pixel size and glyph
                // id. Anything new that alters the rasterised result must go in here too, or
                // different bitmaps would share an entry.
                const uint64_t key = (uint64_t(e.face) << 48) | (uint64_t(e.bold) << 45) |
                                     (uint64_t(e.italic) << 44) | (uint64_t(px) << 32) | g.id;
                const AtlasGlyph* a = atlas_.Find(key);
                if (!a) {
                    text::Bitmap bm;
                    FontFace& face = *m.faces[size_t(e.face)];
                    if (face.Rasterise(lib, g.id, px, e.bold, e.italic, bm)) {
                        // The coverage belongs to FreeType's glyph slot and lasts only until the
                        // next rasterisation, so it is handed over at once.
                        a = atlas_.Insert(key, bm.width, bm.height, bm.pitch, bm.coverage, bm.left, bm.top);
                    } else {
                        if (face.RasterBroken() && !m.faceLogged[size_t(e.face)]) {
                            m.faceLogged[size_t(e.face)] = true;
                            Log::Warn("TEXT|font {} cannot be rasterised; its glyphs are not drawn", face.Path());
                        }
                        // A failed glyph is stored as a blank entry, so it is found next time
                        // instead of being rasterised again.
                        a = atlas_.Insert(key, 0, 0, 0, nullptr, 0, 0);
                    }
                }
                // Blank glyphs, spaces among them, get no quad, but the pen below still moves on.
                if (a && !a->Blank()) {
                    GlyphQuad q;
                    q.min.x = pen + g.offset.x * size + float(a->left) * scale;
                    q.max.y = tl.baseline + g.offset.y * size + float(a->top) * scale;
                    q.max.x = q.min.x + float(a->width) * scale;
                    q.min.y = q.max.y - float(a->height) * scale;
                    q.uvMin = atlas_.UvMin(*a);
                    q.uvMax = atlas_.UvMax(*a);
                    q.page = uint16_t(a->page);
                    q.slot = g.slot;
                    q.byteIndex = m.ByteAt(g.cp, text.size());
                    out.quads.push_back(q);
                }
                pen += g.advance * size;
            }
            tl.endQuad = uint32_t(out.quads.size());
        }
        // An unchanged generation means the texture coordinates taken in this pass all belong to
        // the same atlas contents.
        if (atlas_.Generation() == generation) break;
    }
    out.atlasGeneration = atlas_.Generation();
    // Comes after the last insertion, so the changes of the whole text are applied together.
    atlas_.ApplyChanges();
}

// Finds by bisection the largest whole size between the limits at which the text fits the box,
// laying it out without glyphs at each try. It returns minSize when no whole size lies in the
// range or the smallest one does not fit.
float FontLibrary::FitSize(std::string_view text, const TextSettings& settings, Vec2 box, float minSize,
                           float maxSize) {
    int lo = int(std::ceil(std::max(minSize, 1.0f))), hi = int(std::floor(maxSize));
    if (!(hi >= lo)) return minSize;
    TextSettings s = settings;
    // A positive wrap width only says that wrapping is wanted; the box supplies the width.
    if (s.wrapWidth > 0) s.wrapWidth = box.x;
    auto fits = [&](int size) {
        s.size = float(size);
        Vec2 m = Measure(text, s);
        // The small allowance keeps float rounding from rejecting text that fills the box exactly.
        return m.x <= box.x + 1e-3f && m.y <= box.y + 1e-3f;
    };
    if (!fits(lo)) return minSize;
    while (lo < hi) {  // the largest size that fits: fits(lo) holds throughout
        // Rounded up so that the range always shrinks: with lo 10 and hi 11, mid is 11, where
        // rounding down would try 10 forever.
        int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid - 1;
    }
    return float(lo);
}

// Gives the glyphs in em, without line breaking or alignment. Font order and paragraphs follow
// LayoutInto, so the same fonts are picked; newlines produce no glyph.
void FontLibrary::Shape(std::string_view text, FontStyle style, std::vector<ShapedGlyph>& out) {
    out.clear();
    Impl& m = *impl_;
    const Impl::Chain* chain = nullptr;
    if (!m.Prepare(sources_, text, style, chain)) return;
    std::array<FontSlot, kFontSlotCount> order{FontSlot::Latin, FontSlot::CjkJapanese, FontSlot::CjkKorean,
                                               FontSlot::Last};
    if (m.preferKorean || std::any_of(m.cps.begin(), m.cps.end(), text::IsHangul)) std::swap(order[1], order[2]);
    for (size_t p0 = 0; p0 <= m.cps.size();) {
        size_t p1 = p0;
        while (p1 < m.cps.size() && m.cps[p1] != '\n') ++p1;
        m.ShapeParagraph(*chain, order, p0, p1);
        p0 = p1 + 1;
    }
    out.reserve(m.glyphs.size());
    for (const Impl::Glyph& g : m.glyphs)
        out.push_back({FontSlot(g.slot), g.id, m.ByteAt(g.cp, text.size()), g.advance, g.offset});
}

// In em, from the same face the layout takes its line metrics from, or 0 without a font. The first
// query for a style may open font files and log failures.
float FontLibrary::Ascender(FontStyle style) {
    const Impl::Chain& c = impl_->Resolve(sources_, style);
    return c.metricsFace < 0 ? 0.0f : impl_->faces[size_t(c.metricsFace)]->Ascender();
}

float FontLibrary::Descender(FontStyle style) {
    const Impl::Chain& c = impl_->Resolve(sources_, style);
    return c.metricsFace < 0 ? 0.0f : impl_->faces[size_t(c.metricsFace)]->Descender();
}

float FontLibrary::LineHeight(FontStyle style) {
    const Impl::Chain& c = impl_->Resolve(sources_, style);
    if (c.metricsFace < 0) return 0.0f;
    const FontFace& f = *impl_->faces[size_t(c.metricsFace)];
    // At size 1 and line spacing 1 this equals the baseline distance LayoutInto uses; the
    // descender is normally negative, so subtracting it adds its depth.
    return f.Ascender() - f.Descender() + f.LineGap();
}

// Also true when the style is only made up from other faces.
bool FontLibrary::HasFont(FontStyle style) { return impl_->Resolve(sources_, style).metricsFace >= 0; }

// Materials are made on demand, one per atlas page. An unknown page gives a null pointer, kept
// static because the function returns a reference.
const std::shared_ptr<Material>& FontLibrary::PageMaterial(int page) {
    static const std::shared_ptr<Material> none;
    if (page < 0 || page >= atlas_.PageCount()) return none;
    // Fills the list up to the page asked for, so a material's index always equals its page even
    // when page 2 is wanted first.
    while (int(materials_.size()) <= page) {
        auto mat = std::make_shared<Material>("Unlit");
        mat->name = "FontAtlas" + std::to_string(materials_.size());
        mat->mainTexture = atlas_.Page(int(materials_.size()));
        mat->blend = BlendMode::Alpha;
        // Neighbouring glyph quads overlap at one depth; writing depth would clip their edges.
        mat->depthWrite = false;
        materials_.push_back(std::move(mat));
    }
    return materials_[size_t(page)];
}

}  // namespace engine
