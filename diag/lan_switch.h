// "-lanhost N" / "-lanjoin ADDR|beacon": a LAN room hosted or joined without the screens, so that several
// headless game processes can race one another; the result and the traffic are logged as LAN| lines.
#pragma once

#include "common/race_records.h"
#include "engine/core/component.h"

class GameFlow;

class LanSwitch : public engine::Component {
  public:
    static bool Requested();
    static void Install(engine::Engine& e);
    static inline LanSwitch* Instance = nullptr;

    // From the game flow's diagnostics hooks: true when the LAN switch took the moment over.
    bool OnMenu(GameFlow& flow);
    bool OnFinished(GameFlow& flow, const RaceResult& r);

  protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

  private:
    enum class Step { Menu, Browsing, Lobby, Racing, Done };
    Step step_ = Step::Menu;
    int want_ = 2;           // members (host included) the host waits for
    int bots_ = 0, stage_ = 0, laps_ = 1;
    float leaveAfter_ = -1;  // race seconds after which this phone walks out
    float fullAt_ = -1;      // when the room became full
    float raceStart_ = -1;
    float quitAt_ = -1;
    bool host_ = false;
    int lastMembers_ = -1;
    int tokens_[3] = {0, 0, 0};
};
