// The power unit's firmware loader: the boot-loader conversation the writer thread runs while a
// firmware job is pending.
//
// The running unit is asked (frame 0x10/0x02 from source 0xFE) to start its boot loader, which
// speaks at 115200 baud. Every boot-loader command is 0x69 0x96, the command code, a count of
// 16-bit parameter words, a 0 byte, and count x 2 parameter bytes (words low byte first):
//   entry      0x21, the three key words below            -> 0x21 0x21 0x21
//   identify   'Q'                                         -> "RI_ZUDEREV"
//   signature  'S'                                         -> 0x01 0x98 0x1E
//   erase      'E'                                         -> 'e' (within the 4 s pause after it)
//   program    'P', word address, data, 0xFF pad when odd  -> 'p'
//   read       'R', word address, byte count               -> exactly that many bytes
//   exit       'X'                                         -> nothing; the unit runs at 57600
// Each answer is waited for only as long as the reader port's read time-out; the first wrong or
// missing one ends the load with its failure state, and exit is sent in every case once the boot
// request has gone out.
#include "io/vpower.h"

#include "base/serial_port.h"

#include "host/time.h"

#include <algorithm>
#include <cstring>

namespace {

// The key the unit's boot loader wants in its entry command before it answers anything else.
// It is the boot loader's own constant (the same in every unit), not a secret of this system.
constexpr std::uint16_t kBootEntryKey[3] = {0x5AA5, 0xC33C, 0x0FF0};

constexpr std::uint8_t kCommandEntry = 0x21;
constexpr std::uint8_t kCommandIdentify = 'Q';
constexpr std::uint8_t kCommandSignature = 'S';
constexpr std::uint8_t kCommandErase = 'E';
constexpr std::uint8_t kCommandProgram = 'P';
constexpr std::uint8_t kCommandRead = 'R';
constexpr std::uint8_t kCommandExit = 'X';

constexpr char kBootIdentity[] = "RI_ZUDEREV";  // ten characters
constexpr std::uint8_t kBootSignature[3] = {0x01, 0x98, 0x1E};

constexpr std::uint32_t kBootBaud = 115200;
constexpr std::uint32_t kRunBaud = 57600;
constexpr std::uint32_t kBootStartPauseMs = 2000;
constexpr std::uint32_t kErasePauseMs = 4000;
constexpr std::uint32_t kExitPauseMs = 1000;

// Bytes of one page (the last page of a range may be shorter).
constexpr std::uint32_t kPageBytes = 256;
// Word addresses travel as 16 bits: the program memory ends at byte 0x20000.
constexpr std::uint32_t kMemoryEndByte = 0x20000;

// One boot-loader command: header and parameter bytes (the largest is a full program page).
struct BootCommand {
    std::uint8_t bytes[5 + 4 + kPageBytes + 1];
    std::uint32_t length = 0;
};

BootCommand bootCommand(std::uint8_t code, std::uint8_t wordCount, const std::uint8_t* parameters,
                        std::uint32_t parameterBytes)
{
    BootCommand c;
    c.bytes[0] = 0x69;
    c.bytes[1] = 0x96;
    c.bytes[2] = code;
    c.bytes[3] = wordCount;
    c.bytes[4] = 0;
    if (parameterBytes > 0) std::memcpy(c.bytes + 5, parameters, parameterBytes);
    c.length = 5 + parameterBytes;
    return c;
}

// Program page: word address, the data, a 0xFF pad byte when the data length is odd. The count
// byte is the data's word count plus the address word, kept to 8 bits as the boot loader reads it.
BootCommand programCommand(std::uint32_t byteAddress, const std::uint8_t* data, std::uint32_t length)
{
    std::uint8_t parameters[2 + kPageBytes + 1];
    const std::uint32_t word = byteAddress / 2;
    parameters[0] = static_cast<std::uint8_t>(word);
    parameters[1] = static_cast<std::uint8_t>(word >> 8);
    std::memcpy(parameters + 2, data, length);
    std::uint32_t n = 2 + length;
    if (length % 2 != 0) parameters[n++] = 0xFF;
    const auto count = static_cast<std::uint8_t>((length + 1) / 2 + 1);
    return bootCommand(kCommandProgram, count, parameters, n);
}

BootCommand readCommand(std::uint32_t byteAddress, std::uint32_t length)
{
    const std::uint32_t word = byteAddress / 2;
    const std::uint8_t parameters[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)};
    return bootCommand(kCommandRead, 2, parameters, sizeof parameters);
}

BootCommand entryCommand()
{
    std::uint8_t parameters[6];
    for (int i = 0; i < 3; ++i) {
        parameters[2 * i] = static_cast<std::uint8_t>(kBootEntryKey[i]);
        parameters[2 * i + 1] = static_cast<std::uint8_t>(kBootEntryKey[i] >> 8);
    }
    return bootCommand(kCommandEntry, 3, parameters, sizeof parameters);
}

bool writeCommand(SerialPort* port, const BootCommand& c)
{
    if (port == nullptr) return false;
    std::uint32_t written = 0;
    return port->write(c.bytes, c.length, written) && written == c.length;
}

