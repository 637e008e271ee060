#pragma once
// What the flight-plan importers fill: the file chosen on the import page, and a route that
// starts empty. The GPX, XML and plan-text importers hand over one waypoint at a time through the
// import interface; the NMEA and aviation-format log importers write into the route directly.
//
// Each importer is entered through a wrapper that catches whatever it throws: a failing importer
// keeps what it wrote and counts as one that found nothing more. None of them reports a result;
// the caller judges success by the route's positioned waypoints.

#include "host/file.h"
#include "plan/route.h"

// One waypoint as an importer read it: a name and a position in degrees (north and east positive).
struct ImportedWaypoint {
    const char* name = "";
    float lat = 0.0f;
    float lon = 0.0f;
};

// The interface the text importers speak.
class RouteImportTarget {
public:
    virtual ~RouteImportTarget() = default;
    // A plan header with its number; the route sink has no use for it and returns it.
    virtual int beginPlan(int number) { return number; }
    virtual void addWaypoint(const ImportedWaypoint& waypoint) = 0;
};

// True for a finite position within 90 degrees of latitude and 180 of longitude. Every importer
// skips waypoints outside it.
bool importPositionInRange(double lat, double lon);

class RouteImportSink : public RouteImportTarget {
public:
    explicit RouteImportSink(host::File& file) : file(file), route(&ownRoute) {}

    // A positioned waypoint appended to the route; one whose position is out of range is skipped.
    void addWaypoint(const ImportedWaypoint& waypoint) override;

    // Moves the file back to its start (before each importer after the first).
    bool rewind();

    host::File& file;
    Route ownRoute;
    Route* route;
};

// The importers, in the order the import page tries them. Each reads the sink's file from its
// current position. The NMEA and aviation-format importers stop early when the flight-plan page
// leaves its import state.
void importGpxRoute(RouteImportSink& sink);
void importXmlFlightPlan(RouteImportSink& sink);
void importNmeaLogRoute(RouteImportSink& sink);
void importAviationRoute(RouteImportSink& sink);
void importPlanTextFile(RouteImportSink& sink);

// The plan-text reader behind importPlanTextFile, for any target.
void importPlanText(host::File& file, RouteImportTarget& target);

// True while the flight-plan page is shown in its import state (the log importers' go-on test).
bool importPageShown();
