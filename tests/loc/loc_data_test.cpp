// The phrase table itself: complete rows, unique keys, the rows the menus are written around, and
// signs of an untranslated or damaged field (Turkish letters, lost blanks or line breaks, lowercase
// in an uppercase caption, a field left equal to its Turkish key).
#include "loc/loc_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "loc/loc.h"

namespace {

// Cuts at each bar and keeps empty fields, so "a||b" gives three fields and an empty row gives one
// empty field. The results are views into the row, so its text must outlive them.
std::vector<std::string_view> Fields(std::string_view row) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t bar = row.find('|', start);
        out.push_back(
            row.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        // The last field has no bar after it. A row ending in a bar therefore yields one more,
        // empty field, which the tests then report.
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

// Turns UTF-8 into code points so that the letter checks can work on whole characters. "ş" is the
// bytes C5 9F: the lead byte leaves 5, and (5 << 6) | 0x1F gives 0x15F. It does not validate its
// input.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        // The shift keeps just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        char32_t c = extra ? b & (0x3F >> extra) : b;
        // The size check keeps a sequence cut off at the end of the text from reading past it.
        for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

// Lowercase letters of the cased scripts in the table (Latin with its accents, Cyrillic).
bool IsLower(char32_t c) {
    if (c >= 'a' && c <= 'z') return true;
    // 0xF7 is the division sign, which sits among the accented lowercase letters.
    if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
    if (c >= 0x100 && c <= 0x17F) {
        // Upper and lower case alternate in this block, with lowercase on the odd codes, except in
        // these two runs, where the parity flips: Ł is 0x141 and ł is 0x142.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0;
        // 0x138 is a lowercase letter on an even code with no capital beside it, so parity alone
        // would miss it.
        return c == 0x138 || c % 2 == 1;
    }
    return c >= 0x430 && c <= 0x45F;
}
// Also false for text without letter case, such as Korean or digits, so false does not mean
// uppercase.
bool HasLower(std::string_view s) {
    for (char32_t c : Decode(s))
        if (IsLower(c)) return true;
    return false;
}
// Knows Latin letters alone, which is enough for the Turkish keys it is called on. Setting bit
// 0x20 folds ASCII capitals onto lowercase, and the multiplication and division signs are left
// out.
bool HasLetter(std::string_view s) {
    for (char32_t c : Decode(s))
        if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
            return true;
    return false;
}

// The order must match the columns of a row, with the Turkish key first. The codes label failures
// and are also looked up in the exception lists below.
const char* const kCodes[Loc::Count] = {"tr", "en", "de", "es", "fr", "ru",
                                        "it", "pt", "pl", "nl", "ko", "ja"};

TEST(LocTable, HasEveryRowWholeWithUniqueKeys) {
    // The 383 phrases the menus were written around, and whatever texts the game has added since.
    EXPECT_GE(LocData::Rows.size(), 383u);
    std::set<std::string_view> keys;
    for (std::string_view row : LocData::Rows) {
        auto f = Fields(row);
        // This has to be an ASSERT: the loop below indexes Loc::Count fields and would run past
        // the end of a short row.
        ASSERT_EQ(f.size(), size_t(Loc::Count)) << row;
        for (int i = 0; i < Loc::Count; ++i) EXPECT_FALSE(f[i].empty()) << kCodes[i] << " of " << f[0];
        EXPECT_TRUE(keys.insert(f[0]).second) << "twice: " << f[0];
    }
}

TEST(LocTable, KeepsTheRowsTheMenusAreWrittenAround) {
    const char* const rows[] = {
        "YARIŞ BİTTİ|RACE OVER|RENNEN VORBEI|CARRERA TERMINADA|COURSE TERMINÉE|ГОНКА ОКОНЧЕНА|GARA "
        "FINITA|CORRIDA "
        "TERMINADA|WYŚCIG ZAKOŃCZONY|RACE VOORBIJ|레이스 종료|レース終了",
        "SEZON|SEASON|SAISON|TEMPORADA|SAISON|СЕЗОН|STAGIONE|TEMPORADA|SEZON|SEIZOEN|시즌|シーズン",
        " bot| bots| Bots| bots| bots| ботов| bot| bots| botów| bots| 봇| ボット",
        "HEMEN\nSÜR|DRIVE\nNOW|JETZT\nFAHREN|CONDUCE\nYA|ROULE\nVITE|ЕДЕМ\nСЕЙЧАС|GUIDA\nSUBITO|"
        "DIRIGE\nAGORA|JEDŹ\nTERA"
        "Z|NU\nRIJDEN|바로\n달리기|今すぐ\n走る",
        "KARVELO TUNDA ZORMEK|KARVELO TUNDA ZORMEK|KARVELO TUNDA ZORMEK|KARVELO TUNDA ZORMEK|KARVELO TUNDA "
        "ZORMEK|KAR"
        "VELO TUNDA ZORMEK|KARVELO TUNDA ZORMEK|KARVELO TUNDA ZORMEK|KARVELO TUNDA ZORMEK|KARVELO TUNDA "
        "ZORMEK|KARVELO "
        "TUNDA ZORMEK|KARVELO TUNDA ZORMEK",
    };
    for (const char* want : rows) {
        bool found = false;
        // Whole rows are compared, so changing one translation in the table means changing it here
        // as well.
        for (std::string_view row : LocData::Rows) found |= row == want;
        EXPECT_TRUE(found) << want;
    }
}

TEST(LocTable, TranslationsLookTranslated) {
    // Fields that may equal their Turkish key: the title, and words that are the same in that
    // language (loanwords and names).
    const std::map<std::string_view, std::set<std::string_view>> same = {
        {"KARVELO TUNDA ZORMEK", {"en", "de", "es", "fr", "ru", "it", "pt", "pl", "nl", "ko", "ja"}},
        {"BAJA TROPHY", {"en", "de", "pl", "nl"}},
        {"BOT", {"en", "de", "es", "fr", "it", "pt", "pl", "nl"}},
        {" bot", {"it"}},
        {"GAZ", {"fr", "pl"}},
        {"MOTOR", {"de", "es", "pt", "nl"}},
        {"NORMAL", {"en", "de", "es", "fr", "pt"}},
        {"SEZON", {"pl"}},
    };
    for (std::string_view row : LocData::Rows) {
        auto f = Fields(row);
        ASSERT_EQ(f.size(), size_t(Loc::Count));
        std::string_view key = f[0];
        // A key without letters does not count as uppercase, so it puts no rule on its
        // translations.
        const bool upper = HasLetter(key) && !HasLower(key);
        const size_t breaks = std::count(key.begin(), key.end(), '\n');
        for (int i = 1; i < Loc::Count; ++i) {
            std::string_view t = f[i];
            const std::string where =
                std::string(kCodes[i]) + " of \"" + std::string(key) + "\": \"" + std::string(t) + "\"";
            if (t == key) {
                // A field equal to its key passes if both the key and the language are listed:
                // "SEZON" may stay in "pl" but fails in "en".
                auto it = same.find(key);
                EXPECT_TRUE(it != same.end() && it->second.count(kCodes[i])) << "left in Turkish: " << where;
            }
            // Searching for bytes is enough, as a UTF-8 letter cannot match in the middle of
            // another. The letters ç, ö and ü are not listed because French and German use them
            // too.
            for (const char* turkish : {"ı", "ğ", "Ğ", "ş", "Ş", "İ"})
                EXPECT_EQ(t.find(turkish), std::string_view::npos)
                    << "Turkish letter " << turkish << " in " << where;
            EXPECT_EQ(size_t(std::count(t.begin(), t.end(), '\n')), breaks)
                << "line breaks differ: " << where;
            if (i <= 9) {  // the scripts with letter case, where numbers glue on with a blank
                if (upper) {
                    EXPECT_FALSE(HasLower(t)) << "lowercase in an uppercase caption: " << where;
                }
                // Both sides must agree, so a blank that was added fails just like one that was
                // lost. front() and back() need non-empty fields, which the row test above checks.
                EXPECT_EQ(key.front() == ' ', t.front() == ' ') << "leading blank: " << where;
                EXPECT_EQ(key.back() == ' ', t.back() == ' ') << "trailing blank: " << where;
            }
        }
    }
}

}  // namespace
