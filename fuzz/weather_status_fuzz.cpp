// The weather receiver's status messages (types 0, 1, 2 and 4) through the link's receive machine,
// over arbitrary bytes: whole frames of the four types with a good CRC are built from the input, so
// the parsers themselves are reached. Checked: the radio ID and firmware texts stay
// zero-terminated within their 256 bytes, the request lists stay within their counts, the upload
// state stays one of its six values and the resend list in use holds at most 32 entries.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "host/time.h"
#include "traffic_wx/weather.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

void wxFuzzFrame(std::vector<std::uint8_t>& out, std::uint8_t type, const std::uint8_t* p, std::size_t n)
{
    std::vector<std::uint8_t> raw = {type, static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                     static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    raw.insert(raw.end(), p, p + n);
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, Z_NULL, 0), raw.data(), static_cast<uInt>(raw.size())));
    for (int s = 24; s >= 0; s -= 8) raw.push_back(static_cast<std::uint8_t>(crc >> s));
    out.push_back(0x7E);
    for (std::uint8_t b : raw) {
        if (b == 0x7E || b == 0x7D) {
            out.push_back(0x7D);
            out.push_back(b ^ 0x20);
        } else {
            out.push_back(b);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    // Never destroyed: the program ends without taking down its locks.
    static Weather& weather = *new Weather;
    // The input: runs of [type selector, length, bytes...]; the first byte's low bit also feeds the
    // raw input through the machine as it stands.
    std::vector<std::uint8_t> stream;
    std::size_t i = 0;
    while (i + 2 <= size) {
        static constexpr std::uint8_t kTypes[] = {0, 1, 2, 4};
        const std::uint8_t type = kTypes[data[i] & 3];
        const std::size_t n = std::min<std::size_t>(data[i + 1], size - i - 2);
        wxFuzzFrame(stream, type, data + i + 2, n);
        i += 2 + n;
    }
    if (size > 0 && (data[0] & 0x80)) stream.insert(stream.end(), data, data + size);
    for (std::size_t k = 0; k < stream.size(); k += 128) weather.receive(stream.data() + k, std::min<std::size_t>(128, stream.size() - k));

    const WeatherRadioIdentity id = weather.status.identity();
    FUZZ_CHECK(std::memchr(id.radioId, 0, sizeof id.radioId) != nullptr);
    const WeatherRadioFirmware fw = weather.status.firmware();
    FUZZ_CHECK(std::memchr(fw.text, 0, sizeof fw.text) != nullptr);
    FUZZ_CHECK(weather.status.radio().signalLevel <= 3);
    FUZZ_CHECK(weather.upload.state() <= WeatherUpload::kCancelling);
    {
        std::lock_guard lock(weather.status.requestMutex);
        FUZZ_CHECK(weather.upload.resendCount() <= WeatherUpload::kMaxResend);
        FUZZ_CHECK(weather.status.requests.payloadLength() <= 1 + 2 * (1 + 4 * 255) + 1 + 255);
    }
    return 0;
}
