/*
 * Drives a firmware upgrade upload to the weather receiver as a state machine held in one atomic.
 * The UI calls start and cancel, which change the state only by compare-and-swap. The reader
 * applies the receiver's answers through begin, feed and end, and the writer's step sends the
 * frame each state needs. Each state change is a compare-and-swap from an expected state, so an
 * answer or turn arriving in another state leaves the state alone. The resend list is handed from
 * the reader to the writer under the request mutex.
 */
#include "traffic_wx/weather_upload.h"

#include "host/files.h"
#include "traffic_wx/weather_writer.h"

#include <algorithm>

namespace {

// Indexed by the status code the receiver reports in a subtype 4 answer, and by the codes step
// stores itself: 1 when no drive is present, 3 when the file cannot be used.
constexpr const char* kWxUploadStatusTexts[] = {
    "",
    "Waiting for USB flash drive...",
    "Cancelled",
    "Upgrade data not found.",
    "Invalid upgrade data.",
    "Upgrade in progress...",
    "Failed",
    "Complete",
};

constexpr std::uint8_t kWxUploadType = 1;

}  // namespace

const char* weatherUploadStatusText(std::uint8_t code)
{
    return code < std::size(kWxUploadStatusTexts) ? kWxUploadStatusTexts[code] : "Unknown";
}

// Succeeds only from idle, so a second start during an upload returns false.
bool WeatherUpload::start()
{
    std::uint32_t expected = kIdle;
    return state_.compare_exchange_strong(expected, kStartRequested, std::memory_order_acq_rel);
}

// A failed weak exchange reloads s, so the loop retries against the current state until it reaches
// idle or cancelling.
bool WeatherUpload::cancel()
{
    std::uint32_t s = state_.load(std::memory_order_acquire);
    while (s != kIdle && s != kCancelling) {
        if (state_.compare_exchange_weak(s, kCancelling, std::memory_order_acq_rel)) return true;
    }
    return false;
}

// ---- the receiver's answers ------------------------------------------------------------------

void WeatherUpload::begin()
{
    parsed_ = 0;
    subtype_ = 0;
    count_ = 0;
    entriesIn_ = 0;
    entryValue_ = 0;
}

// Byte 0 is the subtype and byte 1 a count. For subtype 2, the count is followed by that many
// big-endian 32-bit block numbers. Entries past kMaxResend are counted but not stored.
void WeatherUpload::feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, ++parsed_) {
        const std::uint8_t b = bytes[i];
        if (parsed_ == 0) {
            subtype_ = b;
        } else if (parsed_ == 1) {
            count_ = b;
        } else if (subtype_ == 2 && entriesIn_ < count_) {
            entryValue_ = (entryValue_ << 8) | b;
            // Entries start at byte 2, so byte 5 closes the first entry ((5 - 2) % 4 == 3), byte 9
            // the second, and so on.
            if ((parsed_ - 2) % 4 == 3) {
                if (entriesIn_ < kMaxResend) receiving_[entriesIn_] = entryValue_;
                ++entriesIn_;
                entryValue_ = 0;
            }
        } else {
            return;  // bytes past the layout
        }
    }
}

