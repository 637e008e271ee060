/*
 * Backs a port with the queues of a VirtualLine: reads take from toSystem and writes fill
 * fromSystem. The loopback kind reads fromSystem too, so each written byte comes back.
 * Construction and destruction publish systemOpen to the far end.
 */
#include "queue_backend.h"

namespace host::detail {

QueueBackend::QueueBackend(std::shared_ptr<VirtualLine> line, Kind kind)
    : line_(std::move(line)),
      rx_(kind == Kind::loopback ? line_->fromSystem : line_->toSystem),
      tx_(line_->fromSystem)
{
    line_->systemOpen.store(true, std::memory_order_release);
}

QueueBackend::~QueueBackend()
{
    line_->systemOpen.store(false, std::memory_order_release);
    // The line is stopped before the device is destroyed, so the device's waits on its queues
    // return instead of blocking.
    if (stopOnClose_) line_->stop();
    device_.reset();
}

bool QueueBackend::configure(std::uint32_t baud)
{
    line_->baud.store(baud, std::memory_order_relaxed);
    return true;
}

bool QueueBackend::read(std::span<std::uint8_t> buffer, std::size_t& count, std::uint32_t waitMs)
{
    count = rx_.take(buffer, waitMs);
    return true;
}

bool QueueBackend::write(std::span<const std::uint8_t> bytes, std::size_t& written, std::uint64_t timeoutMs)
{
    written = tx_.putAll(bytes, timeoutMs);
    return true;
}

void QueueBackend::purge() { rx_.clear(); }

void QueueBackend::cancelRead() { rx_.wakeTaker(); }

}  // namespace host::detail
