#pragma once
// The ZaonLink device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread.
//
// The portable traffic detector's table: three targets known by distance, bearing (magnetic: true
// is the bearing less gMagneticVariation), relative altitude and altitude, and the tick of the
// detector's last report. Not filled yet: the report tick stays 0, so the table is never current.

#include "host/time.h"
#include "traffic_wx/relative_target.h"

#include <atomic>

inline constexpr int kZaonTargetSlots = 3;
extern RelativeTarget gZaonTargets[kZaonTargetSlots];
extern std::atomic<host::Tick> gZaonReportTick;

class ZaonLink {
public:
    ZaonLink() = default;
    virtual ~ZaonLink() = default;
    ZaonLink(const ZaonLink&) = delete;
    ZaonLink& operator=(const ZaonLink&) = delete;

};

extern ZaonLink* gZaonLink;
