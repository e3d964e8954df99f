// Fonts and text: fallback per character cluster across the platform's fonts, measuring, wrapping,
// the nine alignments, the glyph atlas, and TextMesh building its quads only when something changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/alloc_count.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/text_mesh.h"
#include "engine/text/font_library.h"

using engine::FontLibrary;
using engine::FontSlot;
using engine::FontSources;
using engine::FontStyle;
using engine::ShapedGlyph;
using engine::TextAlign;
using engine::TextLayout;
using engine::TextSettings;
using engine::Vec2;

namespace {

// Collects the log lines written during its lifetime, so tests create it before the calls whose
// lines they count. The hook holds this object's address: it must not be copied or moved while
// registered. Everything that isn't Info lands in warnings, errors included.
struct LogCapture {
    std::vector<std::string> warnings, infos;
    int id;
    LogCapture() {
        id = engine::Log::AddHook([this](engine::LogLevel level, std::string_view line) {
            (level == engine::LogLevel::Info ? infos : warnings).emplace_back(line);
        });
    }
    ~LogCapture() { engine::Log::RemoveHook(id); }
    int WarningsMentioning(std::string_view s) const {
        int n = 0;
        // Adds 1 per matching line, however often the words occur in it.
        for (const auto& w : warnings) n += w.find(s) != std::string::npos;
        return n;
    }
};

// The glyphs of the byte range [first, end) of the text.
std::vector<ShapedGlyph> GlyphsIn(const std::vector<ShapedGlyph>& all, size_t first, size_t end) {
    // byteIndex is an offset into the UTF-8 text, so the range has to come from byte positions
    // such as find() returns, not from counted characters.
    std::vector<ShapedGlyph> out;
    for (const ShapedGlyph& g : all)
        if (g.byteIndex >= first && g.byteIndex < end) out.push_back(g);
    return out;
}

// Cuts each line out of the source by its byte bounds. Spaces or a newline at a break lie outside
// those bounds, so they don't show up in the result.
std::vector<std::string> LineTexts(const std::string& text, const TextLayout& layout) {
    std::vector<std::string> out;
    for (const auto& l : layout.lines) out.push_back(text.substr(l.firstByte, l.endByte - l.firstByte));
    return out;
}

// Seven letters of two bytes each in UTF-8, 14 bytes in all, but six different ones because ı
// comes twice. Several counts below rest on these figures.
const char* kTurkish = "İŞĞıışğ";

// --- Fallback per character cluster -------------------------------------------------------------

TEST(FontFallback, TurkishLettersInsideKoreanTextComeFromNotoSans) {
    FontLibrary fonts;
    ASSERT_TRUE(fonts.HasFont()) << "the platform fonts are not installed";
    const std::string text = std::string("서울 ") + kTurkish + " 부산";
    // The two Hangul syllables take three bytes each and the space one, so the Turkish run covers
    // bytes 7 up to 21.
    const size_t tr = text.find(kTurkish), trEnd = tr + std::string(kTurkish).size();

    for (FontStyle style : {FontStyle::Regular, FontStyle::Bold}) {
        SCOPED_TRACE(int(style));
        std::vector<ShapedGlyph> glyphs;
        fonts.Shape(text, style, glyphs);
        std::vector<ShapedGlyph> turkish = GlyphsIn(glyphs, tr, trEnd);
        ASSERT_EQ(turkish.size(), 7u);
        for (const ShapedGlyph& g : turkish) {
            EXPECT_EQ(g.slot, FontSlot::Latin) << "byte " << g.byteIndex;
            EXPECT_NE(g.glyph, 0u) << "byte " << g.byteIndex;
        }
        // Ending at tr - 1 leaves out the space before the Turkish run, and the loop below starts
        // at trEnd + 1 to leave out the one after it: which font a space between two scripts comes
        // from is not checked here.
        for (const ShapedGlyph& g : GlyphsIn(glyphs, 0, tr - 1)) {  // 서울
            EXPECT_EQ(g.slot, FontSlot::CjkKorean);
            EXPECT_NE(g.glyph, 0u);
        }
        for (const ShapedGlyph& g : GlyphsIn(glyphs, trEnd + 1, text.size())) {  // 부산
            EXPECT_EQ(g.slot, FontSlot::CjkKorean);
            EXPECT_NE(g.glyph, 0u);
        }
    }

    // The drawn quads carry the same fonts.
    TextLayout layout;
    fonts.Layout(text, TextSettings{}, layout);
    int latinQuads = 0;
    for (const auto& q : layout.quads) {
        bool inTurkish = q.byteIndex >= tr && q.byteIndex < trEnd;
        EXPECT_EQ(q.slot, uint8_t(inTurkish ? FontSlot::Latin : FontSlot::CjkKorean)) << "byte " << q.byteIndex;
        latinQuads += inTurkish;
    }
    // One quad per Turkish letter; the spaces yield none, which is why the loop above needs no
    // exception for them.
    EXPECT_EQ(latinQuads, 7);
}

TEST(FontFallback, TheCjkFacesAloneLackTheTurkishLetters) {
    // Why the chain falls back per cluster: a CJK-only chain shows the Turkish letters as boxes.
    FontSources cjkOnly = engine::PlatformFontSources();
    // Clearing the paths in these two slots, in every style, leaves the CJK faces as the whole
    // chain.
    for (FontSlot s : {FontSlot::Latin, FontSlot::Last})
        for (auto& f : cjkOnly.files[size_t(s)]) f.path.clear();
    LogCapture log;
    FontLibrary fonts(cjkOnly);
    std::vector<ShapedGlyph> glyphs;
    fonts.Shape(std::string("서울 ") + kTurkish, FontStyle::Regular, glyphs);
    int boxes = 0;
    for (const ShapedGlyph& g : glyphs) boxes += g.glyph == 0;
    // The shaper pieces İ together from I and a combining dot; Ş Ğ ı ı ş ğ are boxes.
    EXPECT_EQ(boxes, 6);
    // The two sixes count different things. The boxes are Ş Ğ ı ı ş ğ, with ı counted twice and İ
    // not at all; the warnings are one per distinct letter, which reaches six only with İ
    // included.
    EXPECT_EQ(log.WarningsMentioning("no font has"), 6) << "each missing letter once, though ı comes twice";
}

TEST(FontFallback, EachScriptFindsItsFont) {
    struct Case {
        const char* text;
        FontSlot slot;
    };
    // Han characters are shared between languages, so the slot depends on their surroundings: on
    // their own they come from the Japanese face, but next to Hangul in the same text from the
    // Korean one.
    const Case cases[] = {
        {"안녕하세요", FontSlot::CjkKorean},    {"こんにちは", FontSlot::CjkJapanese},
        {"カタカナ", FontSlot::CjkJapanese},    {"東京", FontSlot::CjkJapanese},
        {"Привет, мир", FontSlot::Latin},       {"Ünlü çağrı, Straße", FontSlot::Latin},
        {"Zażółć gęślą jaźń", FontSlot::Latin}, {"한국 漢字", FontSlot::CjkKorean},  // Han in Korean text
    };
    FontLibrary fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ShapedGlyph> glyphs;
        fonts.Shape(c.text, FontStyle::Regular, glyphs);
        ASSERT_FALSE(glyphs.empty());
        for (const ShapedGlyph& g : glyphs) {
            EXPECT_NE(g.glyph, 0u);
            // Spaces and commas may come from any slot but still need a real glyph. Comparing one
            // byte is enough, because no byte of a multi-byte UTF-8 character equals an ASCII one.
            if (c.text[g.byteIndex] != ' ' && c.text[g.byteIndex] != ',') {
                EXPECT_EQ(g.slot, c.slot);
            }
        }
    }
}

