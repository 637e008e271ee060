#pragma once
// The analog input board: sixteen voltages in 37-byte frames on multiplexer channel 5 ("Analog
// Inputs", port 8; input device code 8), read by the "Analog" thread.
//
// Each good frame is filtered per channel, scaled with the co-processor's calibration record,
// the eight general inputs become discretes with hysteresis, and each input carries out the
// function the user gave it ("Analog 1 Function" ...): navigation discretes, the external
// heading-mode select, hold/sequence, flaps and trim positions, a page button, a heading sync
// button, an engine-monitor compatible auxiliary value and the external dimmer.
//
// Every output below is written by the "Analog" thread alone (the presence flags by
// assignFunctions on the UI thread) and read without a lock by the UI thread, the co-processor
// thread and the display-unit link. The navigation outputs are in dulink/analog_nav_inputs.h.
#include "base/serial_port.h"
#include "dulink/analog_dimmer.h"
#include "dulink/analog_nav_inputs.h"
#include "io/analog_frame_search.h"

#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstdint>

class WatchdogClient;

// The words of the last good frame; the filters' accumulators and filtered counts; set to make the
// next frame restart every filter from its own values (1 at start; the filter-factor items set it).
extern std::atomic<std::uint16_t> gAnalogRaw[kAnalogWordCount];
extern std::atomic<std::uint32_t> gAnalogFilterState[kAnalogWordCount];
extern std::atomic<std::uint32_t> gAnalogFiltered[kAnalogWordCount];
extern std::atomic<int> gAnalogFilterReset;
// Power buses 1, 2, 3 in 0.0001 V; the case temperature value.
extern std::atomic<std::uint32_t> gBusVoltage[3];
extern std::atomic<std::uint32_t> gCaseTemperature;
// The analog inputs in 0.0001 V, and each as a discrete (0 or 1).
extern std::atomic<std::uint32_t> gAnalogInputLevel[8];
extern std::atomic<std::uint32_t> gDiscreteInputState[8];
// Levels of the inputs with the flaps and trim functions (unchanged while none is assigned).
extern std::atomic<std::uint32_t> gFlapsInput;
extern std::atomic<std::uint32_t> gAileronTrimInput;
extern std::atomic<std::uint32_t> gElevatorTrimInput;
extern std::atomic<std::uint32_t> gRudderTrimInput;
// Engine-monitor compatible auxiliary values of the inputs with function 6.
extern std::atomic<std::int32_t> gAnalogAuxValue[8];
// Presence flag: some input has function 6 ("Aux"); the dimmer's is in dulink/analog_dimmer.h.
extern std::atomic<int> gAnalogAuxAssigned;
// The external dimmer's follower backlight level (0 to 255); its target and hold tick are in
// dulink/analog_dimmer.h.
extern std::atomic<std::uint32_t> gAnalogDimmerFollower;
// Tick of the last good frame (0: none yet), stored with release after all of the frame's outputs
// above; frames with a bad checksum ("Analog Bad Checksums").
extern std::atomic<host::Tick> gAnalogLastFrameTick;
extern std::atomic<std::uint32_t> gAnalogChecksumErrors;

// The co-processor's raw calibration words the scaling uses (all 0 while no record is valid).
struct AnalogCalibration {
    std::uint16_t fiveVoltReference = 0;
    std::uint16_t analogScale = 0;
    std::uint16_t locZero = 0;
    std::uint16_t locScale = 0;
    std::uint16_t glsZero = 0;
    std::uint16_t glsScale = 0;
    std::uint16_t powerMonitorScale = 0;
};
AnalogCalibration readAnalogCalibration();

// The functions an input can have, as the board keeps each one's input: the slot of each.
enum AnalogFunctionSlot : int {
    kSlotIlsTuned,
    kSlotGpsActive,
    kSlotVorIlsActive,
    kSlotIlsTuned2,
    kSlotGpsActive2,
    kSlotVorIlsActive2,
    kSlotHdgModeDirect,
    kSlotHdgModeCycle,
    kSlotHoldSequence,
    kSlotFlaps,
    kSlotAileronTrim,
    kSlotElevatorTrim,
    kSlotPageFlip,
    kSlotSyncHeading,
    kSlotDimmer,
    kSlotRudderTrim,
    kAnalogFunctionSlotCount
};
// The slot of a function code (gAnalogFunction), -1 for Off, Aux (6) and unknown codes.
int analogFunctionSlot(int functionCode);

class AnalogInputBoard {
public:
    // Zeroes gAnalogRaw, replaces 0 filter factors by 1 and assigns the functions.
    AnalogInputBoard();
    virtual ~AnalogInputBoard();
    AnalogInputBoard(const AnalogInputBoard&) = delete;
    AnalogInputBoard& operator=(const AnalogInputBoard&) = delete;

    // Re-reads gAnalogFunction: each function's input (the higher input wins when two share
    // one) and the presence flags.
    void assignFunctions();
    // The router's start and stop of input code 8 (data time-out 5000 ms; thread "Analog").
    void attachReader(SerialPort* port);
    void detachReader();

    // One good frame's words, at `now` (steps 1 to 9 of the board's processing).
    void processFrame(const AnalogWords& words, const AnalogCalibration& calibration, host::Tick now);

    // The input (0 to 7) that has a function slot, -1 none.
    int functionInput(AnalogFunctionSlot slot) const { return functionInput_[slot].load(std::memory_order_relaxed); }
    bool running() const { return running_.load(std::memory_order_acquire); }
    bool hasInputPort() const { return input_ != nullptr; }

private:
    void run();
    void loop(WatchdogClient& client);

    std::atomic<bool> running_{false};
    host::Thread thread_;
    SerialPort* input_ = nullptr;
    // Set by the attach, cleared after every processed frame: the first frame takes no edge action.
    std::atomic<bool> firstFrame_{false};
    std::atomic<int> functionInput_[kAnalogFunctionSlotCount];
};

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after its thread has stopped).
extern std::atomic<AnalogInputBoard*> gAnalogInputBoard;

void createAnalogInputBoard();
void destroyAnalogInputBoard();
// Re-reads the analog inputs' functions after a configuration change.
void updateAnalogFunctions();

// A count in 0.0001 V: count x the co-processor's raw analog scale factor / 100 (0 while no
// calibration record is valid).
std::uint32_t scaleAnalogCount(std::uint32_t count);
// The external dimmer, for each frame with the level (0.0001 V) of the dimmer input.
void updateAnalogDimmer(host::Tick now, std::uint32_t level);
