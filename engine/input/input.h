// What the player pressed. Back ends (SDL, headless, tests) report into the pending state; each
// engine frame latches it, so "pressed this frame" holds for exactly one frame.
#pragma once

#include <array>
#include <cstddef>

namespace engine {

enum class Key { Back, Count };

class Input {
public:
    // Back-end side.
    void ReportDown(Key k);
    void ReportUp(Key k);
    // Called by the engine at the start of a frame.
    void NewFrame();

    bool Held(Key k) const { return held_[Index(k)]; }
    bool Pressed(Key k) const { return pressed_[Index(k)]; }
    // The back key: Escape on a desktop, the back button on a phone.
    bool BackPressed() const { return Pressed(Key::Back); }

private:
    static size_t Index(Key k) { return static_cast<size_t>(k); }
    static constexpr size_t N = static_cast<size_t>(Key::Count);
    std::array<bool, N> held_{}, pressed_{}, pendingDown_{}, pendingHeld_{};
};

}  // namespace engine
