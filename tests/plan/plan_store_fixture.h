#pragma once
// A unit root with the planning files set up and an empty plan store and user waypoint table; a
// recording display link; helpers that build plan chains and read the store back as text.

#include "base/demo_mode.h"
#include "base/persist/damaged_files.h"
#include "base/test_hooks.h"
#include "dulink/du_link.h"
#include "host/time.h"
#include "map/map_record_bodies.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "plan/flight_plan_files.h"
#include "plan/flight_plan_page.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Records what the plan operations mark and send on the link.
class RecordingLink : public DULink {
public:
    void markDirty(unsigned bits) override { marks.push_back(bits); }
    void sendLegReset() override { ++legResets; }
    void sendFlightPlanEdit(const char* ident) override { deletedWaypoints.push_back(ident); }
    std::vector<unsigned> marks;
    std::vector<std::string> deletedWaypoints;
    int legResets = 0;
};

struct NodeSpec {
    const char* ident;
    float lat;
    float lon;
    const char* description = "";
    int valid = 1;
};

// A chain of new nodes, head returned.
inline PlanWaypoint* makeChain(std::initializer_list<NodeSpec> specs)
{
    PlanWaypoint* head = nullptr;
    PlanWaypoint* tail = nullptr;
    for (const NodeSpec& s : specs) {
        auto* n = new PlanWaypoint;
        n->setIdent(s.ident);
        n->setDescription(s.description);
        n->lat = s.lat;
        n->lon = s.lon;
        n->valid = s.valid;
        n->previous = tail;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    }
    return head;
}

inline PlanWaypoint* nodeAt(PlanWaypoint* head, int i)
{
    while (head && i-- > 0) head = head->next;
    return head;
}

// Identifiers of a chain, blank-separated.
inline std::string chainIdents(const PlanWaypoint* head)
{
    std::string s;
    for (const PlanWaypoint* n = head; n; n = n->next) {
        if (!s.empty()) s += ' ';
        s += n->ident;
    }
    return s;
}

// Identifiers of the direct-to history, oldest first.
inline std::string historyIdents()
{
    const PlanWaypoint* oldest = gDirectToHistory;
    while (oldest && oldest->previous) oldest = oldest->previous;
    return chainIdents(oldest);
}

// Every node's fields, for comparing two stores.
inline std::string describeChain(const PlanWaypoint* head, const PlanWaypoint* active = nullptr)
{
    std::string s;
    char buf[160];
    for (const PlanWaypoint* n = head; n; n = n->next) {
        std::snprintf(buf, sizeof buf, "[%s|%s|%.6f|%.6f|%d|%d%s]", n->ident, n->description, n->lat, n->lon, n->kind,
                      n->valid, n == active ? "|ACTIVE" : "");
        s += buf;
    }
    return s;
}

inline std::string describeStore()
{
    std::string s = std::string("mode ").append(std::to_string(gPlanMode));
    char buf[160];
    std::snprintf(buf, sizeof buf, " dto %d %.6f %.6f; origin %d %.6f %.6f; ", gDirectToOrigin.valid, gDirectToOrigin.lat,
                  gDirectToOrigin.lon, gActivePlanOrigin.valid, gActivePlanOrigin.lat, gActivePlanOrigin.lon);
    s += buf;
    s += "target " + (gDirectToWaypoint.valid ? describeChain(&gDirectToWaypoint) : std::string("none"));
    const PlanWaypoint* oldest = gDirectToHistory;
    while (oldest && oldest->previous) oldest = oldest->previous;
    s += "; history " + describeChain(oldest);
    s += "; plan " + describeChain(gActivePlanHead, gActivePlanWaypoint);
    for (int i = 0; i < kSavedPlanCount; ++i)
        s += std::string("; ").append(std::to_string(i + 1)) + " \"" + gSavedPlans[i].name + "\" " + describeChain(gSavedPlans[i].head);
    return s;
}

