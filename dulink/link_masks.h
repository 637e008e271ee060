#pragma once
// What producers record in the display-unit link for its writer: the bits of the main dirty mask,
// the outgoing radio command copies, the alarm events, and the snapshot the writer takes of all of
// it once per turn (every mask and list cleared in the link at once, so that many marks between two
// turns give one message built from the values current when the writer builds it).

#include <cstddef>
#include <cstdint>

// The main dirty mask: what each bit makes the writer send.
enum LinkDirtyBit : std::uint32_t {
    kLinkDirtyBrightness = 0x1,           // state key 18, gated by "Dimmer Link"
    kLinkDirtyAltimeter = 0x2,            // state key 12
    kLinkDirtyHeading = 0x4,              // state key 3 (and 51 in approach mode 4), "Share Selected Heading"
    kLinkDirtyAltitudes = 0x8,            // state keys 4, 35, 36, 37, 7, 13, 14, 30, 31
    kLinkDirtyNavSource = 0x40,           // state keys 2, 24, 50, "Share NAV MODE"
    kLinkDirtyApModes = 0x80,             // state keys 25, 49 (and 51), "Share NAV MODE"
    kLinkDirtyApproachExecuted = 0x100,   // state keys 6, 93
    kLinkDirtyVerticalMode = 0x200,       // state key 7
    kLinkDirtyFuel = 0x400,               // state keys 34, 11
    kLinkDirtyAnalog = 0x800,             // type 0x04
    kLinkDirtyGps1Course = 0x1000,        // state keys 54, 26, "Share Selected Courses"
    kLinkDirtyNav1Course = 0x2000,        // state key 27, "Share Selected Courses"
    kLinkDirtyNav2Course = 0x4000,        // state key 28, "Share Selected Courses"
    kLinkDirtyAckKey = 0x8000,            // type 0x08
    kLinkDirtyFlightPlans = 0x10000,      // type 0x0A, numbered, "Share Internal Flight Plan"
    kLinkDirtyLimits = 0x20000,           // type 0x0B, numbered
    kLinkDirtySettings = 0x40000,         // type 0x03, numbered
    kLinkDirtyDemo = 0x80000,             // type 0x0C, numbered (demo flags say control or data)
    kLinkDirtyGps2Course = 0x100000,      // state keys 54, 29, "Share Selected Courses"
    kLinkDirtyUserWaypoints = 0x200000,   // type 0x0D, numbered
    kLinkDirtyPlanEdits = 0x400000,       // type 0x0E, numbered one by one
    kLinkDirtyApproachMode = 0x800000,    // state keys 32, 93
    kLinkDirtyEngineData = 0x1000000,     // type 0x0F
    kLinkDirtyZaonTraffic = 0x4000000,    // type 0x12
    kLinkDirtyCoStatus = 0x8000000,       // type 0x13 status
    kLinkDirtyCoAlarm = 0x10000000,       // type 0x13 alarm
    kLinkDirtyGtx330Traffic = 0x20000000, // type 0x14
    kLinkDirtyVpx = 0x40000000,           // type 0x17
    kLinkDirtyAdsbTraffic = 0x80000000,   // type 0x18
};

// The state-record bits and the gate each answers to ("Dimmer Link", "Share Selected Heading",
// "Share NAV MODE", "Share Selected Courses"); a gated bit whose setting is off is consumed
// without sending.
inline constexpr std::uint32_t kLinkStateRecordBits =
    kLinkDirtyBrightness | kLinkDirtyAltimeter | kLinkDirtyHeading | kLinkDirtyAltitudes | kLinkDirtyNavSource |
    kLinkDirtyApModes | kLinkDirtyApproachExecuted | kLinkDirtyVerticalMode | kLinkDirtyFuel | kLinkDirtyGps1Course |
    kLinkDirtyNav1Course | kLinkDirtyNav2Course | kLinkDirtyGps2Course | kLinkDirtyApproachMode;
inline constexpr std::uint32_t kLinkCourseBits =
    kLinkDirtyGps1Course | kLinkDirtyNav1Course | kLinkDirtyNav2Course | kLinkDirtyGps2Course;
inline constexpr std::uint32_t kLinkTrafficBits = kLinkDirtyZaonTraffic | kLinkDirtyGtx330Traffic | kLinkDirtyAdsbTraffic;

// Per-radio flags (radio 0 SL30-1, 1 SL30-2, 2 SL40).
enum LinkRadioFlag : std::uint32_t {
    kLinkRadioCom = 0x1,
    kLinkRadioNav = 0x2,
    kLinkRadioAirportFrequencies = 0x4,
    kLinkRadioAirportNavaids = 0x8,
    kLinkRadioNearbyNavaids = 0x10,
    kLinkRadioReceivedData = 0x20,
};
inline constexpr int kLinkRadioCount = 3;
inline constexpr int kLinkRadioListMax = 20;

// Demo flags and other-data flags.
inline constexpr std::uint32_t kLinkDemoControl = 0x1;
inline constexpr std::uint32_t kLinkDemoData = 0x2;
inline constexpr std::uint32_t kLinkOtherAoa = 0x4;

// The last command given to a local radio, kept for the other displays (identifiers are at most 4
// characters, NUL-terminated; lists at most 20 entries).
struct LinkRadioCommands {
    std::uint32_t comKHz = 0xFFFFFFFFu;  // none yet
    char comMode = 0;
    std::uint32_t navKHz = 0xFFFFFFFFu;
    char navMode = 0;
    int airportList = 0;  // 0..9
    char airportIdent[5] = {};
    int airportCount = 0;
    int airportFrequencies[kLinkRadioListMax] = {};
    int airportKinds[kLinkRadioListMax] = {};
    char navaidAirportIdent[5] = {};
    int airportNavaidCount = 0;
    char airportNavaidIdents[kLinkRadioListMax][5] = {};
    int airportNavaidFrequencies[kLinkRadioListMax] = {};
    int nearbyCount = 0;
    char nearbyIdents[kLinkRadioListMax][5] = {};
    int nearbyFrequencies[kLinkRadioListMax] = {};
};

// One alarm event for the other displays: 0 acknowledge, 1 inhibit for durationMs, 2 inhibit at once.
struct LinkAlarmEvent {
    std::uint32_t alarmId = 0;
    std::uint32_t kind = 0;
    std::uint32_t durationMs = 0;
    LinkAlarmEvent* next = nullptr;
};

// What the writer took from the link in one turn. The alarm events belong to the snapshot (the
// writer frees them); the radio command copies are copied for the radios whose flags are set.
struct LinkSnapshot {
    std::uint32_t main = 0;
    std::uint32_t autopilot = 0;
    std::uint32_t arincGroups = 0;
    std::uint32_t arincLabels = 0;
    std::uint32_t radio[kLinkRadioCount] = {};
    std::uint32_t gps = 0;
    std::uint32_t demo = 0;
    std::uint32_t other = 0;
    std::uint32_t engineEvents[2] = {};
    LinkAlarmEvent* alarms = nullptr;
    LinkRadioCommands radioCommands[kLinkRadioCount];
};

// The numbered sets a writer sends and resends until they come back around the ring.
enum class LinkSetKind { Settings, Limits, FlightPlans, UserWaypoints, DemoControl };
inline constexpr int kLinkSetKindCount = 5;
