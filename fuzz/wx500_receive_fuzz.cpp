// The WX-500's receive machine over arbitrary bytes, fed in pieces of a size the input's first
// byte picks. Checked: the machine stays in a known state with its stack within bounds; what an
// applied message leaves is within its fields' ranges (at most five fault codes of two digits, a
// four-digit heading, a five-digit trigger count, a version of six characters or none); and the
// command message built afterwards fits its buffer and carries a good checksum.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "traffic_wx/wx500.h"

#include "host/time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    static WX500 wx;
    wx.resetReceiveMachine();
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 97;
    ++data;
    --size;
    for (std::size_t at = 0; at < size; at += piece) {
        wx.receive(data + at, size - at < piece ? size - at : piece);
        FUZZ_CHECK(wx.machineDepth() <= static_cast<std::uint32_t>(kWx500StackDepth));
        FUZZ_CHECK(wx.machineState() < 64);
    }
    FUZZ_CHECK(wx.faultCount() <= static_cast<std::uint32_t>(kWx500MaxFaults));
    for (int i = 0; i < kWx500MaxFaults; ++i) FUZZ_CHECK(wx.faultCode(i) <= 99);
    FUZZ_CHECK(wx.detectorHeading() <= 9999);
    FUZZ_CHECK(wx.triggerCount() <= 99999);
    FUZZ_CHECK(wx.versionLength() == 0 || wx.versionLength() == 6);
    char version[kWx500VersionBytes];
    wx.copyVersionText(version);
    if (wx.versionLength() == 6) FUZZ_CHECK(version[0] == 'B');
    const char m = wx.modeLetter();
    FUZZ_CHECK(m == 0 || (m >= 'A' && m <= 'E'));
    FUZZ_CHECK(wx.statusByte1() <= 0x1F && wx.statusByte2() <= 0x1F);

    std::uint8_t out[kWx500CommandMessageMax];
    const std::size_t n = wx.takeCommandMessage(out, sizeof out);
    if (n > 0) {
        FUZZ_CHECK(n <= sizeof out && out[0] == 0x02 && out[n - 1] == 0x03 && out[n - 4] == '.');
        unsigned sum = 0;
        for (std::size_t i = 1; i + 4 < n; ++i) sum += out[i];
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
        FUZZ_CHECK(out[n - 3] == digits[0] && out[n - 2] == digits[1]);
    }
    return 0;
}
