#pragma once
// The power-distribution unit driver (device codes 39, 42, 44, 45). Variant 0 reads the VP-200
// status text; variants 1 to 3 speak the VP-X binary frames both ways (variant 3 skips channels 4
// to 10 and 17 in the configuration download). The router sets the variant before attaching.
//
// VP-X frame: 0xE7, 0x7E, class, id, 0, destination, source, length n, n payload bytes, check.
// The check byte is the bitwise NOT of the XOR of every byte before it. The display sends with
// destination 1 and source 0 (the boot request uses source 0xFE).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SerialPort;

// The unit's status as the VP-200 reports it, copied whole between displays: the layout is fixed.
struct VPowerStatusRecord {
    std::uint32_t presence;     // 0: one bit per item (bit numbers in vpower.cpp)
    char message[20];           // 4: "MD" text, NUL-terminated when published
    std::uint8_t reserved0[4];  // 24
    std::uint32_t flags;        // 28: T/F lines, bit 0 "MW" .. bit 8 "FF"
    std::int32_t voltA;         // 32: tenths
    std::int32_t ampA;          // 36
    std::int32_t voltB;         // 40
    std::int32_t ampB;          // 44
    std::int32_t voltAux;       // 48
    std::uint8_t pitch[5];      // 52: "PU", "PN", "PP", "PD", "P%"
    std::uint8_t roll[4];       // 57: "RU", "RD", "RN", "RP"
    std::uint8_t yaw[4];        // 61: "YU", "YD", "YN", "YP"
    std::uint8_t flap[5];       // 65: "FU", "FD", "F1", "F2", "FP"
    std::uint8_t reserved1[2];  // 70
    std::uint32_t completedTick;  // 72
    std::uint32_t expiryTick;     // 76: completion + 5000 ms
};
static_assert(sizeof(VPowerStatusRecord) == 80, "the display link copies the record whole");
static_assert(offsetof(VPowerStatusRecord, flags) == 28);
static_assert(offsetof(VPowerStatusRecord, pitch) == 52);
static_assert(offsetof(VPowerStatusRecord, flap) == 65);
static_assert(offsetof(VPowerStatusRecord, completedTick) == 72);

// A firmware image to load into the unit: bytes indexed by program-memory byte address, and the
// range [first, end) to program and verify.
struct VPowerFirmwareJob {
    std::vector<std::uint8_t> image;
    std::uint32_t first = 0;
    std::uint32_t end = 0;
};

// The check byte of a VP-X frame over bytes[0, count).
std::uint8_t vpxFrameCheck(const std::uint8_t* bytes, std::size_t count);

// Builds a whole frame (header, payload, check) into out; returns its length (9 + length).
std::size_t buildVpxFrame(std::uint8_t cls, std::uint8_t id, std::uint8_t source,
                          const std::uint8_t* payload, std::uint8_t length, std::uint8_t (&out)[265]);

class VPower {
public:
    VPower();
    // Detaches both sides.
    virtual ~VPower();
    VPower(const VPower&) = delete;
    VPower& operator=(const VPower&) = delete;

    // 0 to 3; set by the router before attaching.
    void setVariant(int variant) { variant_.store(variant, std::memory_order_release); }
    int variant() const { return variant_.load(std::memory_order_acquire); }

    void attachReader(SerialPort* port);
    void detachReader();
    void attachWriter(SerialPort* port);
    void detachWriter();
    bool hasReaderPort() const { return readerPort_.load(std::memory_order_acquire) != nullptr; }
    bool hasWriterPort() const { return writerPort_.load(std::memory_order_acquire) != nullptr; }

    // Writes one frame to the writer port; the caller holds the write lock. False when the port is
    // missing or took fewer bytes.
    bool writeFrameLocked(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload,
                          std::uint8_t length, std::uint8_t source = 0);
    // The same under the write lock.
    bool sendFrame(std::uint8_t cls, std::uint8_t id, const std::uint8_t* payload,
                   std::uint8_t length);

    // Firmware load. The writer thread runs a pending job with flashFirmware and frees it after.
    // setFirmwareJob is refused (false) while another job is pending.
    bool setFirmwareJob(std::unique_ptr<VPowerFirmwareJob> job);
    bool hasFirmwareJob() const { return firmwareJobPending_.load(std::memory_order_acquire); }
    std::uint32_t firmwareState() const { return firmwareState_.load(std::memory_order_acquire); }
    std::uint32_t firmwareProgress() const {
        return firmwareProgress_.load(std::memory_order_acquire);
    }
    // Runs the pending job to its end (success or failure) on the calling thread; takes the reader
    // lock and the write lock for the whole load.
    void flashFirmware();
    // Reads from the reader port until count bytes have come or a read returns none.
    std::uint32_t readExact(std::uint8_t* buffer, std::uint32_t count);
    // The frame 0x10/0x02 from source 0xFE; the caller holds the write lock.
    bool sendBootRequest();

    // Clears the identity step's answer stamp so that the download asks for it again.
    void clearIdentityAnswer();

protected:
    std::atomic<int> variant_{0};
    std::atomic<SerialPort*> readerPort_{nullptr};
    std::atomic<SerialPort*> writerPort_{nullptr};

    // Held by the reader thread while it reads, and by the firmware loader.
    std::mutex readerLock_;
    // Serialises frame writes (writer thread, display-link commands) and long writer jobs.
    std::mutex writeLock_;

    // Configuration download: one answer stamp per request step (0 = not answered yet).
    static constexpr int kRequestSteps = 7;
    std::atomic<std::uint32_t> answerStamps_[kRequestSteps] = {};

    std::mutex jobMutex_;
    std::unique_ptr<VPowerFirmwareJob> firmwareJob_;  // under jobMutex_
    std::atomic<bool> firmwareJobPending_{false};
    std::atomic<std::uint32_t> firmwareState_{0};
    std::atomic<std::uint32_t> firmwareProgress_{0};
};

extern VPower* gVPower;
