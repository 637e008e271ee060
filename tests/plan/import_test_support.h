#pragma once
// The import tests' helpers: files in a temporary unit root, a sink over one of them with the
// flight-plan page in its import state, and routes described as text.

#include "base/page_id.h"
#include "host/file.h"
#include "host/time.h"
#include "plan/plan_menu_actions.h"
#include "plan/route_import_sink.h"
#include "support/route_probe.h"
#include "support/unit_root_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// "NAME@lat,lon" (4 decimals) or "NAME" without a position, blank-separated; "*" marks the active
// waypoint.
inline std::string describeRoute(const Route& route)
{
    std::string s;
    const int active = route.activeIndex();
    for (int i = 0; i < routeLength(route); ++i) {
        const RouteWaypointView v = routeWaypointAt(route, i);
        if (!s.empty()) s += ' ';
        if (i == active) s += '*';
        s += v.name;
        if (v.hasPosition) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "@%.4f,%.4f", v.lat, v.lon);
            s += buf;
        }
    }
    return s;
}

inline std::string readTestData(const std::string& name)
{
    std::ifstream in(std::string(RZ_SOURCE_DIR) + "/tests/data/import/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImportFixture : public UnitRootFixture {
protected:
    host::ManualClock clock;

    void SetUp() override
    {
        UnitRootFixture::SetUp();
        setCurrentPage(PageId::FlightPlan);
        setFlightPlanPageState(19);
    }
    void TearDown() override
    {
        setFlightPlanPageState(2);
        setCurrentPage(PageId::Pfd);
        UnitRootFixture::TearDown();
    }

    // Runs one importer over the bytes and describes the route it left.
    template <class Importer>
    std::string import(Importer importer, const std::string& bytes)
    {
        put("import.dat", bytes);
        host::File file = host::File::open(L"\\FlashFX Disk\\import.dat", host::Access::read, host::Share::read,
                                           host::Disposition::openExisting);
        EXPECT_TRUE(file.isOpen());
        RouteImportSink sink(file);
        importer(sink);
        positioned = sink.route->positionedCount();
        return describeRoute(*sink.route);
    }
    int positioned = 0;
};
