#pragma once
// "GPS Status" of the Display Unit Maintenance page: both receivers in one line
// ("GPS1:OK GPS2:FAIL (page)"); the knob opens the GPS status page.

#include "host/time.h"
#include "settings/read_only_item.h"

#include <string>

class GpsStatusItem : public ReadOnlyItem {
public:
    using ReadOnlyItem::ReadOnlyItem;

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void increment() override;
    int select() override;

    // The line at tick now.
    static std::wstring statusLine(host::Tick now);
};
