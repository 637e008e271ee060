#pragma once
// Geometry of the flight display as the frame and the start-up hand it on. The flight display is
// not built yet: the records are empty and the calls do nothing.

#include <atomic>

namespace host { class DrawContext; }

// One of the two attitude geometries (full width, narrow).
struct PfdGeometry {};
struct HeadingBox {};
struct AltitudeBox {};
struct VerticalSpeedBox {};
struct WindBox {};

extern PfdGeometry gPfdFullGeometry;
extern PfdGeometry gPfdNarrowGeometry;
extern HeadingBox gPfdHeadingBox;
extern AltitudeBox gPfdAltitudeBox;
extern VerticalSpeedBox gPfdVerticalSpeedBox;
extern WindBox gPfdWindBox;

// The flight display's default layout selection and its layout flag (both 0 by default).
extern std::atomic<int> gPfdDefaultLayout;
extern std::atomic<int> gPfdLayoutFlag;
// Annunciator position: 0 draws the annunciators before the heading tape.
extern std::atomic<int> gAnnunciatorPosition;

void initPfdGeometry(host::DrawContext& dc);
// Rebuild the tape clipping regions (layout 0 full, 1 narrow).
void freePfdTapeRegions();
void layoutPfdTapes(host::DrawContext& dc, int tapeLayout, int ahrsNewVersion);
void computeAttitudeGeometry(PfdGeometry& geometry);
void layoutPfdSideIndicators(PfdGeometry& geometry);
// Deletes the clipping regions of both attitude geometries.
void freeAttitudeClipRegions();
