#pragma once
// The copy of another display's radio NAV data that the display-unit link keeps, per radio index
// (0 SL30-1, 1 SL30-2, 2 SL40); the radio accessors fall back to it while their own data are
// stale. The link's reader stores them (dulink/link_radio_messages.cpp); a copy never received is
// never fresh.

#include "host/time.h"

struct RelayedRadioData {
    bool navValid = false;
    bool glideslopeValid = false;
    int cdi = 0;
    int vdi = 0;
    bool activeRadialValid = false;
    bool standbyRadialValid = false;
    int activeRadial = 0;   // tenths of a degree
    int standbyRadial = 0;  // tenths of a degree
    bool from = false;
    bool to = false;
    bool localizerTuned = false;
    bool obsValid = false;
    int obs = 0;
    bool backCourse = false;
    int activeNavFrequency = 0;  // kHz
    bool received = false;       // a copy has arrived at all
    host::Tick tick = 0;         // its arrival
};

inline constexpr int kRelayedRadioCount = 3;

// The copy of one radio, read whole (an index outside 0..2 gives an empty copy).
RelayedRadioData readRelayedRadioData(int radio);
// Stores a copy whole (the link's reader; tests).
void storeRelayedRadioData(int radio, const RelayedRadioData& data);
// True when the copy has arrived and is younger than 5000 ms at now.
bool isRelayedRadioDataFresh(const RelayedRadioData& data, host::Tick now);
