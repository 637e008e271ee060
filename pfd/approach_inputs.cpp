#include "pfd/approach_inputs.h"

std::atomic<int> gSapEnable{1};
std::atomic<int> gServoEngageRequest{0};
std::atomic<int> gServoChanged{0};
std::atomic<int> gVerticalSuppression{0};
std::atomic<int> gVerticalRatePreApproach{1};
std::atomic<int> gApproachNavSource{0};
std::atomic<host::Tick> gLastCourseKnobTick{0};
std::atomic<int> gRunwayAdvisoryError{0};

CdiVertical readCdiVertical() { return {}; }

bool updateAdvisedRunwayGeometry(AdvisedRunwayGeometry&) { return false; }

bool isTurnAnticipationReached(float, float, float) { return false; }
