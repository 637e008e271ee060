#pragma once
// An in-process serial line: two byte queues, the rate the system set and whether the system has
// the port open. The system's side is a SerialDevice, the far end a SerialEndpoint.

#include "byte_queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace host::detail {

class VirtualLine {
public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    ByteQueue toSystem{kBufferBytes};
    ByteQueue fromSystem{kBufferBytes};
    std::atomic<std::uint32_t> baud{115200};
    std::atomic<bool> systemOpen{false};
    std::atomic<std::uint64_t> overruns{0};

    void stop()
    {
        toSystem.stop();
        fromSystem.stop();
    }
};

}  // namespace host::detail
