#pragma once
// The flight-plan page core the entry pages call (the legs page's operations, being built beside
// this): declared here until its own header lands.

class PlanWaypoint;

extern PlanWaypoint* gLegsCursor;
void refreshFlightPlanKeys();
void beginDirectTo(const PlanWaypoint& target);
void insertIdentMatch();
// The import page's browsing state back to the root of the USB drive.
void resetImportPage();
