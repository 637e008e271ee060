/*
 * Decodes the weather receiver's three status messages one byte at a time and publishes the
 * results for other threads. Each parser keeps its own progress in private staging fields between
 * begin, any number of feed calls and end, and only end copies staged bytes into the shared
 * records under recordMutex_. The radio status also updates two atomics that can be read without
 * the mutex. The inventory end step asks the product stores through optional callbacks, then
 * merges what is missing into the request block under requestMutex.
 */
#include "traffic_wx/weather_status.h"

#include <cstring>

namespace {

// Indexed by the radio state code from byte 0 of a type 4 message; codes past the end map to
// "Unknown".
constexpr const char* kWxRadioStateTexts[] = {
    "Unknown",
    "Sending Power Up...",
    "Selecting SID...",
    "Selecting Application...",
    "Selecting Products...",
    "Requesting Time...",
    "Configured",
    "Activation Mode",
    "Sending Ping...",
    "Requesting Firmware Version...",
};

// Indexed by the last error code from byte 1 of a type 4 message.
constexpr const char* kWxRadioErrorTexts[] = {
    "No Errors",
    "Power Up: No response",
    "Select SID: No response",
    "Radio Not Activated",
    "Select Application: No response",
    "Select Products: No response",
    "Ping: No response",
    "Firmware: No response",
};

// Big-endian read of four bytes; for example 01 02 03 04 gives 0x01020304.
std::uint32_t wxStatusBe32(const std::uint8_t* b)
{
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::uint16_t wxStatusBe16(const std::uint8_t* b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }

// The states whose texts are Unknown, Sending Power Up, Sending Ping and Requesting Firmware
// Version; endRadio uses this test to start or clear the power-up tick.
bool isPowerUpState(std::uint8_t state) { return state == 0 || state == 1 || state == 8 || state == 9; }

}  // namespace

const char* weatherRadioStateText(std::uint8_t code)
{
    return code < std::size(kWxRadioStateTexts) ? kWxRadioStateTexts[code] : "Unknown";
}

const char* weatherRadioErrorText(std::uint8_t code)
{
    return code < std::size(kWxRadioErrorTexts) ? kWxRadioErrorTexts[code] : "Unknown";
}

// One flag byte, then for each non-empty list a count byte and its entries: four bytes per radar
// or lightning entry, one per winds entry. For example, 2 radar, no lightning and 3 winds give 1 +
// (1 + 8) + (1 + 3) = 14.
std::size_t WeatherRequestBlock::payloadLength() const
{
    // The flag byte is always counted, even when nothing is pending.
    std::size_t n = 1;
    if (radarCount) n += 1 + 4u * radarCount;
    if (lightningCount) n += 1 + 4u * lightningCount;
    if (windsCount) n += 1 + std::size_t{windsCount};
    return n;
}

// The entries are not zeroed; the counts alone mark them unused.
void WeatherRequestBlock::clear()
{
    radarCount = lightningCount = windsCount = 0;
    metarWanted = airmetWanted = tfrWanted = tafWanted = false;
}

WeatherStatus::WeatherStatus() = default;

// ---- type 0 ----------------------------------------------------------------------------------

void WeatherStatus::beginVersion() { versionCount_ = 0; }

// Bytes past the eighth are dropped, so any chunking of the same bytes gives the same staging.
void WeatherStatus::feedVersion(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count && versionCount_ < sizeof versionBytes_; ++i) versionBytes_[versionCount_++] = bytes[i];
}

void WeatherStatus::endVersion(std::uint32_t now)
{
    // A short message leaves the previous record and its tick untouched.
    if (versionCount_ < sizeof versionBytes_) return;
    std::lock_guard lock(recordMutex_);
    version_.version = wxStatusBe32(versionBytes_);
    // Bytes 4 and 5 hold the year in big-endian order, followed by the month and day bytes.
    version_.year = wxStatusBe16(versionBytes_ + 4);
    version_.month = versionBytes_[6];
    version_.day = versionBytes_[7];
    version_.tick = now;
}

