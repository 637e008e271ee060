#pragma once
// A simulated satellite weather receiver, written from the frame layout alone: flag 0x7E, product
// type, payload length (u32 big-endian), payload, CRC-32 (the standard reflected polynomial
// 0xEDB88320, computed here bit by bit) over type, length and payload, big-endian; after the flag
// 0x7E and 0x7D are sent as 0x7D and the byte XOR 0x20.
//
// Each period it sends a product cycle: its software version (type 0), the radio status (4), an
// inventory (2), a winds aloft record (9) for every level on a grid around the flight, and its TFR
// set (10), one record per frame, in shuffled order; every changeEvery-th cycle the set gets a
// newer time and one record a changed modified time. Any frame a test hands it goes out too.
// Faults on demand apply to the next frame sent: a bad CRC, a raw 0x7E inside the payload, a zero
// length, a TFR point of kind 3, writes split at chosen positions (or right after an escape byte).
// It logs every display status (type 4), request (type 3) and upload (type 1) frame the display
// sends, decoded, and keeps the bytes it sent itself; both only up to a bound (the newest kept), as
// a receiver in a long run sends and hears without end.
//
// Its weather: a storm cell that drifts along the flight, one radar frame (type 5) of it and one
// strike set (type 6) at the same time each cycle (the newest five kept), and an AIRMET set
// (type 8) of three areas: a type 1 polygon, a type 1 area of a single vertex and a type 2
// polygon. The inventory lists what it holds; radar frames, strikes and AIRMETs go out when a
// type 3 request asks for them (winds and TFRs still go out every cycle, and again on request).
//
// The upload side: a type 1 start frame (state 1) is answered ready (unless told never to be);
// then the data blocks are kept in the received image; when the image is whole (or the test
// asks) a resend list of chosen block numbers, a status code, or finished goes back. A cancel
// (type 1, state 5) is acknowledged.
#include "sim/flight_path.h"
#include "sim/flight_source.h"
#include "sim/sim_link.h"

#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct SatWeatherSimConfig {
    std::uint32_t periodMs = 1000;  // 0: nothing is sent unless a test asks
    double startSeconds = 0.0;
    std::shared_ptr<FlightSource> flight;  // null: the receiver's own scripted flight
    std::vector<std::uint8_t> windLevels{0, 3, 6, 9, 12, 18, 24, 30, 34, 39};
    std::uint16_t windColumns = 12, windRows = 10;
    std::uint32_t productTime = 1765800000;  // UTC seconds of the winds records and the first TFR set
    unsigned tfrCount = 5;
    unsigned seed = 7;
    unsigned changeEvery = 0;  // every n-th cycle a newer TFR set with one modified record (0: never)
    bool weather = true;       // the storm cell's radar frames and strikes, and the AIRMETs
    std::uint32_t frameStep = 300;    // seconds between radar frames (cycle n: productTime + n * step)
    std::uint16_t frameSide = 48;     // radar frame columns and rows
    double pixelMetres = 1000.0;      // radar cell size
    unsigned strikesPerSet = 24;
    bool uploadNeverReady = false;    // the upload start is never answered
    bool uploadAutoFinish = true;     // end of data with the image whole: finished is sent
    // What it keeps of its own bytes and of the display's decoded frames: the newest this many.
    std::size_t keptSentBytes = std::size_t{4} << 20;
    std::size_t keptDisplayFrames = 4096;

    // Dates the products by the flight's clock (sim/flight_path.h) from startSeconds on: winds,
    // AIRMETs and the first TFR set at the start, a radar frame each period at the time it is made.
    void followFlightClock()
    {
        productTime = flightUtcSeconds(startSeconds);
        frameStep = periodMs >= 1000 ? periodMs / 1000 : 1;
    }
};

// A display frame as the receiver decoded it.
struct SatDisplayFrame {
    std::uint8_t type = 0;  // 4: display status, 3: request, 1: upload
    // Type 4.
    std::uint8_t flags = 0;
    std::uint32_t time = 0;
    double latitudeDeg = 0.0, longitudeDeg = 0.0, trackRad = 0.0;
    std::uint16_t queryRadius = 0, radiusPixels = 0;
    // Type 3.
    std::vector<std::uint32_t> radarTimes, strikeTimes;
    std::vector<std::uint8_t> windLevels;
    bool metar = false, airmet = false, tfr = false, taf = false;
    // Type 1.
    std::uint8_t uploadState = 0;
    std::uint32_t blockNumber = 0;
    std::size_t blockBytes = 0;
    std::string text() const;  // one line for the log
};

