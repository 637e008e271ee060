// test-label: threads
// Takeoff and landing recording on the manual clock with a writer-made nav.db: the departure and
// arrival records, a landing without a takeoff, demo mode, the engine length, the nearest airport
// inside the 5 nm box, a touch-and-go taken in the order its signals were raised, and a flight
// whose save fails said in the STATUS window.
#include "app/paint_frame.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/frame_flags.h"
#include "base/frame_flight_values.h"
#include "base/geo/geodesy.h"
#include "base/geo/own_position.h"
#include "dulink/logbook.h"
#include "menus/status_window.h"
#include "navdb/airport_record.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/writer/nav_db_writer.h"
#include "sensors/engine_data.h"
#include "settings/engine_state_values.h"
#include "support/unit_root_fixture.h"
#include "support/writer_nav_db.h"

#include "../map/map_record_bodies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

namespace logbook_flights_test {

constexpr float kLat = 47.0f;
constexpr float kLon = -122.0f;
constexpr double kPi = 3.14159265358979323846;

// Waits (in real time, generously) for the logbook thread.
template <class Condition>
bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class LogbookFlightsTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clock = std::make_unique<host::ManualClock>();
        host::SystemTime t;
        t.year = 2026;
        t.month = 6;
        t.day = 1;
        t.hour = 12;
        gUtcClock.setTime(t, false);
        positionEvent = std::make_unique<host::Event>(host::EventReset::Manual, true);
        gPositionValidEvent.store(positionEvent.get());
        gPositionValid.store(1);
        gOwnLat.store(kLat);
        gOwnLon.store(kLon);
        gNavDatabaseReady.set();
        gFuelRemaining.store(40.04f);
        gEngineDataValid.store(0);
        book = std::make_unique<Logbook>();
    }
    void TearDown() override
    {
        gNavDatabaseReady.set();
        gLogbook = nullptr;
        clearStatusMessages();
        book.reset();
        gPositionValidEvent.store(nullptr);
        gPositionValid.store(0);
        gDemoMode.store(0);
        gFlightTime.store(0);
        gEngineDataValid.store(0);
        gEngineData.publish(EngineData{});
        gFuelRemaining.store(0.0f);
        gNavDatabase.store(nullptr);
        gNavDatabaseReady.reset();
        db.reset();
        clock.reset();
        gUtcClock.syncFromSystem();
        UnitRootFixture::TearDown();
    }

    std::uint32_t now()
    {
        std::uint32_t s = 0;
        gUtcClock.now(s);
        return s;
    }
    void engine(int timerSeconds, float hours)
    {
        EngineData d;
        d.flightHours = static_cast<std::int8_t>(timerSeconds / 3600);
        d.flightMinutes = static_cast<std::int8_t>(timerSeconds / 60 % 60);
        d.flightSeconds = static_cast<std::int8_t>(timerSeconds % 60);
        d.engineHours = hours;
        gEngineData.publish(d);
        gEngineDataValid.store(1);
    }
    // An airport at a distance (nm) and compass bearing (degrees) from the aircraft.
    void airport(NavDbWriter& w, const char* ident, double nm, double bearing)
    {
        float lat = kLat, lon = kLon;
        computeDestination(nm, std::fmod(5.0 * kPi / 2.0 - bearing * kPi / 180.0, 2.0 * kPi), &lat, &lon);
        w.addPointDegrees(0, lat, lon,
                          mapTestAirportBody(new AirportRecord(nullptr, "FIELD", ident, nullptr, nullptr, lat, lon, 0.0f,
                                                               100, 0, 0, 2)));
    }
    void openDatabase(NavDbWriter& w) { installWriterNavDb(w, flash("nav.db"), db); }
    // Raises a signal and waits until the thread has taken all raised so far.
    void takeoff()
    {
        const std::uint32_t before = book->recordedSignals();
        book->signalTakeoff();
        ASSERT_TRUE(eventually([&] { return book->recordedSignals() == before + 1; }));
    }
    void landing()
    {
        const std::uint32_t before = book->recordedSignals();
        book->signalLanding();
        ASSERT_TRUE(eventually([&] { return book->recordedSignals() == before + 1; }));
    }
    LogbookEntry at(std::uint32_t i)
    {
        std::lock_guard lock(book->mutex());
        return book->entry(i);
    }
    bool inFlight()
    {
        std::lock_guard lock(book->mutex());
        return book->inFlight();
    }
    std::uint32_t count()
    {
        std::lock_guard lock(book->mutex());
        return book->count();
    }

    std::unique_ptr<host::ManualClock> clock;
    std::unique_ptr<host::Event> positionEvent;
    std::unique_ptr<NavDatabase> db;
    std::unique_ptr<Logbook> book;
};

