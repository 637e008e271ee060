#pragma once
// Geometry of the flight display: the records of the airspeed tape, the attitude indicator, the
// heading tape, the altitude tape, the vertical speed scale (full page and split pages) and the
// wind arrows, computed at start-up and again when the layout or a setting shaping them changes;
// the flap and trim widgets beside the airspeed tape.
//
// Pixels of the 400 x 240 back buffer, x to the right and y downward. Clip "regions" are
// rectangles with exclusive right and bottom edges.

#include "host/brush.h"
#include "host/font.h"
#include "host/geometry.h"

#include <array>
#include <atomic>

namespace host { class DrawContext; }
class FlapIndicator;
class AileronTrimIndicator;
class ElevatorTrimIndicator;
class RudderTrimIndicator;

// 0 the full flight-display page (Pfd), 1 the split pages (PfdEngine, PfdMap, PfdHsi).
enum PfdLayoutMode : int { kPfdLayoutFull = 0, kPfdLayoutSplit = 1 };

struct AirspeedTapeGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int vne = 0, vno = 0, vfe = 0, vs1 = 0, vso = 0;  // user speed units, clamped into [minimum, maximum]
    int resolution = 10;                             // "Airspeed resolution": 5 Fine, 10 Coarse
    int labelStep = 20;
    int minimum = 0, maximum = 0;
    int span = 100;
    int referencePercent = 50;
    int height = 0;
    int referenceOffset = 0;  // screen row of the current speed
    float pixelsPerUnit = 0.0f;
    int labelSpacing = 0;
    int firstLabelOffset = 0;
    int firstLabel = 0;
    host::Rect clip{};
    bool hasClip = false;
    int vnoOffset = 0, vfeOffset = 0, vs1Offset = 0, vsoOffset = 0;  // rows below the Vne line
    host::BrushRef red, yellow, white, green;
    int tasBoxWidth = 0, tasBoxHeight = 0;  // "888 TAS" in font 0, + 4
    int speedBoxWidth = 0, speedBoxHeight = 0;  // "888" in font 0, + 4
};

struct AltitudeTapeGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::array<host::FontRef, 4> fonts{};  // fonts 0, 2, 1 and 4
    std::array<host::Rect, 4> digitBoxes{};  // "8" in each of those fonts
    int tickInterval = 100;
    int lowestAltitude = -1000;
    int span = 800;
    int referencePercent = 50;
    int height = 0;
    int referenceOffset = 0;  // screen row of the current altitude
    float pixelsPerFoot = 0.0f;
    int tickSpacing = 0;
    int firstTick = 0;
    host::Rect clip{};
    std::array<host::Point, 3> bugShape{};  // relative to the bug row
    int bugSecondTriangleOffset = 11;
    int digitsWidth = 0, digitsHeight = 0, digitWidth = 0;  // "88888" in font 0
    int sapGsWidth = 0;                                      // "SAP-G/S" in font 0
    int modeTextWidth = 0, modeTextHeight = 0;               // largest mode text in font 10
    int largeDigitsWidth = 0, largeDigitsHeight = 0, largeDigitWidth = 0;  // "88888" in font 1
    host::BrushRef yellow, green;
};

struct HeadingTapeGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int labelStep = 10;  // degrees
    int span = 70;       // degrees across the width
    int percent = 50;
    int width = 0;
    int centreX = 0;
    float pixelsPerDegree = 0.0f;
    float halfSpan = 0.0f;  // degrees
    int tickSpacing = 0;    // 1/1024 pixel
    host::Rect clip{};
};

struct BankTick {
    host::Point inner;
    host::Point outer;
};

struct AttitudeGeometry {
    int centreX = 0, centreY = 0;
    int pixelsPerDegree = 0;  // of pitch
    int pitchRange = 50;      // degrees over the height
    int left = 0, bottom = 0, right = 0, top = 0;
    int bankRadius = 0;
    std::array<BankTick, 10> bankTicks{};  // 30R, 30L, 10R, 20R, 10L, 20L, 45R, 45L, 60R, 60L
    int bankTickPoints = 20;
    host::Rect ladderClip{};
    host::Rect wholeArea{};
    int lateralHysteresis = 0, verticalHysteresis = 0;
    bool split = false;  // the record of the split pages
};

