// The calibration copy threads of an AHRS unit, and the summaries the displays compare.

#include "sensors/ahrs_calibration_image.h"
#include "sensors/ahrs_units.h"

#include "base/watchdog/fault_capture.h"
#include "dulink/du_link.h"
#include "host/memory_order.h"

#include <algorithm>
#include <cstring>

namespace {
// The delayed read starts this long after it is requested, unless a stop arrives first.
constexpr std::uint32_t kDelayedReadMs = 5000;
// The 360-byte block is moved in 30-byte pieces, so each copy takes 12 parameter-memory transfers.
constexpr std::size_t kChunk = 30;
constexpr int kCopyRegion = 4105;

// Known identification word (not -1) as u16.
bool known(const std::atomic<std::int32_t>& w) { return w.load(kRelaxed) >= 0; }
// Only the low 16 bits are kept, and -1 would become 0xFFFF. For that reason callers test known()
// first.
std::uint16_t word(const std::atomic<std::int32_t>& w) { return static_cast<std::uint16_t>(w.load(kRelaxed)); }

// Index 0 maps to slot 1 and any other index to slot 0. The result can be null when that unit is
// absent.
AhrsUnit* otherUnit(const AhrsUnit& unit) { return gAhrsUnits[unit.index() == 0 ? 1 : 0]; }
}  // namespace

// The byte layout is: identifications at 0 and 2, state at 4, count at 5, stamp at 6 and newer at
// 8. This fills exactly kMagCalSummarySize bytes, and decode reads the same offsets.
void MagCalSummary::encode(std::uint8_t (&out)[kMagCalSummarySize]) const
{
    writeLe16(out, unitIdentification);
    writeLe16(out + 2, magnetometerIdentification);
    out[4] = state;
    out[5] = count;
    writeLe16(out + 6, stamp);
    writeLe16(out + 8, newer);
}

bool MagCalSummary::decode(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size != kMagCalSummarySize) return false;
    unitIdentification = readLe16(bytes);
    magnetometerIdentification = readLe16(bytes + 2);
    state = bytes[4];
    count = bytes[5];
    stamp = readLe16(bytes + 6);
    newer = readLe16(bytes + 8);
    return true;
}

// ---- copy threads -------------------------------------------------------------------------------

bool AhrsUnit::copyThreadRunning() const
{
    // A thread that has finished but was never closed counts as not running.
    auto running = [](const host::Thread& t) { return t.started() && !t.finished(); };
    std::lock_guard lock(copyThreadMutex_);  // the thread objects are started under it
    return running(readThread_) || running(delayedReadThread_) || running(writeThread_);
}

// The flag is set while copyStopMutex_ is held, so the delayed thread, which tests it under that
// mutex in its wait predicate, cannot miss the notify. Every started thread is then waited for
// without a time limit and closed.
void AhrsUnit::stopCopyThreads()
{
    {
        std::lock_guard lock(copyStopMutex_);
        copyStopping_.store(1, kRelaxed);
    }
    copyStopCv_.notify_all();
    // Wake an exchange waiting for a reply: it then sees the stop and gives up.
    parameterReplySemaphore_.release();
    // No thread starts once the flag is seen under the mutex; join without holding it (the write
    // thread takes it to copy its image).
    { std::lock_guard lock(copyThreadMutex_); }
    // The delayed thread is joined first. Its only action, startParameterRead, refuses to start
    // once it sees the flag under copyThreadMutex_.
    for (host::Thread* t : {&delayedReadThread_, &readThread_, &writeThread_}) {
        if (t->started()) {
            t->wait(host::kInfinite);
            t->close();
        }
    }
}

// A read needs all four identification words known, no fine calibration running or invalid, and
// the valid byte set to 128. A running read thread turns the call into a no-op. A finished one is
// closed before it is restarted.
void AhrsUnit::startParameterRead()
{
    const AhrsData d = snapshot();
    if (!known(unitIdentification) || !known(magnetometerIdentification) || !known(calibrationValidByte) ||
        !known(calibrationStamp))
        return;
    if (d.fineMagCalInProgress || d.invalidFineMagCal || calibrationValidByte.load(kRelaxed) != 128) return;
    std::lock_guard lock(copyThreadMutex_);
    if (copyStopping_.load(kRelaxed)) return;
    if (readThread_.started()) {
        if (!readThread_.finished()) return;
        readThread_.close();
    }
    readThread_.start("AHRS copy read", [this] { parameterReadThread(); });
}