void WeatherUpload::end(std::mutex& requestMutex)
{
    if (parsed_ == 0) return;
    std::uint32_t expected;
    switch (subtype_) {
    case 0:
        expected = kCancelling;
        state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel);
        break;
    case 1:
        expected = kWaitingForMode;
        state_.compare_exchange_strong(expected, kSending, std::memory_order_acq_rel);
        break;
    case 2:
        // The list is taken only when every announced entry arrived and the final status is
        // awaited.
        if (parsed_ >= 2 && entriesIn_ == count_ && state() == kWaitingForStatus) {
            std::lock_guard lock(requestMutex);
            resendCount_ = std::min<std::size_t>(entriesIn_, kMaxResend);
            std::copy(receiving_, receiving_ + resendCount_, resend_);
        }
        break;
    case 3:
        expected = kWaitingForStatus;
        state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel);
        break;
    case 4:
        // The count byte carries the receiver's status code here; it is ignored while a start is
        // still being prepared.
        if (parsed_ >= 2 && state() != kStartRequested) status_.store(count_, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

// ---- the writer's step -----------------------------------------------------------------------

void WeatherUpload::closeFile()
{
    if (file_.isOpen()) file_.close();
}

void WeatherUpload::sendSmall(WeatherFrameBuilder& builder, WeatherFrameSink& sink, std::uint8_t subtype, bool withSize)
{
    // The payload is the subtype byte, plus four size bytes when withSize is set.
    builder.begin(kWxUploadType, withSize ? 5 : 1);
    builder.putByte(subtype);
    if (withSize) builder.putU32(fileSize());
    builder.finish();
    sink.sendFrame(builder.data(), builder.size());
}

bool WeatherUpload::sendBlock(WeatherFrameBuilder& builder, WeatherFrameSink& sink, std::uint32_t n)
{
    if (!file_.seek(static_cast<std::int64_t>(n) * kBlockSize, host::SeekFrom::start)) return false;
    std::size_t got = 0;
    while (got < kBlockSize) {  // a read may return less than asked before the end
        const host::IoResult r = file_.read(block_ + got, kBlockSize - got);
        if (!r) return false;
        if (r.bytes == 0) break;
        got += r.bytes;
    }
    if (got == 0) return false;
    // A short read is accepted only as the final block holding the file's remainder. For example,
    // 1024-byte blocks and a 2500-byte file give 3 blocks, and block 2 must hold exactly 452
    // bytes.
    if (got < kBlockSize && !(n + 1 == blockCount() && got == fileSize() % kBlockSize)) return false;
    // The payload is subtype 2, the four-byte block number and the data.
    builder.begin(kWxUploadType, static_cast<std::uint32_t>(got + 5));
    builder.putByte(2);
    builder.putU32(n);
    builder.putBytes(block_, got);
    builder.finish();
    sink.sendFrame(builder.data(), builder.size());
    return true;
}

void WeatherUpload::step(WeatherFrameBuilder& builder, WeatherFrameSink& sink, std::mutex& requestMutex)
{
    const std::uint32_t s = state();
    switch (s) {
    case kIdle:
        closeFile();
        break;
    case kStartRequested: {
        // Without a drive the state stays start-requested, so each turn checks again.
        if (!host::volumePresent(host::Volume::usb)) {
            status_.store(1, std::memory_order_relaxed);
            break;
        }
        closeFile();
        file_ = host::File::open(kFilePath, host::Access::read, host::Share::read, host::Disposition::openExisting);
        const std::optional<std::uint64_t> size = file_.isOpen() ? file_.size() : std::nullopt;
        if (!size || *size > 0xFFFFFFFFu) {  // the start frame carries the size in 32 bits
            closeFile();
            status_.store(3, std::memory_order_relaxed);
            std::uint32_t expected = kStartRequested;
            state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel);
            break;
        }
        fileSize_.store(static_cast<std::uint32_t>(*size), std::memory_order_relaxed);
        // Rounds up: for example, 2500 bytes with 1024-byte blocks gives 3 blocks.
        blockCount_.store(static_cast<std::uint32_t>((*size + kBlockSize - 1) / kBlockSize), std::memory_order_relaxed);
        nextBlock_.store(0, std::memory_order_relaxed);
        {
            std::lock_guard lock(requestMutex);
            resendCount_ = 0;
        }
        if (midStepHook) midStepHook(s);
        std::uint32_t expected = kStartRequested;
        // If cancel won the race since the state was read, no start frame is sent.
        if (state_.compare_exchange_strong(expected, kWaitingForMode, std::memory_order_acq_rel)) {
            sendSmall(builder, sink, 1, true);
        } else {
            closeFile();  // cancelled meanwhile: the cancel frame follows next turn
        }
        break;
    }
    case kWaitingForMode:
        // The start frame repeats each turn until a subtype 1 answer moves the state to sending.
        sendSmall(builder, sink, 1, true);
        break;
    case kSending: {
        const std::uint32_t count = blockCount();
        // All blocks go out in one turn, stopping at the first block that cannot be read;
        // nextBlock_ records how far the send got.
        for (std::uint32_t n = 0; n < count; ++n) {
            if (!sendBlock(builder, sink, n)) break;
            nextBlock_.store(n + 1, std::memory_order_relaxed);
        }
        if (midStepHook) midStepHook(s);
        std::uint32_t expected = kSending;
        if (state_.compare_exchange_strong(expected, kWaitingForStatus, std::memory_order_acq_rel))
            sendSmall(builder, sink, 3, false);
        break;
    }
    case kWaitingForStatus: {
        {
            std::lock_guard lock(requestMutex);
            // Block numbers from the receiver at or past the block count are skipped.
            for (std::size_t i = 0; i < resendCount_; ++i)
                if (resend_[i] < blockCount()) sendBlock(builder, sink, resend_[i]);
        }
        sendSmall(builder, sink, 3, false);
        break;
    }
    case kCancelling:
        closeFile();
        // The cancel frame repeats each turn until a subtype 0 answer returns the state to idle.
        sendSmall(builder, sink, 0, false);
        break;
    default:
        break;
    }
}