TEST_F(LogbookFlightsTest, ADepartureAndAnArrivalMakeOneEntryAndAreSaved)
{
    NavDbWriter w;
    airport(w, "KNEAR", 6.5, 45.0);  // inside the 5 nm box (its corner)
    airport(w, "KNRTH", 5.5, 0.0);   // outside the box
    openDatabase(w);
    engine(0, 1234.56f);
    const std::uint32_t t0 = now();
    takeoff();
    ASSERT_EQ(count(), 1u);
    LogbookEntry e = at(0);
    EXPECT_EQ(e.departureTime, t0);
    EXPECT_STREQ(e.origin, "KNEAR");
    EXPECT_EQ(e.departureFuel, 400u);
    EXPECT_EQ(e.departureHours, 12346);
    EXPECT_EQ(e.arrivalTime, 0u);
    EXPECT_EQ(e.arrivalHours, -1);
    EXPECT_EQ(e.flightRules, 1);
    EXPECT_TRUE(inFlight());

    clock->advance(3000 * 1000);
    engine(3000, 1235.4f);
    gFuelRemaining.store(31.0f);
    gOwnLat.store(10.0f);  // far from every airport
    landing();
    ASSERT_EQ(count(), 1u);
    e = at(0);
    EXPECT_EQ(e.arrivalTime, t0 + 3000);
    EXPECT_EQ(e.destination[0], '\0');
    EXPECT_EQ(e.arrivalFuel, 310u);
    EXPECT_EQ(e.arrivalHours, 12354);
    EXPECT_EQ(e.length, 3000u);
    EXPECT_FALSE(inFlight());

    // Both records were saved; a new start reads the flight back.
    book.reset();
    book = std::make_unique<Logbook>();
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).origin, "KNEAR");
    EXPECT_EQ(at(0).length, 3000u);
}

TEST_F(LogbookFlightsTest, ALandingWithoutATakeoffOpensAnEntryOfItsOwn)
{
    gFlightTime.store(1234567);
    landing();
    ASSERT_EQ(count(), 1u);
    const LogbookEntry e = at(0);
    EXPECT_EQ(e.departureTime, 1u);
    EXPECT_EQ(e.origin[0], '\0');
    EXPECT_EQ(e.departureHours, -1);
    EXPECT_EQ(e.arrivalHours, -1);  // no engine data
    EXPECT_EQ(e.flightRules, 1);
    EXPECT_EQ(e.length, 1234u);  // from the flight time: no engine timer, no departure time
}

// After a restart in the air the open entry stays open and the landing gets an entry of its own.
TEST_F(LogbookFlightsTest, ARestartDuringAFlightLeavesTheOpenEntry)
{
    takeoff();
    book.reset();
    book = std::make_unique<Logbook>();
    ASSERT_EQ(count(), 1u);
    EXPECT_FALSE(inFlight());
    clock->advance(60000);
    landing();
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(at(0).arrivalTime, 0u);
    EXPECT_EQ(at(1).departureTime, 1u);
    EXPECT_GT(at(1).arrivalTime, 1u);
}

TEST_F(LogbookFlightsTest, DemoModeRecordsNoOriginAndStillWaitsForTheDatabase)
{
    NavDbWriter w;
    airport(w, "KNEAR", 1.0, 90.0);
    openDatabase(w);
    gDemoMode.store(1);
    gNavDatabaseReady.reset();
    book->signalTakeoff();
    ASSERT_TRUE(eventually([] { return gNavDatabaseReady.waiting() > 0; }));
    clock->advance(60000);
    EXPECT_EQ(book->recordedSignals(), 0u);
    clock->advance(60000);
    ASSERT_TRUE(eventually([&] { return book->recordedSignals() == 1; }));
    EXPECT_EQ(at(0).origin[0], '\0');
}