TEST(FontFallback, KoreanLanguageDrawsHanCharactersTheKoreanWay) {
    FontLibrary fonts;
    std::vector<ShapedGlyph> glyphs;
    fonts.Shape("漢字", FontStyle::Regular, glyphs);
    EXPECT_EQ(glyphs.at(0).slot, FontSlot::CjkJapanese);
    // The same two characters change face with the language alone. The vector is reused, so Shape
    // has to replace its contents: had it appended, at(0) would still be the Japanese glyph of the
    // first call.
    fonts.SetLanguage("ko");
    fonts.Shape("漢字", FontStyle::Regular, glyphs);
    EXPECT_EQ(glyphs.at(0).slot, FontSlot::CjkKorean);
}

TEST(FontFallback, CombiningMarksStayWithTheirBase) {
    // "e" + combining acute and "i" + combining dot: one cluster each, one font each.
    FontLibrary fonts;
    std::vector<ShapedGlyph> glyphs;
    // The Korean part fills bytes 0 to 6. From byte 7 come e with its accent, a space at 10, and i
    // with its dot from 11, and all of it, the space included, must be Latin. A mark looked up
    // apart from its base could land in another font.
    fonts.Shape("서울 e\xCC\x81 i\xCC\x87", FontStyle::Regular, glyphs);
    for (const ShapedGlyph& g : glyphs) {
        EXPECT_NE(g.glyph, 0u);
        if (g.byteIndex >= 7) {
            EXPECT_EQ(g.slot, FontSlot::Latin) << "byte " << g.byteIndex;
        }
    }
}

// --- Bad font lists --------------------------------------------------------------------------------

