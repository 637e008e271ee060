// The co-processor's firmware download over the raw link: the program file (PICPROG.HEX), the boot
// request and the line-by-line transfer with one acknowledgement per line.
//
// A program file is sent only when it passes every check, on either volume: it is found, its
// checksum file ("CHECKSUM\PICPROG.HEX" on the same volume) matches it, the bytes read are the
// bytes checked, and every line is a sound Intel HEX record ending with the end-of-file record.
// A stick left in the USB slot at power-up must not reprogram the co-processor with whatever it
// carries.
#include "io/serial_mux.h"

#include "common/file_checksum.h"
#include "io/pic_hex_image.h"
#include "io/pic_programmer.h"

#include "host/file.h"
#include "host/files.h"
#include "host/time.h"

#include <new>
#include <span>

namespace {

constexpr wchar_t kFlashImagePath[] = L"\\FlashFX Disk\\PICPROG.HEX";
constexpr wchar_t kFlashChecksumPath[] = L"\\FlashFX Disk\\CHECKSUM\\PICPROG.HEX";
constexpr wchar_t kUsbImagePath[] = L"\\Hard Disk\\PICPROG.HEX";
constexpr wchar_t kUsbChecksumPath[] = L"\\Hard Disk\\CHECKSUM\\PICPROG.HEX";

// How long a record waits for its reply.
constexpr std::uint32_t kReplyWaitMs = 3000;

// A co-processor program is a few hundred kilobytes of text at most; a larger file is not one.
constexpr std::uint64_t kMaxImageBytes = 16u * 1024u * 1024u;

constexpr std::uint8_t kBootRequest = 0x16;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kAbort = 0x18;
constexpr std::uint8_t kGiveUp = 0x15;

void failWith(int state)
{
    setPicFirmwareState(state);
    host::sleep(kShowStateMs);
}

enum class Reply { accepted, aborted, none };

// Single bytes from the raw input until 0x06 or 0x18, for up to 3000 ms; other bytes are ignored.
Reply awaitReply(SerialPort* input)
{
    if (!input) return Reply::none;
    const host::Tick start = host::tick();
    for (;;) {
        const std::uint32_t age = host::ageMs(host::tick(), start);
        if (age >= kReplyWaitMs) return Reply::none;
        input->setReadTimeout(kReplyWaitMs - age);
        std::uint8_t byte = 0;
        std::uint32_t count = 0;
        if (!input->read(&byte, 1, count)) return Reply::none;  // the port is gone
        if (count == 0) continue;
        if (byte == kAck) return Reply::accepted;
        if (byte == kAbort) return Reply::aborted;
    }
}

}  // namespace

void SerialMux::freePicImage()
{
    picImageLoaded_.store(false, std::memory_order_release);
    picImage_.reset();
    picImageLength_ = 0;
}

// One volume's program file. On failure the state names why and stays on the screen for 3000 ms.
bool SerialMux::loadPicImageFile(std::wstring_view path, std::wstring_view checksumPath)
{
    host::FileFinder finder(path);
    if (!finder.ok()) {
        failWith(7);
        return false;
    }
    const FileChecksum checksum(path);
    if (!checksum.isValid() || !checksum.matchesChecksumFile(checksumPath)) {
        failWith(8);
        return false;
    }

    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    const std::optional<std::uint64_t> size = file ? file.size() : std::nullopt;
    if (!size || *size > kMaxImageBytes) {
        failWith(6);
        return false;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(*size);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[length ? length : 1]);
    if (!buffer) {
        failWith(6);
        return false;
    }
    std::uint32_t got = 0;
    while (got < length) {
        const host::IoResult r = file.read(buffer.get() + got, length - got);
        if (!r || r.bytes == 0) break;
        got += static_cast<std::uint32_t>(r.bytes);
    }
    file.close();
    gPicFirmwareProgress.store(0.0f, std::memory_order_relaxed);
    if (got != length) {
        failWith(6);
        return false;
    }

    // What was read must be what was checked (the file may have changed in between), and every
    // line must be a sound record.
    const std::span<const std::uint8_t> bytes(buffer.get(), length);
    if (length != checksum.length() || addByteSum(0, bytes.data(), bytes.size()) != checksum.sum() ||
        checkPicHexImage(bytes).status != PicHexCheck::ok) {
        failWith(8);
        return false;
    }

    picImage_ = std::move(buffer);
    picImageLength_ = length;
    picImageLoaded_.store(true, std::memory_order_release);
    return true;
}

