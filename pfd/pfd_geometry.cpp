#include "pfd/pfd_geometry.h"

PfdGeometry gPfdFullGeometry;
PfdGeometry gPfdNarrowGeometry;
HeadingBox gPfdHeadingBox;
AltitudeBox gPfdAltitudeBox;
VerticalSpeedBox gPfdVerticalSpeedBox;
WindBox gPfdWindBox;
std::atomic<int> gPfdDefaultLayout{0};
std::atomic<int> gPfdLayoutFlag{0};
std::atomic<int> gAnnunciatorPosition{0};

void initPfdGeometry(host::DrawContext&) {}
void freePfdTapeRegions() {}
void layoutPfdTapes(host::DrawContext&, int, int) {}
void computeAttitudeGeometry(PfdGeometry&) {}
void layoutPfdSideIndicators(PfdGeometry&) {}
void freeAttitudeClipRegions() {}
