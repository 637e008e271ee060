#pragma once
// The "Pitch Trim Calibration" page: START CAL runs the pitch servo at a reduced torque while the
// pilot moves the stick through the trim range; the highest and lowest positions the servo reports
// become "Servo Pitch Trim Max" (1008) and "Servo Pitch Trim Min" (1009). A vertical scale shows
// the trim now between the stored limits.

#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include "host/geometry.h"

#include <optional>

class PitchTrimCalibrationPage : public SetupListPage {
public:
    // Makes the two limit items and registers their list with gSettingsStore (when there is one).
    PitchTrimCalibrationPage(int left, int top, int right, int bottom);

    // Remembers the page to return to and shows EXIT and START CAL.
    void activate() override;
    // Ends the calibration run and puts the pitch torque back.
    void deactivate() override;
    void draw(host::DrawContext& dc) override;

    IntegerItem* maxItem() const { return max_; }
    IntegerItem* minItem() const { return min_; }

    // The marker's y for trim position p and centre c between the scale's top, middle and bottom
    // ticks, or none.
    static std::optional<int> markerY(int p, int c, int max, int min, int top, int middle, int bottom);

private:
    IntegerItem* max_;
    IntegerItem* min_;
};
