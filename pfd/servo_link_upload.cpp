// The servo software upload: the link thread hands a servo's image to its boot loader in 64-byte
// blocks, two line bytes per image byte (high nibble, then low nibble), each block acknowledged.

#include "pfd/servo_link.h"

#include "base/serial_port.h"
#include "base/watchdog/watchdog.h"
#include "host/memory_order.h"
#include "pfd/servo_link_upgrade_file.h"

namespace {
constexpr auto kRelaxedUpload = std::memory_order_relaxed;
constexpr std::uint8_t kServoBootRequest = 0x17;
constexpr std::uint8_t kServoSoftwareStart = 0x1C;
constexpr int kServoBootAttempts = 10;
constexpr std::uint32_t kServoBlockBytes = 64;
constexpr std::uint32_t kServoUploadReadMs = 1000;
constexpr std::uint32_t kServoDiscardMs = 100;
constexpr std::uint32_t kServoUploadKickMs = 15000;

bool fromServo(std::uint8_t b, int servo) { return (b & 0x80) != 0 && ((b >> 5) & 3) == servo; }
}  // namespace

void ServoLink::setFirmwareImages(int servo, ServoFirmwareImage* list)
{
    freeServoFirmwareImages(servos_[servo & 3].images.exchange(list, std::memory_order_acq_rel));
}

void ServoLink::discardInput(SerialPort* input, std::uint32_t ms)
{
    const host::Tick start = host::tick();
    std::uint8_t junk[128];
    for (;;) {
        const std::uint32_t elapsed = host::ageMs(host::tick(), start);
        if (elapsed >= ms) break;
        input->setReadTimeout(ms - elapsed);
        std::uint32_t count = 0;
        if (!input->read(junk, sizeof junk, count)) break;
    }
    input->setReadTimeout(kServoUploadReadMs);
}

void ServoLink::finishUpload(int servo, int state, ServoFirmwareImage* list)
{
    Servo& s = servos_[servo];
    freeServoFirmwareImages(list);
    if (state == kServoUploadDone || state == kServoUploadFailed) {
        // The servo may run other software now: ask for its version again and send the torque.
        s.identicalCount = 0;
        s.lastVersionValue = -1;
        s.ackTorque.store(0xFF, kRelaxedUpload);
        s.version.store(0xFF, kRelaxedUpload);
    }
    s.uploadState.store(state, kRelaxedUpload);
}

void ServoLink::uploadFirmware(int servo, WatchdogClient* client)
{
    SerialPort* input = input_.load(std::memory_order_acquire);
    SerialPort* output = output_.load(std::memory_order_acquire);
    if (input && output) uploadFirmware(servo, *input, *output, client);  // else the list waits
}

void ServoLink::uploadFirmware(int servo, SerialPort& inputPort, SerialPort& outputPort, WatchdogClient* client)
{
    const int a = servo & 3;
    Servo& s = servos_[a];
    SerialPort* input = &inputPort;
    SerialPort* output = &outputPort;
    ServoFirmwareImage* list = s.images.exchange(nullptr, std::memory_order_acq_rel);
    if (!list) return;
    // The servo gets its software now: the boot-loader statuses counted before are answered.
    s.needsSoftware.store(0, kRelaxed);
    // The upload reads with 1000 ms time-outs for up to ten boot attempts and a block per 64
    // bytes: far longer than the thread's 15000 ms allows, so every step kicks the client.
    auto kick = [client] {
        if (client) client->kick(kServoUploadKickMs, 0);
    };
    auto writeBytes = [&](const std::uint8_t* bytes, std::uint32_t count) {
        kick();
        std::uint32_t written = 0;
        return output->write(bytes, count, written) && written == count;
    };

    // 1-3. Disengaged, the ring sent, the input read with 1000 ms time-outs from idle.
    kick();
    s.uploadState.store(kServoUploadPreparing, kRelaxedUpload);
    if (s.engaged.load(kRelaxedUpload)) disengage(a, kDisengageBootload);
    std::uint8_t ring[64];
    if (const std::size_t queued = takeOutput(ring); queued > 0) writeBytes(ring, static_cast<std::uint32_t>(queued));
    input->setReadTimeout(kServoUploadReadMs);
    rx_ = Rx::Idle;

    // 4. The boot loader answers a boot request with its hardware kind: low bits 14 kind 2, 15 kind 1.
    s.uploadState.store(kServoUploadRequestingBoot, kRelaxedUpload);
    const std::uint8_t base = static_cast<std::uint8_t>(0x80 + a * 32);
    std::uint8_t reply[128];
    int bootKind = -1;
    for (int attempt = 0; attempt < kServoBootAttempts && bootKind < 0; ++attempt) {
        discardInput(input, kServoDiscardMs);
        const std::uint8_t request = base + kServoBootRequest;
        writeBytes(&request, 1);
        std::uint32_t count = 0;
        if (!input->read(reply, sizeof reply, count)) count = 0;
        for (std::uint32_t i = 0; i < count && bootKind < 0; ++i) {
            if (!fromServo(reply[i], a)) continue;
            if ((reply[i] & 0x1F) == 14) bootKind = 2;
            if ((reply[i] & 0x1F) == 15) bootKind = 1;
        }
    }
    if (bootKind < 0) {
        finishUpload(a, kServoUploadNoBootLoader, list);
        return;
    }

    // 5. The first record for that kind (any kind below 2 for a boot loader below 2).
    const ServoFirmwareImage* record = nullptr;
    for (const ServoFirmwareImage* r = list; r && !record; r = r->next) {
        if (r->image && (r->kind == bootKind || (bootKind < 2 && r->kind < 2))) record = r;
    }
    if (!record) {
        finishUpload(a, kServoUploadNotCompatible, list);
        return;
    }

    // 6. The blocks from the start offset to the end of the image (0xFF past the record's end).
    s.uploadProgress.store(0, kRelaxedUpload);
    s.uploadState.store(kServoUploadSending, kRelaxedUpload);
    discardInput(input, kServoDiscardMs);
    const std::uint8_t start = base + kServoSoftwareStart;
    writeBytes(&start, 1);
    const std::uint32_t span = record->imageSize - record->startOffset;
    for (std::uint32_t offset = record->startOffset; offset + kServoBlockBytes <= record->imageSize;
         offset += kServoBlockBytes) {
        std::uint8_t block[2 * kServoBlockBytes];
        for (std::uint32_t i = 0; i < kServoBlockBytes; ++i) {
            const std::uint8_t b = record->image[offset + i];
            block[2 * i] = static_cast<std::uint8_t>(0x90 + a * 32 + (b >> 4));
            block[2 * i + 1] = static_cast<std::uint8_t>(0x80 + a * 32 + (b & 0x0F));
        }
        bool acknowledged = false;
        if (writeBytes(block, sizeof block)) {
            std::uint32_t count = 0;
            if (!input->read(reply, sizeof reply, count)) count = 0;
            for (std::uint32_t i = 0; i < count && !acknowledged; ++i) acknowledged = fromServo(reply[i], a);
        }
        if (!acknowledged) {
            finishUpload(a, kServoUploadFailed, list);
            return;
        }
        s.uploadProgress.store(static_cast<int>((offset - record->startOffset) * 1000u / span), kRelaxedUpload);
    }
    finishUpload(a, kServoUploadDone, list);
}
