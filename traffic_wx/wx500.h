#pragma once
// The WX500 device object, created at start-up behind its pointer. Not built yet: an empty object
// with no port and no thread, whose fields say "no detector data" (no port, data never current).


#include <atomic>
#include <cstdint>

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
