// The receive arm of the demo messages (type 0x0C) over messages of any length and content.
//
// Input: a run of messages, each a length byte and that many bytes (cut short at the end); the
// header's type byte is forced to 0x0C.
// Checked: demo data handed on lies wholly inside its message and has the length it declares;
// control messages shorter than 8 bytes, data shorter than 9 and restarts shorter than 6 do
// nothing; nothing else is called for other sub-types.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "dulink/demo_link.h"
#include "dulink/du_link.h"

#include <algorithm>
#include <vector>

namespace {

const std::uint8_t* gMessageStart = nullptr;
std::size_t gMessageLength = 0;
int gCalls = 0;

void heardStart() { ++gCalls; }
void heardStop() { ++gCalls; }
void heardRestart() { ++gCalls; }
void heardData(const std::uint8_t* bytes, std::size_t length)
{
    ++gCalls;
    FUZZ_CHECK(length > 0);
    FUZZ_CHECK(bytes == gMessageStart + 9);
    FUZZ_CHECK(9 + length <= gMessageLength);
    FUZZ_CHECK(length == static_cast<std::size_t>(gMessageStart[7] << 8 | gMessageStart[8]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DemoLinkReceiver hook{&heardStart, &heardStop, &heardData, &heardRestart};
    setDemoLinkReceiver(&hook);
    std::size_t at = 0;
    std::vector<std::uint8_t> message;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        message.assign(data + at + 1, data + at + 1 + length);
        at += 1 + length;
        if (message.size() >= kLinkHeaderSize) message[3] = kLinkDemo;
        gMessageStart = message.data();
        gMessageLength = message.size();
        gCalls = 0;
        receiveDemoMessage(message.data(), message.size());
        FUZZ_CHECK(gCalls <= 1);
        if (gCalls == 1) {
            const std::uint8_t sub = message[4];
            FUZZ_CHECK(sub <= 2);
            if (sub == 0) FUZZ_CHECK(message.size() >= 8);
            if (sub == 1) FUZZ_CHECK(message.size() >= 9);
            if (sub == 2) FUZZ_CHECK(message.size() >= 6);
        }
    }
    setDemoLinkReceiver(nullptr);
    return 0;
}
