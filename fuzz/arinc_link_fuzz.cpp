// The ARINC module link's receive side (ARINC::receiveLinkBytes) over arbitrary link bytes,
// against a model of the link format written here: channel in bits 7-5; channel 0 auxiliary
// data as nibble pairs (a low nibble without its high one is dropped), kept in a 128-byte ring
// that counts the rest as overflow; channels 2 and 3 a checksum header and four word bytes
// whatever their top bits; channel 7 a version report (six bytes), flag report (two) or status
// byte (one); everything else ignored at the start of a message. Channel-6 bytes at the start of
// a message (the boot-loader handshake, which reads the image file and pauses) are left out here:
// fuzz/arinc_boot_fuzz.cpp covers them.
//
// Input: runs of [length, link bytes]; after each run the auxiliary port is read empty and the
// counters, the status flag counts and the version are compared with the model. Received words
// go through the label decoder, which must stay within its tables.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "io/arinc.h"
#include "io/arinc_word.h"

#include <deque>
#include <vector>

namespace {

struct Model {
    // Auxiliary channel.
    bool pending = false;
    std::uint8_t high = 0;
    std::deque<std::uint8_t> held;
    std::uint32_t received = 0;
    std::uint32_t overflow = 0;
    // Messages.
    std::uint8_t message[8] = {};
    std::uint32_t length = 0;
    std::uint32_t wanted = 0;
    std::uint32_t good[2] = {};
    std::uint32_t bad[2] = {};
    std::uint32_t decoded[2] = {};
    std::uint32_t flags[2][8] = {};
    bool known = false;
    std::uint16_t version = 0;

    static unsigned bcd(std::uint8_t b) { return (b >> 4) * 10u + (b & 15u); }

    void complete()
    {
        const unsigned channel = message[0] >> 5;
        if (channel == 2 || channel == 3) {
            const int r = channel == 2 ? 0 : 1;
            if (((message[1] + message[2] + message[3] + message[4]) & 31u) != (message[0] & 31u)) {
                ++bad[r];
                return;
            }
            ++good[r];
            if ((message[3] & 1) == 0) ++decoded[r];  // module bit 8: the parity-error flag
            return;
        }
        switch (message[0] & 31) {
        case 0: {
            const unsigned v = static_cast<unsigned>(message[1]) << 8 | message[2];
            const unsigned month = bcd(message[3]), day = bcd(message[4]);
            const unsigned year = bcd(message[5]) * 100 + bcd(message[6]);
            known = v != 0 && year >= 2003 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
            version = static_cast<std::uint16_t>(v);
            break;
        }
        case 1:
            for (int n = 0; n < 8; ++n) {
                flags[0][n] += (message[1] >> n) & 1u;
                flags[1][n] += (message[2] >> n) & 1u;
            }
            break;
        default: break;
        }
    }

    void feed(std::uint8_t b)
    {
        if (wanted != 0) {
            message[length++] = b;
            if (length == wanted) {
                wanted = 0;
                complete();
            }
            return;
        }
        const unsigned channel = b >> 5;
        const std::uint8_t payload = b & 31;
        if (channel == 0) {
            if (payload & 0x10) {
                pending = true;
                high = static_cast<std::uint8_t>(payload << 4);
            } else {
                if (pending) {
                    ++received;
                    if (held.size() >= 128) {
                        ++overflow;
                    } else {
                        held.push_back(static_cast<std::uint8_t>(high | payload));
                    }
                }
                pending = false;
            }
        } else if (channel == 2 || channel == 3) {
            message[0] = b;
            length = 1;
            wanted = 5;
        } else if (channel == 7 && payload <= 3) {
            if (payload == 0) known = false;
            message[0] = b;
            length = 1;
            wanted = payload == 0 ? 7 : payload == 1 ? 3 : 2;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (auto& c : gArincBadChecksums) c = 0;
    for (auto& row : gArincStatusFlagCounts)
        for (auto& c : row) c = 0;
    ARINC arinc;
    FUZZ_CHECK(arinc.startInput());
    arinc.setReadTimeout(0);
    Model model;
    fuzz::Input in(data, size);
    while (!in.empty()) {
        std::vector<std::uint8_t> run;
        for (std::uint8_t b : in.bytes(in.byte())) {
            if (model.wanted == 0 && (b >> 5) == 6) continue;
            run.push_back(b);
            model.feed(b);
        }
        arinc.receiveLinkBytes(run.data(), static_cast<std::uint32_t>(run.size()));

        std::uint8_t buffer[200];
        std::uint32_t count = 0;
        FUZZ_CHECK(arinc.read(buffer, sizeof buffer, count));
        FUZZ_CHECK(count == model.held.size());
        for (std::uint32_t i = 0; i < count; ++i) FUZZ_CHECK(buffer[i] == model.held[i]);
        model.held.clear();
        FUZZ_CHECK(arinc.receivedCount() == model.received);
        FUZZ_CHECK(arinc.overflowCount() == model.overflow);
        for (int r = 0; r < 2; ++r) {
            FUZZ_CHECK(arinc.goodWordCount(r) == model.good[r]);
            FUZZ_CHECK(arinc.decodedWordCount(r) == model.decoded[r]);
            FUZZ_CHECK(gArincBadChecksums[r].load() == model.bad[r]);
            for (int n = 0; n < 8; ++n) FUZZ_CHECK(gArincStatusFlagCounts[r][n].load() == model.flags[r][n]);
        }
        std::uint16_t version = 0;
        FUZZ_CHECK(arinc.getVersion(version) == model.known);
        if (model.known) FUZZ_CHECK(version == model.version);
    }
    return 0;
}
