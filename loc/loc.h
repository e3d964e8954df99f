// Display-time translation of the game's Turkish texts: every known Turkish phrase inside a text is
// replaced by its translation from the phrase table (longest phrase first), so texts assembled from
// fixed words and numbers translate piece by piece. Turkish (language 0) is shown as written.
#pragma once

#include <array>
#include <string>
#include <string_view>

class Loc {
  public:
    static constexpr int Count = 12;
    // By language index, which is also the stored "lang" value and the column of the table.
    static constexpr std::array<std::string_view, Count> Names{
        "TÜRKÇE",   "ENGLISH",   "DEUTSCH", "ESPAÑOL",    "FRANÇAIS", "РУССКИЙ",
        "ITALIANO", "PORTUGUÊS", "POLSKI",  "NEDERLANDS", "한국어",   "日本語"};
    // Phrases this short only count as whole words (see ReplaceKey).
    static constexpr int WordKeyMax = 7;
    static constexpr size_t CacheMax = 600;

    // Grows by one at every language change; labels compare against it.
    static inline int Version = 1;

    // The chosen language from the preference store ("lang"), clamped to 0..11; 0 without an engine.
    static int Language();
    // Clamps to 0..11, stores and flushes "lang", and bumps Version.
    static void Language(int lang);

    // tr in the current language.
    static std::string T(const std::string& tr);
    // Builds the per-language phrase lists from the table (done by the first translation that needs it).
    static void Build();
    // s with every counted occurrence of key replaced by token. A key of at most WordKeyMax characters
    // counts only where it does not continue a word: a letter before it (when the key starts with a
    // letter) or after it (when it ends with one) rules the occurrence out. Longer keys count anywhere.
    static std::string ReplaceKey(std::string_view s, std::string_view key, std::string_view token);

    // For tests: whether the phrase lists exist, the number of cached texts, and dropping both.
    static bool Built();
    static size_t CacheSize();
    static void Forget();
};
