// The raw serial capture of a GPS receiver: every received byte kept in 4096-byte chunks and
// written to a file on request.

#include "sensors/gps_receiver.h"

#include "host/file.h"
#include "host/last_error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {
constexpr auto kCaptureRelaxed = std::memory_order_relaxed;
// The stage holds 512 KB plus one chunk's data; it is written once 523264 bytes or more are in it.
constexpr std::size_t kCaptureStageBytes = 524288 + GpsCaptureChunk::kDataBytes;
constexpr std::size_t kCaptureWriteAt = 0x7FC00;
}  // namespace

void GpsReceiver::captureBytes(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0 || !bytes) return;
    // The reader never waits for a file write in progress: the bytes are dropped instead.
    if (!captureMutex_.try_lock()) return;
    std::lock_guard lock(captureMutex_, std::adopt_lock);
    if (captureLast_ && captureLast_->used < GpsCaptureChunk::kDataBytes) {
        const std::size_t n = std::min<std::size_t>(count, GpsCaptureChunk::kDataBytes - captureLast_->used);
        std::memcpy(captureLast_->data + captureLast_->used, bytes, n);
        captureLast_->used += static_cast<std::uint32_t>(n);
        bytes += n;
        count -= n;
    }
    while (count > 0) {
        auto* chunk = new (std::nothrow) GpsCaptureChunk;
        if (!chunk) return;  // the remaining bytes are lost
        const std::size_t n = std::min<std::size_t>(count, GpsCaptureChunk::kDataBytes);
        std::memcpy(chunk->data, bytes, n);
        chunk->used = static_cast<std::uint32_t>(n);
        if (captureLast_) {
            captureLast_->next = chunk;
        } else {
            captureFirst_ = chunk;
        }
        captureLast_ = chunk;
        captureCount_.fetch_add(1, kCaptureRelaxed);
        bytes += n;
        count -= n;
    }
}

bool GpsReceiver::writeCaptureToFile(host::File& file)
{
    std::unique_ptr<std::uint8_t[]> stage(new (std::nothrow) std::uint8_t[kCaptureStageBytes]);
    if (!stage) return false;
    std::lock_guard lock(captureMutex_);

    // The staged bytes come from the chunks from captureFirst_ up to (not including) `copied`;
    // they are freed only once the write that holds them has succeeded.
    std::size_t staged = 0;
    auto writeStage = [&](GpsCaptureChunk* copied) {
        if (staged > 0) {
            const host::IoResult r = file.write(stage.get(), staged);
            if (!r || r.bytes != staged) {
                if (host::lastError() == 0) host::setLastError(host::err::writeFault);
                return false;
            }
        }
        while (captureFirst_ != copied) {
            GpsCaptureChunk* next = captureFirst_->next;
            delete captureFirst_;
            captureFirst_ = next;
            captureCount_.fetch_sub(1, kCaptureRelaxed);
        }
        if (!captureFirst_) captureLast_ = nullptr;
        staged = 0;
        return true;
    };

    for (GpsCaptureChunk* c = captureFirst_; c;) {
        std::memcpy(stage.get() + staged, c->data, c->used);
        staged += c->used;
        GpsCaptureChunk* next = c->next;  // a successful write frees c
        if (staged >= kCaptureWriteAt && !writeStage(next)) return false;
        c = next;
    }
    return writeStage(nullptr);
}
