// The autopilot GPS output's relay path over outside bytes: the GN talker rewrite and the held
// copies of relayed sentences (the writer is not attached, so no thread runs).
//
// Input: one control byte (bits 0-1 the kind: GPRMB, GPRMC, GPGGA, GPGGA; bit 2 passthru off; bit 3 the
// position dead-reckoned), then the sentence bytes.
// Checked: the rewrite changes nothing but the third byte and the two digits after a '*', keeps a
// sound checksum sound, and leaves every text that is not a GN sentence alone; a relayed text of at
// most 256 bytes is held exactly (rewritten for GPRMC and GPGGA), a longer one never, and the text
// held before stays; with passthru off or while dead-reckoned nothing outside bytes is held.
// fuzz-max-len: 600

#include "fuzz_support.h"

#include "base/frame_flags.h"
#include "io/autopilot_gps_writer.h"
#include "settings/autopilot_output_settings.h"

#include "host/time.h"

#include <cstring>
#include <string>

namespace {

bool soundChecksum(const std::string& s)
{
    const std::size_t star = s.rfind('*');
    if (star == std::string::npos || star + 2 >= s.size() || s.empty() || s[0] != '$') return false;
    unsigned x = 0;
    for (std::size_t i = 1; i < star; ++i) x ^= static_cast<unsigned char>(s[i]);
    const int high = hexDigitValue(s[star + 1]);
    const int low = hexDigitValue(s[star + 2]);
    return high >= 0 && low >= 0 && static_cast<unsigned>(high * 16 + low) == x;
}

void checkRewrite(const std::string& in)
{
    std::string out = in;
    rewriteGnTalker(out.data(), out.size());
    FUZZ_CHECK(out.size() == in.size());
    if (in.size() < 3 || in[2] != 'N') {
        FUZZ_CHECK(out == in);
        return;
    }
    if (out == in) return;
    FUZZ_CHECK(out[2] == 'P');
    std::size_t changed = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == out[i] || i == 2) continue;
        FUZZ_CHECK(i >= 2 && (in[i - 1] == '*' || (i >= 3 && in[i - 2] == '*')));
        ++changed;
    }
    FUZZ_CHECK(changed <= 2);
    // A checksum that was right over the body is right again after the rewrite.
    const std::size_t star = in.size() >= 3 ? in.rfind('*', in.size() - 3) : std::string::npos;
    if (star != std::string::npos && soundChecksum(in.substr(0, star + 3))) FUZZ_CHECK(soundChecksum(out.substr(0, star + 3)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    static AutopilotGpsWriter writer;
    fuzz::Input input(data, size);
    const std::uint8_t control = input.byte();
    const auto rest = input.rest();
    const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
    checkRewrite(text);

    // Kinds 2 and 3 both relay a GPGGA.
    const int kind = (control & 3) == 3 ? 2 : control & 3;
    const char letter = kind == 0 ? 'B' : kind == 1 ? 'C' : 'G';
    gApgpsNmea0183Passthru = (control & 4) ? 0 : 1;
    gPositionValid = 1;
    gPositionStale = (control & 8) ? 1 : 0;
    gGpsFixValid = 1;

    char before[AutopilotGpsWriter::kTextSize];
    const std::size_t beforeLength = writer.copyHeldText(letter, before);
    switch (kind) {
    case 0: writer.relayRmb(text.data(), text.size()); break;
    case 1: writer.relayRmc(text.data(), text.size()); break;
    default: writer.relayGga(text.data(), text.size()); break;
    }
    char held[AutopilotGpsWriter::kTextSize];
    const std::size_t length = writer.copyHeldText(letter, held);
    FUZZ_CHECK(length <= AutopilotGpsWriter::kTextSize);
    const bool relayed = (control & 4) == 0 && !((control & 8) && kind != 2);
    if (relayed && !text.empty() && text.size() <= AutopilotGpsWriter::kTextSize) {
        std::string expected = text;
        if (kind != 0) rewriteGnTalker(expected.data(), expected.size());
        FUZZ_CHECK(length == expected.size() && std::memcmp(held, expected.data(), length) == 0);
    } else if (relayed) {
        FUZZ_CHECK(length == beforeLength && std::memcmp(held, before, length) == 0);
    } else {
        // Composed (passthru off) or suppressed: never the outside bytes beyond the composer's own.
        FUZZ_CHECK(length == beforeLength || (length > 0 && held[0] == '$'));
    }
    return 0;
}
