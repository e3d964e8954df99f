// The championship: seasons of races over the stages in a shuffled order against a named field, points
// by place, standings and titles. Like the profile it keeps nothing but the parsed stage order: every
// read and write goes to the preference store ("lg." the running season, "league." the next one's
// settings), which is flushed after each change.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct League {
    // One race of a season, as the game flow turns it into a race to start.
    struct Race {
        int stage = 0;  // index into the stage catalogue
        int laps = 2;
        int timeOfDay = 0;
        int difficulty = 1;
        int weather = 0;
        bool operator==(const Race&) const = default;
    };

    static constexpr int MinRaces = 13;
    static constexpr int MinOpponents = 10;  // what the settings offer for the next season
    static constexpr int MaxOpponents = 20;
    // A profile that never started a season races its first one against nine.
    static constexpr int DefaultOpponents = 9;
    static constexpr int DefaultPendingOpponents = 10;
    static constexpr int DefaultDifficulty = 1;

    // Points by place: 1st 10, 2nd 7, ... 7th 1, then 0.
    static constexpr std::array<int, 10> Table{10, 7, 5, 4, 3, 2, 1, 0, 0, 0};
    // Weather by race index: 0 sunny, 1 rain, 2 fog, 3 snow.
    static constexpr std::array<int, 20> WeatherPlan{0, 1, 0, 0, 2, 0, 1, 0, 3, 0,
                                                     0, 1, 0, 2, 0, 0, 1, 0, 3, 0};
    // The stages a season may open on.
    static constexpr std::array<std::string_view, 6> DesertStarts{"kum",  "sahra", "piramit",
                                                                  "anit", "kul",   "mesa"};
    static constexpr std::array<std::string_view, 40> NamePool{
        "J. MARTIN",    "L. SCHMIDT", "A. IVANOV",    "K. TANAKA",   "S. ROSSI",   "M. DUBOIS",
        "C. SILVA",     "T. NOVAK",   "R. JENSEN",    "P. KOWALSKI", "D. FERRARI", "H. LINDQVIST",
        "E. MORALES",   "N. PETROV",  "Y. SATO",      "B. MÜLLER",   "O. HANSEN",  "F. GARCIA",
        "V. POPOV",     "I. COSTA",   "G. BROWN",     "W. TAYLOR",   "Z. KOVAC",   "A. LEFEBVRE",
        "M. ANDERSSON", "J. WILSON",  "T. BERGER",    "L. FONTAINE", "C. MORENO",  "R. VOLKOV",
        "D. KIM",       "S. LAURENT", "P. HOFFMANN",  "E. ROMERO",   "K. NIELSEN", "A. MARCHETTI",
        "B. SANTOS",    "H. WEBER",   "N. DUBROVSKY", "O. GRANT"};

    // The running season. Drivers 0 .. Opponents-1 are the computer opponents, the player is the last.
    static int RaceCount();  // 13 .. number of stages
    static int Opponents();
    static int DriverCount() { return Opponents() + 1; }
    static int PlayerIndex() { return Opponents(); }
    static int RaceIndex();  // races completed = index of the next race
    static int Season();
    static int LastRank();           // the player's final rank in the last completed season; 0: none
    static std::string SeasonCar();  // empty until the season's first race fixes it
    static bool SeasonOver() { return RaceIndex() >= RaceCount(); }

    // Settings for the next season, taking effect at NewSeason. Writes clamp and flush.
    static int PendingRaces();
    static void SetPendingRaces(int n);
    static int PendingOpponents();
    static void SetPendingOpponents(int n);
    static int Difficulty();  // 0 easy, 1 normal, 2 hard; also the running season's
    static void SetDifficulty(int d);

    static int PointsFor(int place);
    static int Points(int driver);
    static int LastPlace(int driver);  // place in the latest championship race; 0: none yet
    // The player's number gives the profile's name; an opponent's its drawn name (drawing the whole
    // field the first time one is missing); any other number a name of the pool.
    static std::string NameOf(int driver);

    static void DrawNames();
    static void BuildOrder();
    // Loads the stored stage order, or draws a new one when it is missing, damaged or outdated.
    static void EnsureOrder();
    static std::vector<std::string> Order();  // the stage ids of the season, in racing order
    static int StageIndexAt(int i);
    static Race GetRace(int i);

    // Every driver number, leader first; on equal points opponents rank ahead of the player, and
    // opponents among themselves by number.
    static std::vector<int> Standings();
    static int PlayerRank();

    // Scores a finished race. places holds each driver's place by driver number (1 = winner); a driver
    // beyond its end counts as absent (10th). bonus goes to the player alone (1 for the fastest lap).
    // Returns the player's points from this race. A race handed in after the season ended is not
    // counted and returns 0.
    static int Submit(std::span<const int> places, int bonus);
    static void LockSeasonCar();
    static void NewSeason();
};