bool SerialMux::loadPicImage()
{
    if (picImage_) return true;
    const int remembered = gPicFirmwareState.load(std::memory_order_relaxed);
    setPicFirmwareState(13);
    if (!loadPicImageFile(kFlashImagePath, kFlashChecksumPath)) return loadPicImageFromUsb();
    setPicFirmwareState(remembered);
    return true;
}

bool SerialMux::loadPicImageFromUsb()
{
    if (picImage_) return true;
    const int remembered = gPicFirmwareState.load(std::memory_order_relaxed);
    setPicFirmwareState(13);
    if (!loadPicImageFile(kUsbImagePath, kUsbChecksumPath)) return false;
    setPicFirmwareState(remembered);
    return true;
}

// Under the output lock, so that the byte never falls between the two halves of a channel byte.
void SerialMux::sendBootRequest()
{
    if (!host::acquired(outputLock_.wait(host::kInfinite))) return;
    if (physicalOutput_) {
        std::uint32_t written = 0;
        physicalOutput_->write(&kBootRequest, 1, written);
    }
    outputLock_.release();
}

void SerialMux::downloadPicFirmware()
{
    setPicFirmwareState(10);
    inputLock_.wait(host::kInfinite);  // the demultiplexer stops reading the link
    setPicFirmwareState(11);
    outputLock_.wait(host::kInfinite);
    if (!physicalOutput_) {
        setPicFirmwareState(12);
        host::sleep(kShowStateMs);
        setPicFirmwareState(0);
        outputLock_.release();
        inputLock_.release();
        return;  // the image stays loaded
    }
    sendPicImage(picImage_.get(), picImageLength_);
    freePicImage();
    outputLock_.release();
    inputLock_.release();
    host::sleep(kShowStateMs);  // the final state stays on the screen
    setPicFirmwareState(0);
}

void SerialMux::sendPicImage(const std::uint8_t* image, std::uint32_t length)
{
    setPicFirmwareState(3);
    gPicFirmwareProgress.store(0.0f, std::memory_order_relaxed);
    if (!image || length == 0) {
        setPicFirmwareState(5);
        return;
    }
    SerialPort* output = physicalOutput_;
    SerialPort* input = physicalInput_.load(std::memory_order_acquire);
    const std::uint32_t savedTimeout = input ? input->readTimeout() : 0;
    const std::span<const std::uint8_t> bytes(image, length);
    bool endOfFileSent = false;
    std::size_t pos = 0;
    int finalState = 5;
    PicHexLine line;
    while (nextPicHexLine(bytes, pos, line)) {
        std::uint32_t written = 0;
        if (output) output->write(image + line.start, static_cast<std::uint32_t>(line.length), written);
        if (beginsWithEndOfFile(bytes, line)) endOfFileSent = true;
        const Reply reply = awaitReply(input);
        if (reply == Reply::aborted) {
            finalState = 9;
            break;
        }
        if (reply == Reply::none && !endOfFileSent) {
            finalState = 4;
            static constexpr std::uint8_t giveUp[] = {kGiveUp, kGiveUp, kGiveUp};
            if (output) output->write(giveUp, sizeof giveUp, written);
            break;
        }
        pos = line.next;
        gPicFirmwareProgress.store(static_cast<float>(pos) / static_cast<float>(length), std::memory_order_relaxed);
    }
    if (input) input->setReadTimeout(savedTimeout);
    setPicFirmwareState(finalState);
}
