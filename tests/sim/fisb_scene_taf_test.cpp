// The simulated FIS-B receiver's TAFs: each reads as a forecast of its own, valid 24 hours from
// the hour of issue (also across the end of a month), its change group within that period.

#include "sim/fisb_sim.h"
#include "traffic_wx/report_parsers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct TafReleaser {
    void operator()(TafReport* r) const { TafReport::releaseRef(r); }
};

TEST(FisbSceneTaf, ValidForADayWithTheChangeWithinIt)
{
    struct Case {
        std::uint32_t utc;
        int fromDay, fromHour, toDay, toHour, changeDay, changeHour;
    } const cases[] = {
        {1718366400u, 14, 12, 15, 12, 14, 18},  // 12:00 UTC on 14 June 2024, the sample flights' start
        {1719788400u, 30, 23, 1, 23, 1, 5},     // 23:00 UTC on 30 June 2024
    };
    for (const Case& c : cases) {
        for (const std::string& text : sim::FisbScene::tafTexts(c.utc)) {
            SCOPED_TRACE(text);
            std::unique_ptr<TafReport, TafReleaser> r(TafReport::create());
            r->text = text;
            TafParser parser;
            parser.setReport(r.get());
            ASSERT_EQ(parser.parse(), 0);
            EXPECT_EQ(r->validFromDay, c.fromDay);
            EXPECT_EQ(r->validFromHour, c.fromHour);
            EXPECT_EQ(r->validToDay, c.toDay);
            EXPECT_EQ(r->validToHour, c.toHour);
            ASSERT_EQ(r->groups.size(), 2u);
            EXPECT_EQ(r->groups[1].fromDay, c.changeDay);
            EXPECT_EQ(r->groups[1].fromTime, c.changeHour * 60);
        }
    }
}

}  // namespace
