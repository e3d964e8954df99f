// The phrase table, generated at build time from loc/strings.tsv: one row per Turkish phrase, twelve
// fields split by "|" in the order of Loc::Names (Turkish key first).
#pragma once

#include <span>
#include <string_view>

struct LocData {
    static const std::span<const std::string_view> Rows;
};
