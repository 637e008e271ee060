#pragma once
// The GTX 330 transponder's traffic output (device code 36, input). Its reader thread "GTX330"
// takes the DLE-framed messages (DLE id ... sum DLE ETX, a DLE in the data doubled, the 8-bit sum
// of id and data zero) and publishes message 140's targets, known by distance, bearing from the
// nose and relative altitude, in gGtx330Targets with the status globals.
//
// Threads: the reader thread alone writes the table and the status words; the map, the status
// page and the display link read them on their own threads. Each good message 140 is published
// whole: the writer makes gGtx330TargetsSequence odd, stores every entry, and makes it even
// again; copyGtx330Targets retries until it read one whole table. The status words are atomic.
// Attach and detach run on the UI thread.
#include "dulink/relative_target.h"
#include "host/thread.h"
#include "host/time.h"
#include "traffic_wx/serial_reader_binding.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SerialPort;
class WatchdogClient;

inline constexpr int kGtx330TargetSlots = 32;
inline constexpr int kGtx330MaxTargets = 30;
inline constexpr std::int16_t kGtx330NoAltitude = -32768;

extern RelativeTarget gGtx330Targets[kGtx330TargetSlots];
extern std::atomic<std::uint32_t> gGtx330TargetsSequence;
extern std::atomic<std::uint8_t> gGtx330TargetCount;
extern std::atomic<int> gGtx330Standby;
extern std::atomic<int> gGtx330ShowAge;
extern std::atomic<int> gGtx330Operating;
extern std::atomic<std::uint8_t> gGtx330DataAge;
extern std::atomic<host::Tick> gGtx330LastMessageTick;
extern std::atomic<std::uint32_t> gGtx330BadChecksums;

// One entry of the table as plain values.
struct Gtx330TargetValues {
    std::uint32_t valid = 0;
    std::uint32_t altitudeValid = 0;
    std::uint32_t usable = 0;
    std::uint32_t secondFlag = 0;
    float distance = 0.0f;  // nm
    std::uint32_t rawDistance = 0;
    std::int32_t relativeAltitude = 0;  // feet
    float bearing = 0.0f;               // degrees from the nose
    std::uint32_t rawBearing = 0;
    std::uint32_t byte0 = 0, byte1 = 0, byte2 = 0;
    host::Tick receivedTick = 0;  // 0: not filled by the last message
};
// One whole published table (never half of one message and half of the next).
void copyGtx330Targets(Gtx330TargetValues (&out)[kGtx330TargetSlots]);

// The DLE framing and message 140, one byte at a time. The parse state lives in the reader thread.
class Gtx330Parser {
public:
    struct Record {
        std::uint8_t bytes[3];
        std::uint8_t rawDistance;
        std::uint16_t rawBearing;
        std::int16_t rawAltitude;
    };
    struct Message {
        std::uint8_t id = 0;
        std::uint8_t status = 0;
        std::uint8_t age = 0;
        std::uint8_t count = 0;
        Record records[kGtx330TargetSlots];
    };
    // Runs the bytes; each good frame goes to the sink (its id and, for 140, its content).
    template <class Sink>
    void feed(const std::uint8_t* bytes, std::size_t count, Sink&& sink)
    {
        for (std::size_t i = 0; i < count; ++i) {
            if (byte(bytes[i])) sink(message_);
        }
    }
    void reset();

private:
    // True when the byte closed a good frame.
    bool byte(std::uint8_t b);
    void data(std::uint8_t b);

    bool afterDle_ = false;
    int state_ = 0;  // 0 idle, 1 in message, 2 complete
    std::uint8_t sum_ = 0;
    std::size_t position_ = 0;
    std::uint8_t recordBytes_[8] = {};
    Message message_;
};

class Gtx330Link {
public:
    static constexpr std::uint32_t kReadMax = 128;
    static constexpr int kDemoChannel = 16;
    static constexpr std::uint32_t kDataTimeoutMs = 15000;

    // No ports; the whole table zeroed.
    Gtx330Link();
    ~Gtx330Link();
    Gtx330Link(const Gtx330Link&) = delete;
    Gtx330Link& operator=(const Gtx330Link&) = delete;

    void attachReader(SerialPort* port);
    void detachReader();
    // The output is bound but nothing is ever written to it.
    void attachWriter(SerialPort* port);
    void detachWriter();
    bool hasReader() const { return serial_.readPort() != nullptr; }
    bool hasWriter() const { return serial_.writePort() != nullptr; }

    // Bytes through the parser; good frames refresh `port`'s last-data tick (null: none) and
    // message 140 publishes its table. The reader thread calls it; tests feed it directly.
    void receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port);
    void resetParser() { parser_.reset(); }

private:
    void run();
    void readLoop(WatchdogClient& client);
    void publish(const Gtx330Parser::Message& m, host::Tick now);

    SerialReaderBinding serial_;
    Gtx330Parser parser_;
};

extern Gtx330Link* gGtx330Link;
