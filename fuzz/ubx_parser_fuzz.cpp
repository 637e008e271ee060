// The UBX recogniser of GPS1 and its handlers over arbitrary bytes, on the manual clock.
//
// Input: the first byte chooses the block size (1-256); the rest is fed in blocks of that size.
// Checked: every record handed to a handler lies within the recogniser's record and has the size
// of its message; no frame is reported longer than 65535; the satellite table keeps at most 32
// entries; and after the input and 65544 zero bytes (longer than any frame) a good ACK frame is
// recognised and handled exactly once.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "sensors/ubx_parser.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

#include "host/time.h"

#include <memory>
#include <vector>

namespace {

class CheckingReceiver : public GpsReceiver {
public:
    CheckingReceiver() : GpsReceiver(0) {}
    int acks = 0;
    int results = 0;

    void onUbxFrameResult(unsigned errors, unsigned declared) override
    {
        FUZZ_CHECK(declared <= 65535 && errors <= 3);
        ++results;
        GpsReceiver::onUbxFrameResult(errors, declared);
    }
    void onAck(const UbxRecord& r) override
    {
        FUZZ_CHECK(r.size() == 6 && r.u32(0) <= 1);
        ++acks;
        GpsReceiver::onAck(r);
    }
    void onNavSvInfo(const UbxRecord& r) override
    {
        FUZZ_CHECK(r.size() == ubx::kSvInfoHeader + ubx::kSvInfoChannel * r.u8(4));
        FUZZ_CHECK(r.size() <= ubx::kRecordSize);
        GpsReceiver::onNavSvInfo(r);
        std::lock_guard lock(recordMutex);
        FUZZ_CHECK(satellites.inView <= kGpsSatelliteSlots);
    }
    void onCfgNav2(const UbxRecord& r) override
    {
        FUZZ_CHECK(r.size() == ubx::kNavEngineSettingsSize);
        GpsReceiver::onCfgNav2(r);
    }
    void onMonVer(const UbxRecord& r) override
    {
        FUZZ_CHECK(r.size() == ubx::kVersionSize && r.u8(29) == 0 && r.u8(39) == 0);
        GpsReceiver::onMonVer(r);
        const UbxMonitor m = ubxMonitor();
        bool ended = false;
        for (char c : m.version) ended = ended || c == '\0';
        FUZZ_CHECK(ended);
    }
    void onMonIo(const UbxRecord& r) override
    {
        FUZZ_CHECK(r.size() == 80);
        GpsReceiver::onMonIo(r);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    static bool started = false;
    if (!started) {
        gPositionSource = 0;
        gVirtualGps2 = 0;
        initGps();
        started = true;
    }
    static CheckingReceiver receiver;
    UbxParser parser(receiver);
    clock.advance(250);

    fuzz::Input input(data, size);
    const std::size_t block = static_cast<std::size_t>(input.byte()) + 1;
    while (!input.empty()) {
        const auto run = input.bytes(block);
        parser.parse(run.data(), run.size());
    }
    static const std::vector<std::uint8_t> zeros(65544, 0);
    parser.parse(zeros.data(), zeros.size());
    const int acks = receiver.acks;
    const int results = receiver.results;
    static const std::uint8_t ack[] = {0xB5, 0x62, 0x05, 0x01, 0x02, 0x00, 0x06, 0x08, 0x16, 0x3F};
    parser.parse(ack, sizeof ack);
    FUZZ_CHECK(receiver.acks == acks + 1 && receiver.results == results + 1);
    return 0;
}
