#pragma once
// The shapes in which another display's navigation data are relayed to this one: VOR/ILS data per
// NAV receiver, GPS deviation per GPS and the analog board's navigation inputs. Each field is one
// word written by its reader thread and read whole by the navigation-source logic.

#include "host/time.h"

#include <atomic>

// A received value with its validity and receive tick.
struct ReceivedNavValue {
    std::atomic<float> value{0.0f};
    std::atomic<bool> valid{false};
    std::atomic<host::Tick> tick{0};
};

// VOR/ILS data of one NAV receiver (ARINC, or relayed by another display).
struct ReceivedVorIls {
    std::atomic<bool> present{false};  // relayed data only: the other display reports this receiver
    ReceivedNavValue frequency;        // kHz
    ReceivedNavValue localizer;        // deviation, hundredths of a dot
    ReceivedNavValue glideslope;       // deviation, hundredths of a dot
    ReceivedNavValue omnibearing;      // bearing from the station, degrees
};

// GPS navigator data (ARINC, or relayed by another display).
struct ReceivedGpsDeviation {
    ReceivedNavValue crossTrack;           // nm
    ReceivedNavValue lateralFullScale;     // nm
    ReceivedNavValue verticalDeviation;    // feet
    ReceivedNavValue verticalFullScale;    // feet
    ReceivedNavValue label122Command;      // radians, the navigator's label-122 command (kept, not used)
};

// The analog board's navigation inputs as another display relays them, with that display's two
// settings (this display's own are the board's outputs, dulink/analog_nav_inputs.h).
struct AnalogNavBlock {
    std::atomic<bool> valid{false};
    std::atomic<int> lateralDeviation{0};
    std::atomic<bool> lateralValid{false};
    std::atomic<int> verticalDeviation{0};
    std::atomic<bool> verticalValid{false};
    // Input states and whether a channel has the function.
    std::atomic<bool> ilsTuned{false};
    std::atomic<bool> ilsTuned2{false};
    std::atomic<bool> vorIlsActive{false};
    std::atomic<bool> vorIlsActive2{false};
    std::atomic<bool> gpsActive{false};
    std::atomic<bool> gpsActive2{false};
    std::atomic<bool> hasVorIlsActiveChannel{false};
    std::atomic<bool> hasVorIlsActive2Channel{false};
    std::atomic<bool> hasExtApHdgChannel{false};
    // The output state of the "Ext A/P HDG Mode Select" function.
    std::atomic<int> extApHdgOutput{0};
    // Relayed blocks: the other display's "Analog VOR/ILS Inputs" and "Analog EXT2 NAV MODE".
    std::atomic<int> analogVorIlsInputs{0};
    std::atomic<int> analogExt2NavMode{0};
};

// This display's own ARINC data are gArincData (io/arinc_labels.h), its analog board's the
// outputs in io/analog_input_board.h and dulink/analog_nav_inputs.h.

// A received value is fresh when younger than 2000 ms, or stamped ahead of now.
bool isNavValueFresh(host::Tick now, host::Tick stamp);
// True when the frequency (kHz) is a localizer frequency: 108.10 to 111.95 MHz with odd tenths.
bool isLocalizerFrequency(int kHz);
