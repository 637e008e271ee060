#pragma once
// The meaning of the ARINC 429 words that pass through the module: the record of received values
// (gArincData), the traffic table (gArincTargets), the transmit block and the transmit schedule,
// and the roll-steering command the autopilot follows.
//
// gArincData and gArincTargets are written by the module's reader thread alone and read on other
// threads without a lock: every field is one atomic word, and within a group the values are stored
// before the group's tick (release), so a reader that sees a tick sees the values that came with it.

#include "dulink/relative_target.h"
#include "host/time.h"

#include <atomic>
#include <cstdint>

// The values the writer transmits, filled by the flight-data computation on every attitude packet
// under the module's transmit-block lock and copied whole by the writer once per turn.
struct ArincTransmitBlock {
    std::uint32_t headingValid = 0;
    std::uint32_t rollSteeringValid = 0;
    std::uint32_t rollValid = 0;
    std::uint32_t label122Valid = 0;
    std::uint32_t pitchValid = 0;
    std::uint32_t pressureAltitudeValid = 0;
    std::uint32_t baroAltitudeValid = 0;
    std::uint32_t airspeedValid = 0;
    float heading = 0.0f;           // radians
    float roll = 0.0f;              // radians
    float rollSteering = 0.0f;      // radians
    float pitch = 0.0f;             // radians
    float label122Command = 0.0f;   // radians
    std::int32_t pressureAltitude = 0;  // feet
    std::int32_t baroAltitude = 0;      // feet
    float indicatedAirspeed = 0.0f;     // knots
    host::Tick blockTick = 0;
};

// The labels the writer sends, in the order of one turn.
inline constexpr int kArincScheduleSize = 14;

// The transmit schedule's memory, kept inside the module object (writer thread only): when each
// scheduled label was last sent.
struct ArincLabelState {
    host::Tick lastSent[kArincScheduleSize] = {};
    bool everSent[kArincScheduleSize] = {};
};

// The words one turn of the writer sends, in order (ARINC order, parity not yet set).
struct ArincDueWords {
    std::uint32_t words[kArincScheduleSize] = {};
    int count = 0;
};

// Builds the words that are due at `now` from the block and the unit's globals, notes them as sent
// in `state`, and returns the milliseconds until the next label is due (0..1000). Also keeps
// gRollSteeringMissing for the label-121 choice. The writer's sendDueLabels sends what it builds.
std::uint32_t buildDueArincWords(ArincLabelState& state, const ArincTransmitBlock& block, host::Tick now,
                                 ArincDueWords& out);

