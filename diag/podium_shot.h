// The "-podiumshot" job of the smoke test: the season-end ceremony played on the menu's stage (or the
// one "-stage" names), its frames dumped raw at fixed moments, and its frame cost logged; with
// "-podiumrace" a race on the same stage is measured first, to compare.
#pragma once

#include "engine/core/routine.h"

class GameFlow;
class SmokeTest;

struct PodiumShot {
    static constexpr int Width = 1280, Height = 720;
    static constexpr double Moments[] = {1.5, 3, 4.5, 6, 7.5, 10, 14};

    static engine::Routine Job(SmokeTest& smoke, GameFlow& flow);
};
