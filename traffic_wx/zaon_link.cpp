#include "traffic_wx/zaon_link.h"

ZaonLink* gZaonLink = nullptr;
RelativeTarget gZaonTargets[kZaonTargetSlots];
std::atomic<host::Tick> gZaonReportTick{0};
