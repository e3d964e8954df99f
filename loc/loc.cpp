// The phrase lookup: per-language phrase lists sorted longest first, tokens so that a translated
// part is never matched again, and a cache per source text for the current language.
#include "loc/loc.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "loc/loc_data.h"

namespace {

constexpr const char* kLangKey = "lang";

struct Pair {
    std::string_view tr;
    std::string_view text;
    size_t length;  // of tr, in characters
};

bool built = false;
std::array<std::vector<Pair>, Loc::Count> byLang;
std::unordered_map<std::string, std::string> cache;
int cacheLang = -1;

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point starting at s[i], or U+FFFD for a broken sequence.
char32_t DecodeAt(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra >= s.size()) return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto n = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(n)) return 0xFFFD;
        c = (c << 6) | (n & 0x3F);
    }
    return c;
}

// The code point ending just before byte i.
char32_t DecodeBefore(std::string_view s, size_t i) {
    size_t start = i - 1;
    for (int k = 0; k < 3 && start > 0 && IsContinuation(static_cast<unsigned char>(s[start])); ++k) --start;
    return DecodeAt(s, start);
}

size_t CharCount(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

// Letters of the scripts the game ships (Latin with its accents, Greek, Cyrillic, Hangul, kana, CJK);
// digits, blanks, punctuation and the token marks are not letters.
bool IsLetter(char32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (c < 0x100) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    if (c <= 0x2C1) return true;  // Latin Extended-A/B, IPA, modifier letters
    if (c >= 0x370 && c <= 0x3FF) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387;
    if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;  // Cyrillic without its signs and marks
    if (c >= 0x1100 && c <= 0x11FF) return true;                  // Hangul Jamo
    if (c >= 0x1E00 && c <= 0x1FFF) return true;                  // Latin and Greek extended
    if (c == 0x3005 || c == 0x3006) return true;                  // 々 〆
    if (c >= 0x3041 && c <= 0x3096) return true;                  // hiragana
    if (c >= 0x309D && c <= 0x30FF) return c != 0x30A0 && c != 0x30FB;  // katakana, ー
    if (c >= 0x3131 && c <= 0x318E) return true;                        // Hangul compatibility Jamo
    if (c >= 0x3400 && c <= 0x9FFF) return true;                        // CJK ideographs
    if (c >= 0xAC00 && c <= 0xD7A3) return true;                        // Hangul syllables
    if (c >= 0xF900 && c <= 0xFAFF) return true;                        // CJK compatibility ideographs
    if (c >= 0xFF21 && c <= 0xFF3A) return true;                        // fullwidth Latin
    if (c >= 0xFF41 && c <= 0xFF5A) return true;
    if (c >= 0xFF66 && c <= 0xFFDC) return true;  // halfwidth kana and Hangul
    return false;
}

// ReplaceKey writing into out; false (out untouched) when no occurrence counts.
bool ReplaceInto(std::string_view s, std::string_view key, std::string_view token, std::string& out) {
    if (key.empty() || key.size() > s.size()) return false;
    const bool word = CharCount(key) <= static_cast<size_t>(Loc::WordKeyMax);
    const bool startsWithLetter = word && IsLetter(DecodeAt(key, 0));
    const bool endsWithLetter = word && IsLetter(DecodeBefore(key, key.size()));
    size_t from = 0, copied = 0;
    bool any = false;
    while (true) {
        const size_t at = s.find(key, from);
        if (at == std::string_view::npos) break;
        const size_t end = at + key.size();
        const bool counts = (!startsWithLetter || at == 0 || !IsLetter(DecodeBefore(s, at))) &&
                            (!endsWithLetter || end == s.size() || !IsLetter(DecodeAt(s, end)));
        if (!counts) {
            from = at + 1;
            continue;
        }
        if (!any) {
            out.clear();
            any = true;
        }
        out.append(s.substr(copied, at - copied));
        out.append(token);
        copied = from = end;
    }
    if (any) out.append(s.substr(copied));
    return any;
}

engine::Prefs* Store() {
    engine::Engine* e = engine::Engine::CurrentOrNull();
    return e ? &e->prefs : nullptr;
}

}  // namespace

int Loc::Language() {
    engine::Prefs* p = Store();
    if (!p) return 0;
    const int stored = p->GetInt(kLangKey, 0);
    const int lang = std::clamp(stored, 0, Count - 1);
    // Read on every translation: a bad stored value is said once, not each time.
    static int reported = 0;
    if (lang != stored && stored != reported) {
        reported = stored;
        engine::Log::Warn("LOC|stored language {} is out of range, using {}", stored, lang);
    }
    return lang;
}

void Loc::Language(int lang) {
    const int clamped = std::clamp(lang, 0, Count - 1);
    if (clamped != lang) engine::Log::Warn("LOC|language {} is out of range, using {}", lang, clamped);
    if (engine::Prefs* p = Store()) {
        p->SetInt(kLangKey, clamped);
        p->Flush();
    }
    ++Version;
}

void Loc::Build() {
    for (auto& list : byLang) list.clear();
    for (int lang = 1; lang < Count; ++lang) {
        std::vector<Pair>& list = byLang[lang];
        list.reserve(LocData::Rows.size());
        std::vector<std::string_view> taken;
        taken.reserve(LocData::Rows.size());
        for (std::string_view row : LocData::Rows) {
            std::string_view fields[Count];
            int n = 0;
            size_t start = 0;
            while (n < Count) {
                const size_t bar = row.find('|', start);
                fields[n++] =
                    row.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
                if (bar == std::string_view::npos) break;
                start = bar + 1;
            }
            // An empty key would match everywhere and an empty translation would erase text: both skipped.
            if (n <= lang || fields[0].empty() || fields[lang].empty()) continue;
            if (std::find(taken.begin(), taken.end(), fields[0]) != taken.end()) continue;
            taken.push_back(fields[0]);
            list.push_back({fields[0], fields[lang], CharCount(fields[0])});
        }
        std::stable_sort(list.begin(), list.end(),
                         [](const Pair& a, const Pair& b) { return a.length > b.length; });
    }
    built = true;
}

std::string Loc::T(const std::string& tr) {
    const int lang = Language();
    if (lang == 0 || tr.empty()) return tr;
    if (!built) Build();
    if (lang != cacheLang) {
        cache.clear();
        cacheLang = lang;
    }
    if (auto it = cache.find(tr); it != cache.end()) return it->second;

    std::string result = tr, next;
    std::vector<std::string_view> tokens;
    std::string token =
        "\x01"
        "0\x02";
    for (const Pair& p : byLang[lang]) {
        if (!ReplaceInto(result, p.tr, token, next)) continue;
        std::swap(result, next);
        tokens.push_back(p.text);
        token = "\x01" + std::to_string(tokens.size()) + "\x02";
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string mark = "\x01" + std::to_string(i) + "\x02";
        for (size_t at = result.find(mark); at != std::string::npos;
             at = result.find(mark, at + tokens[i].size()))
            result.replace(at, mark.size(), tokens[i]);
    }
    if (cache.size() > CacheMax) cache.clear();
    cache.emplace(tr, result);
    return result;
}

std::string Loc::ReplaceKey(std::string_view s, std::string_view key, std::string_view token) {
    std::string out;
    return ReplaceInto(s, key, token, out) ? out : std::string(s);
}

bool Loc::Built() {
    return built;
}
size_t Loc::CacheSize() {
    return cache.size();
}
void Loc::Forget() {
    for (auto& list : byLang) list.clear();
    built = false;
    cache.clear();
    cacheLang = -1;
}