void AhrsUnit::startDelayedParameterRead()
{
    std::lock_guard lock(copyThreadMutex_);
    if (copyStopping_.load(kRelaxed)) return;
    if (delayedReadThread_.started()) {
        if (!delayedReadThread_.finished()) return;
        delayedReadThread_.close();
    }
    // If the wait ends on the stop flag, no read is started. Otherwise the normal read runs with
    // all of its own checks.
    delayedReadThread_.start("AHRS copy delay", [this] {
        {
            std::unique_lock lock(copyStopMutex_);
            if (host::waitFor(copyStopCv_, lock, kDelayedReadMs, [this] { return copyStopping_.load(kRelaxed) != 0; }))
                return;
        }
        startParameterRead();
    });
}

// The image header is filled from the words the display holds, and bytes 364 and 363 and the block
// come from the unit. Progress goes 0, 1, 2, then rises chunk by chunk, and is set to -1 on any
// failure. The stop flag is tested before each chunk.
void AhrsUnit::parameterReadThread()
{
    runGuardedRegion(kCopyRegion, kCopyRegion, [this] {
        copyProgress_.store(0, kRelaxed);
        std::uint8_t image[kAhrsCalibrationImageSize] = {};
        writeLe16(image + calimage::kUnitIdentification, word(unitIdentification));
        writeLe16(image + calimage::kMagnetometerIdentification, word(magnetometerIdentification));
        image[calimage::kCount] = static_cast<std::uint8_t>(calibrationCount.load(kRelaxed));
        image[calimage::kValid] = static_cast<std::uint8_t>(calibrationValidByte.load(kRelaxed));
        auto fail = [this] { copyProgress_.store(-1, kRelaxed); };
        if (!readParameterMemory(364, 1, image + calimage::kByte364)) return fail();
        copyProgress_.store(1, kRelaxed);
        if (!readParameterMemory(363, 1, image + calimage::kByte363)) return fail();
        copyProgress_.store(2, kRelaxed);
        writeLe16(image + calimage::kStamp, word(calibrationStamp));
        for (std::size_t offset = 0; offset < kAhrsCalibrationBlockSize; offset += kChunk) {
            const auto n = static_cast<std::uint8_t>(std::min(kChunk, kAhrsCalibrationBlockSize - offset));
            if (copyStopping_.load(kRelaxed) ||
                !readParameterMemory(static_cast<std::uint16_t>(offset + kAhrsCalibrationBlockAddress), n,
                                     image + calimage::kBlock + offset))
                return fail();
            // For example, after the first chunk (offset 0) progress is 32*100/362 = 8. After the
            // last chunk (offset 330) it is 362*100/362 = 100.
            copyProgress_.store(static_cast<std::int32_t>((offset + 30 + 2) * 100 / 362), kRelaxed);
        }
        // The twin unit gets the image only when both slots exist and the two units report the
        // same magnetometer identification. The displays get it whenever the link exists.
        AhrsUnit* other = otherUnit(*this);
        AhrsUnit* first = gAhrsUnits[0];
        if (other && first && gAhrsUnits[1] &&
            gAhrsUnits[0]->magnetometerIdentification.load(kRelaxed) ==
                gAhrsUnits[1]->magnetometerIdentification.load(kRelaxed))
            other->startParameterWrite(image, sizeof image);
        if (DULink* link = gDULink.load(std::memory_order_acquire)) link->sendAhrsParameters(image, sizeof image);
    });
}

// This is called with copyThreadMutex_ held, and copyImage_ already holds the incoming image. The
// image must carry this unit's magnetometer identification and a count no lower than the unit's.
// The unit's version must be above 0.53: version 0.53 is refused, while 0.54 and 1.0 pass.
bool AhrsUnit::copyAllowedLocked() const
{
    const AhrsData d = snapshot();
    if (d.fineMagCalInProgress) return false;
    if (!known(unitIdentification) || !known(magnetometerIdentification) || !known(calibrationStamp)) return false;
    if (readLe16(copyImage_ + calimage::kMagnetometerIdentification) != word(magnetometerIdentification)) return false;
    if (calibrationCount.load(kRelaxed) > copyImage_[calimage::kCount]) return false;
    const std::uint8_t major = versionBytes[0].load(kRelaxed);
    const std::uint8_t minor = versionBytes[1].load(kRelaxed);
    return major != 0 || minor >= 54;
}

