#pragma once
// The relay's record of every frame it saw on a hop, and the text line it writes for it to its
// log file (one line a frame, fields as key=value):
//
//   hop=1 ms=12345 act=fwd fcs=good start=yes src=1 dst=255 hops=10 type=0x00 len=7 payload=011234
//
// hop: 1..N, the hop from unit hop to unit hop % N + 1 (the relay's ring order); ms: the layer
// clock when the closing flag came; act: what the relay did with it: "fwd" passed, "corrupt"
// passed with a byte changed, "drop" held back, "cut" lost on a cut hop, "own" a phantom unit's own
// message back from the ring (held back), "long" bytes without a flag passed as they came;
// fcs: "good" or "bad" as the frame arrived; start: whether its first byte is '['; src, dst, hops
// and type: the message header (absent when the message is shorter than 4 bytes); len: the
// message's length (after '[' without the check bytes); payload: the bytes after the header, hex.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct RelayLogRecord {
    int hop = 0;
    std::uint32_t ms = 0;
    std::string action;  // "fwd", "corrupt", "drop", "cut", "own", "long"
    bool fcsGood = false;
    bool startByte = false;
    bool hasHeader = false;
    std::uint8_t source = 0;
    std::uint8_t destination = 0;
    std::uint8_t hops = 0;
    std::uint8_t type = 0;
    std::size_t length = 0;
    std::vector<std::uint8_t> payload;

    // The frame went on to the next unit (passed or corrupted).
    bool forwarded() const { return action == "fwd" || action == "corrupt"; }
    // A good message with a header went on to the next unit.
    bool deliveredMessage() const { return action == "fwd" && fcsGood && startByte && hasHeader; }
};

std::string formatRelayLogLine(const RelayLogRecord& record);
// False for a line that is not a record.
bool parseRelayLogLine(const std::string& line, RelayLogRecord& record);
// Every record of a log file, in order (lines that are not records skipped).
std::vector<RelayLogRecord> readRelayLog(const std::string& path);

}  // namespace sim