TEST(FontSources, ABadRegularFontFallsDownTheChainWithOneLogLine) {
    const std::string notAFont = testing::TempDir() + "karvelo_not_a_font.ttf";
    // The unnamed stream closes at the end of this statement, so the text is on disk before a font
    // library tries to open the file.
    std::ofstream(notAFont) << "this is not a font";
    struct Case {
        const char* what;
        std::string path;
        int faceIndex;
    };
    const Case cases[] = {
        {"missing file", "/nonexistent/fonts/NotoSans-Gone.ttf", 0},
        {"not a font", notAFont, 0},
        {"no such face in the file", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontSources sources = engine::PlatformFontSources();
        // Only the regular style of the Latin slot is spoiled; the rest of the chain stays as the
        // platform gives it.
        sources.At(FontSlot::Latin, FontStyle::Regular) = {c.path, c.faceIndex};
        LogCapture log;
        FontLibrary fonts(sources);
        const std::string text = std::string("Merhaba ") + kTurkish;
        TextLayout layout;
        fonts.Layout(text, TextSettings{}, layout);
        // Two layouts and a measurement all need the broken font, yet one warning is allowed, so
        // the failure has to be remembered instead of being met afresh on each use.
        fonts.Layout(text, TextSettings{}, layout);
        fonts.Measure(text, 20);

        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_NE(log.warnings[0].find(c.path), std::string::npos) << log.warnings[0];
        // The CJK faces lack the Turkish letters, so they come from the last font.
        std::vector<ShapedGlyph> glyphs;
        fonts.Shape(kTurkish, FontStyle::Regular, glyphs);
        for (const ShapedGlyph& g : glyphs) {
            EXPECT_EQ(g.slot, FontSlot::Last);
            EXPECT_NE(g.glyph, 0u);
        }
        // Seven letters of Merhaba and seven Turkish ones; the space adds no quad. No letter is
        // lost through the fallback.
        EXPECT_EQ(layout.quads.size(), 14u);
        // Other styles keep their own fonts and add no lines.
        fonts.Shape(kTurkish, FontStyle::Bold, glyphs);
        EXPECT_EQ(glyphs.at(0).slot, FontSlot::Latin);
        EXPECT_EQ(log.warnings.size(), 1u);
    }
    std::remove(notAFont.c_str());
}

TEST(FontSources, NoFontAtAllDrawsNothingWithOneLogLine) {
    FontSources none = engine::PlatformFontSources();
    // Every slot and style now has a path that leads nowhere, so there is nothing left to fall
    // back to.
    for (auto& slot : none.files)
        for (auto& f : slot) f.path = "/nonexistent/" + f.path;
    LogCapture log;
    FontLibrary fonts(none);
    TextLayout layout;
    for (FontStyle style : {FontStyle::Regular, FontStyle::Bold, FontStyle::BoldItalic}) {
        TextSettings s;
        s.style = style;
        fonts.Layout("Merhaba 안녕", s, layout);
        EXPECT_TRUE(layout.quads.empty());
        EXPECT_TRUE(layout.lines.empty());
        EXPECT_EQ(fonts.Measure("Merhaba", 30, style), Vec2(0));
        EXPECT_FALSE(fonts.HasFont(style));
    }
    // One line for the whole library, although three styles were asked for and every file in the
    // chain is missing.
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("no font"), std::string::npos) << log.warnings[0];
}

TEST(FontSources, AnEmptyStyleIsMadeUpFromTheRegularFace) {
    FontSources sources = engine::PlatformFontSources();
    // An empty path means that the style has no file, which is a normal state and logs nothing,
    // unlike a path that fails to load.
    for (auto& slot : sources.files) slot[size_t(FontStyle::Bold)].path.clear();
    LogCapture log;
    FontLibrary fonts(sources);
    // The made-up bold has to widen the advances as well as the strokes, or bold text would
    // measure the same as regular.
    EXPECT_GT(fonts.Measure("Kazanan", 40, FontStyle::Bold).x, fonts.Measure("Kazanan", 40).x);
    TextLayout layout;
    TextSettings s;
    s.style = FontStyle::Bold;
    fonts.Layout("Kazanan", s, layout);
    EXPECT_EQ(layout.quads.size(), 7u);
    EXPECT_TRUE(log.warnings.empty());
}

TEST(FontSources, CjkItalicsAreSlantedFromTheUprightFaces) {
    // The collection has no italic files: the rasteriser shears the upright glyphs.
    FontLibrary fonts;
    TextSettings s;
    s.size = 40;
    TextLayout upright, slanted;
    fonts.Layout("서", s, upright);
    s.style = FontStyle::Italic;
    fonts.Layout("서", s, slanted);
    ASSERT_EQ(upright.quads.size(), 1u);
    ASSERT_EQ(slanted.quads.size(), 1u);
    EXPECT_EQ(slanted.quads[0].slot, uint8_t(FontSlot::CjkKorean));
    const float w0 = upright.quads[0].max.x - upright.quads[0].min.x;
    const float w1 = slanted.quads[0].max.x - slanted.quads[0].min.x;
    const float h = upright.quads[0].max.y - upright.quads[0].min.y;
    // A shear moves the top sideways in proportion to the height, so a glyph 40 units high grows
    // about 8.8 wider. The tolerance of a tenth of the height leaves room for rounding to whole
    // pixels.
    EXPECT_NEAR(w1 - w0, 0.22f * h, 0.1f * h) << "sheared by about a fifth of its height";
    // Different atlas coordinates show that the slanted glyph has a bitmap of its own instead of
    // sharing the upright one.
    EXPECT_NE(slanted.quads[0].uvMin, upright.quads[0].uvMin);
}

TEST(FontSources, BadUtf8AndBadSizesAreLoggedNotFatal) {
    FontLibrary fonts;
    LogCapture log;
    TextLayout layout;
    // FF can't occur in UTF-8 at all, and C3 opens a two-byte character but is followed by a
    // space. Each becomes one replacement character, and the text after them survives.
    fonts.Layout("ok \xFF\xC3 ok", TextSettings{}, layout);
    EXPECT_EQ(layout.quads.size(), 6u) << "four letters and two replacement characters";
    TextSettings bad;
    bad.size = -3;
    // layout still holds the six quads of the call before, so finding it empty shows that a
    // refused size clears the result instead of leaving stale quads.
    fonts.Layout("ok", bad, layout);
    EXPECT_TRUE(layout.quads.empty());
    // One line for the text, not one per bad byte, and one for the size.
    EXPECT_EQ(log.warnings.size(), 2u);
}

