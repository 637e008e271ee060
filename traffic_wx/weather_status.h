#pragma once
// The satellite weather receiver's status messages: its processor software version (type 0), the
// status of its satellite radio (type 4) and the inventory of the products it holds (type 2), with
// the request block that the inventory fills and the writer thread empties.
//
// Each message is decoded a byte at a time by its own parser (begin resets it, feed takes any
// chunking, end applies what the message got). The reader thread alone runs the parsers; the
// records are published whole under a small mutex, so the UI thread and the alarm read a stage
// (for example the radio ID with its service level) never half written. The request block is
// shared by the reader (inventory) and the writer (request frame) under the request mutex.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// ---- version (type 0) ------------------------------------------------------------------------

struct WeatherVersionRecord {
    std::uint32_t version = 0;  // 0: no software
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;  // 0: no date
    std::uint32_t tick = 0;  // of the last complete message; 0 = never
};

// ---- radio status (type 4) -------------------------------------------------------------------

struct WeatherRadioStatus {
    std::uint8_t state = 0;
    std::uint8_t lastError = 0;
    bool antennaConnected = false;
    std::uint8_t signalLevel = 0;  // 0..3
    bool lock = false;
    // Terrestrial signal, satellite 1 signal, satellite 2 signal, frames received, bad frames.
    std::uint16_t counters[5] = {999, 999, 999, 0, 0};
    std::uint32_t tick = 0;  // of the last message with all of the above; 0 = never
};

struct WeatherRadioIdentity {
    char radioId[256] = {};  // zero-terminated
    std::uint16_t serviceLevel = 0;
    std::uint32_t tick = 0;  // of the last message that carried ID and level; 0 = never
};

struct WeatherRadioFirmware {
    char text[256] = {};  // zero-terminated
};

// Radio state and last error texts of the status page ("Unknown" for codes without one).
const char* weatherRadioStateText(std::uint8_t code);
const char* weatherRadioErrorText(std::uint8_t code);

// ---- request block ---------------------------------------------------------------------------

struct WeatherRequestBlock {
    static constexpr std::size_t kMaxEntries = 255;  // counts are one byte on the wire
    std::uint32_t radar[kMaxEntries] = {};
    std::uint8_t radarCount = 0;
    std::uint32_t lightning[kMaxEntries] = {};
    std::uint8_t lightningCount = 0;
    bool metarWanted = false;
    bool airmetWanted = false;
    std::uint8_t winds[kMaxEntries] = {};
    std::uint8_t windsCount = 0;
    bool tfrWanted = false;
    bool tafWanted = false;

    bool anyPending() const
    {
        return radarCount || lightningCount || windsCount || metarWanted || airmetWanted || tfrWanted || tafWanted;
    }
    // The type 3 payload's length (flags and the lists present).
    std::size_t payloadLength() const;
    // Clears the four flags and the three lists.
    void clear();
};

// ---- inventory (type 2) ----------------------------------------------------------------------

// One radar frame as the inventory lists it: time, two further keys and a 16-bit key.
struct WeatherInventoryFrame {
    std::uint32_t time = 0;
    std::int32_t latitude = 0, longitude = 0;
    std::uint16_t key = 0;
};

// The inventory's parse: the staging lists are sized for the largest count (one byte), so every
// product is always compared.
struct WeatherInventory {
    static constexpr std::size_t kMaxEntries = 255;
    // How far the message got (the item reached last, see WeatherStatus::feedInventory).
    enum Stage : std::uint8_t {
        kNothing = 0,
        kThroughAirmet = 7,
        kThroughWinds = 9,
        kThroughTfr = 10,
        kThroughTaf = 11,
    };
    std::uint32_t receiverTime = 0;
    std::uint8_t frameCount = 0;
    WeatherInventoryFrame frames[kMaxEntries];
    std::uint8_t strikeCount = 0;
    std::uint32_t strikeTimes[kMaxEntries] = {};
    std::uint32_t metarTime = 0;
    std::uint32_t airmetTime = 0;
    std::uint8_t windsCount = 0;
    std::uint8_t windsLevels[kMaxEntries] = {};
    std::uint32_t windsTimes[kMaxEntries] = {};
    std::uint32_t tfrTime = 0;
    std::uint32_t tafTime = 0;
    std::uint8_t complete = kNothing;  // last item complete: 7, 9, 10 or 11 (0: not through AIRMET)
};

