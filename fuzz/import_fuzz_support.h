#pragma once
// What the flight-plan importer targets share: the input is a file on the flash volume of a
// temporary unit root, read by one importer into a route sink with the flight-plan page in its
// import state. Checked: the route's positioned count matches its waypoints, every position is a
// position within 90 / 180 degrees, and names are terminated and no longer than the importer keeps.

#include "fuzz_support.h"

#include "base/page_id.h"
#include "host/file.h"
#include "plan/plan_menu_actions.h"
#include "plan/route_import_sink.h"

#include <cmath>
#include <cstring>

namespace fuzz {

inline void runImporter(const std::uint8_t* data, std::size_t size, void (*importer)(RouteImportSink&),
                        std::size_t maxName)
{
    unitRoot();
    setCurrentPage(PageId::FlightPlan);
    setFlightPlanPageState(19);
    putFlashFile("import.dat", std::span<const std::uint8_t>(data, size));
    host::File file = host::File::open(L"\\FlashFX Disk\\import.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    FUZZ_CHECK(file.isOpen());
    RouteImportSink sink(file);
    importer(sink);

    const Route& route = *sink.route;
    int positioned = 0;
    RouteWaypoint w;
    for (int i = -1; route.nextWaypoint(i, w);) {
        FUZZ_CHECK(i <= route.lastIndex());
        FUZZ_CHECK(w.name.length() == std::strlen(w.name.c_str()));
        FUZZ_CHECK(w.name.length() <= maxName);
        if (w.hasPosition) {
            ++positioned;
            FUZZ_CHECK(std::isfinite(w.lat) && std::fabs(w.lat) <= 90.0f);
            FUZZ_CHECK(std::isfinite(w.lon) && std::fabs(w.lon) <= 180.0f);
        }
    }
    FUZZ_CHECK(positioned == route.positionedCount());
    const int active = route.activeIndex();
    FUZZ_CHECK(active >= -1 && active <= route.lastIndex());
}

}  // namespace fuzz