// Values decoded from received labels. Flags are 0/1 words; ticks are tick counts (0 never).
struct ArincData {
    // Localizer (173): deviation in hundredths of a dot.
    std::atomic<std::uint32_t> locValid{0};
    std::atomic<std::int32_t> locDeviation{0};
    std::atomic<float> locDeviationFiltered{0.0f};
    std::atomic<host::Tick> locTick{0};
    std::atomic<std::uint32_t> locFresh{0};
    // Glideslope (174).
    std::atomic<std::uint32_t> gsValid{0};
    std::atomic<std::int32_t> gsDeviation{0};
    std::atomic<float> gsDeviationFiltered{0.0f};
    std::atomic<host::Tick> gsTick{0};
    std::atomic<std::uint32_t> gsFresh{0};
    // VOR omnibearing (222), degrees 0-360.
    std::atomic<std::uint32_t> vorBearingValid{0};
    std::atomic<float> vorBearing{0.0f};
    std::atomic<host::Tick> vorBearingTick{0};
    std::atomic<std::uint32_t> vorBearingFresh{0};
    // VOR/ILS frequency (034).
    std::atomic<std::uint32_t> navFrequencyKhz{0};
    std::atomic<std::uint32_t> navFrequencyIsIls{0};
    std::atomic<std::uint32_t> navFrequencyValid{0};
    std::atomic<host::Tick> navFrequencyTick{0};
    std::atomic<std::uint32_t> navFrequencyFresh{0};
    // DME frequency (035).
    std::atomic<std::uint32_t> dmeMultiChannel{0};
    std::atomic<std::uint8_t> dmeChannelField{0};
    std::atomic<host::Tick> dmeChannelTick{0};
    std::atomic<std::uint32_t> dmeFrequencyKhz{0};
    std::atomic<std::uint8_t> dmeKind{0};  // 0 VOR, 1 ILS, 2 MLS
    std::atomic<std::uint32_t> dmeFrequencyValid{0};
    std::atomic<std::uint32_t> dmeFrequencyFresh{0};
    std::atomic<host::Tick> dmeFrequencyTick{0};
    // DME distance (202), nm.
    std::atomic<float> dmeDistance{0.0f};
    std::atomic<std::uint32_t> dmeDistanceValid{0};
    std::atomic<std::uint32_t> dmeDistanceFresh{0};
    std::atomic<host::Tick> dmeDistanceTick{0};
    // GPS guidance.
    std::atomic<float> crossTrack{0.0f};  // nm (116)
    std::atomic<host::Tick> crossTrackTick{0};
    std::atomic<std::int32_t> verticalDeviation{0};  // as received (117)
    std::atomic<host::Tick> verticalDeviationTick{0};
    std::atomic<float> lateralScale{1.0f};  // nm (326)
    std::atomic<host::Tick> lateralScaleTick{0};
    std::atomic<float> verticalScale{500.0f};  // (327)
    std::atomic<host::Tick> verticalScaleTick{0};
    std::atomic<float> rollSteering{0.0f};  // radians (121)
    std::atomic<host::Tick> rollSteeringTick{0};
    std::atomic<float> label122Command{0.0f};  // radians (122)
    std::atomic<host::Tick> label122Tick{0};
    // Bit 0 label 275 seen, bit 1 label 117 seen, bit 2 label 121 seen; never cleared.
    std::atomic<std::uint32_t> gpsLabelMask{0};
    std::atomic<std::uint8_t> gpsNavMode{0};  // (100) 1 GPS, 2 VOR/ILS/RNAV, 0 none
    std::atomic<host::Tick> gpsNavModeTick{0};
    std::atomic<std::uint32_t> label075Flag{0};
    std::atomic<host::Tick> label075Tick{0};
    std::atomic<std::uint32_t> label075Fresh{0};
    // Date (260) and time (125).
    std::atomic<std::uint16_t> dateYear{0};
    std::atomic<std::uint8_t> dateMonth{0};
    std::atomic<std::uint8_t> dateDay{0};
    std::atomic<host::Tick> dateTick{0};
    std::atomic<std::uint8_t> timeHours{0};
    std::atomic<std::uint8_t> timeMinutes{0};
    std::atomic<std::uint8_t> timeSeconds{0};
    std::atomic<std::uint8_t> timeLastSeconds{0};  // the seconds of the previous time word
    std::atomic<host::Tick> timeTick{0};           // the tick of the previous time word
    // Traffic: targets (130, 131, 132) and status (274).
    std::atomic<host::Tick> targetsTick{0};
    std::atomic<std::uint32_t> targetsFresh{0};
    std::atomic<std::uint32_t> trafficStatusWord{0};  // ARINC bits 9-29
    std::atomic<std::uint8_t> trafficDataAge{0};      // seconds
    std::atomic<std::uint32_t> trafficStandby{0};     // zero or the bit's value
    std::atomic<std::uint32_t> trafficDataAged{0};
    std::atomic<std::uint32_t> trafficOperating{0};
    std::atomic<std::uint32_t> trafficStatusValid{0};
    std::atomic<host::Tick> trafficStatusTick{0};
    std::atomic<std::uint32_t> trafficStatusFresh{0};
};

extern ArincData gArincData;
// Which HSI bearing pointer (1 or 2) the received VOR bearing (label 222) drives; 0 none. It stays
// 0: no setting or page chooses a pointer for the received bearing, so it drives none.
extern std::atomic<int> gArincBearingSelect;
inline constexpr int kArincTargetCount = 32;
extern RelativeTarget gArincTargets[kArincTargetCount];
// The receiver (0 or 1) the GPS navigator is wired to, -1 until label 275 tells.
extern std::atomic<int> gArincGpsChannel;

// A filtered localizer or glideslope deviation as the whole hundredths of a dot the receiver
// reports: (int)(v + 0.5) from 0 up, (int)(v - 0.4) below (so -0.5 gives 0 and -0.6 gives -1).
std::int32_t roundArincDeviation(float filtered);

// gArincData, gArincTargets and gArincGpsChannel back to their start values (program start, tests).
void resetArincData();

// Stores the block in the module (when it exists) under its transmit-block lock.
void storeArincTransmitBlock(const ArincTransmitBlock& block);

// True in the autopilot's GPS roll-steering mode: GNAV on, heading mode off, no approach captured,
// and the synthetic approach not captured unless an approach mode is selected.
bool isGpsRollSteeringMode();
// The roll-steering command the autopilot follows in GPS roll-steering mode (radians); false, with
// 0, when not in that mode or when no source is fresh. Writes gRollSteeringMissing only while the
// module's writer is not running (the writer keeps the flag then). Called per attitude packet.
bool getRollSteeringCommand(float& radians);
// 1 while the GPS roll-steering mode has no fresh command.
extern std::atomic<int> gRollSteeringMissing;

// Brings the fresh flags of the received groups up to date; per frame, before gArincData is read.
void updateArincFreshness();

// Clears the traffic table (at the module's construction).
void clearArincTargets();

// A GPS guidance tick of this display's ARINC data is fresh when set and younger than 2000 ms.
bool arincTickFresh(host::Tick now, const std::atomic<host::Tick>& tick);
// The source the external navigator reports through the ARINC data or the analog inputs, or -1.
int getArincNavSource();
// True when that reported source agrees with the system's choice.
bool isArincNavSourceSelected();
