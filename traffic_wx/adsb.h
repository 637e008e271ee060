#pragma once
// The ADS-B receiver on the GDL 90 data interface (device code 41, input). Its reader thread
// "ADSB::reader" cuts the byte stream into frames (flag 0x7E, escape 0x7D), checks each frame's
// CRC (CRC-CCITT, table-driven, sent low byte first) and dispatches the message by id: heartbeat,
// ownship report and geometric altitude, traffic reports (20, 127), UAT basic and long reports
// (30, 31), raw 1090ES frames (106), uplinks (7) and three vendor status messages (83, 101, 204).
// A message shorter than its layout is dropped and counted (gAdsbShortMessages), leaving every
// record as it was. The ownship report can serve as GPS1 or GPS2 ("GPS from ADS-B Receiver").
//
// Threads: the reader thread is the only writer of the ownship, the heartbeat fields, the
// counters and the vendor records. The data mutex guards the ownship and every traffic target
// update; copyOwnship and snapshotTraffic take it (then the store mutex) on other threads; the
// display link applies traffic from another display through applyRemoteOwnship and
// applyRemoteTraffic. Attach and detach run on the UI thread (the port router).
#include "host/thread.h"
#include "host/time.h"
#include "sensors/gps_receivers.h"
#include "traffic_wx/fisb_report_list.h"
#include "traffic_wx/metar_report.h"
#include "traffic_wx/report_parsers.h"
#include "traffic_wx/traffic_report.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace host { class DrawContext; }
struct MetarReport;
struct TafReport;
class SerialPort;
class WatchdogClient;
struct TrafficSnapshot;

// The GDL 90 framer: hunt for a flag, collect a frame, undo the escapes. Frames of three bytes or
// more go to the sink with their length (CRC included).
class Gdl90Framer {
public:
    static constexpr std::size_t kMaxFrame = 439;
    enum class State : std::uint8_t { Hunt, InFrame, Escaped };

    template <class Sink>
    void feed(const std::uint8_t* bytes, std::size_t count, Sink&& sink);
    void reset()
    {
        state_ = State::Hunt;
        length_ = 0;
    }
    State state() const { return state_; }

private:
    void overflow();
    State state_ = State::Hunt;
    std::size_t length_ = 0;
    std::uint8_t frame_[kMaxFrame];
};

extern std::atomic<std::uint32_t> gGdl90FramingErrors;
extern std::atomic<std::uint32_t> gGdl90CrcErrors;
extern std::atomic<std::uint32_t> gGdl90FramesOk;
// Messages dropped because they were shorter than their id's layout.
extern std::atomic<std::uint32_t> gAdsbShortMessages;
// Set after every traffic or ownship update; the heartbeat clears it and marks the link.
extern std::atomic<std::uint32_t> gAdsbTrafficChanged;

// Message 204: the receiver's status byte, current until validUntil (0: never received).
struct AdsbStatus204 {
    std::atomic<host::Tick> validUntil{0};
    std::atomic<std::uint8_t> status{0};
};
extern AdsbStatus204 gAdsbStatus204;

// Message 83 ('S', sub-header 'X' 1 1), stored by position.
struct AdsbVendorStatus {
    std::uint8_t bytes4[4] = {};
    std::uint32_t word = 0;
    std::uint16_t halfA = 0;
    std::uint8_t bytes3[3] = {};
    std::uint16_t halfB = 0;
    std::uint16_t halfC = 0, halfD = 0, halfE = 0;
    std::int16_t signedHalf = 0;
    std::uint8_t lastByte = 0;
    host::Tick status204ValidUntil = 0;
};
// Message 101 ('e'), stored by position; current until validUntil (0: never received).
struct AdsbDeviceStatus {
    host::Tick validUntil = 0;
    std::uint8_t byte1 = 0, byte2 = 0;
    std::uint8_t gpsFix = 0;  // 0 or '0': no GPS fix
    std::uint32_t value24 = 0;
    std::uint8_t bytes5[5] = {};
    std::uint16_t half = 0;
    std::uint32_t word = 0;
    std::uint8_t lastByte = 0;
};
// A record written by the reader thread and copied whole by others.
template <class T>
class SharedAdsbRecord {
public:
    T snapshot() const
    {
        std::lock_guard lock(mutex_);
        return data_;
    }
    void publish(const T& data)
    {
        std::lock_guard lock(mutex_);
        data_ = data;
    }

private:
    mutable std::mutex mutex_;
    T data_{};
};
extern SharedAdsbRecord<AdsbVendorStatus> gAdsbVendorStatus;
extern SharedAdsbRecord<AdsbDeviceStatus> gAdsbDeviceStatus;

