// Re-translating a label only when its text or the language changed: one comparison a frame.
#include "ui/loc_text.h"

#include "engine/core/node.h"
#include "engine/ui/label.h"

void LocText::Awake() {
    t = GetNode().GetComponent<engine::Label>();
}

void LocText::Refresh() {
    engine::Label* label = t.Get();
    if (!label) return;
    if (!hasShown || label->text != shown) {
        source = label->text;
        hasShown = false;
        version = 0;
    }
    if (version == Version && hasShown) return;
    version = Version;
    shown = Translate ? Translate(source) : Loc::T(source);
    hasShown = true;
    if (label->text != shown) label->text = shown;
}