enum class SatWeatherSimFault {
    BadCrc,          // the next frame's CRC is off by one bit
    FlagInPayload,   // a raw 0x7E in the middle of the next frame's payload (the rest follows)
    ZeroLength,      // a frame of the next type with length 0 (and four stray bytes) before it
    PointKind3,      // the next TFR set's first record carries a point of kind 3
    SplitAfterEscape,  // the next frame is written in two parts, the first ending with a 0x7D
};

struct SatWindsRecord {
    std::uint32_t time = 0;
    std::uint8_t attribute = 0;
    std::uint8_t level = 0;
    std::int32_t firstLatitude = 0, firstLongitude = 0;  // thousandths of a degree
    std::int32_t tangentLatitude = 0, orientationLongitude = 0;
    std::uint32_t spacing = 0, secondSpacing = 0;
    std::uint16_t columns = 0, rows = 0;
    std::vector<std::int8_t> east, north;
};

struct SatTfrPoint {
    std::uint8_t kindByte = 0;
    std::vector<std::uint32_t> values;  // kind 1: the first is the direction byte
};

struct SatTfr {
    std::uint32_t id = 0;
    std::string identifier, name, type;
    std::uint8_t flags = 0;
    std::int32_t lower = 0, upper = 0;
    std::uint32_t times[4] = {};
    std::uint8_t outlineWidth = 1;
    std::uint32_t outlineColour = 0, fillColour = 0;
    std::uint8_t outlineStyle = 0;
    std::uint8_t pattern[8] = {};
    std::vector<SatTfrPoint> points;
};

class SatWeatherSim {
public:
    explicit SatWeatherSim(std::unique_ptr<SimLink> link, SatWeatherSimConfig config = {});
    ~SatWeatherSim();
    SatWeatherSim(const SatWeatherSim&) = delete;
    SatWeatherSim& operator=(const SatWeatherSim&) = delete;

    // ---- builders (static, for tests) ----
    static std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);
    // A whole frame: flag, escaped type, length, payload and CRC.
    static std::vector<std::uint8_t> frame(std::uint8_t type, const std::vector<std::uint8_t>& payload);
    static std::vector<std::uint8_t> windsPayload(const SatWindsRecord& record);
    static std::vector<std::uint8_t> tfrPayload(std::uint32_t setTime, std::uint16_t count, std::uint16_t index,
                                                const SatTfr& tfr);
    static std::vector<std::uint8_t> versionPayload(std::uint32_t version, std::uint16_t year, std::uint8_t month,
                                                    std::uint8_t day);
    static std::vector<std::uint8_t> radioStatusPayload(std::uint8_t state, std::uint8_t error, std::uint8_t bits,
                                                        const std::uint16_t counters[5], const std::string& id,
                                                        std::uint16_t serviceLevel, const std::string& firmware);
    struct RadarEntry {
        std::uint32_t time = 0, key1 = 0, key2 = 0;
        std::uint16_t key3 = 0;
    };
    struct Inventory {
        std::uint32_t receiverTime = 0;
        std::vector<RadarEntry> radar;
        std::vector<std::uint32_t> strikes;
        std::uint32_t metarTime = 0, airmetTime = 0;
        std::vector<std::pair<std::uint8_t, std::uint32_t>> winds;
        std::uint32_t tfrTime = 0, tafTime = 0;
    };
    static std::vector<std::uint8_t> inventoryPayload(const Inventory& inventory);
    struct RadarFrameData {
        std::uint32_t time = 0;
        double latitudeDeg = 0.0, longitudeDeg = 0.0;  // the reference cell
        std::uint16_t key = 0;
        double xMetres = 2000.0, yMetres = 2000.0;
        std::uint16_t columns = 0, rows = 0;
        std::int16_t referenceColumn = 0, referenceRow = 0;
        std::vector<std::uint8_t> levels;  // columns x rows, 0-15
    };
    static std::vector<std::uint8_t> radarPayload(const RadarFrameData& frame);
    static RadarEntry radarEntry(const RadarFrameData& frame);
    struct StrikeSetData {
        std::uint32_t time = 0;
        std::vector<std::pair<double, double>> strikes;  // latitude, longitude degrees
    };
    static std::vector<std::uint8_t> strikePayload(const StrikeSetData& set);
    struct AirmetArea {
        std::uint8_t type = 1;
        std::vector<std::pair<double, double>> vertices;  // latitude, longitude degrees
    };
    static std::vector<std::uint8_t> airmetPayload(std::uint32_t version, const std::vector<AirmetArea>& areas);
    // Decodes a display frame's payload (type 1, 3 or 4); false when it is too short.
    static bool decodeDisplayFrame(std::uint8_t type, const std::vector<std::uint8_t>& payload, SatDisplayFrame& out);

    // ---- the receiver's products ----
    // The winds records of every level around the flight's present position.
    std::vector<SatWindsRecord> windRecords() const;
    // The TFR set now held, in ID order, and its time.
    std::vector<SatTfr> tfrSet() const;
    std::uint32_t tfrSetTime() const;
    // The storm cell's centre now, the radar frames and strike sets held (oldest first), the AIRMETs.
    std::pair<double, double> stormCentre() const;
    std::vector<RadarFrameData> radarFrames() const;
    std::vector<StrikeSetData> strikeSets() const;
    std::vector<AirmetArea> airmets() const;
    std::uint32_t airmetVersion() const;
    Inventory inventory() const;

    // ---- sending ----
    void sendCycle();  // version, radio status, inventory, winds, TFR set
    void sendWinds();
    void sendInventory();
    // A new radar frame and strike set of the storm cell at the flight's present position.
    void advanceWeather();
    // What a type 3 request asks for, sent now.
    void answerRequest(const SatDisplayFrame& request);
    // Upload side.
    void sendUploadStatus(std::uint8_t state, const std::vector<std::uint8_t>& extra = {});
    void sendResendList(const std::vector<std::uint32_t>& blocks);
    void setUploadNeverReady(bool never);
    std::vector<std::uint8_t> uploadImage() const;
    std::uint32_t uploadBlocksReceived() const;
    // The TFR set, one record per frame, in shuffled order (the order is returned as indexes).
    std::vector<std::uint16_t> sendTfrSet();
    void sendFrame(std::uint8_t type, const std::vector<std::uint8_t>& payload);
    // Bytes as they are, written in parts cut at the given positions.
    void sendBytes(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& splits = {});
    void injectFault(SatWeatherSimFault fault);
    // The next frame is written in parts cut at these positions.
    void splitNextFrame(std::vector<std::size_t> positions);

    // The bytes written so far (the newest keptSentBytes of them), how many were written in all,
    // and how many cycles ran.
    std::vector<std::uint8_t> sentBytes() const;
    std::uint64_t sentByteCount() const;
    std::uint32_t cyclesSent() const { return cycles_.load(); }
    // Frames from the display whose CRC did not match.
    std::uint32_t receivedBadFrames() const { return badFrames_.load(); }
    // The display's status, request and upload frames, decoded, in arrival order (the newest
    // keptDisplayFrames of them).
    std::vector<SatDisplayFrame> displayLog() const;

