// The radios' "$PMRR" parser over arbitrary bytes, read in pieces of the sizes the input picks.
//
// Input: the first byte picks the read size (1..64); the rest is the stream.
// Checked: every message reported came from a sentence of at most 64 bytes that begins "$PMRR"
// and whose checksum characters match the sum of its number and payload; its values lie in the
// ranges of its message; and a radio fed the same stream, then a NAV-data sentence with a wrong
// checksum, counts exactly one more bad checksum and changes none of its NAV values.
// fuzz-max-len: 2048

#include "fuzz_support.h"

#include "io/radio_link.h"
#include "io/radio_sentence.h"

#include "host/time.h"

#include <cstring>
#include <string>

namespace {

bool identOk(const char* id)
{
    const std::size_t n = strnlen(id, 6);
    if (n > 5) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = id[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
    }
    return n == 0 || id[n - 1] != ' ';
}

bool comOk(int kHz) { return (kHz >= 118000 && kHz <= 136975) || (kHz >= 162000 && kHz <= 162975); }
bool navOk(int kHz) { return kHz >= 108000 && kHz <= 117975; }

class CheckingSink : public RadioSentenceSink {
public:
    void onRadioMessage(const RadioMessage& m) override
    {
        FUZZ_CHECK(radio_sentence::payloadLength(m.number) >= 0);
        FUZZ_CHECK(m.cdi >= -128 && m.cdi <= 127);
        FUZZ_CHECK(m.vdi >= -127 && m.vdi <= 128);
        FUZZ_CHECK(m.navFlags >= 0 && m.navFlags <= 255);
        FUZZ_CHECK(m.value >= 0 && m.value <= 9999);
        FUZZ_CHECK(identOk(m.ident));
        if (m.number == 1 || m.number == 35) FUZZ_CHECK(comOk(m.active) && comOk(m.standby));
        if (m.number == 28) FUZZ_CHECK(navOk(m.active) && navOk(m.standby));
        ++messages;
    }
    void onRadioBadChecksum() override {}
    void onRadioSentenceEnd(const std::uint8_t* bytes, std::size_t count) override
    {
        FUZZ_CHECK(count >= 10 && count <= RadioSentenceParser::kSentenceMax);
        FUZZ_CHECK(std::memcmp(bytes, "$PMRR", 5) == 0);
        // The checksum characters end the sentence, or CR and one more byte follow them.
        const std::size_t end = bytes[count - 2] == '\r' ? count - 2 : count;
        FUZZ_CHECK(end >= 10);
        unsigned sum = 0;
        for (std::size_t i = 6; i < end - 2; ++i) sum += bytes[i];
        FUZZ_CHECK(bytes[end - 2] == 0x30 + ((sum >> 4) & 0x0F));
        FUZZ_CHECK(bytes[end - 1] == 0x30 + (sum & 0x0F));
        ++ended;
    }
    int messages = 0;
    int ended = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    fuzz::Input in(data, size);
    const std::size_t chunk = 1 + in.byte() % 64;
    const std::span<const std::uint8_t> stream = in.rest();

    RadioSentenceParser parser;
    CheckingSink sink;
    RadioLink link(0);
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - i);
        parser.feed(stream.data() + i, n, sink);
        link.receive(stream.data() + i, n, nullptr);
    }
    FUZZ_CHECK(sink.ended <= sink.messages);

    int cdi = 0, vdi = 0, flags = 0;
    const bool cdiValid = link.getCdi(cdi);
    const bool vdiValid = link.getVdi(vdi);
    link.getNavFlags(flags);
    const std::uint32_t bad = link.badChecksums();
    // Message 21 with CDI 0x7F: the sum of "217?0000" is 0x99, so "5<" is wrong.
    const std::string wrong = "\r\n$PMRRV217?00005<\r\n";
    link.receive(reinterpret_cast<const std::uint8_t*>(wrong.data()), wrong.size(), nullptr);
    FUZZ_CHECK(link.badChecksums() == bad + 1);
    int cdi2 = 0, vdi2 = 0, flags2 = 0;
    FUZZ_CHECK(link.getCdi(cdi2) == cdiValid && cdi2 == cdi);
    FUZZ_CHECK(link.getVdi(vdi2) == vdiValid && vdi2 == vdi);
    link.getNavFlags(flags2);
    FUZZ_CHECK(flags2 == flags);
    return 0;
}
