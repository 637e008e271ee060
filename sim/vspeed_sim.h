#pragma once
// A simulated "V-Speed" receiver of the air-data record: 53 bytes of text ended by CR LF,
//   hhmmssff  "+000+0000000"  aaaa  sAAAA  sVVV  "+00"  sGG  KK  TTTTTT  "00"  CC
// (time and 64ths of a second; airspeed in 0.1 m/s; altitude in metres; vertical speed; load
// factor x 10 with its sign; angle-of-attack figure; the record toggle in hex; the checksum: two
// hex digits of the byte sum of the 49 bytes before them). Every record is logged decoded, with
// whether it was well formed and its checksum right.
#include "sim/record_log.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

struct VSpeedRecord {
    bool valid = false;
    int hour = 0, minute = 0, second = 0, sixtyFourths = 0;
    int airspeedDecimetres = 0;  // 0.1 m/s
    int altitudeMetres = 0;
    int verticalSpeed = 0;       // ft/min
    int loadFactor = 0;          // signed, g x 10 as sent
    int aoa = 0;
    unsigned toggle = 0;
    std::string text;            // without CR LF
};

// Decodes one record (without its CR LF).
VSpeedRecord decodeVSpeedRecord(const std::string& text);

class VSpeedSim {
public:
    explicit VSpeedSim(std::unique_ptr<SimLink> link);
    ~VSpeedSim();
    VSpeedSim(const VSpeedSim&) = delete;
    VSpeedSim& operator=(const VSpeedSim&) = delete;

    RecordLog<VSpeedRecord>& log() { return log_; }
    const RecordLog<VSpeedRecord>& log() const { return log_; }
    void received(const std::uint8_t* bytes, std::size_t count);

private:
    void readerLoop();

    std::unique_ptr<SimLink> link_;
    RecordLog<VSpeedRecord> log_;
    std::string pending_;
    std::atomic<bool> running_{true};
    host::Thread reader_;
};

}  // namespace sim
