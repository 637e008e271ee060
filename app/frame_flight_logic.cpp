#include "app/frame_flight_logic.h"

void updateFlightLogic() {}
void updateTrackMarker() {}
void updateApproachAndNavigation() {}
