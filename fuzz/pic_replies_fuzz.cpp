// The co-processor's replies to its three queries, through PicController::decodeReply, the step a
// query runs on the bytes it collected. Input: records of [command selector, length, bytes].
// Checked: a reply of the wrong length, and a record whose checksum word does not match, change
// nothing a getter shows; a good record always decodes; the UART reply is valid afterwards and
// succeeds exactly when its word is not 0; the decoded values stay within what the bytes allow.
// fuzz-max-len: 512

#include "fuzz_support.h"

#include "io/pic_controller.h"

#include <cstring>
#include <string>

namespace {

struct Shown {
    bool version, record, uart;
    std::uint8_t major = 0, minor = 0, bootMajor = 0, bootMinor = 0;
    std::wstring date, calibrationDate;
    std::uint16_t serial = 0, serialRaw = 0, locZero = 0, glsZero = 0, fiveVoltRaw = 0;
    float fiveVolt = 0;
    std::uint32_t uartValue = 0;
    std::uint8_t uartBytes[4] = {};

    bool operator==(const Shown& o) const
    {
        return version == o.version && record == o.record && uart == o.uart && major == o.major &&
               minor == o.minor && bootMajor == o.bootMajor && bootMinor == o.bootMinor && date == o.date &&
               calibrationDate == o.calibrationDate && serial == o.serial && serialRaw == o.serialRaw &&
               locZero == o.locZero && glsZero == o.glsZero && fiveVoltRaw == o.fiveVoltRaw &&
               std::memcmp(&fiveVolt, &o.fiveVolt, sizeof fiveVolt) == 0 && uartValue == o.uartValue &&
               std::memcmp(uartBytes, o.uartBytes, 4) == 0;
    }
};

Shown shown(PicController& pic)
{
    Shown s;
    s.version = pic.getVersion(s.major, s.minor);
    pic.formatDate(s.date);
    s.record = pic.getSerialNumber(s.serial, s.serialRaw);
    pic.getLocZero(s.locZero);
    pic.getGlsZero(s.glsZero);
    pic.getFiveVoltReference(s.fiveVolt, s.fiveVoltRaw);
    pic.getBootLoaderVersion(s.bootMajor, s.bootMinor);
    pic.formatCalibrationDate(s.calibrationDate);
    s.uart = pic.getUartVersion(s.uartValue, s.uartBytes);
    return s;
}

std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool recordSumMatches(const std::uint8_t* r)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < 11; ++i) sum += word(r + 2 * i);
    return (sum & 0xFFFF) == word(r + 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PicController pic;  // bound to nothing: no thread, no port
    fuzz::Input in(data, size);
    while (!in.empty()) {
        const std::uint8_t selector = in.byte();
        static const std::uint8_t kCommands[4] = {'V', 'R', 0x55, 'B'};
        const std::uint8_t command = kCommands[selector & 3];
        const std::size_t wanted = command == 'V' ? 6 : command == 'R' ? 24 : 4;
        // Bit 2: a reply of the length the input says instead of the command's own.
        const std::size_t length = (selector & 4) ? in.byte() % 32 : wanted;
        const auto run = in.bytes(length);
        std::uint8_t reply[32] = {};
        if (!run.empty()) std::memcpy(reply, run.data(), run.size());
        // Bit 3: make the record's checksum word right.
        if (command == 'R' && (selector & 8) && length == 24) {
            std::uint32_t sum = 0;
            for (int i = 0; i < 11; ++i) sum += word(reply + 2 * i);
            reply[22] = static_cast<std::uint8_t>(sum >> 8);
            reply[23] = static_cast<std::uint8_t>(sum);
        }

        const Shown before = shown(pic);
        const bool ok = pic.decodeReply(command, reply, length);
        const Shown after = shown(pic);
        if (length != wanted || command == 'B') {
            FUZZ_CHECK(!ok);
            FUZZ_CHECK(before == after);
            continue;
        }
        switch (command) {
        case 'V':
            FUZZ_CHECK(ok && after.version);
            FUZZ_CHECK(after.major <= 165 && after.minor <= 165);
            FUZZ_CHECK(after.date.size() <= 16);
            break;
        case 'R':
            FUZZ_CHECK(ok == recordSumMatches(reply));
            if (!ok) {
                FUZZ_CHECK(before == after);
                break;
            }
            FUZZ_CHECK(after.record);
            FUZZ_CHECK(after.serialRaw == word(reply + 14));
            FUZZ_CHECK((after.serialRaw & 0x8000) ? after.serial == (after.serialRaw & 0x7FFF) : after.serial <= 16665);
            FUZZ_CHECK(after.bootMajor <= 15 && after.calibrationDate.size() <= 16);
            break;
        default: {
            const std::uint32_t value = (std::uint32_t{reply[0]} << 24) | (std::uint32_t{reply[1]} << 16) |
                                        (std::uint32_t{reply[2]} << 8) | reply[3];
            FUZZ_CHECK(after.uart && after.uartValue == value && ok == (value != 0));
            FUZZ_CHECK(std::memcmp(after.uartBytes, reply, 4) == 0);
            // The other queries' data is untouched.
            FUZZ_CHECK(after.version == before.version && after.record == before.record);
            break;
        }
        }
    }
    return 0;
}