// The GPS made of the ownship report (written by the reader thread only).
struct AdsbGpsRecord {
    GpsNavRecord nav;
    bool previousValid = false;
    float previousLat = 0.0f;
    float previousLon = 0.0f;
    float lastComputedSpeed = 0.0f;
    float averagedSpeed = 0.0f;
    float lastTrack = 0.0f;
    host::Tick lastPublishTick = 0;
    GpsFixRecord fix;
};
extern AdsbGpsRecord gAdsbGpsRecord;

class ADSB {
public:
    static constexpr std::uint32_t kReadMax = 880;
    static constexpr int kDemoChannel = 19;
    static constexpr std::uint32_t kRemoteHoldMs = 10000;
    static constexpr std::uint32_t kStatusValidMs = 15000;

    ADSB();
    virtual ~ADSB();
    ADSB(const ADSB&) = delete;
    ADSB& operator=(const ADSB&) = delete;

    // Binds the port (detaching a bound one first) and starts the reader thread and the weather
    // render thread. Nothing changes when the port's input does not start.
    void attachReader(SerialPort* port);
    void detachReader();
    bool hasInputPort() const { return port_.load(std::memory_order_acquire) != nullptr; }
    // The remote-data present flag: another display relays its ADS-B data (never set here).
    bool holdsRelayedData() const { return remoteDataPresent_.load(std::memory_order_relaxed) != 0; }

    // The reader thread's bytes through the framer, the CRC check and the dispatcher. Tests and
    // fuzzing feed it directly while no reader is bound.
    void receive(const std::uint8_t* bytes, std::size_t count);
    // True when the frame's CRC (last two bytes, low byte first) matches; counts either way.
    bool checkFrame(const std::uint8_t* frame, std::size_t length);
    // One message (id in byte 0), length without the CRC.
    void dispatchMessage(const std::uint8_t* message, std::size_t length);
    void publishOwnshipGps();

    // Traffic and ownship for the map and the display link (see traffic_store.h).
    void copyOwnship(TrafficReport& out) const;
    // The valid, not hidden targets nearest first, at most max (0: all), appended to `out`.
    void snapshotTraffic(TrafficSnapshot& out, std::size_t max) const;
    void applyRemoteOwnship(const std::uint8_t* report);
    void applyRemoteTraffic(const std::uint8_t* report);

    // One FIS-B uplink payload of message 7 (traffic_wx/fisb_uplink.h): ground station, frames,
    // APDUs and their products.
    void handleUplink(std::int64_t receptionTimeNs, const std::uint8_t* bytes, std::size_t count);

    // A product 413 text record beginning with "METAR" (or "TAF"): parsed into a new report, which
    // goes into the FIS-B list when the parser accepts it and is released otherwise.
    void addFisbMetar(const char* text, std::size_t length);
    void addFisbTaf(const char* text, std::size_t length);

    // The FIS-B METAR and TAF lists, sorted by station. A found or nearest report comes with its
    // count raised; the caller gives it back with MetarStore::release (TafStore::release).
    bool hasMetarReports() const { return metarList_.count() != 0; }
    bool hasTafReports() const { return tafList_.count() != 0; }
    // Takes over the caller's reference; false (the caller releases) when the list cannot grow.
    bool insertMetar(MetarReport* report);
    bool insertTaf(TafReport* report);
    virtual bool hasMetar(const char* station) const;
    virtual MetarReport* findMetar(const char* station) const;
    TafReport* findTaf(const char* station) const;
    // Locates up to 50 unlocated stations in the navigation database, going on where the last
    // pass stopped.
    void resolveMetarStations();
    void resolveTafStations();
    MetarReport* nearestMetar(float latitude, float longitude) const;
    TafReport* nearestTaf(float latitude, float longitude) const;
    std::size_t metarCount() const { return metarList_.count(); }
    std::size_t tafCount() const { return tafList_.count(); }
    std::size_t metarResolveCursor() const { return metarList_.resolveCursor(); }
    std::size_t tafResolveCursor() const { return tafList_.resolveCursor(); }