// ---- type 4 ----------------------------------------------------------------------------------

void WeatherStatus::beginRadio()
{
    radioPos_ = 0;
    radioStage_ = 0;
    idLength_ = 0;
    firmwareLength_ = 0;
    level_ = 0;
}

// Stages advance in a fixed order: 13 fixed bytes, an ID length and the ID, two level bytes, a
// firmware length and the firmware text. A zero length skips its text stage. radioPos_ counts
// bytes within the current stage and is reset whenever a stage ends.
void WeatherStatus::feedRadio(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (radioStage_) {
        case 0:  // offsets 0..12, then the ID length at 13
            // The byte that arrives once all 13 fixed bytes are in is taken as the ID length.
            if (radioPos_ < sizeof radioFixed_) {
                radioFixed_[radioPos_++] = b;
            } else {
                idLength_ = b;
                radioPos_ = 0;
                radioStage_ = idLength_ ? 1 : 2;
            }
            break;
        case 1:
            // idText_ holds 256 bytes, so a length byte of up to 255 always fits.
            idText_[radioPos_++] = static_cast<char>(b);
            if (radioPos_ == idLength_) {
                radioPos_ = 0;
                radioStage_ = 2;
            }
            break;
        case 2:
            // The level arrives high byte first; level_ is zeroed in beginRadio, so two shifts
            // leave exactly these two bytes.
            level_ = static_cast<std::uint16_t>((level_ << 8) | b);
            if (++radioPos_ == 2) {
                radioPos_ = 0;
                radioStage_ = 3;
            }
            break;
        case 3:
            firmwareLength_ = b;
            radioPos_ = 0;
            radioStage_ = firmwareLength_ ? 4 : 5;
            break;
        case 4:
            firmwareText_[radioPos_++] = static_cast<char>(b);
            if (radioPos_ == firmwareLength_) radioStage_ = 5;
            break;
        default:  // bytes after the firmware text
            return;
        }
    }
}

void WeatherStatus::endRadio(std::uint32_t now)
{
    // True once all 13 fixed bytes arrived, even if the message stopped right there with
    // radioStage_ still 0.
    const bool countersIn = radioStage_ > 0 || radioPos_ >= sizeof radioFixed_;
    if (!countersIn) return;
    // The tick fields use 0 for "never", so a real time of 0 is stored as 1.
    if (now == 0) now = 1;  // 0 means never
    std::lock_guard lock(recordMutex_);
    radio_.state = radioFixed_[0];
    radio_.lastError = radioFixed_[1];
    // Byte 2 packs flags: bit 0 antenna, bits 1 and 2 the signal level, bit 3 lock. For example
    // 0x0D gives antenna on, level (0x0D >> 1) & 3 = 2 and lock on.
    radio_.antennaConnected = (radioFixed_[2] & 0x01) != 0;
    radio_.signalLevel = static_cast<std::uint8_t>((radioFixed_[2] >> 1) & 0x03);
    radio_.lock = (radioFixed_[2] & 0x08) != 0;
    // Five big-endian 16-bit counters fill offsets 3 to 12.
    for (int c = 0; c < 5; ++c) radio_.counters[c] = wxStatusBe16(radioFixed_ + 3 + 2 * c);
    radio_.tick = now;
    statusTick_.store(now, std::memory_order_relaxed);
    if (isPowerUpState(radio_.state)) {
        // Keeps the first tick of an unbroken run of power-up states, so the alarm can measure how
        // long powering up has lasted; any other state resets it to 0.
        if (powerUpTick_.load(std::memory_order_relaxed) == 0) powerUpTick_.store(now, std::memory_order_relaxed);
    } else {
        powerUpTick_.store(0, std::memory_order_relaxed);
    }
    // Stage 3 or later means the ID and both level bytes arrived, so identity is replaced only as
    // a whole.
    if (radioStage_ >= 3) {
        std::memcpy(identity_.radioId, idText_, idLength_);
        identity_.radioId[idLength_] = '\0';
        identity_.serviceLevel = level_;
        identity_.tick = now;
    }
    // Stage 5 is reached after the full firmware text or after a zero firmware length, which
    // stores an empty text.
    if (radioStage_ == 5) {
        std::memcpy(firmware_.text, firmwareText_, firmwareLength_);
        firmware_.text[firmwareLength_] = '\0';
    }
}

