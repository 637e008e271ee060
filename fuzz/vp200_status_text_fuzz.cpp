// The VP-200 status text parser over arbitrary bytes, on the manual clock.
//
// Input: the first byte chooses the read size (1 to 16 bytes); the rest is the stream.
// Checked: the same stream fed a byte at a time and in reads gives the same front record and the
// same bad-checksum count; the front record keeps its presence bits within the 24 items, its flag
// bits within the nine T/F lines, and its text NUL-terminated within 20 characters; bad checksums
// never exceed the ETX bytes of the stream; and a good block after the stream is always taken.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "io/vpower.h"

#include "host/time.h"

#include <cstring>
#include <string>

namespace {

std::string goodBlock()
{
    const std::string body = "VA13.75\r\nMDFUZZ\r\n";
    unsigned sum = 0;
    for (unsigned char c : body) sum += c;
    return "\x02" + body + "CS" + std::to_string(~sum & 0xFFu) + "\r\n\x03";
}

void checkRecord(const VPowerStatusRecord& r)
{
    FUZZ_CHECK((r.presence >> 24) == 0);
    FUZZ_CHECK((r.flags >> 9) == 0);
    FUZZ_CHECK(std::memchr(r.message, 0, 21) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    fuzz::Input input(data, size);
    const std::size_t chunk = 1 + input.byte() % 16;
    const auto stream = input.rest();

    VPower inReads;
    VPower byteByByte;
    const std::uint32_t badBefore = gVp200BadChecksums.load();
    for (std::size_t i = 0; i < stream.size(); i += chunk)
        inReads.parseStatusText(stream.data() + i, std::min(chunk, stream.size() - i));
    const std::uint32_t badInReads = gVp200BadChecksums.load() - badBefore;
    for (std::uint8_t b : stream) byteByByte.parseStatusText(&b, 1);
    const std::uint32_t badByByte = gVp200BadChecksums.load() - badBefore - badInReads;

    std::size_t etx = 0;
    for (std::uint8_t b : stream) etx += b == 0x03;
    FUZZ_CHECK(badInReads == badByByte);
    FUZZ_CHECK(badInReads <= etx);

    VPowerStatusRecord a{}, b{};
    inReads.copyStatusRecord(a);
    byteByByte.copyStatusRecord(b);
    FUZZ_CHECK(std::memcmp(&a, &b, sizeof a) == 0);
    checkRecord(a);

    const std::string good = goodBlock();
    inReads.parseStatusText(reinterpret_cast<const std::uint8_t*>(good.data()), good.size());
    FUZZ_CHECK(inReads.hasVoltAmpA() && inReads.hasStatus());
    std::int32_t volts = 0, amps = 0;
    inReads.getVoltAmpA(volts, amps);
    FUZZ_CHECK(volts == 137);
    inReads.copyStatusRecord(a);
    checkRecord(a);
    FUZZ_CHECK(std::strcmp(a.message, "FUZZ") == 0);
    return 0;
}