// --- Measuring -------------------------------------------------------------------------------------

TEST(TextMeasure, WiderTextMeasuresWiderAndSizeScalesLinearly) {
    FontLibrary fonts;
    // Each string extends the one before it, so the width must grow strictly from step to step.
    const char* growing[] = {"İ", "İş", "İşğ", "İşğı Ş", "İşğı Şş ĞĞĞ"};
    float last = 0;
    for (const char* t : growing) {
        float w = fonts.Measure(t, 30).x;
        EXPECT_GT(w, last) << t;
        last = w;
    }
    EXPECT_GT(fonts.Measure("WWW", 30).x, fonts.Measure("iii", 30).x);
    EXPECT_GT(fonts.Measure("서울부산", 30).x, fonts.Measure("서울", 30).x);
    Vec2 small = fonts.Measure("Yarış 1", 20), big = fonts.Measure("Yarış 1", 40);
    // Doubling to within a thousandth holds only if widths are scaled from the font's own metrics;
    // advances rounded to whole pixels at each size would drift apart.
    EXPECT_NEAR(big.x, 2 * small.x, 1e-3f);
    EXPECT_NEAR(big.y, 2 * small.y, 1e-3f);
}

TEST(TextMeasure, BoldIsWiderThanRegular) {
    FontLibrary fonts;
    for (const char* t : {"GARAJ", "Madalya Töreni", "Привет", "İŞĞıışğ"}) {
        SCOPED_TRACE(t);
        // Asking for at least 2% more keeps a mere rounding difference from passing as bold.
        EXPECT_GT(fonts.Measure(t, 40, FontStyle::Bold).x, fonts.Measure(t, 40).x * 1.02f);
        EXPECT_GT(fonts.Measure(t, 40, FontStyle::BoldItalic).x, fonts.Measure(t, 40, FontStyle::Italic).x);
    }
}

TEST(TextMeasure, HeightCountsLinesAndSpacesCountOnlyInside) {
    FontLibrary fonts;
    // These three are per em and are multiplied by the size. The descender is negative, so
    // ascender minus descender is the full height of a single line.
    const float asc = fonts.Ascender(), desc = fonts.Descender(), line = fonts.LineHeight();
    ASSERT_GT(asc, 0);
    ASSERT_LT(desc, 0);
    EXPECT_NEAR(fonts.Measure("a", 10).y, (asc - desc) * 10, 1e-3f);
    // The first line counts with its full height and each further one adds a line height, so three
    // lines add two.
    EXPECT_NEAR(fonts.Measure("a\nb\nc", 10).y, (asc - desc + 2 * line) * 10, 1e-3f);
    TextSettings spaced;
    spaced.size = 10;
    spaced.lineSpacing = 1.5f;
    // The spacing factor stretches the step between lines and leaves the height of the first line
    // as it is.
    EXPECT_NEAR(fonts.Measure("a\nb", spaced).y, (asc - desc + 1.5f * line) * 10, 1e-3f);
    EXPECT_EQ(fonts.Measure("", 10), Vec2(0));
    EXPECT_GT(fonts.Measure("  a", 10).x, fonts.Measure("a", 10).x);
    // Spaces at the end don't widen the text, while those in front, checked above, do.
    EXPECT_FLOAT_EQ(fonts.Measure("a   ", 10).x, fonts.Measure("a", 10).x);
}

TEST(TextMeasure, FitSizeFindsTheLargestSizeThatFits) {
    FontLibrary fonts;
    TextSettings s;
    const Vec2 at30 = fonts.Measure("Şampiyonluk", 30);
    // The box is a hundredth larger than the text at 30: enough to absorb float error, far too
    // little for 31. The result must be exactly 30, not a fraction above it.
    EXPECT_EQ(fonts.FitSize("Şampiyonluk", s, at30 + Vec2(0.01f), 10, 60), 30);
    // A box ten times as large would take the text at 300, so the upper limit decides.
    EXPECT_EQ(fonts.FitSize("Şampiyonluk", s, at30 * 10.0f, 10, 60), 60);
    EXPECT_EQ(fonts.FitSize("Şampiyonluk", s, Vec2(1, 1), 10, 60), 10) << "nothing fits: the minimum";
}

// --- Wrapping --------------------------------------------------------------------------------------