private:
    void senderLoop();
    void readerLoop();
    void write(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> splits);
    void decodeReceived(std::uint8_t byte);
    void buildTfrSet();
    void buildAirmets();
    void handleDisplayFrame(const SatDisplayFrame& frame, const std::vector<std::uint8_t>& payload,
                            std::vector<SatDisplayFrame>& toAnswer);

    std::unique_ptr<SimLink> link_;
    SatWeatherSimConfig config_;
    std::shared_ptr<FlightSource> flight_;
    mutable std::mutex mutex_;  // the products, the faults, the logs
    std::vector<SatTfr> tfrs_;
    std::uint32_t tfrTime_ = 0;
    std::uint32_t rng_ = 0;
    double latitude_ = 0.0, longitude_ = 0.0, trackDeg_ = 0.0;
    std::vector<SatWeatherSimFault> faults_;
    std::vector<std::size_t> splits_;
    std::deque<std::uint8_t> sent_;  // the newest config_.keptSentBytes
    std::uint64_t sentCount_ = 0;
    std::deque<SatDisplayFrame> displayLog_;  // the newest config_.keptDisplayFrames
    std::vector<RadarFrameData> radar_;
    std::vector<StrikeSetData> strikes_;
    std::vector<AirmetArea> airmets_;
    std::uint32_t airmetVersion_ = 0;
    std::uint32_t weatherCycles_ = 0;
    bool uploadNeverReady_ = false;
    std::vector<std::uint8_t> uploadImage_;
    std::uint32_t uploadBlocks_ = 0;
    // The display-side frame decoder, and the frame it decoded last (type, payload).
    int rxState_ = 0;
    bool rxEscape_ = false;
    std::vector<std::uint8_t> rxBytes_;
    bool rxFrame_ = false;
    std::uint8_t rxType_ = 0;
    std::vector<std::uint8_t> rxPayload_;
    std::atomic<std::uint32_t> badFrames_{0};
    std::atomic<std::uint32_t> cycles_{0};
    std::mutex writeMutex_;  // one frame's parts stay together
    std::atomic<bool> running_{true};
    host::Thread sender_;
    host::Thread reader_;
};

}  // namespace sim