WeatherVersionRecord WeatherStatus::version() const
{
    std::lock_guard lock(recordMutex_);
    return version_;
}

WeatherRadioStatus WeatherStatus::radio() const
{
    std::lock_guard lock(recordMutex_);
    return radio_;
}

WeatherRadioIdentity WeatherStatus::identity() const
{
    std::lock_guard lock(recordMutex_);
    return identity_;
}

WeatherRadioFirmware WeatherStatus::firmware() const
{
    std::lock_guard lock(recordMutex_);
    return firmware_;
}

// ---- type 2 ----------------------------------------------------------------------------------
// Items: 1 receiver time, 2 frame count, 3 frames, 4 strike count, 5 strike times, 6 METAR time,
// 7 AIRMET time, 8 winds count, 9 winds records, 10 TFR time, 11 TAF time, 12 the rest (ignored).

void WeatherStatus::beginInventory()
{
    // The lists are not cleared; the zeroed counts mark them empty.
    inventory_.frameCount = inventory_.strikeCount = inventory_.windsCount = 0;
    inventory_.receiverTime = inventory_.metarTime = inventory_.airmetTime = 0;
    inventory_.tfrTime = inventory_.tafTime = 0;
    inventory_.complete = WeatherInventory::kNothing;
    invItem_ = 1;
    invPos_ = 0;
    invIndex_ = 0;
}

// invItem_ follows the item order listed above. Each list is preceded by its count byte, and a
// zero count skips the list item entirely. complete records the last stage passed, so endInventory
// can tell how far a cut-off message got.
void WeatherStatus::feedInventory(const std::uint8_t* bytes, std::size_t count)
{
    WeatherInventory& inv = inventory_;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (invItem_) {
        case 1: case 6: case 7: case 10: case 11: {  // u32 values
            invBytes_[invPos_++] = b;
            // Multi-byte values gather in invBytes_ until all their bytes have arrived, whatever
            // the chunking.
            if (invPos_ < 4) break;
            invPos_ = 0;
            const std::uint32_t v = wxStatusBe32(invBytes_);
            if (invItem_ == 1) inv.receiverTime = v;
            else if (invItem_ == 6) inv.metarTime = v;
            else if (invItem_ == 7) inv.airmetTime = v, inv.complete = WeatherInventory::kThroughAirmet;
            else if (invItem_ == 10) inv.tfrTime = v, inv.complete = WeatherInventory::kThroughTfr;
            else inv.tafTime = v, inv.complete = WeatherInventory::kThroughTaf;
            ++invItem_;
            break;
        }
        case 2: case 4: case 8: {  // counts: a new count replaces the staging list
            invIndex_ = 0;
            invPos_ = 0;
            if (invItem_ == 2) inv.frameCount = b;
            else if (invItem_ == 4) inv.strikeCount = b;
            else inv.windsCount = b;
            ++invItem_;
            if (b == 0) {
                if (invItem_ == 9) inv.complete = WeatherInventory::kThroughWinds;
                // For example, a frame count of 0 moves invItem_ from 2 to 4, skipping the frame
                // list. A winds count of 0 marks the winds as done and moves on to item 10.
                ++invItem_;  // an empty list: straight on to the next field
            }
            break;
        }
        case 3: {
            invBytes_[invPos_++] = b;
            if (invPos_ < 14) break;
            invPos_ = 0;
            // A count byte is at most 255, the list size, so invIndex_ stays in range.
            WeatherInventoryFrame& f = inv.frames[invIndex_];
            f.time = wxStatusBe32(invBytes_);
            f.latitude = static_cast<std::int32_t>(wxStatusBe32(invBytes_ + 4));
            f.longitude = static_cast<std::int32_t>(wxStatusBe32(invBytes_ + 8));
            f.key = wxStatusBe16(invBytes_ + 12);
            // Each frame takes 14 bytes: time, latitude, longitude, then the 16-bit key.
            if (++invIndex_ == inv.frameCount) ++invItem_;
            break;
        }
        case 5:
            invBytes_[invPos_++] = b;
            if (invPos_ < 4) break;
            invPos_ = 0;
            inv.strikeTimes[invIndex_] = wxStatusBe32(invBytes_);
            if (++invIndex_ == inv.strikeCount) ++invItem_;
            break;
        case 9:
            invBytes_[invPos_++] = b;
            if (invPos_ < 5) break;
            invPos_ = 0;
            // Each winds entry is five bytes: one level byte, then a big-endian time.
            inv.windsLevels[invIndex_] = invBytes_[0];
            inv.windsTimes[invIndex_] = wxStatusBe32(invBytes_ + 1);
            if (++invIndex_ == inv.windsCount) {
                inv.complete = WeatherInventory::kThroughWinds;
                ++invItem_;
            }
            break;
        default:  // after the TAF time
            return;
        }
    }
}