TEST(TextWrap, BreaksAtSpacesOrBetweenCjkCharactersToFitTheWidth) {
    struct Case {
        std::string text;
        std::string fits;  // the wrap width is this text's width plus a little; empty: no wrapping
        std::vector<std::string> lines;
        bool overflows = false;  // a word wider than the width stays whole
    };
    const std::vector<Case> cases = {
        {"çağ çağ çağ çağ", "", {"çağ çağ çağ çağ"}},
        {"çağ çağ çağ çağ", "çağ çağ çağ çağ", {"çağ çağ çağ çağ"}},
        {"çağ çağ çağ çağ", "çağ çağ", {"çağ çağ", "çağ çağ"}},
        {"çağ çağ çağ çağ", "çağ", {"çağ", "çağ", "çağ", "çağ"}},
        {"çağ çağ çağ çağ", "ç", {"çağ", "çağ", "çağ", "çağ"}, true},
        {"çağ   çağ", "çağ", {"çağ", "çağ"}},                   // spaces at a break vanish
        {"çağ\nçağ çağ çağ", "çağ çağ", {"çağ", "çağ çağ", "çağ"}},
        {"a\n\nb", "", {"a", "", "b"}},
        {"東京大阪名古屋", "東京大", {"東京大", "阪名古", "屋"}},
        {"東京。大阪", "東京", {"東", "京。", "大阪"}},  // 。 never starts a line
        {"서울 부산 대구", "서울 부산", {"서울 부산", "대구"}},
        {"서울부산대구", "서울", {"서울부산대구"}, true},  // Korean breaks at spaces only
    };
    FontLibrary fonts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " within " + c.fits);
        TextSettings s;
        s.size = 10;
        // The extra 0.05 keeps a line that fits exactly from being broken by float error, and it
        // is much narrower than a character at size 10. A width of 0 turns wrapping off.
        s.wrapWidth = c.fits.empty() ? 0 : fonts.Measure(c.fits, 10).x + 0.05f;
        TextLayout layout;
        fonts.Layout(c.text, s, layout);
        EXPECT_EQ(LineTexts(c.text, layout), c.lines);
        for (const auto& l : layout.lines) {
            // Where a single word is wider than the limit the line has to stick out, so the width
            // check is left out for those cases.
            if (s.wrapWidth > 0 && !c.overflows) {
                EXPECT_LE(l.width, s.wrapWidth);
            }
        }
        // Measure has to break lines exactly as Layout does, or text would be given a box of the
        // wrong height.
        EXPECT_NEAR(layout.Size().y, fonts.Measure(c.text, s).y, 1e-4f);
    }
}

// --- Alignment -------------------------------------------------------------------------------------

TEST(TextAlignment, EachOfTheNinePointsSitsAtTheOrigin) {
    FontLibrary fonts;
    const std::string text = "Ab\nAbcdef İş";
    TextSettings s;
    s.size = 20;
    TextLayout ref;
    fonts.Layout(text, s, ref);  // upper left
    // The other eight alignments are compared with this upper left layout. Y grows upwards, so its
    // box hangs below the origin: left edge at x 0, top at y 0.
    const Vec2 size = ref.Size();
    ASSERT_EQ(ref.lines.size(), 2u);
    ASSERT_GT(size.x, 0);
    EXPECT_NEAR(ref.min.x, 0, 1e-4f);
    EXPECT_NEAR(ref.max.y, 0, 1e-4f);

    for (int a = 0; a < 9; ++a) {
        SCOPED_TRACE(a);
        s.align = TextAlign(a);
        TextLayout layout;
        fonts.Layout(text, s, layout);
        // Column and row run from 0 to 2, so half of each is the share of the box to shift by. For
        // a box of 100 by 50 at column 1 and row 2, the left edge is at -50 and the top at 50,
        // which puts the bottom on the origin.
        const float col = float(engine::AlignColumn(s.align)), row = float(engine::AlignRow(s.align));
        // The box: left, centre or right edge at x 0; top, middle or bottom at y 0.
        EXPECT_NEAR(layout.min.x, -size.x * col / 2, 1e-3f);
        EXPECT_NEAR(layout.max.y, size.y * row / 2, 1e-3f);
        EXPECT_NEAR(layout.Size().x, size.x, 1e-3f);
        EXPECT_NEAR(layout.Size().y, size.y, 1e-3f);
        // Each line is aligned on its own width; every glyph moves with its line.
        ASSERT_EQ(layout.quads.size(), ref.quads.size());
        for (size_t k = 0; k < layout.lines.size(); ++k) {
            const auto& l = layout.lines[k];
            EXPECT_NEAR(l.left, -l.width * col / 2, 1e-3f);
            // The sideways shift differs from line to line, while the upward one is the same for
            // the whole block.
            const Vec2 shift(l.left - ref.lines[k].left, size.y * row / 2);
            for (uint32_t q = l.firstQuad; q < l.endQuad; ++q) {
                EXPECT_NEAR(layout.quads[q].min.x, ref.quads[q].min.x + shift.x, 1e-3f);
                EXPECT_NEAR(layout.quads[q].min.y, ref.quads[q].min.y + shift.y, 1e-3f);
                // Alignment moves quads but must not choose other bitmaps.
                EXPECT_EQ(layout.quads[q].uvMin, ref.quads[q].uvMin);
            }
        }
    }
}

