/*
 * Holds the stage catalogue as one constant table and answers lookups into it. An index goes
 * through Clamp before At reads the table, while IndexOf scans the ids and turns a match back into
 * an index. Nothing here changes after start-up, so the lookups need no set-up call and share no
 * mutable state.
 */
#include "world/stages.h"

#include <algorithm>

namespace {
// The views in the result don't own their text, so pass string literals, which last as long as the
// program.
constexpr StageDef Stage(std::string_view id, std::string_view name, std::string_view description, float r,
                         float g, float b) {
    // Every stage's dust gets the same 0.6 alpha; only its colour varies.
    return StageDef{id, name, description, engine::Color{r, g, b, 0.6f}};
}
}  // namespace

// Position is the index: "kum" is 0 and "sahra" 19, so inserting or reordering rows changes which
// stage an index means. The size must equal Count, which bounds both Clamp and the search.
const std::array<StageDef, 20> Stages::All = {
    Stage("kum", "KUM VADİSİ", "Dalgalı kum tepeleri, geniş ve hızlı virajlar.", 0.86f, 0.72f, 0.50f),
    Stage("kanyon", "KIZIL KANYON", "Dar geçitler, kızıl kaya duvarları.", 0.66f, 0.36f, 0.22f),
    Stage("piramit", "PİRAMİT VADİSİ", "Firavunların çölü: devasa piramitler ve sfenks.", 0.86f, 0.74f, 0.52f),
    Stage("anit", "ANIT VADİSİ", "Vahşi Batı: dev kaya kuleleri arasında kızıl toprak.", 0.66f, 0.38f, 0.24f),
    Stage("kiyi", "OKYANUS KIYISI", "Kumsal boyunca, deniz kenarında hızlı ve açık yol.", 0.90f, 0.84f, 0.66f),
    Stage("tuz", "TUZ DÜZLÜĞÜ", "Açık alan, uzun düzlükler, yüksek hız.", 0.88f, 0.88f, 0.84f),
    Stage("orman", "ORMAN YOLU", "Sık çam ormanı içinde, nemli ve hafif kaygan patika.", 0.40f, 0.42f, 0.24f),
    Stage("harabe", "ANTİK HARABELER", "Yıkık sütunlar ve taş kalıntılar arasında kuru yol.", 0.66f, 0.56f, 0.44f),
    Stage("kar", "KARLI ZİRVE", "Dağın tepesinde kar ve buz: yol kaygan, yağan kar.", 0.92f, 0.94f, 0.97f),
    Stage("volkan", "VOLKANİK ARAZİ", "Kara kayalar, lav çatlakları ve kül bulutları.", 0.34f, 0.31f, 0.29f),
    Stage("vaha", "ISLAK VAHA", "Nemli kum, alçalan ve yükselen yol.", 0.80f, 0.68f, 0.46f),
    Stage("gol", "GÖL KENARI", "Berrak bir gölün çevresinde, çimen ve çakıl.", 0.46f, 0.46f, 0.30f),
    Stage("mesa", "TURUNCU MESA", "Yüksek bir platonun tepesinde, uçurum kenarı.", 0.78f, 0.52f, 0.30f),
    Stage("kaya", "KAYA GEÇİDİ", "Taşlı zemin, sert tepeler ve atlayışlar.", 0.60f, 0.54f, 0.46f),
    Stage("buzul", "BUZUL GEÇİDİ", "Buz gibi zemin: çok kaygan, dikkatli sür.", 0.80f, 0.88f, 0.94f),
    Stage("kul", "KÜL ÇÖLÜ", "Gri, sisli dünya ve bitmeyen kum tepeleri.", 0.58f, 0.57f, 0.56f),
    Stage("nehir", "NEHİR YATAĞI", "Kuruyan bir nehrin yatağı, çok su birikintisi.", 0.56f, 0.46f, 0.34f),
    Stage("gece", "ÇÖL GECESİ", "Alacakaranlık çölünde yarış, kum fırtınası.", 0.78f, 0.66f, 0.46f),
    Stage("yesil", "YEŞİL VADİ", "Çimen ve toprak yol, yumuşak tepeler ve hızlı virajlar.", 0.42f, 0.46f, 0.26f),
    Stage("sahra", "SAHRA", "Uçsuz bucaksız dev kum tepeleri.", 0.84f, 0.70f, 0.48f),
};

int Stages::Clamp(int index) { return std::clamp(index, 0, Count - 1); }

// Clamping comes before the cast, since a negative int would become a huge size_t. The reference
// stays valid for the whole program.
const StageDef& Stages::At(int index) { return All[size_t(Clamp(index))]; }

int Stages::IndexOf(std::string_view id) {
    // The match is exact and case-sensitive: "gol" gives 11, "Gol" falls through to 0.
    for (int i = 0; i < Count; ++i)
        if (All[size_t(i)].id == id) return i;
    // 0 is also the index of "kum"; to tell a miss from a match, compare At(0).id with the id
    // asked for.
    return 0;
}
