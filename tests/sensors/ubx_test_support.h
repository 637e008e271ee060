#pragma once
// UBX frames built here from the published layout (0xB5 0x62, class, id, u16 length, payload,
// 8-bit Fletcher CK_A CK_B over class..payload), little-endian payload writers, and a GpsReceiver
// that records the handler calls instead of acting on them.

#include "sensors/gps_receiver.h"
#include "sensors/ubx_parser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ubxtest {

using Bytes = std::vector<std::uint8_t>;

// A frame's bytes from the sync characters on, with the Fletcher check over class to payload added.
inline Bytes withChecksum(Bytes f)
{
    std::uint8_t a = 0, b = 0;
    for (std::size_t i = 2; i < f.size(); ++i) {
        a = static_cast<std::uint8_t>(a + f[i]);
        b = static_cast<std::uint8_t>(b + a);
    }
    f.push_back(a);
    f.push_back(b);
    return f;
}

inline Bytes frame(std::uint8_t cls, std::uint8_t id, const Bytes& payload, std::size_t declared)
{
    Bytes f{0xB5, 0x62, cls, id, static_cast<std::uint8_t>(declared & 0xFF),
            static_cast<std::uint8_t>((declared >> 8) & 0xFF)};
    f.insert(f.end(), payload.begin(), payload.end());
    return withChecksum(std::move(f));
}

inline Bytes frame(std::uint8_t cls, std::uint8_t id, const Bytes& payload)
{
    return frame(cls, id, payload, payload.size());
}

// A payload of n zero bytes with little-endian writers.
struct Payload {
    explicit Payload(std::size_t n) : bytes(n, 0) {}
    Payload& u8(std::size_t at, std::uint8_t v)
    {
        bytes.at(at) = v;
        return *this;
    }
    Payload& u16(std::size_t at, std::uint16_t v)
    {
        u8(at, static_cast<std::uint8_t>(v)), u8(at + 1, static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Payload& u32(std::size_t at, std::uint32_t v)
    {
        u16(at, static_cast<std::uint16_t>(v)), u16(at + 2, static_cast<std::uint16_t>(v >> 16));
        return *this;
    }
    Payload& i32(std::size_t at, std::int32_t v) { return u32(at, static_cast<std::uint32_t>(v)); }
    Payload& text(std::size_t at, const std::string& s)
    {
        for (std::size_t i = 0; i < s.size(); ++i) u8(at + i, static_cast<std::uint8_t>(s[i]));
        return *this;
    }
    Bytes bytes;
};

struct Call {
    std::string name;
    Bytes record;          // the decoded record as handed over
    unsigned errors = 0;   // onUbxFrameResult
    unsigned declared = 0;
};

// Side 0 (it uses the GPS1 records' references but never writes them).
class RecordingReceiver : public GpsReceiver {
public:
    RecordingReceiver() : GpsReceiver(0) {}
    std::vector<Call> calls;

    std::vector<Call> handled() const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.name != "result") out.push_back(c);
        return out;
    }
    std::vector<Call> results() const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.name == "result") out.push_back(c);
        return out;
    }

    void onUbxFrameResult(unsigned errors, unsigned declared) override
    {
        calls.push_back({"result", {}, errors, declared});
    }
#define UBXTEST_RECORD(fn, label) \
    void fn(const UbxRecord& r) override { calls.push_back({label, Bytes(r.data(), r.data() + r.size()), 0, 0}); }
    UBXTEST_RECORD(onNavTimeUtc, "NAV-TIMEUTC")
    UBXTEST_RECORD(onNavPosLlh, "NAV-POSLLH")
    UBXTEST_RECORD(onNavStatus, "NAV-STATUS")
    UBXTEST_RECORD(onNavDop, "NAV-DOP")
    UBXTEST_RECORD(onNavVelNed, "NAV-VELNED")
    UBXTEST_RECORD(onNavSol, "NAV-SOL")
    UBXTEST_RECORD(onNavSvInfo, "NAV-SVINFO")
    UBXTEST_RECORD(onNavSbas, "NAV-SBAS")
    UBXTEST_RECORD(onCfgPrt, "CFG-PRT")
    UBXTEST_RECORD(onCfgRate, "CFG-RATE")
    UBXTEST_RECORD(onCfgNav2, "CFG-NAV2")
    UBXTEST_RECORD(onCfgSbas, "CFG-SBAS")
    UBXTEST_RECORD(onCfgMsg, "CFG-MSG")
    UBXTEST_RECORD(onAck, "ACK")
    UBXTEST_RECORD(onMonSchd, "MON-SCHD")
    UBXTEST_RECORD(onMonIo, "MON-IO")
    UBXTEST_RECORD(onMonTxBuf, "MON-TXBUF")
    UBXTEST_RECORD(onMonVer, "MON-VER")
#undef UBXTEST_RECORD
};

}  // namespace ubxtest
