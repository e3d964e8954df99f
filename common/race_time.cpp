/*
 * Works on a whole count of tenths: 83.25 s becomes 833, which splits into 1, 23 and 3: "01:23.3".
 */
#include "common/race_time.h"

#include <cmath>
#include <cstdio>

std::string FormatRaceTime(float seconds) {
    double tenths = std::isfinite(seconds) && seconds > 0 ? std::floor(double(seconds) * 10 + 0.5) : 0;
    long long t = static_cast<long long>(tenths);
    long long minutes = t / 600;
    long long rest = t % 600;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld.%lld", minutes, rest / 10, rest % 10);
    return buf;
}