TEST(TextAlignment, GlyphsSitOnTheirBaselineInOrder) {
    FontLibrary fonts;
    TextSettings s;
    s.size = 32;
    TextLayout layout;
    fonts.Layout("xxx\nxxx", s, layout);
    ASSERT_EQ(layout.quads.size(), 6u);
    for (const auto& l : layout.lines) {
        for (uint32_t q = l.firstQuad; q < l.endQuad; ++q) {
            // An x sits on the baseline and reaches about half an em up.
            EXPECT_NEAR(layout.quads[q].min.y + engine::GlyphAtlas::kBorder, l.baseline, 1.5f);
            // At 32 units per em this expects about 17.6. The upper edge still includes the
            // bitmap's transparent border, which the check before it corrects for at the lower
            // edge, so the slack here is wider.
            EXPECT_NEAR(layout.quads[q].max.y - l.baseline, 0.55f * 32, 4.0f);
            if (q > l.firstQuad) {
                EXPECT_GT(layout.quads[q].min.x, layout.quads[q - 1].min.x + 10);
            }
        }
    }
    // Y grows upwards, so the first baseline lies above the second and the difference is positive.
    EXPECT_NEAR(layout.lines[0].baseline - layout.lines[1].baseline, fonts.LineHeight() * 32, 1e-3f);
}

// --- The atlas ---------------------------------------------------------------------------------------

TEST(TextAtlas, AGlyphIsRasterisedOnceAndReused) {
    FontLibrary fonts;
    auto& atlas = fonts.Atlas();
    fonts.Measure("aaaa", 24);
    EXPECT_EQ(atlas.GlyphCount(), 0u) << "measuring rasterises nothing";

    TextLayout layout;
    TextSettings s;
    s.size = 24;
    fonts.Layout("aaaa", s, layout);
    ASSERT_EQ(layout.quads.size(), 4u);
    EXPECT_EQ(atlas.GlyphCount(), 1u);
    for (const auto& q : layout.quads) {
        EXPECT_EQ(q.uvMin, layout.quads[0].uvMin);
        EXPECT_EQ(q.uvMax, layout.quads[0].uvMax);
    }
    // The page's version rises when its pixels change, so it tells a renderer whether the texture
    // needs uploading again.
    const uint32_t version = atlas.Page(0)->Version();
    fonts.Layout("a a", s, layout);
    EXPECT_EQ(atlas.GlyphCount(), 2u) << "the space is remembered as blank";
    EXPECT_EQ(atlas.Page(0)->Version(), version) << "nothing new to upload";

    // Another size or style is another bitmap.
    s.size = 48;
    fonts.Layout("a", s, layout);
    s.style = FontStyle::Bold;
    fonts.Layout("a", s, layout);
    // The four entries are a and the space at 24, a at 48, and bold a at 48: size and style are
    // both part of what tells glyphs apart.
    EXPECT_EQ(atlas.GlyphCount(), 4u);
    EXPECT_GT(atlas.Page(0)->Version(), version);
}

TEST(TextAtlas, BitmapsAreWhiteWithCoverageInAlphaAndATransparentBorder) {
    FontLibrary fonts;
    TextLayout layout;
    TextSettings s;
    s.size = 40;
    fonts.Layout("Ş", s, layout);
    ASSERT_EQ(layout.quads.size(), 1u);
    const auto& page = *fonts.Atlas().Page(0);
    const int n = page.Width();
    const auto& q = layout.quads[0];
    // Texture coordinates times the page width give the pixel edges of the glyph's region; adding
    // 0.5 before truncating rounds to the nearest one. The width serves for both axes, so this
    // relies on pages being square.
    const int x0 = int(q.uvMin.x * n + 0.5f), y0 = int(q.uvMin.y * n + 0.5f);
    const int x1 = int(q.uvMax.x * n + 0.5f), y1 = int(q.uvMax.y * n + 0.5f);
    // The region and the quad must have the same proportions, or the glyph would be drawn
    // stretched.
    EXPECT_NEAR(float(x1 - x0) / float(y1 - y0), (q.max.x - q.min.x) / (q.max.y - q.min.y), 1e-3f);
    int covered = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            engine::Color c = page.GetPixel(x, y);
            // All colour channels stay at 1, in uncovered pixels too, so that blending and
            // filtering at the edges bring in no dark fringe and the text's colour can simply be
            // multiplied in.
            EXPECT_EQ(c.r + c.g + c.b, 3.0f);
            // The outermost ring has to be empty: a filtered lookup at the quad's edge then fades
            // out instead of picking up a neighbouring glyph.
            bool border = x == x0 || y == y0 || x == x1 - 1 || y == y1 - 1;
            if (border) {
                EXPECT_EQ(c.a, 0.0f) << x << "," << y;
            }
            covered += c.a > 0.5f;
        }
    EXPECT_GT(covered, 40);
    // Ş has its cedilla below: the lowest covered rows hold less ink than the middle ones.
    auto rowInk = [&](int y) {
        // A pixel counts as ink from more than half coverage, which leaves out most of the soft
        // edge.
        int k = 0;
        for (int x = x0; x < x1; ++x) k += page.GetPixel(x, y).a > 0.5f;
        return k;
    };
    int bottomInk = 0, topInk = 0;
    // Three rows at each end, starting one row inside so that the empty border isn't among them.
    for (int y = y0 + 1; y < y0 + 4; ++y) bottomInk += rowInk(y);
    for (int y = y1 - 4; y < y1 - 1; ++y) topInk += rowInk(y);
    EXPECT_LT(bottomInk, topInk) << "rows are stored bottom first, the cedilla at the bottom";
}

