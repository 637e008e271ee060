// The ARINC module's boot-loader side: the channel-6 handshake in the link parser
// (ARINC::receiveLinkBytes) and the line-by-line transfer (sendArincFirmwareLines) against
// arbitrary boot-loader replies, each checked against a model written here.
//
// Input: u16 length and that many link bytes for the handshake, then u16 length and that many
// bytes of image, then the boot loader's replies (the rest).
//
// Handshake: link bytes are framed as the module sends them (channels 2 and 3 a header and four
// bytes, channel 7 a version, flag or status report); channel-6 nibble pairs make command bytes:
// "B" then "L" loads the image (a valid ARINC.HEX is on the flash volume) and, with no link bound,
// sends nothing; "B" restarts; 6 after "L" would start the transfer, whose pauses this harness
// cannot let pass, so that one byte is left out. The state must stay 0 and the image must be held
// exactly when the model has loaded it.
//
// Transfer: lines are the content up to CR, LF or NUL plus the CR and LF bytes that follow (NULs
// dropped); each line sent waits for 6 (accept) or 24 (abort) among the replies; with the replies
// used up the wait passes on the manual clock: accepted after the end record (":00000001FF"),
// otherwise three 0x15 and state 4. The bytes sent and the state must match.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "base/serial_port.h"
#include "io/arinc.h"
#include "io/arinc_firmware.h"

#include "host/time.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The boot loader's end of the link: replies one byte per read; with none left a read lets its
// time-out pass on the manual clock. Keeps what is written.
class ScriptedLink final : public SerialPort {
public:
    explicit ScriptedLink(std::span<const std::uint8_t> replies) : replies_(replies.begin(), replies.end()) {}
    bool startInput() override { return true; }
    bool stopInput() override { return true; }
    bool startOutput() override { return true; }
    bool stopOutput() override { return true; }
    bool read(std::uint8_t* buffer, std::uint32_t maximum, std::uint32_t& count) override
    {
        count = 0;
        FUZZ_CHECK(maximum >= 1);
        FUZZ_CHECK(timeout_ > 0 && timeout_ <= kArincBootAnswerMs);
        if (replies_.empty()) {
            host::clock::advance(timeout_);
            return true;
        }
        buffer[0] = replies_.front();
        replies_.pop_front();
        count = 1;
        return true;
    }
    bool write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override
    {
        sent.append(reinterpret_cast<const char*>(bytes), count);
        written = count;
        return true;
    }
    std::uint32_t receivedCount() override { return 0; }
    void resetReceivedCount() override {}
    void flush() override {}
    void setReadTimeout(std::uint32_t ms) override { timeout_ = ms; }
    std::uint32_t overflowCount() override { return 0; }
    std::uint32_t readTimeout() const override { return timeout_; }

    std::string sent;

private:
    std::deque<std::uint8_t> replies_;
    std::uint32_t timeout_ = 1000;
};

// A small valid image and its checksum file, written once.
void putImage()
{
    static bool done = false;
    if (done) return;
    done = true;
    const std::string image = ":020000040000FA\r\n:00000001FF\r\n";
    fuzz::putFlashFile("ARINC.HEX", {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
    std::uint32_t sum = 0;
    for (char c : image) sum += static_cast<unsigned char>(c);
    std::filesystem::create_directories(fuzz::unitRoot() / "fs" / "FlashFX Disk" / "CHECKSUM");
    std::ofstream(fuzz::unitRoot() / "fs" / "FlashFX Disk" / "CHECKSUM" / "ARINC.HEX", std::ios::binary)
        << image.size() << "\r\n"
        << sum << "\r\n";
}

// The link framing and the handshake as the module's bytes drive them.
struct HandshakeModel {
    std::uint32_t wanted = 0;  // message bytes still to come
    bool pending = false;
    std::uint8_t high = 0;
    int state = 0;
    bool loaded = false;

    // False when the byte must be left out (it would start the transfer).
    bool accept(std::uint8_t b)
    {
        if (wanted > 0) {
            --wanted;
            return true;
        }
        const unsigned channel = b >> 5;
        const std::uint8_t payload = b & 31;
        if (channel == 2 || channel == 3) {
            wanted = 4;
        } else if (channel == 7 && payload <= 3) {
            wanted = payload == 0 ? 6 : payload == 1 ? 2 : 1;
        } else if (channel == 6) {
            if (payload & 0x10) {
                pending = true;
                high = static_cast<std::uint8_t>(payload << 4);
            } else {
                const bool complete = pending;
                const auto c = static_cast<std::uint8_t>(high | (payload & 0x0F));
                if (complete && state == 2 && c == 6) return false;
                pending = false;
                high = 0;
                if (complete) command(c);
            }
        }
        return true;
    }

    void command(std::uint8_t c)
    {
        switch (state) {
        case 0: state = c == 'B' ? 1 : 0; break;
        case 1:
            state = c == 'L' ? 2 : 0;
            if (c == 'L') loaded = true;
            break;
        default: state = c == 'B' ? 1 : 0; break;
        }
    }
};

struct TransferModel {
    std::string sent;
    int state = 5;
};

TransferModel modelTransfer(const std::string& image, std::span<const std::uint8_t> replies)
{
    TransferModel m;
    std::size_t next = 0;
    bool endSent = false;
    std::size_t pos = 0;
    const auto isEnd = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    while (pos < image.size()) {
        std::size_t i = pos;
        while (i < image.size() && !isEnd(image[i])) ++i;
        std::string line = image.substr(pos, i - pos);
        if (line.compare(0, 11, ":00000001FF") == 0) endSent = true;
        while (i < image.size() && isEnd(image[i])) {
            if (image[i] != '\0') line += image[i];
            ++i;
        }
        pos = i;
        if (line.empty()) continue;
        m.sent += line;
        bool answered = false;
        while (next < replies.size() && !answered) {
            const std::uint8_t r = replies[next++];
            if (r == 24) {
                m.state = 9;
                return m;
            }
            answered = r == 6;
        }
        if (!answered && !endSent) {
            m.sent += "\x15\x15\x15";
            m.state = 4;
            return m;
        }
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::unitRoot();
    putImage();
    fuzz::Input in(data, size);

    // The handshake.
    gArincFirmwareState = 0;
    {
        ARINC arinc;
        HandshakeModel model;
        const auto link = in.bytes(in.u16());
        for (std::uint8_t b : link) {
            if (!model.accept(b)) continue;
            arinc.receiveLinkBytes(&b, 1);
            FUZZ_CHECK(gArincFirmwareState.load() == 0);
            FUZZ_CHECK(arinc.hasFirmwareImage() == model.loaded);
        }
    }

    // The transfer.
    const auto imageBytes = in.bytes(in.u16());
    const std::string image(reinterpret_cast<const char*>(imageBytes.data()), imageBytes.size());
    const auto replies = in.rest();
    host::ManualClock clock;
    ScriptedLink linkPort(replies);
    const int state = sendArincFirmwareLines(&linkPort, linkPort, imageBytes.data(),
                                             static_cast<std::uint32_t>(imageBytes.size()));
    const TransferModel expected = modelTransfer(image, replies);
    FUZZ_CHECK(state == expected.state);
    FUZZ_CHECK(linkPort.sent == expected.sent);
    FUZZ_CHECK(linkPort.readTimeout() == 1000);
    const float progress = gArincFirmwareProgress.load();
    FUZZ_CHECK(progress >= 0.0f && progress <= 1.0f);
    if (state == 5 && !image.empty()) FUZZ_CHECK(progress == 1.0f);
    return 0;
}