TEST_F(LogbookFlightsTest, EngineLengthRunsFromThePreviousLanding)
{
    engine(3600, 100.0f);
    landing();  // the engine timer at the last landing: 3600
    engine(3700, 100.0f);
    takeoff();
    clock->advance(1000 * 1000);
    engine(9000, 102.0f);
    landing();
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(at(1).length, 5400u);  // 9000 - 3600, longer than the 1000 s of the clock

    // A timer gone back below the last landing's counts from its start.
    engine(100, 102.0f);
    takeoff();
    clock->advance(10 * 1000);
    engine(700, 102.2f);
    landing();
    EXPECT_EQ(at(2).length, 700u);
}

// A landing and the next takeoff pending together close the old flight first.
TEST_F(LogbookFlightsTest, ATouchAndGoClosesTheOldFlightBeforeTheNewOne)
{
    const std::uint32_t t0 = now();
    takeoff();
    clock->advance(600 * 1000);
    {
        std::lock_guard hold(book->mutex());
        book->signalLanding();
        book->signalTakeoff();
    }
    ASSERT_TRUE(eventually([&] { return book->recordedSignals() == 3; }));
    ASSERT_EQ(count(), 2u);
    const LogbookEntry first = at(0);
    EXPECT_EQ(first.departureTime, t0);
    EXPECT_EQ(first.arrivalTime, t0 + 600);
    EXPECT_EQ(first.length, 600u);
    const LogbookEntry second = at(1);
    EXPECT_EQ(second.departureTime, t0 + 600);
    EXPECT_EQ(second.arrivalTime, 0u);
    EXPECT_TRUE(inFlight());
}

// A flight recorded while the flash folder refuses every new file (a folder stands at the name of
// each file a save would create: access denied, as from a read-only folder): the takeoff's save
// fails on the logbook thread and the STATUS window says so, once. The landing's save, the folder
// good again, stores the whole flight and the line goes.
TEST_F(LogbookFlightsTest, AFlightThatCannotBeSavedIsSaidInTheStatusWindow)
{
    gLogbook = book.get();
    const auto refused = {flash("Logbook.dat.tmp"), flash("Logbook.bak.tmp")};
    for (const std::filesystem::path& p : refused) std::filesystem::create_directories(p);
    engine(0, 1234.56f);
    const std::uint32_t t0 = now();
    takeoff();
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.dat")));
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.bak")));
    refreshStatusMessages();
    EXPECT_EQ(statusMessages(), (std::vector<std::wstring>{L"Logbook: Last Save Failed"}));

    for (const std::filesystem::path& p : refused) std::filesystem::remove_all(p);
    clock->advance(600 * 1000);
    landing();
    refreshStatusMessages();
    EXPECT_TRUE(statusMessages().empty());

    // The next power-up reads the whole flight.
    gLogbook = nullptr;
    book.reset();
    book = std::make_unique<Logbook>();
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(at(0).departureTime, t0);
    EXPECT_EQ(at(0).arrivalTime, t0 + 600);
}

TEST_F(LogbookFlightsTest, NearestAirportTakesTheClosestInTheBox)
{
    NavDbWriter w;
    airport(w, "KFAR", 4.0, 180.0);
    airport(w, "KCLS", 2.0, 270.0);
    airport(w, "KNRTH", 5.5, 0.0);
    openDatabase(w);
    AirportRecord* a = findNearestAirport(kLat, kLon, 5.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->displayIdent(), "KCLS");
    a->release();
    EXPECT_EQ(findNearestAirport(kLat + 0.5f, kLon, 5.0f), nullptr);
    gNavDatabase.store(nullptr);
    EXPECT_EQ(findNearestAirport(kLat, kLon, 5.0f), nullptr);
}

}  // namespace logbook_flights_test
