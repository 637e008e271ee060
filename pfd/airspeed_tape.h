#pragma once
// The airspeed tape at the left edge of the flight display (drawAirspeedTape, declared with the
// other flight-display routines in pfd/pfd_drawing.h): bands, labels and ticks, speed bugs,
// pointer and trend vector, the digital speed box and, on page Pfd, the bottom row (selected
// heading, pulse-oximeter rows, pitch-trim request, data boxes); and the upper-left speed box
// (drawSpeedBox). Both run on the UI thread during the frame and only read.

#include "host/geometry.h"

#include <cstddef>
#include <span>

namespace host { class DrawContext; }
struct AirspeedTapeGeometry;

// The colour of the digital speed against the tape's clamped V-speeds: red at or above Vne,
// yellow at or above Vno, red at or below Vs1, white between.
host::Colour airspeedDigitColour(float speed, const AirspeedTapeGeometry& t);

// The rows of the Vs1 and Vso stall marks (screen rows) for a load factor: above 1 g each stall
// speed rises by the square root of the load factor; yVne is the row of the Vne line.
int stallMarkRow(const AirspeedTapeGeometry& t, int yVne, int stallSpeed, int vOffset, float loadFactor);

// What the digital airspeed takes of the picture on page Pfd (fullPage) or the split pages: its
// black box, the widest digits its display size prints from the box's top left (down to their
// baseline) and the three unit letters right of it. Other readouts beside the tape keep clear of it.
host::Rect digitalAirspeedArea(host::DrawContext& dc, bool fullPage);

// The heart-rate and oxygen-saturation rows of the first fresh pulse-oximeter channel (the
// carbon-monoxide detector's two, then the two relayed by the display-unit link), upward from
// bottomY; rowHeight below 1 means the measured text height. text is the formatting buffer.
// Returns false (drawing nothing) when no channel is fresh.
bool drawPulseOximeterFields(host::DrawContext& dc, int bottomY, int rowHeight, std::span<wchar_t> text);
