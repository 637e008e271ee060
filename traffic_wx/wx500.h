#pragma once
// The WX500 device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread, whose fields say "no detector data" (no port, data never current).


#include "host/mutex.h"

#include <atomic>
#include <mutex>
#include <cstdint>

// Least form until the WX-500 detector's driver is built: the discharge lists, their mutex, the
// strike-test record and the clear operation, as the map reads them; the driver fills them under
// the mutex (tests fill them directly).

// One discharge (four words): cell distance in nm (kWx500NoCell: none), strike distance in nm,
// bearing in tenths of a degree (0 to 3599, from true north) and the tick count it arrived at.
struct Wx500Discharge {
    std::uint32_t cellDistance = 0;
    std::uint32_t strikeDistance = 0;
    std::uint32_t bearingTenths = 0;
    std::uint32_t time = 0;
};
inline constexpr std::uint32_t kWx500NoCell = 201;

// A block of the ring's chain; the last block has no successor and is followed by the first.
struct Wx500DischargeBlock {
    static constexpr std::uint32_t kRecords = 512;
    Wx500Discharge records[kRecords];
    Wx500DischargeBlock* next = nullptr;
};

// A ring of discharges over a chain of blocks: `first` is the index of the oldest record and `end`
// one past the newest (equal when empty); index i lies in block i / 512 of the chain.
struct Wx500DischargeList {
    Wx500DischargeBlock* blocks = nullptr;  // the first block (owned through the chain)
    std::uint32_t first = 0;
    std::uint32_t end = 0;

    Wx500DischargeList() = default;
    ~Wx500DischargeList() { freeBlocks(); }
    Wx500DischargeList(const Wx500DischargeList&) = delete;
    Wx500DischargeList& operator=(const Wx500DischargeList&) = delete;
    bool empty() const { return first == end; }
    void freeBlocks()
    {
        while (blocks) {
            Wx500DischargeBlock* next = blocks->next;
            delete blocks;
            blocks = next;
        }
        first = end = 0;
    }
};

class WX500 {
public:
    WX500() = default;
    virtual ~WX500() = default;
    WX500(const WX500&) = delete;
    WX500& operator=(const WX500&) = delete;
    // True when an input port is bound (never yet).
    virtual bool hasInputPort() const { return false; }
    // True while the detector's last data arrived within 7000 ms (never yet).
    virtual bool dataCurrent() const { return false; }
    // The status byte's heading-stabilisation bit (0x10).
    virtual bool headingStabilised() const { return false; }
    // The detector's cell and strike rates for a range step (map steps 0 to 11, lightning page
    // steps from 12 and from 16), and its trigger count.
    virtual unsigned cellRate(int step) const
    {
        (void)step;
        return 0;
    }
    virtual unsigned strikeRate(int step) const
    {
        (void)step;
        return 0;
    }
    virtual unsigned triggerCount() const { return 0; }
    // Hands the true heading (tenths of a degree) to the driver, which sends it by its "Send
    // Heading" setting (nothing yet).
    void sendHeading(unsigned tenthsOfDegree) { (void)tenthsOfDegree; }
    // True when the detector reports a heading of its own (never yet), and that heading in
    // tenths of a degree.
    virtual bool hasValidHeading() const { return false; }
    virtual int headingTenths() const { return 0; }
    // The detector's model letter; only model 'B' reaches the 400 range step.
    virtual char modelLetter() const { return 'A'; }
    // The detector's status letter: 'A' normal, 'B' noise, 'C' strike test, 'D' demonstration,
    // 'E' self test ('A' until the driver is built).
    virtual char statusLetter() const { return 'A'; }

    // Empties both discharge lists and the strike-test record (CLEAR WX500).
    void clear()
    {
        std::lock_guard<host::Mutex> hold(listMutex);
        for (Wx500DischargeList& list : lists) list.freeBlocks();
        strikeTest = {};
    }

    // Guards the lists and the strike-test record; the map takes it without a time-out.
    host::Mutex listMutex;
    // The two discharge lists and the test strike of the strike test.
    Wx500DischargeList lists[2];
    Wx500Discharge strikeTest{};
    // Least form until the WX-500 driver is built: the count of reset reports in a row, the last
    // status report's fault letter ('R' recoverable, 'F' fatal, 0 none), the fault-log entries of
    // the last message, the configuration and heading status bytes, and the tick of the last
    // status report (0 never).
    virtual int resetReportCount() const { return 0; }
    virtual char faultLetter() const { return 0; }
    virtual int faultLogCount() const { return 0; }
    virtual std::uint8_t configurationByte() const { return 0; }
    virtual std::uint8_t headingStatusByte() const { return 0; }
    virtual std::uint32_t statusTick() const { return 0; }
};

extern WX500* gWX500;

// The WX-500 page's field of view is the map's gWx500View (map/map_state_values.h).
