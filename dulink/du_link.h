#pragma once
// The display-unit link as the start-up and the frame use it. Not built yet: an empty object,
// never connected.

#include <atomic>
#include <cstddef>
#include <cstdint>

// The flap and trim positions that another display reports from its own sensors: the record is
// valid once such a report arrived; each surface has a presence word and a position word (flap 0
// up to 16384 fully down; trims 0 to 16384 with 8192 neutral).
struct DULinkIndicatorRecord {
    int valid = 0;
    int flapPresent = 0;
    int elevatorPresent = 0;
    int aileronPresent = 0;
    int rudderPresent = 0;
    int flap = 0;
    int elevator = 0;
    int aileron = 0;
    int rudder = 0;
};

// Least form until the link's carbon-monoxide record is built: the detector's state relayed by
// another display. Flags: bit 1 unit failure, bit 2 CO alarm, bits 3 and 4 both set cabin
// pressure alarm, bit 6 Life Guardian 1 present, bit 7 Life Guardian 2 present. Each Life
// Guardian status byte: bit 0 system failure, bit 1 sensor failure, bit 3 bio data due. An
// arrival tick of 0 means no record has arrived.
struct DULinkCoRecord {
    std::uint32_t flags = 0;
    std::uint32_t coPpm = 0;
    std::int32_t cabinAltitudeFt = 0;
    std::uint8_t lifeGuardianStatus[2] = {0, 0};
    std::uint32_t arrivalTick = 0;
};

class DULink {
public:
    DULink() = default;
    virtual ~DULink() = default;
    DULink(const DULink&) = delete;
    DULink& operator=(const DULink&) = delete;

