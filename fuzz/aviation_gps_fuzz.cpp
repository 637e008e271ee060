// The aviation-format reader of GPS1 over arbitrary bytes, on the manual clock.
//
// Input: the whole input is the stream, read block by block until it ends (the end is a failed
// read, so a block cut short is published as gathered).
// Checked: the route stays within its capacity with its active index inside it and every kind
// 0 to 5; a published position is within 90 / 180 degrees; the error count rises by at most the
// number of bytes read; then one sound block read after the stream is published whole (valid
// position, its latitude, ground speed, the destination of its 'K' record), so no garbage leaves
// the reader unable to read.
// fuzz-max-len: 4096

#include "fuzz_support.h"
#include "gps_fuzz_support.h"

#include "io/autopilot_gps_writer.h"
#include "sensors/aviation_reader.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_state.h"
#include "settings/navigation_settings.h"

#include "host/time.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

class BytesSource final : public AviationByteSource {
public:
    BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool next(std::uint8_t& byte) override
    {
        if (at_ >= size_) return false;
        byte = data_[at_++];
        return true;
    }
    std::size_t read() const { return at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void checkRecords(GpsReceiver& r)
{
    std::lock_guard lock(r.recordMutex);
    const int last = r.route.lastIndex();
    FUZZ_CHECK(last >= -1 && last < 100);
    FUZZ_CHECK(r.route.activeIndex() >= -1 && r.route.activeIndex() <= last);
    int positioned = 0;
    RouteWaypoint w;
    for (int i = -1; r.route.nextWaypoint(i, w);) {
        FUZZ_CHECK(w.kind <= 5);
        if (w.hasPosition) {
            ++positioned;
            FUZZ_CHECK(std::fabs(w.lat) <= 90.0f);
            FUZZ_CHECK(std::fabs(w.lon) <= 180.0f);
        }
    }
    FUZZ_CHECK(positioned == r.route.positionedCount());
    FUZZ_CHECK(std::fabs(r.nav.latitude) <= 90.0f && std::fabs(r.nav.longitude) <= 180.0f);
    FUZZ_CHECK(r.nav.track >= 0.0f && r.nav.track <= 360.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(50000);
    static AutopilotGpsWriter writer;
    GpsReceiver& receiver = fuzz::gps1Receiver(writer);
    AviationReader reader(receiver);

    clock.advance(1000);
    const std::uint32_t errors = gAviationFormatErrors.load();
    BytesSource source(data, size);
    while (reader.readBlock(source)) {
    }
    FUZZ_CHECK(gAviationFormatErrors.load() - errors <= source.read());
    checkRecords(receiver);

    const std::string sound = "\x02QE152\rAN 47 2700\rBW 122 1860\rD120\rT---------\rKKPAE\r\x03";
    clock.advance(1000);
    BytesSource after(reinterpret_cast<const std::uint8_t*>(sound.data()), sound.size());
    while (reader.readBlock(after)) {
    }
    checkRecords(receiver);
    const GpsNavRecord nav = copyGpsNav(&receiver.nav);
    const GpsWaypoint leg = copyGpsWaypoint(&receiver.waypoint);
    FUZZ_CHECK(nav.valid);
    FUZZ_CHECK(std::fabs(nav.latitude - 47.45f) < 1e-4f);
    FUZZ_CHECK(nav.groundSpeed == 120.0f);
    FUZZ_CHECK(std::strcmp(leg.destination.text, "KPAE") == 0);
    return 0;
}
