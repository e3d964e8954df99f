// The player's profile: points, stunt points and the paints they open, the daily chest and paint-ad
// allowances, cups, career statistics, name and car, paint choices, best laps and upgrades. It keeps
// nothing itself: every read and write goes to the preference store, which is flushed after each change.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Profile {
    // Upgrade types.
    static constexpr int Engine = 0;
    static constexpr int Suspension = 1;
    static constexpr int Tires = 2;
    static constexpr int MaxLevel = 5;

    static constexpr int ChestPerDay = 3;
    static constexpr int ChestReward = 50;
    static constexpr int PaintAdPerDay = 5;
    static constexpr int PaintAdReward = 20;

    static constexpr std::array<std::string_view, 3> UpgradeNames{"MOTOR", "SÜSPANSİYON", "LASTİK"};
    // Lifetime stunt points at which a paint becomes owned, by paint index; past the end, the last.
    static constexpr std::array<int, 11> BodyCost{0, 0, 200, 250, 400, 500, 700, 900, 300, 1200, 1800};
    static constexpr std::array<int, 6> TrimCost{200, 0, 1500, 300, 600, 800};
    // Points an upgrade costs, by the level it starts from.
    static constexpr std::array<int, 5> Costs{8, 14, 22, 32, 45};

    static constexpr int MaxScores = 8;
    static constexpr std::string_view DefaultName = "PİLOT";
    static constexpr std::string_view DefaultCar = "Dakar";

    struct Score {
        std::string name;
        float time = 0;  // s
        bool operator==(const Score&) const = default;
    };

    // Points and results.
    static int Points();
    static int Spent();
    static int Wins();
    static int Races();
    static int LeagueTitles();
    static int Balance();  // Points - Spent, never below 0
    static void AddPoints(int n);
    static void AddWin();
    static void AddRace();
    static void AddTitle();
    static int Cups(int kind);  // 1, 2, 3: first, second, third place
    static void AddCup(int kind);

    // Stunt points.
    static int StuntPoints();
    static int StuntTotal();  // a profile from before the total was kept reads its points as its total
    static void AddStunt(int n);
    static void CancelStunt(int n);  // takes back a forfeited race's stunt points
    static bool SpendStunt(int n);

    // Paints and liveries. Ownership is by paint index, shared by every car.
    static int PaintNeed(bool body, int index);
    // Lifetime stunt points the paint still needs, 0 when usable. Reaching the need owns it for good.
    static int PaintCost(bool body, int index);
    static void OwnPaint(bool body, int index);
    static int GetBodyPaint(std::string_view car);  // -1: none chosen
    static int GetTrimPaint(std::string_view car);
    static void SetPaint(std::string_view car, int body, int trim);
    static int GetLivery(std::string_view car);
    static void SetLivery(std::string_view car, int index);

    // Daily allowances, counted on the local date. The callers check what is left before the ad and
    // count only an earned reward; these do not check the allowance.
    static std::string ChestKey();
    static int ChestLeft();
    static void ChestOpened();
    static std::string PaintAdKey();
    static int PaintAdLeft();
    static void PaintAdWatched();

    // Career statistics.
    static int PlaceCount(int place);  // 10 also counts every place beyond it
    static int PlaceSum();
    static int BestPlace();  // 0: none yet
    static float DriveTime();
    static int CarRaces(std::string_view car);
    static void RecordRace(int place, std::string_view car, float seconds);

    // Identity and selection.
    static bool HasName();
    static std::string PlayerName();
    static void SetPlayerName(std::string_view name);
    static std::string SelectedCar();
    static void SetSelectedCar(std::string_view car);

    // Best laps of a stage, fastest first.
    static std::vector<Score> Scores(std::string_view stage);
    static void AddScore(std::string_view stage, std::string_view name, float time);
    // The stored text of a list: "name|time;" per entry, the time the shortest text that reads back
    // as the same float. Parsing skips damaged entries.
    static std::string FormatScores(const std::vector<Score>& scores);
    static std::vector<Score> ParseScores(std::string_view text, int* skipped = nullptr);

    // Upgrades.
    static std::string UpKey(std::string_view car, int type);
    static int GetLevel(std::string_view car, int type);
    static int UpgradeCost(int level);
    static bool TryUpgrade(std::string_view car, int type);

    // The date the allowances count on. Empty: the device's local date (tests set their own day).
    static inline std::function<std::chrono::year_month_day()> localDate;
    static std::chrono::year_month_day Today();
    static std::string DateText(std::chrono::year_month_day d);  // "yyyyMMdd"
};