void setBothBauds(SerialPort* reader, SerialPort* writer, std::uint32_t baud)
{
    if (reader != nullptr) reader->setBaud(baud);
    if (writer != nullptr && writer != reader) writer->setBaud(baud);
}

// A job the loader can carry out: a non-empty range starting on a word, inside the image and
// inside the memory the word addresses reach. Anything else would send bytes from outside the
// image or leave the unit erased with nothing programmed.
bool jobIsLoadable(const VPowerFirmwareJob& job)
{
    return job.first < job.end && job.first % 2 == 0 && job.end <= job.image.size() && job.end <= kMemoryEndByte;
}

}  // namespace

std::uint32_t VPower::readExact(std::uint8_t* buffer, std::uint32_t count)
{
    SerialPort* port = readerPort_.load(std::memory_order_acquire);
    if (port == nullptr) return 0;
    std::uint32_t got = 0;
    while (got < count) {
        std::uint32_t n = 0;
        if (!port->read(buffer + got, count - got, n) || n == 0) break;
        got += std::min(n, count - got);
    }
    return got;
}

bool VPower::sendBootRequest() { return writeFrameLocked(0x10, 0x02, nullptr, 0, 0xFE); }

void VPower::flashFirmware()
{
    std::lock_guard<std::mutex> readerHeld(readerLock_);
    std::lock_guard<std::mutex> writeHeld(writeLock_);

    // The job stays set (and owned here) until the writer thread frees it after the load.
    const VPowerFirmwareJob* job = nullptr;
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        job = firmwareJob_.get();
    }
    if (job == nullptr) return;
    firmwareProgress_.store(0, std::memory_order_release);
    if (!jobIsLoadable(*job)) {
        // Refused before the unit is disturbed: it keeps running its present firmware.
        firmwareState_.store(19, std::memory_order_release);
        return;
    }

    SerialPort* reader = readerPort_.load(std::memory_order_acquire);
    SerialPort* writer = writerPort_.load(std::memory_order_acquire);

    firmwareState_.store(3, std::memory_order_release);
    sendBootRequest();
    host::sleep(kBootStartPauseMs);
    if (reader != nullptr) reader->flush();
    setBothBauds(reader, writer, kBootBaud);

    // Runs the conversation from the entry command on; returns the final state.
    auto converse = [&]() -> std::uint32_t {
        std::uint8_t answer[kPageBytes];

        firmwareState_.store(4, std::memory_order_release);
        if (!writeCommand(writer, entryCommand()) || readExact(answer, 3) != 3 || answer[0] != kCommandEntry ||
            answer[1] != kCommandEntry || answer[2] != kCommandEntry)
            return 15;

        firmwareState_.store(5, std::memory_order_release);
        if (!writeCommand(writer, bootCommand(kCommandIdentify, 0, nullptr, 0)) || readExact(answer, 10) != 10 ||
            std::memcmp(answer, kBootIdentity, 10) != 0)
            return 16;

        firmwareState_.store(6, std::memory_order_release);
        if (!writeCommand(writer, bootCommand(kCommandSignature, 0, nullptr, 0)) || readExact(answer, 3) != 3 ||
            std::memcmp(answer, kBootSignature, 3) != 0)
            return 17;

        firmwareState_.store(7, std::memory_order_release);
        // The unit's software version is asked again once it runs the new firmware.
        clearIdentityAnswer();
        if (!writeCommand(writer, bootCommand(kCommandErase, 0, nullptr, 0))) return 18;
        host::sleep(kErasePauseMs);
        if (readExact(answer, 1) != 1 || answer[0] != 'e') return 18;

        const std::uint32_t span = job->end - job->first;
        auto progressAt = [&](std::uint32_t address) {
            return static_cast<std::uint32_t>(std::uint64_t{address - job->first} * 1000 / span);
        };

        firmwareState_.store(8, std::memory_order_release);
        firmwareProgress_.store(0, std::memory_order_release);
        for (std::uint32_t a = job->first; a < job->end; a += kPageBytes) {
            firmwareProgress_.store(progressAt(a), std::memory_order_release);
            const std::uint32_t length = std::min(job->end - a, kPageBytes);
            if (!writeCommand(writer, programCommand(a, job->image.data() + a, length)) || readExact(answer, 1) != 1 ||
                answer[0] != 'p')
                return 19;
        }
        firmwareProgress_.store(1000, std::memory_order_release);

        firmwareState_.store(9, std::memory_order_release);
        firmwareProgress_.store(0, std::memory_order_release);
        for (std::uint32_t a = job->first; a < job->end; a += kPageBytes) {
            firmwareProgress_.store(progressAt(a), std::memory_order_release);
            const std::uint32_t length = std::min(job->end - a, kPageBytes);
            if (!writeCommand(writer, readCommand(a, length)) || readExact(answer, length) != length ||
                std::memcmp(answer, job->image.data() + a, length) != 0)
                return 20;
        }
        firmwareProgress_.store(1000, std::memory_order_release);
        return 10;
    };
    firmwareState_.store(converse(), std::memory_order_release);

    writeCommand(writer, bootCommand(kCommandExit, 0, nullptr, 0));
    host::sleep(kExitPauseMs);
    setBothBauds(reader, writer, kRunBaud);
}
