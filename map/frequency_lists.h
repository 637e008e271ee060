#pragma once
// Radio tuning from the map: the SET COMM FREQUENCY and SET NAV FREQUENCY pages that the details
// page's FREQ keys open, tuning a selected navaid, and loading a radio with the selected
// airport's COM list, its localizer list and the nearby VORs ("SEND LISTS").
//
// Radios are numbered as in gRadioLinks: 0 SL30-1, 1 SL30-2, 2 SL40. Every tuning command and
// every list given to a radio is repeated to the other displays through gDULink.
//
// Threads: the keys and knobs run on the key panel's thread, the two pages (and with them
// buildComFrequencyList) on the UI thread. The list words are relaxed atomics. listedAirport is
// exchanged atomically, so exactly one side releases an old record. The entry array and the
// memory are touched by the UI thread only. sendFrequencyLists copies the navaid layer's list
// under its mutex (at most 100 ms; without the mutex the nearby list is not sent this time).

#include <atomic>
#include <cstdint>

namespace host { class DrawContext; }
class AirportRecord;

// One frequency group of the listed airport, in display order.
struct ComListEntry {
    std::uint8_t type = 0;  // the AirportFrequency type
    int groupIndex = 0;     // the group's position in the airport's frequency array
};

// The frequency last highlighted for one airport (the airport holds a counted reference).
struct ComListMemory {
    AirportRecord* airport = nullptr;
    int groupIndex = 0;
    int frequencyIndex = 0;
};

inline constexpr int kComListMemorySize = 100;
inline constexpr int kFrequencyListRows = 10;

struct ComFrequencyList {
    std::atomic<AirportRecord*> listedAirport{nullptr};  // a counted reference, or null
    ComListEntry* entries = nullptr;                      // UI thread
    std::atomic<int> entryCount{0};
    std::atomic<int> rowCount{0};         // written by drawSetComPage
    std::atomic<int> cursorRow{0};
    std::atomic<int> firstVisibleRow{0};
    std::atomic<int> selectedKhz{0};      // 0 while no highlighted row has been drawn
    ComListMemory memory[kComListMemorySize];  // UI thread
    std::atomic<int> memoryCount{0};
    std::atomic<int> memoryNext{0};
    std::atomic<int> memoryCurrent{0};
};

struct NavFrequencyList {
    std::atomic<int> selectedKhz{0};
    std::atomic<int> rowCount{0};
    std::atomic<int> cursorRow{0};
    std::atomic<int> firstVisibleRow{0};
};

extern ComFrequencyList gComFrequencyList;
extern NavFrequencyList gNavFrequencyList;

// A radio is usable for tuning: SL30-1 and SL30-2 while their command path in gRadioDataPaths is
// not -1; the SL40 while its link has a writer or "Send SL40 Commands" is on.
bool isRadioUsableForTuning(int radio);

// Soft-key actions (each returns 0).
int showSetComPage(int = 0);
int showSetNavPage(int = 0);
int tuneNavaidToRadio(int radio);
int leaveObjectDetails(int = 0);
int returnToObjectDetails(int = 0);
int tuneSelectedComFrequency(int radio);
int tuneSelectedNavFrequency(int radio);

// The list knobs: codes 1 up, 2 down, 3 enter (returns 3), 4 exit. The "...Knob1" forms serve the
// first knob and exchange codes 1 and 2.
int onSetComListKnob(int code);
int onSetNavListKnob(int code);
int onSetComListKnob1(int code);
int onSetNavListKnob1(int code);

// Builds the entries for the selected airport and restores its remembered cursor.
void buildComFrequencyList();
// Loads radio 0..2 with the selection's lists.
void sendFrequencyLists(int radio);

// The kind code sent with a COM frequency of this type, and the order value of a type in the
// departure (0), arrival (1) and untowered (2) orders.
int comFrequencyKind(int type);
int comFrequencyOrder(int type, int order);

// Releases the entries, the listed airport and the memory's references (program exit).
void freeFrequencyLists();
