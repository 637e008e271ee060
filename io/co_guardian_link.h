#pragma once
// The carbon-monoxide detector (device code 35, input and output): its reader thread
// "COGuardian" decodes the detector's "$PCOG452" sentences (io/co_sentence_parser.h) and keeps
// the latest values of each kind with the tick of their arrival; its writer thread sends the
// test-and-reset command "$PCOG452RS" CR LF once per wake-up of resetEvent.
//
// The value fields are written by the reader thread alone and read by the alarms, the status
// pages and the display-unit link on their own threads without a lock: each sentence's fields
// are stored one after another (relaxed) and its tick or valid-until tick last (release). A reader
// loads the tick first (acquire), then the fields. Values stay until the next sentence of the same
// kind; detaching does not clear them. A tick of 0 means never received.
//
// Freshness: the CO, cabin-pressure and temperature values count for 5000 ms after their tick, a
// unit's values for 8000 ms after its lgTick, the model and serial number while the tick count
// is below identityValidUntil, the version while it is below versionValidUntil.
//
// Threads: attach and detach run on the UI thread (the port router); requestReset may come from
// any thread (resetEvent is the only synchronisation with the writer).
#include "io/co_sentence_parser.h"

#include "host/event.h"
#include "host/thread.h"
#include "host/time.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class SerialPort;
class WatchdogClient;

class CoGuardianLink {
public:
    static constexpr std::uint32_t kDataTimeoutMs = 5000;
    static constexpr std::uint32_t kValueFreshMs = 5000;
    static constexpr std::uint32_t kUnitFreshMs = 8000;
    static constexpr std::uint32_t kValidForMs = 5000;  // identity and version
    static constexpr int kDemoChannel = 15;
    static constexpr std::uint32_t kReadMax = 128;

    CoGuardianLink();
    ~CoGuardianLink();
    CoGuardianLink(const CoGuardianLink&) = delete;
    CoGuardianLink& operator=(const CoGuardianLink&) = delete;

    // Detaches a bound reader first; when the port's input starts, binds it (lastDataTick now,
    // dataTimeoutMs 5000) and starts the reader thread. Otherwise nothing is bound.
    void attachReader(SerialPort* port);
    // Stops the reader thread (waits for it), stops the port's input and forgets the port.
    void detachReader();
    // Detaches a bound writer first; when the port's output starts, binds it, drops a reset asked
    // for while no writer was bound, and starts the writer thread.
    void attachWriter(SerialPort* port);
    // Wakes and stops the writer thread (waits for it), stops the port's output, forgets the port.
    void detachWriter();
    bool hasReader() const { return readerPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriter() const { return writerPort_.load(std::memory_order_acquire) != nullptr; }

    // Asks the writer thread to send the reset command once (requests made before it wakes merge
    // into one command; one made while no writer is bound is dropped at the next attachWriter).
    void requestReset() { resetEvent.set(); }

    // The reader thread's bytes, in order, through the sentence parser; `port` (the input port,
    // null for none) gets lastDataTick on every stored CO sentence and unit record. The reader
    // thread calls it; tests feed it directly while no reader is bound.
    void receive(const std::uint8_t* bytes, std::size_t count, SerialPort* port);

    // Freshness at `now` as the consumers judge it (false for a value never received).
    bool coFresh(host::Tick now) const;
    bool cabinPressureFresh(host::Tick now) const;
    bool temperatureFresh(host::Tick now) const;
    bool unitFresh(int unit, host::Tick now) const;  // unit 1 or 2
    bool identityValid(host::Tick now) const;
    bool versionValid(host::Tick now) const;

    // The auto-reset event the writer waits on (not signalled after construction).
    host::Event resetEvent{host::EventReset::Auto, false};

    // CO sentence.
    std::atomic<std::uint32_t> coUnitFailed{0};
    std::atomic<std::uint32_t> coAlarm{0};
    std::atomic<std::uint32_t> coPpm{0};
    std::atomic<std::uint32_t> coTick{0};
    // CP sentence.
    std::atomic<std::uint32_t> cabinPressureAlarm{0};
    std::atomic<std::int32_t> cabinAltitudeFt{0};
    std::atomic<std::uint32_t> cabinPressureTick{0};
    // CT sentence (in sentence order).
    std::atomic<std::int32_t> temperatureC[2] = {0, 0};
    std::atomic<std::uint32_t> temperatureTick{0};
    // SN sentence.
    std::atomic<std::uint32_t> model{0};
    std::atomic<std::uint32_t> serialNumber{0};
    std::atomic<std::uint32_t> identityValidUntil{0};
    // SW sentence.
    std::atomic<std::uint8_t> versionMajor{0};
    std::atomic<std::uint8_t> versionMinor{0};
    std::atomic<std::uint32_t> versionValidUntil{0};
    // Unit records, index 0 unit 1, index 1 unit 2.
    std::atomic<std::uint32_t> lgSystemFailed[2] = {0, 0};
    std::atomic<std::uint32_t> lgSensorFailed[2] = {0, 0};
    std::atomic<std::uint32_t> lgFingerDetected[2] = {0, 0};
    std::atomic<std::uint32_t> lgReminder[2] = {0, 0};
    std::atomic<std::uint32_t> lgAlarm[2] = {0, 0};
    std::atomic<std::uint32_t> lgHeartRate[2] = {0, 0};
    std::atomic<std::uint32_t> lgBloodOxygen[2] = {0, 0};
    std::atomic<std::uint32_t> lgValue3[2] = {0, 0};
    std::atomic<std::uint32_t> lgValue4[2] = {0, 0};
    std::atomic<std::uint32_t> lgValue5[2] = {0, 0};
    std::atomic<std::uint32_t> lgValue6[2] = {0, 0};
    std::atomic<std::uint32_t> lgValue7[2] = {0, 0};
    std::atomic<std::uint32_t> lgPid[2] = {0, 0};
    std::atomic<std::uint32_t> lgTick[2] = {0, 0};

protected:
    // The bound ports (tests set them directly to check the hide rules).
    std::atomic<SerialPort*> readerPort_{nullptr};
    std::atomic<SerialPort*> writerPort_{nullptr};

private:
    void run();
    void readLoop(WatchdogClient& client);
    void runWriter();
    void writeLoop();
    void store(const CoSentence& sentence, SerialPort* port);

    std::atomic<bool> readerRunning_{false};
    host::Thread reader_;
    std::atomic<bool> writerRunning_{false};
    host::Thread writer_;

    // The reader thread's parser: its state lasts as long as the thread, so a sentence may arrive
    // split over reads.
    CoSentenceParser parser_;
};

// Created at start-up, deleted at shut-down (after the router has detached both sides).
extern CoGuardianLink* gCoGuardianLink;