// What applying an inventory asks the product stores. The program's stores by default; tests and
// the link's own stores plug in other answers.
struct WeatherInventoryQueries {
    // The offered frame times the radar store lacks: fills out (at most 255), returns the count.
    std::size_t (*missingRadar)(const WeatherInventoryFrame* frames, std::size_t count, std::uint32_t* out) = nullptr;
    std::size_t (*missingLightning)(const std::uint32_t* times, std::size_t count, std::uint32_t* out) = nullptr;
    std::size_t (*missingWinds)(const std::uint8_t* levels, const std::uint32_t* times, std::size_t count,
                                std::uint8_t* out) = nullptr;
    std::uint32_t (*metarTime)() = nullptr;
    std::uint32_t (*airmetTime)() = nullptr;
    std::uint32_t (*tfrTime)() = nullptr;
    std::uint32_t (*tafTime)() = nullptr;
    void (*offerTime)(std::uint32_t seconds) = nullptr;
};
// The queries against gWeatherFrameStore, gLightningStore, gWindsAloftStore, gMetarStore,
// gAirmetStore, gTfrStore, gTafStore and gUtcClock (quality 2).
const WeatherInventoryQueries& programInventoryQueries();

// ---- the three parsers -----------------------------------------------------------------------

class WeatherStatus {
public:
    WeatherStatus();

    void beginVersion();
    void feedVersion(const std::uint8_t* bytes, std::size_t count);
    void endVersion(std::uint32_t now);

    void beginRadio();
    void feedRadio(const std::uint8_t* bytes, std::size_t count);
    void endRadio(std::uint32_t now);

    void beginInventory();
    void feedInventory(const std::uint8_t* bytes, std::size_t count);
    // Applies the inventory to the request block (under its mutex) when it got through the AIRMET
    // time.
    void endInventory(const WeatherInventoryQueries& queries);

    // Whole copies of the records.
    WeatherVersionRecord version() const;
    WeatherRadioStatus radio() const;
    WeatherRadioIdentity identity() const;
    WeatherRadioFirmware firmware() const;
    // Single words for the alarm: the tick of the last radio status (0: never) and the tick since
    // which the radio has been powering up (state 0, 1, 8 or 9; 0: not).
    std::uint32_t statusTick() const { return statusTick_.load(std::memory_order_relaxed); }
    std::uint32_t powerUpTick() const { return powerUpTick_.load(std::memory_order_relaxed); }

    // The request block; hold requestMutex while reading or changing it.
    std::mutex requestMutex;
    WeatherRequestBlock requests;

    // The inventory parse's staging (reader thread only; tests read it).
    const WeatherInventory& inventory() const { return inventory_; }

private:
    mutable std::mutex recordMutex_;
    WeatherVersionRecord version_;
    WeatherRadioStatus radio_;
    WeatherRadioIdentity identity_;
    WeatherRadioFirmware firmware_;
    std::atomic<std::uint32_t> statusTick_{0};
    std::atomic<std::uint32_t> powerUpTick_{0};

    // Type 0 parse.
    std::uint8_t versionBytes_[8] = {};
    std::size_t versionCount_ = 0;

    // Type 4 parse: bytes 0..12 fixed, then the ID, level, firmware text.
    std::uint8_t radioFixed_[13] = {};
    std::size_t radioPos_ = 0;  // bytes of the fixed part or of the current field taken
    int radioStage_ = 0;        // 0 fixed, 1 ID, 2 level, 3 firmware length, 4 firmware, 5 done
    std::uint8_t idLength_ = 0;
    char idText_[256] = {};
    std::uint16_t level_ = 0;
    std::uint8_t firmwareLength_ = 0;
    char firmwareText_[256] = {};

    // Type 2 parse.
    WeatherInventory inventory_;
    int invItem_ = 0;         // item being read (1..11, 12 after the TAF time)
    std::size_t invPos_ = 0;  // byte within the current value
    std::size_t invIndex_ = 0;  // entry within the current list
    std::uint8_t invBytes_[14] = {};
};
