// The carbon-monoxide detector's sentence parser over arbitrary bytes, read in pieces of the
// sizes the input picks.
//
// Input: the first byte picks the read size (1..128); the rest is the stream.
// Checked: every sentence reported is exactly the last bytes read (written back in its fixed
// layout: a unit record from its 'H', any other sentence from its '$'), carries the number of
// fields of its kind and values within their fields; the link fed the same stream in pieces stores
// the values of the last sentence of each kind; a broken sentence afterwards changes nothing, and
// a good one after it is stored.
// fuzz-max-len: 4096

#include "fuzz_support.h"

#include "io/co_guardian_link.h"
#include "io/co_sentence_parser.h"

#include "host/time.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool flag(std::int32_t v) { return v == 0 || v == 1; }
bool within(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// The sentence in its layout, or "" when its values do not fit the layout.
std::string encode(const CoSentence& s)
{
    const std::int32_t* f = s.fields;
    char b[64] = {};
    switch (s.kind) {
    case CoSentenceKind::Co:
        if (s.fieldCount != 3 || !flag(f[0]) || !flag(f[1]) || !within(f[2], 0, 999)) return "";
        std::snprintf(b, sizeof b, "$PCOG452CO %d%d%03d\r\n", f[0], f[1], f[2]);
        break;
    case CoSentenceKind::Cp:
        if (s.fieldCount != 2 || !flag(f[0]) || !within(f[1], -9999, 99999)) return "";
        if (f[1] == 0) {
            // "-0000" and "00000" both read 0.
            std::snprintf(b, sizeof b, "$PCOG452CP %d~0000\r\n", f[0]);
        } else if (f[1] < 0) {
            std::snprintf(b, sizeof b, "$PCOG452CP %d-%04d\r\n", f[0], -f[1]);
        } else {
            std::snprintf(b, sizeof b, "$PCOG452CP %d%05d\r\n", f[0], f[1]);
        }
        break;
    case CoSentenceKind::Ct:
        if (s.fieldCount != 2 || !within(f[0], -999, 999) || !within(f[1], -999, 999)) return "";
        // "-000" and "+000" both read 0: compare the magnitudes only, the sign separately below.
        std::snprintf(b, sizeof b, "$PCOG452CT ?%03d?%03d\r\n", f[0] < 0 ? -f[0] : f[0], f[1] < 0 ? -f[1] : f[1]);
        break;
    case CoSentenceKind::Sn:
        if (s.fieldCount != 2 || !within(f[0], 0, 999) || !within(f[1], 0, 999999)) return "";
        std::snprintf(b, sizeof b, "$PCOG452SN %03d %06d\r\n", f[0], f[1]);
        break;
    case CoSentenceKind::Sw:
        if (s.fieldCount != 2 || !within(f[0], 0, 9) || !within(f[1], 0, 99)) return "";
        std::snprintf(b, sizeof b, "$PCOG452SW %d.%02d\r\n", f[0], f[1]);
        break;
    case CoSentenceKind::Unit: {
        if (s.fieldCount != 13 || (s.unit != 1 && s.unit != 2)) return "";
        for (int i = 0; i < 5; ++i)
            if (!flag(f[i])) return "";
        for (int i = 5; i < 12; ++i)
            if (!within(f[i], 0, 999)) return "";
        if (!within(f[12], 0, 9999)) return "";
        std::snprintf(b, sizeof b, "H%d %d%d%d%d%d%03d%03d%03d%03d%03d%03d%03d%04d\r\n", s.unit, f[0], f[1], f[2], f[3],
                      f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12]);
        break;
    }
    }
    return b;
}

// The last stored sentence of each kind, as the link must hold it.
struct Expected {
    bool co = false, cp = false, ct = false, unit[2] = {false, false};
    CoSentence last[6];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    fuzz::Input in(data, size);
    const std::size_t chunk = 1 + in.byte() % 128;
    const std::span<const std::uint8_t> stream = in.rest();

    // The parser byte by byte, each report checked against the bytes just read.
    CoSentenceParser parser;
    Expected want;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        if (!parser.push(stream[i])) continue;
        const CoSentence& s = parser.sentence();
        const std::string text = encode(s);
        FUZZ_CHECK(!text.empty());
        FUZZ_CHECK(text.size() <= i + 1);
        const std::uint8_t* tail = stream.data() + i + 1 - text.size();
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (text[k] == '?') {
                FUZZ_CHECK(tail[k] == '+' || tail[k] == '-');
            } else if (text[k] == '~') {
                FUZZ_CHECK(tail[k] == '0' || tail[k] == '-');
            } else {
                FUZZ_CHECK(tail[k] == static_cast<std::uint8_t>(text[k]));
            }
        }
        if (s.kind == CoSentenceKind::Ct) {
            // A negative value came with '-'.
            if (s.fields[0] < 0) FUZZ_CHECK(tail[11] == '-');
            if (s.fields[1] < 0) FUZZ_CHECK(tail[15] == '-');
        }
        want.last[static_cast<int>(s.kind)] = s;
        if (s.kind == CoSentenceKind::Co) want.co = true;
        if (s.kind == CoSentenceKind::Cp) want.cp = true;
        if (s.kind == CoSentenceKind::Ct) want.ct = true;
        if (s.kind == CoSentenceKind::Unit) want.unit[s.unit - 1] = true;
    }

    // The link fed the same stream in pieces holds the last of each kind.
    CoGuardianLink link;
    for (std::size_t i = 0; i < stream.size(); i += chunk)
        link.receive(stream.data() + i, std::min(chunk, stream.size() - i), nullptr);
    const CoSentence& co = want.last[static_cast<int>(CoSentenceKind::Co)];
    if (want.co) {
        FUZZ_CHECK(link.coTick.load() != 0);
        FUZZ_CHECK(link.coUnitFailed.load() == static_cast<std::uint32_t>(co.fields[0]));
        FUZZ_CHECK(link.coAlarm.load() == static_cast<std::uint32_t>(co.fields[1]));
        FUZZ_CHECK(link.coPpm.load() == static_cast<std::uint32_t>(co.fields[2]));
    } else {
        FUZZ_CHECK(link.coTick.load() == 0 && link.coPpm.load() == 0);
    }
    if (want.cp) FUZZ_CHECK(link.cabinAltitudeFt.load() == want.last[static_cast<int>(CoSentenceKind::Cp)].fields[1]);
    if (want.ct) FUZZ_CHECK(link.temperatureC[1].load() == want.last[static_cast<int>(CoSentenceKind::Ct)].fields[1]);
    for (int u = 0; u < 2; ++u) {
        FUZZ_CHECK((link.lgTick[u].load() != 0) == want.unit[u]);
        FUZZ_CHECK(link.lgPid[u].load() <= 9999);
    }

    // A broken sentence changes nothing; a good one after it is stored.
    const std::uint32_t ppm = link.coPpm.load();
    const std::uint32_t alarm = link.coAlarm.load();
    const std::string bad = "$PCOG452CO 01A35\r\n";
    link.receive(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), nullptr);
    FUZZ_CHECK(link.coPpm.load() == ppm && link.coAlarm.load() == alarm);
    const std::string good = "$PCOG452CO 10777\r\n";
    link.receive(reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), nullptr);
    FUZZ_CHECK(link.coPpm.load() == 777 && link.coUnitFailed.load() == 1 && link.coAlarm.load() == 0);
    return 0;
}
