/*
 * Feeds importer waypoints into the sink's route after a range check, moves the import file back
 * to its start, and tells whether the flight-plan page is in its import state.
 */
#include "plan/route_import_sink.h"

#include "base/page_id.h"
#include "plan/flight_plan_page.h"
#include "plan/plan_menu_actions.h"

#include <cmath>

bool importPositionInRange(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0;
}

void RouteImportSink::addWaypoint(const ImportedWaypoint& waypoint)
{
    if (!importPositionInRange(waypoint.lat, waypoint.lon)) return;
    // A null name is stored as the empty text.
    const RouteWaypoint w(waypoint.name ? waypoint.name : "", waypoint.lat, waypoint.lon);
    route->append(w);
}

bool RouteImportSink::rewind() { return file.seek(0, host::SeekFrom::start).has_value(); }

bool importPageShown()
{
    return currentPage() == PageId::FlightPlan && flightPlanPageState() == kPlanPageImport;
}