    // Heartbeat state.
    std::atomic<host::Tick> lastHeartbeat{0};
    std::atomic<std::uint32_t> heartbeatStatus{0};
    std::atomic<std::int32_t> heartbeatTime{-1};
    std::atomic<std::uint32_t> uplinksLastSecond{0};
    std::atomic<std::uint32_t> reportsLastSecond{0};
    std::atomic<std::uint32_t> uplinkTotal{0};
    std::atomic<std::uint32_t> reportTotal{0};
    // Message 11.
    std::atomic<std::int32_t> geometricAltitude{0};
    std::atomic<std::uint8_t> verticalWarning{0};
    std::atomic<std::uint32_t> verticalFigureOfMerit{0};
    // Message counters.
    std::atomic<std::uint32_t> heartbeatCount{0};
    std::atomic<std::uint32_t> ownshipCount{0};
    std::atomic<std::uint32_t> reportCount{0};
    std::atomic<std::uint32_t> trafficReportCount{0};
    std::atomic<std::uint32_t> basicReportCount{0};
    std::atomic<std::uint32_t> longReportCount{0};
    std::atomic<std::uint32_t> raw1090Count{0};
    std::atomic<std::uint32_t> uplinkCount{0};
    // now + 10000 ms after every frame that passed its CRC.
    std::atomic<host::Tick> remoteDataHold{0};

    // The data mutex: the ownship and every traffic target update (before the store mutex).
    mutable std::mutex dataMutex;
    // The last ownship report (under dataMutex).
    TrafficReport ownship;

private:
    void run();
    void readLoop(WatchdogClient& client);
    void heartbeat(const std::uint8_t* p);
    void trafficReport(const std::uint8_t* p);
    void uatReport(const std::uint8_t* p, std::size_t length, bool isLong);
    void buildCrcTable();
    bool remoteHeld() const;

    std::atomic<SerialPort*> port_{nullptr};
    std::atomic<bool> running_{false};
    host::Thread reader_;
    std::uint16_t crcTable_[256] = {};
    std::atomic<std::uint32_t> remoteDataPresent_{0};
    Gdl90Framer framer_;
    // The FIS-B METAR and TAF lists and the text parsers that fill them (reader thread only).
    FisbReportList<MetarReport> metarList_;
    FisbReportList<TafReport> tafList_;
    MetarParser metarParser_;
    TafParser tafParser_;
};

extern ADSB* gAdsb;

// The NOTAM graphics of the FIS-B products on the map (traffic_wx/notam_store.h).
void drawNotamGraphics(ADSB* adsb, host::DrawContext& dc);
// The UAT ground stations the receiver heard within the last 60000 ms (may be null).
int countGroundStations(const ADSB* receiver);

template <class Sink>
void Gdl90Framer::feed(const std::uint8_t* bytes, std::size_t count, Sink&& sink)
{
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = bytes[k];
        switch (state_) {
        case State::Hunt:
            if (b == 0x7E) {
                state_ = State::InFrame;
                length_ = 0;
            }
            break;
        case State::InFrame:
            if (b == 0x7E) {
                if (length_ >= 3) sink(frame_, length_);
                length_ = 0;
            } else if (b == 0x7D) {
                state_ = State::Escaped;
            } else if (length_ < kMaxFrame) {
                frame_[length_++] = b;
            } else {
                overflow();
            }
            break;
        case State::Escaped:
            if (b == 0x7E) {
                gGdl90FramingErrors.fetch_add(1, std::memory_order_relaxed);
                length_ = 0;
                state_ = State::InFrame;
            } else if (length_ < kMaxFrame) {
                frame_[length_++] = static_cast<std::uint8_t>(b ^ 0x20);
                state_ = State::InFrame;
            } else {
                overflow();
            }
            break;
        }
    }
}
