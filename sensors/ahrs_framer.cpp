/*
 * Cuts the held bytes into packets. The scan looks for the two sync bytes and takes the length
 * from the type: a boot-loader packet carries its own length and a parameter reply adds its data
 * count. It checks the checksum and hands the packet to the sink, then shifts what follows to the
 * buffer start and rescans from 0. Only an unfinished candidate packet survives a scan.
 */
#include "sensors/ahrs_framer.h"

#include "sensors/ahrs_protocol.h"

#include <algorithm>
#include <cstring>

void AhrsFramer::received(std::size_t n)
{
    // The clamp keeps held_ within the buffer even if n exceeds space().
    held_ = std::min(kBufferSize, held_ + n);
}

void AhrsFramer::keepFrom(std::size_t from)
{
    // Source and destination overlap, so memmove; a `from` equal to held_ leaves nothing held.
    if (from > 0) std::memmove(buffer_, buffer_ + from, held_ - from);
    held_ -= from;
}

void AhrsFramer::scan(Sink& sink)
{
    std::size_t i = 0;
    bool keep = false;
    while (i < held_) {
        const std::size_t avail = held_ - i;
        if (buffer_[i] != kAhrsSync0) {
            if (i + 1 == held_) sink.strayLastByte(buffer_[i]);
            ++i;
            continue;
        }
        // keep marks a start worth holding if incomplete; a bad second sync byte, a bad checksum
        // or an impossible boot-loader length clears it.
        keep = true;
        if (avail < 2) {
            keepFrom(i);
            return;
        }
        if (buffer_[i + 1] != kAhrsSync1) {
            keep = false;
            ++i;
            continue;
        }
        if (avail < 3) {
            keepFrom(i);
            return;
        }
        const std::uint8_t type = buffer_[i + 2];
        std::size_t n;
        if (type == kAhrsBootLoader) {
            if (avail > 3) {
                n = buffer_[i + 3];
                if (n + 3 > kBufferSize) keep = false;
            } else {
                // With only the type held, the length is unknown: 3 makes the length check fail so
                // the bytes are kept for the next read.
                n = 3;
            }
        } else {
            n = ahrsPacketLength(type);
            // A parameter reply grows by its count byte (offset 5), capped at 30; a count of 40
            // adds 30.
            if (type == kAhrsParameter && avail > 5) n += std::min<std::size_t>(buffer_[i + 5], kAhrsMaxParameterBytes);
        }
        std::size_t e = (type == kAhrsAttitude && sink.extensionExpected()) ? kAhrsExtensionLength : 0;
        // Too few bytes: a kept candidate waits at the buffer start, any other candidate is passed
        // over.
        if (avail < n + 3 + e) {
            if (keep) {
                keepFrom(i);
                return;
            }
            ++i;
            continue;
        }
        const std::uint8_t* checked = buffer_ + i + 2;
        if (checked[n] != ahrsChecksum(checked, n)) {
            sink.checksumFailed();
            keep = false;
            ++i;
            continue;
        }
        if (e > 0) {
            // Type, data and the 4 extension bytes; the first checksum byte is not included.
            const std::uint8_t* ext = checked + n + 1;
            const std::uint8_t sum = static_cast<std::uint8_t>(~ahrsChecksum(checked, n) + ~ahrsChecksum(ext, 4));
            // A bad extension does not drop the packet: it is delivered with e = 0.
            if (ext[4] != static_cast<std::uint8_t>(~sum)) e = 0;
        }
        sink.packetFramed(buffer_ + i, n, e);
        keepFrom(i + n + 3 + e);
        // keepFrom shifted the rest down, so the scan restarts at the buffer start.
        i = 0;
        keep = false;
    }
    // The end is reached with no unfinished packet, so all held bytes, stray ones included, are
    // dropped.
    held_ = 0;
}
