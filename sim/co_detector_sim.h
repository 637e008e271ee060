#pragma once
// A simulated carbon-monoxide detector with up to two pulse-oximeter units.
//
// It reports in fixed-width ASCII sentences without a checksum, each ending CR LF:
//   "$PCOG452CO " failure flag, alarm flag, ppm as three digits
//   "$PCOG452CP " alarm flag, cabin altitude as five digits, or '-' and four digits
//   "$PCOG452CT " two temperatures, each a sign and three digits
//   "$PCOG452SN " model (three digits), a space, serial number (six digits)
//   "$PCOG452SW " major digit, '.', minor as two digits
// and for each unit present a record: the lead text (the first five characters "$PCOG" unless
// the test sets another), 'H', the unit digit, a space, five flags (system failure, sensor
// failure, finger detected, reminder, alarm), seven three-digit numbers (heart rate, blood oxygen,
// values 3 to 7) and a four-digit PID. Flags are '0' or '1'; numbers are cut to their field.
//
// Every periodMs it sends one round (CO, CP, CT, SN, SW, then the units present). On demand it
// splits each sentence into two writes with a pause between them. It reads what the display
// sends, decodes each line from '$' to LF and keeps a log of them; a reset command
// ("$PCOG452RS" CR LF) clears its alarm flags, as the detector's test and reset does.
#include "sim/record_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

struct CoDetectorUnit {
    bool present = false;
    bool systemFailed = false;
    bool sensorFailed = false;
    bool fingerDetected = true;
    bool reminder = false;
    bool alarm = false;
    int heartRate = 72;
    int bloodOxygen = 97;
    int values[5] = {0, 0, 0, 0, 0};  // values 3 to 7
    int pid = 1234;
};

struct CoDetectorState {
    bool failed = false;
    bool coAlarm = false;
    int ppm = 0;
    bool pressureAlarm = false;
    int cabinAltitudeFt = 4500;
    int temperatureC[2] = {21, 19};
    int model = 452;
    int serialNumber = 100234;
    int versionMajor = 1;
    int versionMinor = 7;
    CoDetectorUnit units[2];
};

struct CoDetectorSimConfig {
    std::uint32_t periodMs = 1000;  // 0: sends nothing by itself (tests call sendRound)
    bool splitWrites = false;
    std::string unitLead = "$PCOG";  // what precedes the 'H' of a unit record
    CoDetectorState state;           // what it reports until setState
};

// One line the display sent, as the detector read it.
struct CoDetectorCommand {
    std::string raw;     // from '$' to LF
    bool reset = false;  // the test-and-reset command
};

class CoDetectorSim {
public:
    explicit CoDetectorSim(std::unique_ptr<SimLink> link, CoDetectorSimConfig config = {});
    ~CoDetectorSim();
    CoDetectorSim(const CoDetectorSim&) = delete;
    CoDetectorSim& operator=(const CoDetectorSim&) = delete;

    CoDetectorState state() const;
    void setState(const CoDetectorState& state);
    // Each later sentence goes out in two writes (split in its middle) with a pause between.
    void setSplitWrites(bool split) { split_.store(split); }
    void setUnitLead(const std::string& lead);

    // Sends one round now (on the calling thread).
    void sendRound();
    // Sends bytes as they are (garbage, broken sentences), honouring the split setting.
    void sendRaw(const std::string& bytes);
    std::uint32_t sentencesSent() const { return sent_.load(); }

    // What the display sent.
    RecordLog<CoDetectorCommand>& commands() { return commands_; }
    const RecordLog<CoDetectorCommand>& commands() const { return commands_; }
    std::uint32_t resetsReceived() const { return resets_.load(); }

    // The detector's own encoder.
    static std::string coSentence(const CoDetectorState& s);
    static std::string cpSentence(const CoDetectorState& s);
    static std::string ctSentence(const CoDetectorState& s);
    static std::string snSentence(const CoDetectorState& s);
    static std::string swSentence(const CoDetectorState& s);
    // unitNumber is written as given (0 to 9), so tests can send units the display must drop.
    static std::string unitRecord(int unitNumber, const CoDetectorUnit& u, const std::string& lead);
    // Decodes one line from '$' to LF; false when it is not a "$PCOG452" line ending CR LF.
    static bool decodeCommand(const std::string& raw, CoDetectorCommand& out);

private:
    void senderLoop();
    void receiverLoop();
    void write(const std::string& bytes);

    std::unique_ptr<SimLink> link_;
    const CoDetectorSimConfig config_;
    std::atomic<bool> running_{true};
    std::atomic<bool> split_;
    std::atomic<std::uint32_t> sent_{0};
    std::atomic<std::uint32_t> resets_{0};
    mutable std::mutex mutex_;
    CoDetectorState state_;
    std::string unitLead_;
    std::mutex writeMutex_;
    RecordLog<CoDetectorCommand> commands_;
    host::Thread sender_;
    host::Thread receiver_;
};

}  // namespace sim
