#pragma once
// A record of a drawing context's calls, for tests: each drawing call with its arguments and the
// pen, brush, font, colours, background mode and clip selected when it was made. Attaching a
// recorder does not stop the drawing.

#include "host/brush.h"
#include "host/font.h"
#include "host/geometry.h"
#include "host/pen.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class BackgroundMode { Opaque, Transparent };

struct DrawCall {
    // The call: "line", "polyline", "polygon", "rectangle", "ellipse", "fillWithBrush", "plot",
    // "fillArea", "fillSolid", "copy", "copyKeyed", "drawTextInRect", "drawTextAt".
    std::string name;
    // Its numbers in the order of the call's parameters (points as x, y; rectangles as left, top,
    // right, bottom; colours and flags as numbers).
    std::vector<long long> args;
    std::wstring text;  // text calls only
    PenRef pen;
    BrushRef brush;  // the brush the call fills with (the selected one unless the call names one)
    FontRef font;
    Colour textColour = 0;
    Colour backgroundColour = 0;
    BackgroundMode backgroundMode = BackgroundMode::Opaque;
    std::optional<Rect> clip;

    // "name(a, b, ...)" with the text in quotes when there is some, e.g. rectangle(0, 0, 10, 5).
    std::string summary() const;
};

class DrawRecorder {
public:
    void add(DrawCall call);
    std::vector<DrawCall> calls() const;
    // The summaries of all calls, one a line.
    std::string summaries() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<DrawCall> calls_;
};

}  // namespace host
