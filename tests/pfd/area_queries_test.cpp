// The flight display's area queries on a writer-made nav.db: records in the box, an empty box
// keeping the previous list, no database, and a box across the date line.

#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/navaid_record.h"
#include "navdb/writer/nav_db_writer.h"
#include "pfd/area_queries.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "../map/map_record_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace area_queries_test {

class AreaQueriesTest : public UnitRootFixture {
protected:
    void TearDown() override
    {
        releaseQueriedRecords(airports, airportCount);
        releaseQueriedRecords(navaids, navaidCount);
        gNavDatabase.store(nullptr);
        db_.reset();
        UnitRootFixture::TearDown();
    }
    void addAirport(NavDbWriter& w, const char* ident, double lat, double lon)
    {
        w.addPointDegrees(0, lat, lon,
                          mapTestAirportBody(new AirportRecord(nullptr, "FIELD", ident, nullptr, nullptr,
                                                               static_cast<float>(lat), static_cast<float>(lon),
                                                               0.0f, 100, 0, 0, 2)));
    }
    void open(NavDbWriter& w)
    {
        installWriterNavDb(w, flash("nav.db"), db_);
    }
    std::set<std::string> airportIdents() const
    {
        std::set<std::string> out;
        for (int i = 0; i < airportCount; ++i) out.insert(airports[i]->firstIdent());
        return out;
    }

    AirportRecord** airports = nullptr;
    int airportCount = 0;
    NavaidRecord** navaids = nullptr;
    int navaidCount = 0;
    std::unique_ptr<NavDatabase> db_;
};

TEST_F(AreaQueriesTest, KeepsTheRecordsInTheBoxAndTheOldListWhenTheBoxIsEmpty)
{
    NavDbWriter w;
    addAirport(w, "KAAA", 47.45, -122.31);
    addAirport(w, "KBBB", 47.60, -122.10);
    addAirport(w, "KFAR", 45.00, -120.00);
    w.addPointDegrees(1, 47.50, -122.20, mapTestNavaidBody("SEA", 1));
    open(w);

    queryAirportsInBox(47.8f, -122.5f, 47.2f, -122.0f, airports, airportCount);
    EXPECT_EQ(airportIdents(), (std::set<std::string>{"KAAA", "KBBB"}));
    queryNavaidsInBox(47.8f, -122.5f, 47.2f, -122.0f, navaids, navaidCount);
    ASSERT_EQ(navaidCount, 1);
    EXPECT_STREQ(navaids[0]->ident(), "SEA");

    // Nothing in the box: the previous list stays.
    queryAirportsInBox(10.0f, 10.0f, 9.0f, 11.0f, airports, airportCount);
    EXPECT_EQ(airportIdents(), (std::set<std::string>{"KAAA", "KBBB"}));

    // A new result replaces the old list and releases its records.
    queryAirportsInBox(45.5f, -120.5f, 44.5f, -119.5f, airports, airportCount);
    EXPECT_EQ(airportIdents(), (std::set<std::string>{"KFAR"}));

    // No database: nothing changes.
    gNavDatabase.store(nullptr);
    queryAirportsInBox(47.8f, -122.5f, 47.2f, -122.0f, airports, airportCount);
    EXPECT_EQ(airportIdents(), (std::set<std::string>{"KFAR"}));
}

TEST_F(AreaQueriesTest, ABoxRunningPastTheDateLineWrapsInsteadOfStoppingThere)
{
    NavDbWriter w;
    addAirport(w, "NEAST", -17.0, 179.9);
    addAirport(w, "NWEST", -17.0, -179.9);
    open(w);
    // A box built around 179.95 E runs from 179.6 to 180.3 degrees.
    queryAirportsInBox(-16.7f, 179.6f, -17.3f, 180.3f, airports, airportCount);
    EXPECT_EQ(airportIdents(), (std::set<std::string>{"NEAST", "NWEST"}));
}

}  // namespace area_queries_test