// The image replaces copyImage_ only while copyThreadMutex_ is held and no write thread is
// running. An image that fails copyAllowedLocked is rolled back and no thread starts.
void AhrsUnit::startParameterWrite(const std::uint8_t* image, std::size_t size)
{
    // An image from another display is written into this unit's memory: only a whole one.
    if (!image || size != kAhrsCalibrationImageSize) return;
    std::lock_guard lock(copyThreadMutex_);
    if (copyStopping_.load(kRelaxed)) return;
    if (writeThread_.started()) {
        if (!writeThread_.finished()) return;
        writeThread_.close();
    }
    // Check against the image before it replaces the last one (the thread that used it has ended).
    std::uint8_t previous[kAhrsCalibrationImageSize];
    std::memcpy(previous, copyImage_, sizeof previous);
    std::memcpy(copyImage_, image, kAhrsCalibrationImageSize);
    if (!copyAllowedLocked()) {
        std::memcpy(copyImage_, previous, sizeof previous);
        return;
    }
    writeThread_.start("AHRS copy write", [this] { parameterWriteThread(); });
}

// The image is copied under the mutex and the copy is what gets written. Each chunk is read first,
// and only bytes that differ are written. Writing then goes byte 364, byte 363, and finally byte
// 443 with the valid byte, the order the code keeps.
void AhrsUnit::parameterWriteThread()
{
    runGuardedRegion(kCopyRegion, kCopyRegion, [this] {
        std::uint8_t image[kAhrsCalibrationImageSize];
        {
            std::lock_guard lock(copyThreadMutex_);
            std::memcpy(image, copyImage_, sizeof image);
        }
        copyProgress_.store(0, kRelaxed);
        bool changed = false;
        auto fail = [this] { copyProgress_.store(-1, kRelaxed); };
        std::uint8_t present[kChunk];
        for (std::size_t offset = 0; offset < kAhrsCalibrationBlockSize; offset += kChunk) {
            const auto n = static_cast<std::uint8_t>(std::min(kChunk, kAhrsCalibrationBlockSize - offset));
            const auto address = static_cast<std::uint16_t>(offset + kAhrsCalibrationBlockAddress);
            if (copyStopping_.load(kRelaxed) || !readParameterMemory(address, n, present)) return fail();
            for (std::size_t j = 0; j < n; ++j) {
                const std::uint8_t want = image[calimage::kBlock + offset + j];
                if (present[j] != want) {
                    if (!writeParameterByte(static_cast<std::uint16_t>(address + j), want)) return fail();
                    changed = true;
                }
                // The last block byte (offset 330, j 29) gives 359*100/363 = 98. The steps that
                // follow set 99 and then 100.
                copyProgress_.store(static_cast<std::int32_t>((offset + j) * 100 / 363), kRelaxed);
            }
        }
        std::uint8_t b = 0;
        if (!readParameterMemory(364, 1, &b)) return fail();
        if (b != image[calimage::kByte364] && !writeParameterByte(364, image[calimage::kByte364])) return fail();
        copyProgress_.store(99, kRelaxed);
        if (!readParameterMemory(363, 1, &b)) return fail();
        // Byte 363 is rewritten whenever any block byte changed, even if its own value already
        // matches.
        if ((b != image[calimage::kByte363] || changed) && !writeParameterByte(363, image[calimage::kByte363]))
            return fail();
        copyProgress_.store(99, kRelaxed);
        if (!readParameterMemory(443, 1, &b)) return fail();
        if (b != image[calimage::kValid] && !writeParameterByte(443, image[calimage::kValid])) return fail();
        copyProgress_.store(100, kRelaxed);
        // The display's words are updated to match what was written, so summaries reflect the copy
        // at once. The count only ever rises.
        calibrationValidByte.store(image[calimage::kValid], kRelaxed);
        calibrationStamp.store(readLe16(image + calimage::kStamp), kRelaxed);
        if (image[calimage::kCount] > calibrationCount.load(kRelaxed)) calibrationCount.store(image[calimage::kCount], kRelaxed);
    });
}

// ---- summaries ----------------------------------------------------------------------------------

