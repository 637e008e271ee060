/*
 * Turns the devices' receive ticks and status into 0/1 flags. A flag is 1 only when its source was
 * received within a fixed window (2, 5, 10 or 120 seconds) and its other conditions hold. Later
 * flags build on earlier ones: magnetic heading feeds position, and position feeds wind.
 */
#include "app/validity_flags.h"

#include "base/frame_flags.h"
#include "engine/engine_monitor_reader.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_units.h"
#include "sensors/gps_receivers.h"

#include <mutex>

namespace {

void put(std::atomic<int>& flag, bool value) { flag.store(value ? 1 : 0, kRelaxed); }
}  // namespace

void updateFreshnessFlags(host::Tick now)
{
    put(gAnalogDataValid, receivedWithin(now, gAnalogLastFrameTick.load(kRelaxed), 2000));
    put(gEngineDataValid,
        receivedWithin(now, gEngineData.receiveTick(), 5000));

    bool newVersion[2] = {false, false};
    std::atomic<int>* current[2] = {&gAhrs1Current, &gAhrs2Current};
    std::atomic<int>* version[2] = {&gAhrs1NewVersion, &gAhrs2NewVersion};
    for (int i = 0; i < 2; ++i) {
        const AhrsUnit* unit = gAhrsUnits[i];
        put(*current[i], unit && receivedWithin(now, unit->packetTick.load(kRelaxed), 2000));
        // The unit counts as a new version when its first version byte is nonzero or its second is
        // at least 50; bytes {0, 49} give 0 and {0, 50} give 1.
        newVersion[i] = unit && (unit->versionBytes[0].load(kRelaxed) != 0 || unit->versionBytes[1].load(kRelaxed) >= 50);
        put(*version[i], newVersion[i]);
    }
    put(gAhrsNewVersion, newVersion[0] || newVersion[1]);

    // The acquire load pairs with the start-up's release store of the link. Engage state is
    // updated only when the link exists and reports itself present.
    if (ServoLink* link = gServoLink.load(std::memory_order_acquire); link && link->isPresent())
        updateAutopilotEngageState(link);
}

void updateValidityFlags(host::Tick now)
{
    const AhrsData ahrs = gAhrsData.snapshot();
    const bool ahrsCurrent = receivedWithin(now, ahrs.packetTick, 2000);
    put(gAhrsCurrent, ahrsCurrent);
    const bool attitude = ahrsCurrent && ahrs.attitudeValid;
    // Heading is valid when either of the two low status bits is set, while magnetic heading needs
    // bit 0. Status 0x02 gives heading valid but not magnetic.
    put(gHeadingValid, attitude && (ahrs.headingStatus & 0x03) != 0);
    const bool magnetic = attitude && (ahrs.headingStatus & 0x01) != 0;
    put(gMagneticHeadingValid, magnetic);

    std::atomic<int>* aux[2] = {&gAhrs1AuxCurrent, &gAhrs2AuxCurrent};
    for (int i = 0; i < 2; ++i) {
        const AhrsUnit* unit = gAhrsUnits[i];
        put(*aux[i], unit && receivedWithin(now, unit->secondTick.load(kRelaxed), 2000));
    }

    {
        std::lock_guard lock(gGpsDestinationMutex);
        put(gDestinationValid, gGpsDestination.valid && receivedWithin(now, gGpsDestination.tick, 10000));
    }

    // The record is copied under the mutex so that every check reads one consistent record without
    // holding the lock.
    GpsNavRecord nav;
    {
        std::lock_guard lock(gGpsNavMutex);
        nav = gGpsNav;
    }
    const bool gpsPosition = nav.valid && receivedWithin(now, nav.tick, 10000);
    // Dead reckoning needs a nonzero start tick, a magnetic heading and valid airspeed. It is
    // flagged only when no current GPS position exists.
    const bool deadReckoning = gDeadReckoningTick.load(kRelaxed) != 0 && magnetic && ahrs.airspeedValid;
    const bool position = gpsPosition || deadReckoning;
    put(gPositionValid, position);
    put(gDeadReckoning, !gpsPosition && deadReckoning);

    const host::Tick lastFix = gLastPositionFixTick.load(kRelaxed);
    // The position is stale when no fix was ever recorded (tick 0) or the last fix is more than 30
    // s old.
    put(gPositionStale, lastFix == 0 || host::isOlderThan(now, lastFix, 30000));
    const GpsFixRecord fix = gpsFixSnapshot();  // written by the GPS reader under its mutex
    put(gGpsFixValid, receivedWithin(now, fix.tick, 10000) && fix.fixQuality >= 1);
    put(gWindValid, receivedWithin(now, gWindEstimateTick.load(kRelaxed), 120000) && magnetic && ahrs.airspeedValid &&
                        position);
}