    void refreshUnitNumber() {}
    // The unit number the link chose (0: none yet).
    unsigned unitNumber() const { return 0; }
    // True when both ports are bound (never yet).
    bool isConnected() const { return false; }
    void applyReceivedPlans() {}
    void updateFreshness() {}
    // The indicator record received from another display (none yet: not valid), and whether the
    // sensor data received from it is younger than 2 s (set by updateFreshness; never yet).
    virtual DULinkIndicatorRecord receivedIndicators() const { return {}; }
    virtual bool sensorDataFresh() const { return false; }
    // Marks the measured angle of attack for sending to the other displays (nothing yet).
    void markAoaDirty() {}
    // Sends this display's angle-of-attack calibration to the displays with the same "Measured
    // AOA Source" (nothing is sent yet).
    void sendAoaCalibration() {}
    // Marks groups of data for sending to the other displays (nothing is sent yet): GPS groups
    // (1 position, 2 waypoint, 4 route, 8/16 GPS1/GPS2 time, 32 fix), general dirty bits and the
    // autopilot message.
    virtual void markGpsDirty(unsigned groups) { (void)groups; }
    virtual void markDirty(unsigned bits) { (void)bits; }
    // Makes the other displays clear their cached active-leg selection (state key 108 := -1).
    // Least form until the link is built: nothing is sent.
    virtual void sendLegReset() {}
    // Queues a power-unit command (link message 0x17) for the other displays: 0 channel request
    // (a = channel), 1 circuit switch (a = channel, b = on), 2 switch state (a = 254, b = on).
    // Nothing is sent yet.
    void sendVpxCommand(int command, int a, int b) { (void)command, (void)a, (void)b; }
    void markAutopilotDirty(unsigned bits) { (void)bits; }
    // Marks a radio's NAV data (CDI, VDI, flags, OBS, radials; radio index 0 SL30-1, 1 SL30-2)
    // for sending to the other displays (nothing is sent yet).
    void markRadioDataDirty(int radio) { (void)radio; }
    // Repeats a COM or NAV tuning command (radio 0 SL30-1, 1 SL30-2, 2 SL40; kHz; mode '0' active)
    // to the other displays (nothing is sent yet).
    virtual void sendComFrequency(int radio, int kHz, char mode) { (void)radio, (void)kHz, (void)mode; }
    virtual void sendNavFrequency(int radio, int kHz, char mode) { (void)radio, (void)kHz, (void)mode; }
    // Repeat a list loaded into a radio (up to 20 entries) for the other displays (nothing is sent
    // yet): an airport's COM list (list 0..9, identifier, frequencies in kHz, kind codes), its
    // localizer list (runway-end names and frequencies) and the nearby VORs.
    virtual void sendAirportFrequencies(int radio, int list, const char* identifier, int count, const int* frequencies,
                                        const int* kinds)
    {
        (void)radio, (void)list, (void)identifier, (void)count, (void)frequencies, (void)kinds;
    }
    virtual void sendAirportNavaids(int radio, const char* identifier, int count, const char* const* identifiers,
                                    const int* frequencies)
    {
        (void)radio, (void)identifier, (void)count, (void)identifiers, (void)frequencies;
    }
    virtual void sendNearbyNavaids(int radio, int count, const char* const* identifiers, const int* frequencies)
    {
        (void)radio, (void)count, (void)identifiers, (void)frequencies;
    }
    // Marks the analog board's values for sending to the other displays (nothing is sent yet).
    void markAnalogDirty() {}
    // Marks groups of ARINC data (1 localizer, 2 glideslope, 4 VOR bearing, 8 VOR/ILS frequency,
    // 0x10 traffic status, 0x20 GPS guidance, 0x40 label 075 and time) or one traffic entry (0-31)
    // for the other displays (nothing is sent yet).
    void markArincDirty(unsigned bits) { (void)bits; }
    void markArincLabelDirty(unsigned index) { (void)index; }
    // With 0 marks the carbon-monoxide detector's values for sending to the other displays, with
    // any other value a detector reset request (nothing is sent yet).
    virtual void markCoGuardianDirty(int flag) { (void)flag; }
    // The carbon-monoxide record last received from another display (none yet).
    virtual DULinkCoRecord relayedCoRecord() const { return {}; }
    // Marks the current engine record for sending to the other displays (nothing is sent yet).
    virtual void markEngineDataDirty() {}
    // Passes an acknowledgement, an inhibit (duration ms, 0xFFFFFFFF for the flight) or an
    // inhibit at once of the alarm with this id (never 0) to the other displays (nothing is sent
    // yet).
    virtual void sendAlarmAcknowledge(std::uint32_t id) { (void)id; }
    virtual void sendAlarmInhibit(std::uint32_t id, std::uint32_t durationMs) { (void)id, (void)durationMs; }
    virtual void sendAlarmInhibitAtOnce(std::uint32_t id) { (void)id; }
    // Marks the ADS-B traffic and ownship, and the GTX 330 traffic table, for sending to the other
    // displays (nothing is sent yet).
    virtual void markAdsbTrafficDirty() {}
    virtual void markGtx330TrafficDirty() {}
    // Hands a 370-byte AHRS calibration image to the other displays (nothing is sent yet).
    virtual void sendAhrsParameters(const std::uint8_t* image, std::size_t size) { (void)image, (void)size; }
    // Asks the display that has the AHRS unit with this identification to read and share its
    // calibration (nothing is sent yet).
    virtual void sendMagCalCommand(std::uint16_t unitIdentification) { (void)unitIdentification; }
    // The magnetometer calibration summary (10 bytes) received from another display, slot 0..7:
    // false while none was received (none yet).
    virtual bool receivedMagCalSummary(int slot, std::uint8_t (&bytes)[10]) const
    {
        (void)slot, (void)bytes;
        return false;
    }
};

// Published by start-up (release store once the object is whole) and cleared by shut-down
// (exchanged for null before the object is deleted, after the threads that use it have stopped);
// every reader, on any thread, loads it once with acquire and uses that copy.
extern std::atomic<DULink*> gDULink;
