#pragma once
// The flap and trim position widgets beside the flight display's airspeed tape. Not built yet:
// each keeps its rectangle and orientation and draws nothing.

#include "host/geometry.h"

namespace host { class DrawContext; }

class PositionIndicatorWidget {
public:
    PositionIndicatorWidget(const host::Rect& area, int orientation) : area_(area), orientation_(orientation) {}
    virtual ~PositionIndicatorWidget() = default;
    void move(const host::Rect& area) { area_ = area; }
    const host::Rect& area() const { return area_; }
    int orientation() const { return orientation_; }
    // Draws the widget (nothing yet).
    void draw(host::DrawContext&) const {}

private:
    host::Rect area_;
    int orientation_;
};

class FlapIndicator : public PositionIndicatorWidget { using PositionIndicatorWidget::PositionIndicatorWidget; };
class AileronTrimIndicator : public PositionIndicatorWidget { using PositionIndicatorWidget::PositionIndicatorWidget; };
class ElevatorTrimIndicator : public PositionIndicatorWidget { using PositionIndicatorWidget::PositionIndicatorWidget; };
class RudderTrimIndicator : public PositionIndicatorWidget { using PositionIndicatorWidget::PositionIndicatorWidget; };
