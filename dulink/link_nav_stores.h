#pragma once
// What one display-link object keeps of the navigation and sensor data other displays send: who
// owns each ARINC VOR/ILS slot and analog group, the ARINC GPS stores' origins, the GPS set's
// GPS2-present flag and its owner, the time records' arrival, the remote AHRS table and the
// received angle of attack. The data themselves land in the copies their readers already use
// (dulink/relayed_nav_data.h, dulink/relayed_radio_data.h, gLinkGps, the clock).
//
// The reader thread writes everything under `mutex`; other threads read through the copy
// functions below, also under it.

#include "dulink/du_link.h"
#include "host/time.h"

#include <cstdint>
#include <mutex>
#include <vector>

inline constexpr int kLinkRemoteAhrsEntries = 8;
inline constexpr std::uint32_t kLinkRemoteAhrsReuseMs = 10000;

struct LinkRemoteAhrsEntry {
    bool used = false;
    host::Tick tick = 0;
    std::uint8_t record[8] = {};
    std::uint16_t serial() const { return static_cast<std::uint16_t>(record[0] | record[1] << 8); }
};

// The analog groups: a VOR/ILS choice, b deviations, c Hold/Sequence, d flaps, e elevator trim,
// f aileron trim, g rudder trim.
enum LinkAnalogGroup { kAnalogGroupNav, kAnalogGroupDeviation, kAnalogGroupHold, kAnalogGroupFlap,
                       kAnalogGroupElevator, kAnalogGroupAileron, kAnalogGroupRudder, kAnalogGroupCount };

struct LinkAnalogState {
    std::uint8_t owner[kAnalogGroupCount] = {};
    host::Tick tick[kAnalogGroupCount] = {};
    // Group a.
    int vorIlsChoice = 0;
    std::uint8_t navBits = 0;  // bits 0..3 of byte 1
    // Group b.
    int localizer = 0, glideslope = 0;
    bool localizerValid = false, glideslopeValid = false;
    // Group c.
    bool holdSequence = false;
    // Groups d..g: value and valid flag (index: group - kAnalogGroupFlap).
    int surface[4] = {};
    bool surfaceValid[4] = {};
    // Taken from every message.
    bool extApHdgConfigured = false, extApHdgOn = false, dimmerInControl = false;
    int backlight = 0;
    // The last message carried a backlight level (its dimmer bit set and the level byte there):
    // a message cut short keeps the flag from standing for an older level.
    bool backlightCarried = false;
    int ext2NavMode = 0;
    std::uint8_t ext2Bits = 0;
    host::Tick lastMessage = 0;
    bool received = false;
};

// The limits comparison: the keys whose received value differs from this display's (never emptied
// while the unit runs), and what arrived of the sets, under their own mutex.
struct LinkLimitsState {
    mutable std::mutex mutex;
    std::vector<SettingKey> differingKeys;
    std::uint16_t lastRecord = 0xFFFF;
    bool completeSet = false;
    std::uint32_t completeSets = 0;
    std::uint32_t setsReceived = 0;
};

struct LinkNavStores {
    LinkLimitsState limits;
    mutable std::mutex mutex;
    // ARINC: slot owners (0 NAV1, 1 NAV2; 0 none), the GPS stores' source and slot, the last seconds.
    std::uint8_t arincSlotOwner[2] = {};
    std::uint8_t arincGpsSource[2] = {};
    int arincGpsSlot[2] = {-1, -1};
    int arincLastSeconds[2] = {-1, -1};
    bool arincStatusValue[2] = {};
    host::Tick arincStatusTick[2] = {};
    std::uint8_t arincTrafficFlags = 0;
    std::uint8_t arincTrafficByte = 0;
    host::Tick arincTrafficStatusTick = 0;
    // GPS set.
    std::uint8_t gps2PresentOwner = 0;
    bool gps2Present = false;
    bool senderSelectedGps2 = false;
    std::uint8_t extraStatus = 0;
    bool timeRecordSeen[2] = {};
    host::Tick timeRecordTick[2] = {};
    // Analog groups.
    LinkAnalogState analog;
    // Remote AHRS table and the received angle of attack.
    LinkRemoteAhrsEntry ahrs[kLinkRemoteAhrsEntries];
    bool aoaReceived = false;
    float aoa = 0.0f;
    host::Tick aoaValidUntil = 0;
};

// Marks the main menus for rebuilding on the next panel event (the NAV MODE choices depend on what
// another display reports); takes the menu engine's mutex, so call it holding no link mutex.
void requestLinkMenuRebuild();

// Whole copies for other threads.
LinkAnalogState copyLinkAnalogState(const DULink& link);
void copyLinkRemoteAhrs(const DULink& link, LinkRemoteAhrsEntry (&out)[kLinkRemoteAhrsEntries]);
// The received angle of attack while it is valid (until 2000 ms after its arrival).
bool linkReceivedAoa(const DULink& link, host::Tick now, float& aoa);
