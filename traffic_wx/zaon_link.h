#pragma once
// The Zaon PCAS XRX portable traffic detector (device code 34, input). Its reader thread "Zaon"
// finds the detector's 22-byte frames by their check byte alone (no start marker) in one 128-byte
// buffer, decoding each byte in place once (every byte other than 0x00 and 0x76 travels XORed with
// 0x76) and encoding it again only when the window slides past it. A frame fills the three
// targets of gZaonTargets (range, bearing from the nose, relative altitude, alert level) and
// marks the traffic for the other displays.
//
// Threads: the reader thread alone writes the table, the header value, the status bytes and the
// counters; the map, the status pages and the display link read them on their own threads. Each
// frame is published whole: the writer makes gZaonTargetsSequence odd, stores the three entries
// and the status, and makes it even again; copyZaonTargets retries until it read one whole table.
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

inline constexpr int kZaonTargetSlots = 3;
inline constexpr std::size_t kZaonFrameBytes = 22;
inline constexpr std::size_t kZaonDataBytes = 21;
inline constexpr int kZaonStatusBytes = 6;

// The three targets. Per entry: rangeValid and bearingValid (the two valid flags) and
// altitudeValid are 1 once a frame filled it; range (nm) and rawRange (tenths of a nm);
// relativeAltitude (feet, positive above); bearing (degrees from the nose) and rawBearing (tens of
// degrees); threatLevel the alert level (0, 1, 2); altitude the further signed value (hundreds of feet
// units × 100); updateTick the tick of the frame that reported it (0: not in the last frame).
extern RelativeTarget gZaonTargets[kZaonTargetSlots];
extern std::atomic<std::uint32_t> gZaonTargetsSequence;
// The tick of the last good frame (0: none yet).
extern std::atomic<host::Tick> gZaonLastFrameTick;
// Frames rejected by the check byte ("Zaon Bad Checksums").
extern std::atomic<std::uint32_t> gZaonChecksumErrors;

// One whole published table with the header value and the status bytes (never half of one frame
// and half of the next). Only the fields the reader fills are copied into `out`.
struct ZaonTableCopy {
    std::int32_t headerValue = 0;
    std::uint8_t status[kZaonStatusBytes] = {};
};
void copyZaonTargets(RelativeTarget (&out)[kZaonTargetSlots], ZaonTableCopy* extra = nullptr);

class ZaonLink {
public:
    static constexpr std::uint32_t kDataTimeoutMs = 15000;
    static constexpr std::uint32_t kWatchdogMs = 15000;
    static constexpr int kDemoChannel = 14;
    static constexpr std::size_t kBufferSize = 128;

    // No ports, header value 0; the three targets cleared.
    ZaonLink();
    virtual ~ZaonLink();
    ZaonLink(const ZaonLink&) = delete;
    ZaonLink& operator=(const ZaonLink&) = delete;

    // Binds the input (detaching an earlier one) when it starts: data time-out 15000 ms, last data
    // now, reader thread "Zaon".
    void attachReader(SerialPort* port);
    void detachReader();
    // The output is held while it starts; nothing is ever written to it.
    void attachWriter(SerialPort* port);
    void detachWriter();
    bool hasReader() const { return serial_.readPort() != nullptr; }
    bool hasWriter() const { return serial_.writePort() != nullptr; }

    // Bytes through the frame search, as the reader thread reads them; good frames stamp `port`'s
    // last-data tick (null: none) and decode. Tests, fuzzing and benchmarks feed it directly
    // (reader thread only while the thread runs).
    void receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port);
    // Forgets the bytes held by the search.
    void resetSearch();
    // Fills gZaonTargets and the link's fields from the 21 decoded data bytes, stamps
    // gZaonLastFrameTick and marks the traffic for the other displays.
    void decodeFrame(const std::uint8_t (&data)[kZaonDataBytes]);

    std::int32_t headerValue() const { return headerValue_.load(std::memory_order_relaxed); }
    std::uint8_t statusByte(int i) const
    {
        return i >= 0 && i < kZaonStatusBytes ? status_[i].load(std::memory_order_relaxed) : 0;
    }
    // The bytes the search holds (for tests: never more than a window).
    std::size_t heldBytes() const { return held_; }

private:
    void run();
    void readLoop(WatchdogClient& client);
    // Runs the search over buffer_[scan_ .. held_).
    void scanNew(SerialPort* port);

    SerialReaderBinding serial_;
    std::atomic<std::int32_t> headerValue_{0};
    std::atomic<std::uint8_t> status_[kZaonStatusBytes] = {};
    // The search (reader thread only).
    std::uint8_t buffer_[kBufferSize] = {};
    std::size_t held_ = 0;
    std::size_t windowStart_ = 0;
    std::size_t scan_ = 0;
    std::uint8_t sum_ = 0;
};

extern ZaonLink* gZaonLink;
