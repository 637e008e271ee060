/*
 * Sets up a small navigation database for tests. openStations registers decodeStationPoint for
 * kind 0 and writes one point per place with its ident. It then opens the built file from the
 * fixture's root and publishes the open database to gNavDatabase. TearDown unpublishes it first,
 * then restores the kind-0 decoder it replaced, then runs the base teardown.
 */
#pragma once
// A small navigation database of airports (kind 0) for the station lookups of the weather report
// stores and lists: each airport is decoded into a record at its stored position. The database is
// published as gNavDatabase for the life of the fixture.

#include "host/file.h"
#include "navdb/database_manager.h"
#include "navdb/geo_angle.h"
#include "navdb/nav_database.h"
#include "navdb/nav_record.h"
#include "navdb/nav_record_factory.h"
#include "navdb/obj_buf.h"
#include "navdb/writer/nav_db_writer.h"
#include "support/unit_root_fixture.h"

#include <string>
#include <utility>
#include <vector>

// Holds only a float position; serialise writes the single byte that size reports and that
// decodeStationPoint skips.
class StationPointRecord : public NavRecord {
public:
    StationPointRecord(float lat, float lon) : lat_(lat), lon_(lon) { setLoaded(); }
    std::uint32_t kind() const override { return 0; }
    float latitude() const override { return lat_; }
    float longitude() const override { return lon_; }
    void serialise(ObjBufWriter& w) const override { w.writeU8(1); }
    std::uint32_t size() const override { return 1; }

private:
    float lat_, lon_;
};

// Takes the position from the decode context rather than the body, so the body holds just one
// byte, which is read and discarded.
inline NavRecord* decodeStationPoint(const NavDecodeContext& c, ObjBufReader& body)
{
    body.readU8();
    return new StationPointRecord(static_cast<float>(geoAngleToLatitude(c.latitude)),
                                  static_cast<float>(geoAngleToLongitude(c.longitude)));
}

struct StationPlace {
    std::string ident;
    double lat, lon;
};

class StationDbFixture : public UnitRootFixture {
protected:
    NavDatabase db;
    // Stays null if no kind-0 decoder was registered before, and TearDown then leaves the
    // registration as openStations set it.
    NavRecordDecoder previous_ = nullptr;

    void openStations(const std::vector<StationPlace>& places)
    {
        // Registered before the database is opened, so kind-0 records decode through
        // decodeStationPoint.
        previous_ = registerNavRecordDecoder(0, &decodeStationPoint);
        NavDbWriter w;
        // Each point gets the one-byte payload {1}, matching what decodeStationPoint consumes.
        for (const StationPlace& p : places) w.addIdent(w.addPointDegrees(0, p.lat, p.lon, {1}), p.ident);
        std::string bytes;
        // A failed ASSERT returns from openStations early, so nothing is opened or published.
        ASSERT_TRUE(w.build(bytes));
        put("nav.db", bytes);
        host::File f = host::File::open(L"\\FlashFX Disk\\nav.db", host::Access::read, host::Share::read,
                                        host::Disposition::openExisting);
        ASSERT_TRUE(db.open(f));
        gNavDatabase.store(&db);
    }

    void TearDown() override
    {
        // Cleared before the decoder is restored and the base teardown runs, so no lookup reaches
        // db after the test.
        gNavDatabase.store(nullptr);
        if (previous_) registerNavRecordDecoder(0, previous_);
        UnitRootFixture::TearDown();
    }
};
