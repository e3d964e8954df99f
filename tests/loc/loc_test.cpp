// The phrase lookup: Turkish untouched, assembled texts translated piece by piece, whole phrases
// before their parts, short keys only as whole words, the cache, and the stored language.
#include "loc/loc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"

namespace {

class LocLookup : public ::testing::Test {
  protected:
    void SetUp() override { Loc::Forget(); }
    void TearDown() override { Loc::Forget(); }
    engine::Engine e;  // an in-memory store: language 0 until a test picks one
};

TEST_F(LocLookup, TurkishComesBackAsWrittenAndBuildsNothing) {
    for (const char* tr : {"YARIŞ BİTTİ", "SEZON 3      YARIŞ 4 / 13", " bot", "HEMEN\nSÜR", "", "xyz"})
        EXPECT_EQ(Loc::T(tr), tr);
    EXPECT_FALSE(Loc::Built());
    EXPECT_EQ(Loc::CacheSize(), 0u);
}

TEST_F(LocLookup, AssembledTextsTranslatePieceByPiece) {
    struct Case {
        int lang;
        std::string tr, want;
    };
    // The championship's season line, and other texts the screens build from phrases and numbers.
    const std::string season =
        std::string("SEZON ") + "2" + "      YARIŞ " + "4" + " / " + "13" + "      SIRAN  " + "3" + ".";
    const Case cases[] = {
        {1, season, "SEASON 2      RACE 4 / 13      RANK  3."},
        {2, season, "SAISON 2      RENNEN 4 / 13      PLATZ  3."},
        {11, season, "シーズン 2      レース 4 / 13      順位  3."},
        {1, "TOPLAM PUAN", "TOTAL POINTS"},
        {1, "+12 PUAN", "+12 POINTS"},
        {1, "TOPLAM PUAN: 40 PUAN", "TOTAL POINTS: 40 POINTS"},
        {1, "TURUNCU", "ORANGE"},
        {1, "TURUNCU MESA", "ORANGE MESA"},
        {1, "TUR 1/2", "LAP 1/2"},
        {1, "3/5 oyuncu   ·   2 bot", "3/5 players   ·   2 bots"},
        {1, "12 yarış  ·  3 galibiyet\nSırala, kupalarını gör", "12 races  ·  3 wins\nYour stats and cups"},
        {1, "HEMEN\nSÜR", "DRIVE\nNOW"},
        {1, "HOŞ GELDİN, PİLOT", "WELCOME, DRIVER"},
        {1, "SEZON BİTTİ  —  SIRALAMA 2.", "SEASON OVER  —  STANDINGS 2."},
        {1, "AKROBASİ PUANI +40", "STUNT POINTS +40"},
        {1, "AKROBASİ PUANI +120   DÖNÜŞ 2   2.3 sn", "STUNT POINTS +120   SPINS 2   2.3 s"},
        {6, "AKROBASİ PUANI +120   DÖNÜŞ 2   2.3 sn", "PUNTI ACROBAZIA +120   ROTAZIONI 2   2.3 s"},
        {1, "KARVELO TUNDA ZORMEK", "KARVELO TUNDA ZORMEK"},
        {5, "YARIŞ BİTTİ", "ГОНКА ОКОНЧЕНА"},
        {10, "HEMEN\nSÜR", "바로\n달리기"},
        {1, "SİYAH - ALTIN", "BLACK - GOLD"},
    };
    for (const Case& c : cases) {
        Loc::Language(c.lang);
        EXPECT_EQ(Loc::T(c.tr), c.want) << Loc::Names[c.lang] << ": " << c.tr;
    }
}

TEST_F(LocLookup, ShortKeysCountOnlyAsWholeWords) {
    struct Case {
        std::string s, key, want;
    };
    const Case cases[] = {
        {"TURUNCU", "TUR", "TURUNCU"},  // inside a word
        {"2 TUR", "TUR", "2 #"},        // after a blank
        {"TUR", "TUR", "#"},            // the whole text
        {"TUR TUR", "TUR", "# #"},      // each occurrence
        {"TURTUR", "TUR", "TURTUR"},    // glued together: no boundary
        {"ÇTUR", "TUR", "ÇTUR"},        // a Turkish letter before it
        {"TURÜ", "TUR", "TURÜ"},        // and after it
        {"ЖTUR", "TUR", "ЖTUR"},        // Cyrillic, Hangul and kana are letters too
        {"TUR한", "TUR", "TUR한"},
        {"ゴTUR", "TUR", "ゴTUR"},
        {"3TUR·", "TUR", "3#·"},  // digits and punctuation are boundaries
        {"\x01"
         "0\x02TUR",
         "TUR",
         "\x01"
         "0\x02#"},               // and so are the token marks
        {"5 bot", " bot", "5#"},  // a key starting with a blank checks only its end
        {"5 botlar", " bot", "5 botlar"},
        {"DK5", "DK", "#5"},
        {"SONRAKİ:X", "SONRAKİ:", "#X"},              // ends with ":": nothing to check after it
        {"XXYARIŞ BİTTİYY", "YARIŞ BİTTİ", "XX#YY"},  // 8 characters or more: anywhere
        {"TURUNCU", "", "TURUNCU"},                   // an empty key matches nothing
        {"", "TUR", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Loc::ReplaceKey(c.s, c.key, "#"), c.want) << c.s << " / " << c.key;
}

TEST_F(LocLookup, TheWholePhraseWinsAndTranslationsAreNotTranslatedAgain) {
    Loc::Language(1);
    // "SEZON" alone is a key, but the longer "SEZON BİTTİ" takes the text first.
    EXPECT_EQ(Loc::T("SEZON BİTTİ"), "SEASON OVER");
    // Polish keeps "SEZON" as it is: the token stops the key from being matched again in its own output.
    Loc::Language(8);
    EXPECT_EQ(Loc::T("SEZON 2"), "SEZON 2");
    EXPECT_EQ(Loc::T("SEZON BİTTİ"), "SEZON ZAKOŃCZONY");
}

TEST_F(LocLookup, UnknownTextsComeBackUnchangedAndAreCached) {
    Loc::Language(1);
    const size_t before = Loc::CacheSize();
    EXPECT_EQ(Loc::T("Xq 42 zz"), "Xq 42 zz");
    EXPECT_EQ(Loc::CacheSize(), before + 1);
    EXPECT_EQ(Loc::T("Xq 42 zz"), "Xq 42 zz");
    EXPECT_EQ(Loc::CacheSize(), before + 1);
}

TEST_F(LocLookup, TheCacheFollowsTheLanguageAndStaysBounded) {
    Loc::Language(1);
    EXPECT_EQ(Loc::T("TUR"), "LAP");
    Loc::Language(2);
    EXPECT_EQ(Loc::T("TUR"), "RUNDE");
    EXPECT_EQ(Loc::CacheSize(), 1u);
    for (int i = 0; i < 1500; ++i) {
        Loc::T("TUR " + std::to_string(i));
        ASSERT_LE(Loc::CacheSize(), Loc::CacheMax + 1);
    }
    EXPECT_EQ(Loc::T("TUR 1499"), "RUNDE 1499");
}

TEST_F(LocLookup, TheStoredLanguageIsClampedAndEveryChangeBumpsTheVersion) {
    struct Case {
        int set, stored;
    };
    for (const Case c : {Case{15, 11}, Case{-1, 0}, Case{3, 3}, Case{3, 3}, Case{11, 11}, Case{12, 11}}) {
        const int version = Loc::Version;
        Loc::Language(c.set);
        EXPECT_EQ(e.prefs.GetInt("lang", -5), c.stored) << c.set;
        EXPECT_EQ(Loc::Language(), c.stored) << c.set;
        EXPECT_EQ(Loc::Version, version + 1) << c.set;
    }
    // A value written by something else is read clamped, and one of another type reads as Turkish.
    e.prefs.SetInt("lang", 99);
    EXPECT_EQ(Loc::Language(), 11);
    e.prefs.SetInt("lang", -4);
    EXPECT_EQ(Loc::Language(), 0);
    e.prefs.SetString("lang", "en");
    EXPECT_EQ(Loc::Language(), 0);
    EXPECT_EQ(Loc::T("TUR"), "TUR");
}

TEST_F(LocLookup, TheChosenLanguageIsFlushedAtOnce) {
    const auto path =
        std::filesystem::temp_directory_path() / ("loc_lang_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    ASSERT_TRUE(e.prefs.Open(path.string()));
    Loc::Language(7);
    {
        engine::Prefs other;  // a second reader sees only what was committed
        ASSERT_TRUE(other.Open(path.string()));
        EXPECT_EQ(other.GetInt("lang", -1), 7);
    }
    e.prefs.Open(":memory:");
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}

}  // namespace
