// plan-sample UNIT_ROOT: writes the sample unit's Plan.dat and WP.dat with the program's own
// writers into UNIT_ROOT/fs/FlashFX Disk: an active plan along the scripted flight (from where the
// sample starts it, 218 s in), a saved plan back home, a short direct-to history, and user
// waypoints at points of the flight with one defined relative to another.

#include "host/options.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "sim/flight_path.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

// A position in degrees, narrowed to float when it is taken from the simulated state.
struct Point {
    float lat;
    float lon;
};

// A fresh path is made for each call and advanced to the given time, so each point depends only on
// `seconds` and not on earlier calls.
Point flightAt(double seconds)
{
    sim::FlightPath path;
    path.advanceTo(seconds);
    return {static_cast<float>(path.state().latitudeDeg), static_cast<float>(path.state().longitudeDeg)};
}

// The node is allocated here and handed back; from then on it belongs to whichever plan list it is
// chained into.
PlanWaypoint* node(const char* ident, const char* description, Point p)
{
    auto* n = new PlanWaypoint;
    n->setIdent(ident);
    n->setDescription(description);
    n->lat = p.lat;
    n->lon = p.lon;
    n->valid = 1;
    return n;
}

// Links the nodes both ways in the order given and returns the first; the first gets a null
// previous. Example: {A, B, C} gives A.next = B, B.previous = A, B.next = C, C.previous = B. An
// empty list returns null.
PlanWaypoint* chain(std::initializer_list<PlanWaypoint*> nodes)
{
    PlanWaypoint* head = nullptr;
    PlanWaypoint* tail = nullptr;
    for (PlanWaypoint* n : nodes) {
        n->previous = tail;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    }
    return head;
}

// snprintf cuts an ident longer than the field and always ends it with a terminator.
std::unique_ptr<UserWaypoint> user(const char* ident, Point p, int elevation)
{
    auto w = std::make_unique<UserWaypoint>();
    std::snprintf(w->ident, sizeof w->ident, "%s", ident);
    w->latitude = p.lat;
    w->longitude = p.lon;
    w->elevation = elevation;
    return w;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: plan-sample UNIT_ROOT\n");
        return 2;
    }
    // Old sets, backups included, are removed so the writers start as on an empty volume; that is
    // why their first write lands on the .bak names renamed at the end.
    const std::filesystem::path flash = std::filesystem::path(argv[1]) / "fs" / "FlashFX Disk";
    std::filesystem::create_directories(flash);
    std::filesystem::remove(flash / "Plan.dat");
    std::filesystem::remove(flash / "Plan.bak");
    std::filesystem::remove(flash / "WP.dat");
    std::filesystem::remove(flash / "WP.bak");
    // The options are set before any plan file is touched, so the writers find their files under
    // UNIT_ROOT.
    host::HostOptions options;
    options.unitRoot = argv[1];
    host::setOptions(options);

    // Times in seconds along the scripted flight; the active plan starts from the position at 218
    // s, and the later points become its legs.
    const Point start = flightAt(218), a = flightAt(330), b = flightAt(450), c = flightAt(620), d = flightAt(800);
    const Point home{47.45f, -122.31f};
    initFlightPlanFiles();
    gPlansLoaded.store(1);
    {
        // Every plan global below is filled, and the route is updated, under the one lock, so the
        // plan state is changed as a whole.
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        gPlanMode = kPlanModePlan;
        gActivePlanOrigin = {1, start.lat, start.lon};
        gActivePlanHead = chain({node("CLIMB", "END OF THE CLIMB", a), node("LEVEL", "LEVEL OFF", b),
                                 node("TURN", "AFTER THE RIGHT TURN", c), node("DESC", "TOP OF DESCENT", d)});
        // The tail is found by walking the new chain; the active waypoint is the first leg.
        gActivePlanTail = planChainTail(gActivePlanHead);
        gActivePlanWaypoint = gActivePlanHead;
        gSavedPlans[0].head = chain({node("DESC", "TOP OF DESCENT", d), node("HOME", "", home)});
        std::snprintf(gSavedPlans[0].name, sizeof gSavedPlans[0].name, "RETURN HOME");
        gSavedPlans[1].head = chain({node("HOME", "", home), node("CLIMB", "END OF THE CLIMB", a)});
        // The history's head is the CLIMB node; the HOME node is skipped but stays linked as its
        // previous.
        gDirectToHistory = chain({node("HOME", "", home), node("CLIMB", "END OF THE CLIMB", a)})->next;
        // The node's contents are copied in, then its links are cleared so the direct-to waypoint
        // stands alone outside any chain.
        gDirectToWaypoint.assign(*node("LEVEL", "LEVEL OFF", b));
        gDirectToWaypoint.previous = gDirectToWaypoint.next = nullptr;
        gDirectToOrigin = {1, start.lat, start.lon};
        updatePlanRoute();
    }
    addUserWaypoint(user("HOME", home, 430));
    addUserWaypoint(user("CLIMB", a, 2800));
    addUserWaypoint(user("TURN", c, 4500));
    // WEST5 begins at HOME's position and is then given a reference of 5.0 nm at 270 degrees
    // magnetic from HOME.
    auto relative = user("WEST5", home, 430);
    relative->hasReference = 1;
    relative->magneticBearing = 1;
    std::snprintf(relative->referenceIdent, sizeof relative->referenceIdent, "HOME");
    relative->range = 50;     // 5.0 nm
    relative->bearing = 2700;  // 270.0 degrees magnetic
    {
        // The position is resolved under the user-waypoint list's lock, after HOME has been added
        // to that list, and before WEST5 itself is added.
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        UserWaypoint::resolvePosition(*relative, 0);
    }
    addUserWaypoint(std::move(relative));
    // Both sets are saved before the files are closed; the renames that follow need the files
    // written and closed.
    savePlans();
    saveUserWaypoints();
    closeFlightPlanFiles();
    // The first write of a set goes to its second name; the sample keeps it under the first.
    std::filesystem::rename(flash / "Plan.bak", flash / "Plan.dat");
    std::filesystem::rename(flash / "WP.bak", flash / "WP.dat");
    std::printf("wrote %s and %s\n", (flash / "Plan.dat").c_str(), (flash / "WP.dat").c_str());
    return 0;
}