void WeatherStatus::endInventory(const WeatherInventoryQueries& q)
{
    const WeatherInventory& inv = inventory_;
    // Without the AIRMET time nothing is requested, and the receiver time is not offered either.
    if (inv.complete < WeatherInventory::kThroughAirmet) return;
    if (inv.receiverTime != 0 && q.offerTime) q.offerTime(inv.receiverTime);

    // Ask the stores outside the request mutex (they take their own), then fill the block.
    std::uint32_t radar[WeatherInventory::kMaxEntries];
    std::uint32_t lightning[WeatherInventory::kMaxEntries];
    std::uint8_t winds[WeatherInventory::kMaxEntries];
    // A null callback counts as nothing missing.
    const std::size_t radarCount = q.missingRadar ? q.missingRadar(inv.frames, inv.frameCount, radar) : 0;
    const std::size_t lightningCount =
        q.missingLightning ? q.missingLightning(inv.strikeTimes, inv.strikeCount, lightning) : 0;
    // A text product is wanted only when the receiver's time is newer than the store's.
    const bool metar = q.metarTime && inv.metarTime > q.metarTime();
    const bool airmet = q.airmetTime && inv.airmetTime > q.airmetTime();
    // The winds list counts only if its item finished, so a message cut off inside the list
    // requests no winds.
    const bool throughWinds = inv.complete >= WeatherInventory::kThroughWinds && q.missingWinds;
    const std::size_t windsCount =
        throughWinds ? q.missingWinds(inv.windsLevels, inv.windsTimes, inv.windsCount, winds) : 0;
    const bool tfr = inv.complete >= WeatherInventory::kThroughTfr && q.tfrTime && inv.tfrTime > q.tfrTime();
    const bool taf = inv.complete >= WeatherInventory::kThroughTaf && q.tafTime && inv.tafTime > q.tafTime();

    std::lock_guard lock(requestMutex);
    WeatherRequestBlock& r = requests;
    // A non-empty list replaces the pending one, while an empty answer leaves it as is. Flags are
    // only ever set here; clearing is left to clear().
    if (radarCount) {
        r.radarCount = static_cast<std::uint8_t>(radarCount);
        std::memcpy(r.radar, radar, radarCount * sizeof radar[0]);
    }
    if (lightningCount) {
        r.lightningCount = static_cast<std::uint8_t>(lightningCount);
        std::memcpy(r.lightning, lightning, lightningCount * sizeof lightning[0]);
    }
    if (metar) r.metarWanted = true;
    if (airmet) r.airmetWanted = true;
    // Winds are replaced even by an empty list once the winds item finished.
    if (throughWinds) {
        r.windsCount = static_cast<std::uint8_t>(windsCount);
        std::memcpy(r.winds, winds, windsCount);
    }
    if (tfr) r.tfrWanted = true;
    if (taf) r.tafWanted = true;
}
