#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/picture.h"
#include "support/golden.h"
#include "tools/widgetcard/widget_card.h"

#include <gtest/gtest.h>

namespace {

// The reviewed card of the engine page's widgets, in both blink phases: an unacknowledged dial
// alarm and a CHT number flash, and the trend span's TIME box blinks.
TEST(EngineWidgetCard, MatchesTheReviewedPictures)
{
    auto picture = host::Picture::makeRgb32(widgetcard::kWidth, widgetcard::kHeight);
    host::DrawContext dc(picture);
    createGdiResources(dc);
    widgetcard::drawEngineWidgetCard(dc, true);
    EXPECT_TRUE(golden::matches(picture->view(), "engine/widget-card-blink-on"));
    widgetcard::drawEngineWidgetCard(dc, false);
    EXPECT_TRUE(golden::matches(picture->view(), "engine/widget-card-blink-off"));
    deleteGdiResources();
}

}  // namespace