TEST(TextAtlas, PackingFlipsRowsAndStartsOverWhenFull) {
    engine::GlyphAtlas atlas(64, 1);
    LogCapture log;
    // A 10x10 bitmap whose top row alone is inked.
    std::vector<uint8_t> bm(100, 0);
    // Bitmaps are handed over with the top row first, the opposite of the page's order, so this
    // ink must come out at the high end of the region.
    std::fill(bm.begin(), bm.begin() + 10, uint8_t(255));
    const engine::AtlasGlyph* g = atlas.Insert(1, 10, 10, 10, bm.data(), 0, 10);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 12);
    // The region is 12 high: rows 0 and 11 are border and the bitmap fills 1 to 10. Its first row
    // therefore lands at y + 10 and its last at y + 1.
    EXPECT_EQ(atlas.Page(0)->GetPixel(g->x + 1, g->y + 10).a, 1.0f) << "top row at the top";
    EXPECT_EQ(atlas.Page(0)->GetPixel(g->x + 1, g->y + 1).a, 0.0f);
    EXPECT_EQ(atlas.Find(1), g);

    const uint32_t generation = atlas.Generation();
    int inserted = 1;
    while (atlas.Generation() == generation && inserted < 100) atlas.Insert(uint64_t(++inserted), 10, 10, 10, bm.data(), 0, 10);
    // Sixteen glyphs fill the page. The seventeenth makes the atlas start over and is then stored
    // on the emptied page, hence a count of 1 and no glyph 1 any more. The entry g pointed to went
    // with it, so g is not used from here on.
    EXPECT_EQ(inserted, 17) << "four shelves of four 12-pixel regions fit a 64-pixel page";
    EXPECT_EQ(atlas.GlyphCount(), 1u);
    EXPECT_EQ(atlas.Find(1), nullptr);
    // Starting over is ordinary upkeep and is logged as information, not as a warning.
    EXPECT_EQ(log.infos.size(), 1u);

    // At 80 pixels the glyph can't fit a 64-pixel page even when empty, so starting over wouldn't
    // help; the caller gets null and has to cope with a missing glyph.
    EXPECT_EQ(atlas.Insert(999, 80, 80, 80, std::vector<uint8_t>(6400).data(), 0, 0), nullptr);
    EXPECT_EQ(log.warnings.size(), 1u) << "a glyph larger than a page is refused";
}

// --- TextMesh ----------------------------------------------------------------------------------------

struct TextMeshTest : testing::Test {
    // Members are initialised in the order they are declared, so the engine has to come before the
    // node and the node before its text. Each test gets a fresh fixture and with it an engine of
    // its own.
    engine::Engine e;
    engine::Node* node = e.CreateNode("Sign");
    engine::TextMesh* text = node->AddComponent<engine::TextMesh>();
    engine::CameraView view;
    std::vector<engine::DrawItem> items;

    void Draw() {
        // clear() keeps the vector's capacity, which the allocation test below depends on.
        items.clear();
        text->Collect(view, items);
    }
};

TEST_F(TextMeshTest, BuildsCentredQuadsInLocalSpaceWithTheFontsOwnMaterial) {
    text->SetText("GARAJ");
    text->SetStyle(FontStyle::BoldItalic);
    text->SetFontSize(120);
    // The character size is the em in world units and sets how large the text appears; the 120
    // above affects the bitmaps alone. That is why the measurement further down uses 2.
    text->SetCharacterSize(2);
    text->SetColor({1, 0.6f, 0.05f, 1});
    Draw();
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];
    ASSERT_NE(item.mesh, nullptr);
    // Five letters with four corners each make 20 vertices, and two triangles per quad make 10.
    EXPECT_EQ(item.mesh->positions.size(), 20u);
    EXPECT_EQ(item.mesh->TriangleCount(), 10u);
    // The colour travels in the vertices, which is what lets texts of different colours share one
    // material.
    for (const auto& c : item.mesh->colors) EXPECT_EQ(c, engine::Vec4(1, 0.6f, 0.05f, 1));
    EXPECT_EQ(item.material->shader, "Unlit");
    EXPECT_EQ(item.material->blend, engine::BlendMode::Alpha);
    FontLibrary& fonts = e.Get<FontLibrary>();
    EXPECT_EQ(item.material, fonts.PageMaterial(0).get()) << "every text shares the font's material";
    EXPECT_EQ(item.material->mainTexture, fonts.Atlas().Page(0));
    EXPECT_FALSE(item.castShadows);

    // Centred on the node: the block box straddles the origin, sized in world units per em.
    const TextLayout& layout = text->Layout();
    // The box is symmetric about the origin because the default alignment is the centre; no
    // alignment was set.
    EXPECT_NEAR(layout.min.x, -layout.max.x, 1e-4f);
    EXPECT_NEAR(layout.min.y, -layout.max.y, 1e-4f);
    EXPECT_NEAR(layout.Size().x, fonts.Measure("GARAJ", 2, FontStyle::BoldItalic).x, 1e-4f);
    const engine::Bounds ink = text->LocalBounds();
    EXPECT_LT(ink.min.x, 0);
    EXPECT_GT(ink.max.x, 0);
    EXPECT_GT(ink.Size().x, 4.0f) << "five capitals at 2 units per em";
    EXPECT_EQ(ink.Size().z, 0);

    node->SetPosition({0, 8, -17.6f});
    Draw();
    // The mesh stays in local space and moving the node changes the model matrix alone, so a moved
    // text needs no new quads.
    EXPECT_EQ(items.at(0).model, node->LocalToWorld());
    EXPECT_NEAR(text->WorldBounds().Center().y, 8 + ink.Center().y, 1e-4f);
}