void buildMagCalSummary(MagCalSummary& summary, const AhrsUnit& unit)
{
    // The summary starts from kMagCalNone and stays so while either identification is unknown.
    // Count and stamp are filled only for a valid calibration, so a unit without one reports 0 for
    // both.
    summary = MagCalSummary{};
    if (!known(unit.unitIdentification) || !known(unit.magnetometerIdentification)) return;
    summary.unitIdentification = word(unit.unitIdentification);
    summary.magnetometerIdentification = word(unit.magnetometerIdentification);
    const AhrsData d = unit.snapshot();
    if (!d.invalidFineMagCal && unit.calibrationValidByte.load(kRelaxed) == 128) {
        summary.count = static_cast<std::uint8_t>(unit.calibrationCount.load(kRelaxed));
        summary.stamp = word(unit.calibrationStamp);
        summary.state = kMagCalValid;
    } else {
        summary.state = kMagCalNoCalibration;
    }
}

// Only summaries with the same magnetometer identification and a valid or conflicting state affect
// mine. Once mine is kMagCalNewerElsewhere, later comparisons leave it unchanged. For example,
// mine valid (count 3, stamp 10) against valid (count 3, stamp 11) becomes a conflict. A later
// summary with count 4 then turns it into newer-elsewhere.
void compareMagCalSummary(MagCalSummary& mine, const MagCalSummary& other)
{
    if (mine.state == kMagCalNone || mine.magnetometerIdentification != other.magnetometerIdentification) return;
    if (other.state != kMagCalValid && other.state != kMagCalConflict) return;
    switch (mine.state) {
    case kMagCalNoCalibration:
        mine.state = kMagCalNewerElsewhere;
        mine.newer = other.unitIdentification;
        break;
    case kMagCalValid:
        if (mine.count < other.count) {
            mine.state = kMagCalNewerElsewhere;
            mine.newer = other.unitIdentification;
        } else if (mine.stamp != other.stamp) {
            mine.state = kMagCalConflict;
        }
        break;
    case kMagCalConflict:
        if (mine.count < other.count) {
            mine.state = kMagCalNewerElsewhere;
            mine.newer = other.unitIdentification;
        }
        break;
    default: break;
    }
}

namespace {
// The ten summaries and slot's compared one.
MagCalSummary comparedSummary(int slot)
{
    // Slots without a unit or without a received summary keep the default kMagCalNone, which
    // compareMagCalSummary ignores. Comparison runs from slot 0 upward, so the first summary that
    // makes mine newer-elsewhere names the unit.
    MagCalSummary all[10];
    for (int i = 0; i < 2; ++i) {
        if (gAhrsUnits[i]) buildMagCalSummary(all[i], *gAhrsUnits[i]);
    }
    if (DULink* link = gDULink.load(std::memory_order_acquire)) {
        for (int i = 0; i < 8; ++i) {
            std::uint8_t bytes[kMagCalSummarySize];
            if (link->receivedMagCalSummary(i, bytes)) all[2 + i].decode(bytes, sizeof bytes);
        }
    }
    MagCalSummary mine = all[slot];
    for (int i = 0; i < 10; ++i) {
        if (i != slot) compareMagCalSummary(mine, all[i]);
    }
    return mine;
}
}  // namespace

int getMagCalSyncState(int slot)
{
    if (slot < 0 || slot > 9) return kMagCalNone;
    return comparedSummary(slot).state;
}

void syncMagCalData(int slot)
{
    // Only local slots are acted on. A conflict starts a read of the slot's own unit, and that
    // read then passes the image to the twin and the displays.
    if (slot < 0 || slot > 1) return;
    const MagCalSummary s = comparedSummary(slot);
    AhrsUnit* own = gAhrsUnits[slot];
    if (s.state == kMagCalConflict) {
        if (own) own->startParameterRead();
    } else if (s.state == kMagCalNewerElsewhere) {
        AhrsUnit* other = gAhrsUnits[slot == 0 ? 1 : 0];
        // If the twin is the unit named as newer, reading it makes it write into this unit,
        // provided the magnetometers match. Any other named unit is asked over the display link.
        if (other && known(other->unitIdentification) && word(other->unitIdentification) == s.newer) {
            other->startParameterRead();
        } else if (DULink* link = gDULink.load(std::memory_order_acquire)) {
            link->sendMagCalCommand(s.newer);
        }
    }
}
