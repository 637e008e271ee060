#include "sensors/flight_data.h"

void computeFlightData() {}
void selectSteeringProfile() {}
void updateWindTriangle() {}
void updateMagCalPage(host::DrawContext&) {}
void drawGpsStatusPage(host::DrawContext&, int, int, int, int) {}

std::atomic<int> gSteadyFlight{1};
std::atomic<int> gSteadyTrack{1};