TEST_F(TextMeshTest, RebuildsOnlyWhenSomethingChangesAndAllocatesNothingWhenNot) {
    text->SetText("1");
    Draw();
    ASSERT_EQ(items.size(), 1u);
    const engine::Mesh* mesh = items[0].mesh;
    const uint32_t built = mesh->Version();

    // Reserved before the count is taken, so that collecting draw items can't add an allocation of
    // its own. The first Draw above has already built the mesh and the glyph.
    items.reserve(16);
    const uint64_t before = engine::AllocationCount();
    for (int i = 0; i < 100; ++i) {
        // Setting the value it already has must count as no change, since callers may set the text
        // and colour on every frame.
        text->SetText("1");
        text->SetColor({1, 1, 1, 1});
        Draw();
        (void)text->WorldBounds();
    }
    EXPECT_EQ(engine::AllocationCount(), before);
    EXPECT_EQ(mesh->Version(), built);

    text->SetColor({0.08f, 0.08f, 0.1f, 1});
    Draw();
    // Exactly one more: a new colour leads to a single update of the same mesh, still with the
    // four vertices of one glyph.
    EXPECT_EQ(mesh->Version(), built + 1);
    EXPECT_EQ(mesh->colors.at(0), engine::Vec4(0.08f, 0.08f, 0.1f, 1));
    EXPECT_EQ(mesh->positions.size(), 4u);

    text->SetText("123");
    Draw();
    EXPECT_EQ(mesh->positions.size(), 12u);
    // Vertex 11 is the last corner of the third glyph, so the earlier colour must also reach the
    // quads added by the longer text.
    EXPECT_EQ(mesh->colors.at(11), engine::Vec4(0.08f, 0.08f, 0.1f, 1));

    // The atlas starting over moves glyphs: the mesh follows.
    FontLibrary& fonts = e.Get<FontLibrary>();
    // Nothing on the text itself is touched here. It has to notice by itself that the atlas has
    // started over, or its quads would keep pointing at places where its glyphs no longer are.
    fonts.Atlas().Clear();
    const uint32_t beforeRebuild = mesh->Version();
    Draw();
    EXPECT_GT(mesh->Version(), beforeRebuild);
    // The rebuild puts back just the three digits still in use.
    EXPECT_EQ(fonts.Atlas().GlyphCount(), 3u);
}

TEST_F(TextMeshTest, SizeScalesTheTextWhileFontSizeOnlySharpensIt) {
    text->SetText("Podyum");
    text->SetCharacterSize(0.5f);
    const float half = text->LocalBounds().Size().x;
    text->SetCharacterSize(1);
    const float one = text->LocalBounds().Size().x;
    // Bounds come from quads around pixel bitmaps, so doubling is exact only up to rounding; 3%
    // allows for that, here and for the sharper font size below.
    EXPECT_NEAR(one, 2 * half, 0.03f * one);
    text->SetFontSize(200);
    EXPECT_NEAR(text->LocalBounds().Size().x, one, 0.03f * one);

    text->SetCharacterSize(-1);  // refused, logged, kept
    EXPECT_EQ(text->CharacterSize(), 1);
}

TEST_F(TextMeshTest, DrawsNothingForEmptyTextOrWithoutFonts) {
    Draw();
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(text->WorldBounds().empty);

    FontSources none;
    // The sources are replaced on a library already in use. The log capture starts after this, so
    // the single warning counted below comes from setting or drawing the text.
    e.Get<FontLibrary>().SetSources(none);
    LogCapture log;
    text->SetText("GARAJ");
    Draw();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(log.warnings.size(), 1u);
}

TEST_F(TextMeshTest, ACustomMaterialIsCopiedPerPageWithTheAtlasTexture) {
    auto depth = std::make_shared<engine::Material>("TextDepth");
    depth->renderQueue = 5;
    text->SetMaterial(depth);
    text->SetText("3");
    Draw();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].material->shader, "TextDepth");
    EXPECT_EQ(items[0].material->renderQueue, 5);
    // The copy takes shader and queue from the template and the texture from the atlas page.
    // Writing the texture into the template itself would change it for everyone else who holds it.
    EXPECT_EQ(items[0].material->mainTexture, e.Get<FontLibrary>().Atlas().Page(0));
    EXPECT_EQ(depth->mainTexture, nullptr) << "the template itself is left alone";

    // Null means going back to the font's shared material, and it has to take effect on the next
    // Draw with the text unchanged.
    text->SetMaterial(nullptr);
    Draw();
    EXPECT_EQ(items.at(0).material->shader, "Unlit");
}

}  // namespace