struct VsiGeometry {
    int centreRow = 0;
    int x0 = 0, top = 0, x1 = 0, bottom = 0;
    std::array<std::array<host::Point, 2>, 6> ticks{};
    std::array<host::Point, 2> zeroMark{};
};

struct WindArrowGeometry {
    host::Point anchor{};
    std::array<host::Point, 3> head{};
    std::array<host::Point, 2> shaft{};
    bool map = false;
};

extern std::atomic<int> gPfdLayoutMode;
extern std::atomic<int> gPfdLayoutAhrsFlag;
extern AirspeedTapeGeometry gAirspeedTapeGeometry;
extern AltitudeTapeGeometry gAltitudeTapeGeometry, gAltitudeTapeGeometrySplit;
extern HeadingTapeGeometry gHeadingTapeGeometry, gHeadingTapeGeometrySplit;
extern AttitudeGeometry gAttitudeGeometry, gAttitudeGeometrySplit;
extern VsiGeometry gVsiGeometry, gVsiGeometrySplit;
extern WindArrowGeometry gWindArrowPfd, gWindArrowSplit, gWindArrowMap;

extern FlapIndicator* gFlapIndicator;
extern AileronTrimIndicator* gAileronTrimIndicator;
extern ElevatorTrimIndicator* gElevatorTrimIndicator;
extern RudderTrimIndicator* gRudderTrimIndicator;
extern std::atomic<int> gSideColumnRight;
extern std::atomic<int> gSideWideIndicatorRight;
extern std::atomic<int> gBankScaleSizeUsed;
// Whether the autopilot annunciators form two strips (set by the attitude indicator each frame).
extern std::atomic<int> gApAnnunciatorTwoStrips;

void initPfdGeometry(host::DrawContext& dc);
void layoutPfdTapes(host::DrawContext& dc, int mode, int newAhrsSoftware);
void freePfdTapeRegions();
void computeHeadingTapeGeometry(HeadingTapeGeometry& record);
void computeAltitudeTapeGeometry(host::DrawContext& dc, AltitudeTapeGeometry& record);
void computeAttitudeRegions(host::DrawContext& dc, AttitudeGeometry& record);
void computeAttitudeGeometry(AttitudeGeometry& record);
void computeVsiScaleGeometry(VsiGeometry& record, const AltitudeTapeGeometry& altitude);
void computeWindArrowGeometry(WindArrowGeometry& record);
void layoutPfdSideIndicators();
void drawPfdSideIndicators(host::DrawContext& dc);
// Shut-down: the attitude records' regions.
void freeAttitudeClipRegions();

// The frame's names for these records. It hands the heading, altitude, vertical-speed and wind
// records as one set for both layouts; the drawing takes the variant matching the attitude record.
using PfdGeometry = AttitudeGeometry;
struct HeadingBox {
    const HeadingTapeGeometry& forLayout(const AttitudeGeometry& g) const;
};
struct AltitudeBox {
    const AltitudeTapeGeometry& forLayout(const AttitudeGeometry& g) const;
};
struct VerticalSpeedBox {
    const VsiGeometry& forLayout(const AttitudeGeometry& g) const;
};
struct WindBox {
    const WindArrowGeometry& forLayout(bool split) const;
};
inline AttitudeGeometry& gPfdFullGeometry = gAttitudeGeometry;
inline AttitudeGeometry& gPfdNarrowGeometry = gAttitudeGeometrySplit;
extern HeadingBox gPfdHeadingBox;
extern AltitudeBox gPfdAltitudeBox;
extern VerticalSpeedBox gPfdVerticalSpeedBox;
extern WindBox gPfdWindBox;
// The map's default layout selection and its layout flag (both 0 by default).
extern std::atomic<int> gPfdDefaultLayout;
extern std::atomic<int> gPfdLayoutFlag;
// The frame's name of gApAnnunciatorTwoStrips: 0 draws the annunciators before the heading tape.
inline std::atomic<int>& gAnnunciatorPosition = gApAnnunciatorTwoStrips;
// The frame's form: the widgets beside the full page's airspeed tape.
void layoutPfdSideIndicators(AttitudeGeometry& geometry);
