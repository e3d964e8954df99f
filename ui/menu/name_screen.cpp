// The first-run name entry: the box takes up to 14 characters (a phone's keyboard comes up while it
// has focus); "BAŞLA" stores the name trimmed and upper-cased by Turkish rules.
#include <string>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_rect.h"
#include "progress/profile.h"
#include "ui/menu/menu_ui.h"
#include "ui/ui_kit.h"

namespace {

// Limits both the input box and CleanName. CleanName counts code points, not bytes, so 14 letters
// such as Ş are allowed although they take 28 bytes.
constexpr size_t kMaxName = 14;

// Code points of a UTF-8 text; a malformed byte is dropped.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. A stray continuation byte or a value
        // from 0xF8 up gives 0 and is skipped, as is a sequence cut off by the end of the text.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + size_t(len) > s.size()) {
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte; each following byte then adds six. For ş, C5
        // 9F, this starts with 5, and 5 * 64 + 0x1F gives 0x15F.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((t >> 6) != 2) ok = false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Surrogates and values past the Unicode range are refused too. Only one byte is skipped,
        // so a good character after a broken lead survives: C5 41 loses C5 and keeps A.
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

// The reverse of Decode, with the length chosen by the size of the code point: İ, 0x130, becomes
// C4 B0. It checks nothing itself and relies on Decode having let through only valid values.
std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

char32_t UpperTr(char32_t c) {
    // Must come before the a to z range, which would turn i into a dotless I. Each letter maps to
    // exactly one letter, so upper-casing never changes the length of a name.
    if (c == U'i') return U'İ';
    if (c == U'ı') return U'I';
    if (c >= U'a' && c <= U'z') return c - 32;
    // Latin-1 lower case (ç, ö, ü and the other accents), not ß or ÿ.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == U'ğ' || c == U'ş') return c - 1;  // Ğ and Ş sit just below them
    return c;
}

bool Control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

}  // namespace

// Changes case only: "istanbul" becomes "İSTANBUL". Blanks and length are left alone, but
// malformed bytes are lost in decoding.
std::string MenuUI::TurkishUpper(std::string_view s) {
    std::u32string cps = Decode(s);
    for (char32_t& c : cps) c = UpperTr(c);
    return Encode(cps);
}

std::string MenuUI::CleanName(std::string_view typed) {
    std::u32string cps;
    // Control characters go first, so that a blank hidden behind one at either end is still
    // trimmed below.
    for (char32_t c : Decode(typed))
        if (!Control(c)) cps.push_back(c);
    auto blank = [](char32_t c) { return c == U' ' || c == 0xA0 || c == 0x3000; };
    size_t a = 0, b = cps.size();
    while (a < b && blank(cps[a])) ++a;
    while (b > a && blank(cps[b - 1])) --b;
    // The cut can leave a blank at the end, hence the second trim after it: "kirmizi araba 7" is
    // cut to 14 with a trailing space and ends as "KİRMİZİ ARABA".
    cps = cps.substr(a, std::min(b - a, kMaxName));
    while (!cps.empty() && blank(cps.back())) cps.pop_back();
    // A name with nothing left falls back to the default, which is returned as it stands, without
    // upper-casing.
    if (cps.empty()) return std::string(Profile::DefaultName);
    for (char32_t& c : cps) c = UpperTr(c);
    return Encode(cps);
}

engine::Node* MenuUI::BuildName() {
    engine::Node* p = NewPanel("Name");
    UiKit::Img(p, "Dim", CC, {0, 0}, {4000, 1300}, {0, 0, 0, 0.85f});
    UiKit::Txt(p, "Title", "ADIN NE?", 90, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, CC, {0, 230},
               {1400, 120});
    UiKit::Txt(p, "Line", "Yarış tablolarında bu isimle görüneceksin", 30, engine::TextAlign::MiddleCenter,
               UiKit::Accent, CC, {0, 140}, {1400, 50});
    engine::Image* box = UiKit::Img(p, "Input", CC, {0, 10}, {700, 100}, {1, 1, 1, 0.12f}, UiKit::Rounded(), true);
    box->type = engine::ImageType::Sliced;
    engine::Node* b = &box->GetNode();
    engine::Label* text = UiKit::Txt(b, "Text", "", 52, engine::TextAlign::MiddleCenter, {1, 1, 1, 1}, CC,
                                     {0, 0}, {660, 100});
    Upright(text);
    engine::Label* hint = UiKit::Txt(b, "Placeholder", "İSMİNİ YAZ", 44, engine::TextAlign::MiddleCenter,
                                     {1, 1, 1, 0.35f}, CC, {0, 0}, {660, 100}, engine::FontStyle::Italic);
    nameInput = b->AddComponent<engine::InputField>();
    nameInput->targetGraphic = box;
    nameInput->textComponent = text;
    nameInput->placeholder = hint;
    nameInput->characterLimit = int(kMaxName);
    // Ending an edit stores nothing; only the button below submits the name.
    nameInput->onEndEdit = [](const std::string&) {};
    UiKit::Btn(p, "BAŞLA", CC, {0, -120}, {520, 90}, [this] { SubmitName(); }, 40);
    return p;
}

// Keeps done for SubmitName; a later call replaces it. BuildName must have run, since the box is
// filled here before the panel is shown.
void MenuUI::ShowName(std::function<void()> done) {
    nameDone = std::move(done);
    // A stored name that came from elsewhere may be long or hold control characters: the box shows
    // its clean form, and the store keeps it until a new one is entered.
    nameInput->SetText(Profile::HasName() ? CleanName(Profile::PlayerName()) : "");
    Show(nameP, "name", false);
}

void MenuUI::SubmitName() {
    // The edit is ended before the text is read.
    if (nameInput->Focused()) nameInput->Unfocus();
    Profile::SetPlayerName(CleanName(nameInput->Text()));
    // Called after the name is stored, so it can already read the new one. The local copy keeps
    // the callback alive even if it calls ShowName and so replaces nameDone while running.
    if (auto done = nameDone) done();
}