// True when the active plan block of a Plan.dat text has the ACTIVE line right after the node
// with this identifier.
inline bool activeLineFollows(const std::string& text, const std::string& ident)
{
    const std::size_t plan = text.find('\n', text.find('\n') + 1);  // past the version and mode lines
    if (plan == std::string::npos) return false;
    const std::size_t blockEnd = text.find("\n.\n", text.find("\n.\n", plan) + 1);  // after direct-to, then plan
    const std::size_t at = text.find("\n" + ident + "\t", plan);
    if (at == std::string::npos || at > blockEnd) return false;
    const std::size_t lineEnd = text.find('\n', at + 1);
    return lineEnd != std::string::npos && text.compare(lineEnd + 1, 7, "ACTIVE\n") == 0;
}

// The UPDATE counter of a Plan.dat text (0 when it has none).
inline unsigned long planFileUpdate(const std::string& text)
{
    const std::size_t at = text.find("UPDATE=");
    return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + 7, nullptr, 10);
}

// Empties the store, the direct-to target and the user waypoints (mode PLAN, origins not valid).
inline void resetPlanStore()
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    emptyPlanStore();
    freePlanChain(gLastFlightPlan);
    gLastFlightPlan = nullptr;
    gDirectToWaypoint.setNavRecord(nullptr);
    gDirectToWaypoint.valid = 0;
    gDirectToWaypoint.setIdent("");
    gDirectToWaypoint.kind = 0;
    gDirectToOrigin = PlanOrigin{};
    gActivePlanOrigin = PlanOrigin{};
    gPlanMode = kPlanModePlan;
    releaseShownChain();
    gPlanShowsInternal = 1;
    gPlanRoute.clear();
    gSharedLegSelection.store(0);
}

// A record of the test database: kind 0 airport (text: its name), 1 navaid (code: its type), 9 fix
// (code: its flags).
struct DbRecordSpec {
    std::uint32_t kind;
    const char* ident;
    double lat;
    double lon;
    unsigned code = 0;
    const char* text = "FIELD";
    float variation = 0.0f;
};

class PlanStoreFixture : public UnitRootFixture {
protected:
    host::ManualClock clock;
    RecordingLink link;
    std::unique_ptr<NavDatabase> db;

    // Writes a nav.db of these records (with an identifier index) and puts it in force.
    void installDb(std::initializer_list<DbRecordSpec> records)
    {
        NavDbWriter w;
        for (const DbRecordSpec& r : records) {
            std::vector<std::uint8_t> body;
            if (r.kind == 0)
                body = mapTestAirportBody(new AirportRecord(nullptr, r.text, r.ident, nullptr, nullptr, static_cast<float>(r.lat),
                                                            static_cast<float>(r.lon), r.variation, 100, 0, 0, 2));
            else if (r.kind == 1)
                body = mapTestNavaidBody(r.ident, static_cast<std::uint8_t>(r.code));
            else
                body = mapTestFixBody(r.ident, static_cast<std::uint8_t>(r.code));
            w.addIdent(w.addPointDegrees(r.kind, r.lat, r.lon, body), r.ident);
        }
        installWriterNavDb(w, flash("nav.db"), db);
    }

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();  // a kept copy of an earlier test is not this test's
        gNavDatabase.store(nullptr);
        gDemoMode.store(0);
        resetPlanStore();
        clearUserWaypoints();
        gUserWaypointCursor.store(0);
        gUserWaypointFirstRow.store(0);
        initFlightPlanFiles();
        gPlansLoaded.store(1);
        gDULink.store(&link);
        // Background saves run on the caller's thread here (as when no thread can start); the
        // tests labelled threads let them start their threads.
        setThreadStartFilter([](std::string_view name) { return name != "savePlansInBackground"; });
    }

    void TearDown() override
    {
        closeFlightPlanFiles();
        setThreadStartFilter(nullptr);
        gDULink.store(nullptr);
        gPlansLoaded.store(0);
        resetPlanStore();
        clearUserWaypoints();
        gNavDatabase.store(nullptr);
        db.reset();
        UnitRootFixture::TearDown();
    }

    // Writes the store into the next copy, past the set's 30 s rewrite window.
    void saveNow()
    {
        clock.advance(31000);
        savePlans();
    }

    // Waits, with a generous bound for a loaded machine, until the background saves have ended.
    void waitForSaves()
    {
        for (int i = 0; i < 30000 && runningPlanSaves() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(runningPlanSaves(), 0);
    }
};
