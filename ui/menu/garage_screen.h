// The garage screen's parts that its refresh rewrites, and the rules it applies, kept apart so that
// they can be read and checked on their own.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/color.h"

namespace engine {
class Button;
class Image;
class Label;
class Node;
class ScrollView;
class UiRect;
}  // namespace engine

struct CarDef;

struct GarageParts {
    struct Row {
        engine::Image *bg = nullptr, *edge = nullptr;
        engine::Label *name = nullptr, *state = nullptr;
    };
    std::vector<Row> rows;
    engine::UiRect* content = nullptr;  // the list's scrolling content
    engine::ScrollView* list = nullptr;
    engine::Label *idx = nullptr, *name = nullptr, *status = nullptr, *lockTitle = nullptr, *lockInfo = nullptr;
    engine::Button *select = nullptr, *trial = nullptr;
    std::array<engine::Label*, 5> values{};
    std::array<engine::Image*, 5> bars{};
    engine::Image *bodySwatch = nullptr, *trimSwatch = nullptr;
    engine::Label *bodyName = nullptr, *trimName = nullptr, *hint = nullptr;
    engine::Button* paint = nullptr;
    // What the last refresh saw of the clock: the once-a-second check rewrites the screen only when
    // the day has changed or a "no ad" message has run out since, so a still screen costs nothing.
    int day = 0;  // days since the epoch
    double refreshedAt = -1;
};

// The daily chest card on the main menu.
struct ChestParts {
    engine::Image* glow = nullptr;
    engine::Label* state = nullptr;
    engine::Button* button = nullptr;
    int day = 0;
    double refreshedAt = -1;
};

struct Garage {
    static constexpr float RowH = 92, RowGap = 10, RowPitch = RowH + RowGap;
    static constexpr float ListH = 832;
    static constexpr float TrackW = 508;
    static constexpr int DailyAdTries = 2;
    static constexpr float MessageSeconds = 2.5f;  // the "no ad ready" label stays this long
    static constexpr float LaterSeconds = 2.6f;    // and the labels are rewritten this late
    static constexpr engine::Color Unpainted{0.35f, 0.36f, 0.4f, 1};
    static constexpr engine::Color LockRed{1, 0.25f, 0.2f, 1};

    // The five feature fractions (top speed, acceleration, grip, brake, control), each 0..1.
    static std::array<float, 5> Bars(const CarDef& c);
    // A fraction as its percentage, rounded half to even.
    static int Percent(float fraction);
    // One step through -1 (the car's own colours), 0 .. count - 1, wrapping both ways.
    static int StepPaint(int index, int d, int count);
    // The list's offset that brings row `index` near the top, for `rows` rows.
    static float ScrollFor(int index, int rows);
    // "adtrial." + car id + "." + the day; trials left today.
    static std::string AdTriesKey(const CarDef& c);
    static int AdTriesLeft(const CarDef& c);
    // Today as days since the epoch.
    static int Day();
    // Whether a screen refreshed at `at` on `day` is out of date at `now` (a new day, or a message
    // deadline passed in between).
    static bool Stale(int day, double at, double now, std::initializer_list<double> deadlines);
    // The table sizes and entries the garage shows (index -1: the car's own colours).
    static int PaintCount(bool body);
    static std::string PaintName(bool body, int index);
    static engine::Color PaintColor(bool body, int index);
};
