#include "pfd/pfd_menu_actions.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "pfd/pfd_state_values.h"

#include <atomic>

int onHeadingKnob(int) { return 0; }
int onHeadingSync(int) { return 0; }


int getLateralApChoice(int) { return 0; }
int getVerticalApChoice(int) { return 0; }
int getApproachChoice(int) { return 0; }
int getSapChoice(int) { return 0; }
int getFlightDirectorChoice(int) { return 0; }
int getPfdLockChoice(int) { return gPfdLock.load(std::memory_order_relaxed) != 0 ? 0 : 1; }
int setPfdLockOn(int)
{
    gPfdLock.store(1, std::memory_order_relaxed);
    return 0;
}
int setPfdLockOff(int)
{
    gPfdLock.store(0, std::memory_order_relaxed);
    return 0;
}

int getNavSourceChoice(int) { return 0; }

MenuItem* buildNavSourceMenu()
{
    static MenuItem list[] = {
        {kMenuButton, L"GPS", &selectNavSourceGps1Key},
        {kMenuEnd},
    };
    return list;
}

std::atomic<int> gEngageAnnunciationState{0};
std::atomic<int> gValuePopupState{0};
std::atomic<int> gServoTestDirection{1};
int startServoTest(int) { return 0; }
int endServoTest(int) { return 0; }
int selectLevelModeHdgAlt(int) { return 0; }
int selectLevelModeNavAlt(int) { return 0; }
int selectLevelModeStraightAndLevel(int) { return 0; }
int selectLevelMode180AltHold(int) { return 0; }
int onSelectHeadingKnob(int) { return 0; }
int startPitchTrimCalibration(int) { return 0; }

std::atomic<bool> gBaroEditActive{false};
