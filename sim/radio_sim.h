#pragma once
// A simulated panel radio: an SL30 NAV/COM (NAV side "V") or an SL40 COM (COM side "C").
//
// It speaks "$PMRR" sentences itself: device letter, two-digit message number, payload, then the
// sum modulo 256 of the number and payload bytes as two characters (0x30 + each nibble), CR LF.
// Frequencies go as MHz - 48 and kHz / 25 + 48, identifiers as four characters.
//
// Every 200 ms an SL30 reports its NAV data (21), OBS (22) and radials (23, 24); every second
// also ready (20), identifier (25), NAV frequencies (28), audio (29) and versions (30, 31). An
// SL40 reports its COM status (1) every 200 ms and its version (3) every second. With the script
// on, the CDI and VDI swing slowly with the time; tests set the values themselves. With station
// radials on, the two radials are those of the VOR stations (sim/radio_stations.h) tuned on the
// active and standby frequencies, read at the flight's position, each valid only while a known
// station is tuned and within range (a localizer frequency has none), and the identifier is the
// active station's. It decodes and checks every sentence the display sends, logs it, and acts on
// the frequency and OBS requests.
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct RadioSimConfig {
    bool sl40 = false;            // an SL40 (COM only) instead of an SL30
    bool scripted = true;         // the CDI and VDI follow the script
    std::uint32_t periodMs = 200;
    // The radials are read from the tuned stations at the flight's position: the flight given (an
    // AircraftModel shared with the aircraft's other simulators), else the radio's own scripted
    // flight from startSeconds on.
    bool stationRadials = false;
    std::shared_ptr<FlightSource> flight;
    double startSeconds = 0.0;
};

// What the radio reports.
struct RadioSimState {
    int cdi = 0;               // signed byte
    int vdi = 0;               // as the display shows it (the radio sends the negated value)
    int navFlags = 0x80 | 0x20 | 0x08;  // NAV valid, glideslope valid, TO
    bool obsValid = true;
    int obs = 90;              // degrees
    bool radialValid = true;
    int activeRadial = 2700;   // tenths of a degree
    int standbyRadial = 900;
    bool standbyRadialValid = true;  // with station radials; radialValid is then the active one's
    std::string ident = "ISEA";
    int navActive = 109300;    // kHz (a localizer)
    int navStandby = 116800;
    char navMode = 'N';
    int comActive = 121500;
    int comStandby = 118300;
    char comMode = 'M';
};

// One sentence the display sent, as the radio read it.
struct RadioSimSentence {
    char letter = 0;
    int number = -1;
    std::string payload;
    bool checksumOk = false;
    std::string raw;  // from "$" to LF
};

class RadioSim {
public:
    explicit RadioSim(std::unique_ptr<SimLink> link, RadioSimConfig config = {});
    ~RadioSim();
    RadioSim(const RadioSim&) = delete;
    RadioSim& operator=(const RadioSim&) = delete;

    RadioSimState state() const;
    void setState(const RadioSimState& state);
    // The next sentence the radio sends carries a wrong checksum.
    void breakNextChecksum() { breakNext_.store(true); }
    // Sends one error report (27) with the digit.
    void sendErrorReport(int digit);
    std::uint32_t sentencesSent() const { return sent_.load(); }

    std::vector<RadioSimSentence> received() const;
    // Waits (real time) until pred holds for the received sentences; false on time-out.
    bool waitUntil(const std::function<bool(const std::vector<RadioSimSentence>&)>& pred,
                   std::uint32_t timeoutMs) const;

    // The radio's own encoder: "$PMRR" + letter + body + checksum + CR LF.
    static std::string sentence(char letter, const std::string& body, int checksumDelta = 0);
    // Decodes one sentence from "$" to LF (false when it is not a "$PMRR" sentence).
    static bool decode(const std::string& raw, RadioSimSentence& out);

private:
    void senderLoop();
    void receiverLoop();
    void send(char letter, const std::string& body);
    void act(const RadioSimSentence& s);
    // With station radials: the radials and identifier at the flight's position, into the state.
    void readStations(RadioSimState& s, FlightSource& flight, host::Tick start);

    std::unique_ptr<SimLink> link_;
    const RadioSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> breakNext_{false};
    std::atomic<std::uint32_t> sent_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    RadioSimState state_;
    std::vector<RadioSimSentence> received_;
    std::mutex writeMutex_;
    host::Thread sender_;
    host::Thread receiver_;
};

}  // namespace sim
