// ADS-B over the display link (type 0x18): reports applied to the receiving display's ADSB object,
// one source unit for the whole run, ownship only in a message long enough, and cut messages.
#include "dulink/du_link.h"
#include "dulink/link_adsb_messages.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/traffic_report.h"
#include "traffic_wx/traffic_store.h"

#include "link_test_ring.h"

#include "host/time.h"

#include <gtest/gtest.h>

namespace {

using namespace linktest;

TrafficReport adsbTarget(std::uint32_t address)
{
    TrafficReport r;
    r.key = address;
    r.latitude = trafficAngleOfDegrees(47.0);
    r.longitude = trafficAngleOfDegrees(8.0);
    r.altitude = 4500;
    r.misc = kTrafficAirborne;
    return r;
}

// [0] 0, [1] ownship flag and traffic count, then the 27-byte reports.
Bytes adsbMessage(std::uint8_t source, const TrafficReport* own, std::initializer_list<std::uint32_t> traffic)
{
    Bytes m = header(source, kLinkAdsbTraffic);
    m.push_back(0);
    m.push_back(static_cast<std::uint8_t>((own ? 1 : 0) | traffic.size() << 1));
    std::uint8_t report[kTrafficReportSize];
    if (own) {
        encodeTrafficReport(report, *own);
        m.insert(m.end(), report, report + sizeof report);
    }
    for (std::uint32_t a : traffic) {
        encodeTrafficReport(report, adsbTarget(a));
        m.insert(m.end(), report, report + sizeof report);
    }
    return m;
}

std::size_t adsbTrafficCount(const ADSB& adsb)
{
    TrafficSnapshot s;
    adsb.snapshotTraffic(s, 0);
    return s.count;
}

class LinkAdsbTest : public ::testing::Test {
protected:
    void SetUp() override { gLinkAdsbSource.store(0); }
    void TearDown() override
    {
        gAdsb = nullptr;
        gLinkAdsbSource.store(0);
    }
    host::ManualClock clock{400000};
};

TEST_F(LinkAdsbTest, FirstSourceOnlyAndReportsThatFit)
{
    ADSB adsb;
    gAdsb = &adsb;
    auto link = makeLink(3);
    const std::size_t before = adsbTrafficCount(adsb);  // the traffic store lives on between tests
    const TrafficReport own = adsbTarget(0xABCDEF);
    Bytes first = adsbMessage(1, &own, {0x111111, 0x222222});
    link->handleMessage(first.data(), first.size());
    EXPECT_EQ(adsbTrafficCount(adsb), before + 2);
    TrafficReport got;
    adsb.copyOwnship(got);
    EXPECT_EQ(got.address(), 0xABCDEFu);

    // A second display's data is ignored from now on.
    Bytes second = adsbMessage(2, nullptr, {0x333333});
    link->handleMessage(second.data(), second.size());
    EXPECT_EQ(adsbTrafficCount(adsb), before + 2);
    EXPECT_EQ(gLinkAdsbSource.load(), 0x100u | 1);

    // A cut message: whole reports only, nothing past the end.
    Bytes cut = adsbMessage(1, nullptr, {0x444444, 0x555555});
    cut.resize(cut.size() - 1);
    link->handleMessage(cut.data(), cut.size());
    EXPECT_EQ(adsbTrafficCount(adsb), before + 3);
    for (std::size_t n = kLinkHeaderSize; n < first.size(); ++n) {
        Bytes part(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n));
        link->handleMessage(part.data(), part.size());
    }
}

TEST_F(LinkAdsbTest, MessageThatIsNotDataTakesNoSource)
{
    ADSB adsb;
    gAdsb = &adsb;
    auto link = makeLink(3);
    const std::size_t before = adsbTrafficCount(adsb);  // the traffic store lives on between tests
    Bytes bad = adsbMessage(2, nullptr, {0x777777});
    bad[4] = 1;
    link->handleMessage(bad.data(), bad.size());
    Bytes tiny = {2, 0xFF, 10, kLinkAdsbTraffic, 0};
    link->handleMessage(tiny.data(), tiny.size());
    EXPECT_EQ(gLinkAdsbSource.load(), 0u);
    EXPECT_EQ(adsbTrafficCount(adsb), before);
    Bytes good = adsbMessage(1, nullptr, {0x666666});
    link->handleMessage(good.data(), good.size());
    EXPECT_EQ(adsbTrafficCount(adsb), before + 1);
}

}  // namespace
