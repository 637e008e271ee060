// test-label: threads
// Logbook.dat and Logbook.bak: the exact bytes of a small logbook and back, the fallback to the
// other file and to the storage card's pair, short and long entry lines, the 500-entry limit,
// amendments and fuel additions.
#include "base/persist/damaged_files.h"
#include "base/storage_volumes.h"
#include "dulink/logbook.h"
#include "support/logbook_file_text.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace logbook_file_test {

using testsupport::logbookFileText;

LogbookEntry flight(std::uint32_t dep, const char* orig, std::uint32_t arr, const char* dest)
{
    LogbookEntry e;
    e.departureTime = dep;
    std::strncpy(e.origin, orig, 5);
    e.departureFuel = 400;
    e.departureHours = 12345;
    e.arrivalTime = arr;
    std::strncpy(e.destination, dest, 5);
    e.arrivalFuel = 310;
    e.arrivalHours = 12360;
    e.length = arr > dep ? arr - dep : 0;
    e.flightRules = 1;
    e.passengers = 2;
    e.fuelAdded = 150;
    e.oilAdded = 5;
    return e;
}

class LogbookFileTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        clearDamagedFileNotices();  // a kept copy of an earlier test is not this test's
    }
    void TearDown() override
    {
        book.reset();
        gStorageCardPresent.store(0);
        UnitRootFixture::TearDown();
    }
    void open() { book = std::make_unique<Logbook>(); }
    std::uint32_t count()
    {
        std::lock_guard lock(book->mutex());
        return book->count();
    }
    std::uint32_t exported()
    {
        std::lock_guard lock(book->mutex());
        return book->exportedCount();
    }
    LogbookEntry at(std::uint32_t i)
    {
        std::lock_guard lock(book->mutex());
        return book->entry(i);
    }
    void putCard(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(root / "fs" / "Storage Card");
        std::ofstream(root / "fs" / "Storage Card" / name, std::ios::binary) << bytes;
    }
    std::unique_ptr<Logbook> book;
};

TEST_F(LogbookFileTest, WritesTheExactBytesAndReadsThemBack)
{
    open();
    book->appendEntry(flight(1700000000, "KSEA", 1700005400, "KPDX"));
    LogbookEntry unfinished = flight(1, "", 0, "");
    unfinished.departureHours = -1;
    unfinished.arrivalHours = -1;
    unfinished.length = 0;
    unfinished.flightRules = 2;
    book->appendEntry(unfinished);
    ASSERT_TRUE(book->save());

    const std::string body = "1\n0\n"
                             "1700000000,KSEA,400,12345,1700005400,KPDX,310,12360,1,2,150,5,5400\n"
                             "1,,400,-1,0,,310,-1,2,2,150,5,0\n";
    // The first save goes to the older file of the pair (both unwritten: the second name).
    EXPECT_EQ(get("Logbook.bak"), logbookFileText(body, 1));
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.dat")));

    book.reset();
    open();
    ASSERT_EQ(count(), 2u);
    const LogbookEntry a = at(0);
    EXPECT_EQ(a.departureTime, 1700000000u);
    EXPECT_STREQ(a.origin, "KSEA");
    EXPECT_EQ(a.departureHours, 12345);
    EXPECT_STREQ(a.destination, "KPDX");
    EXPECT_EQ(a.length, 5400u);
    EXPECT_EQ(a.passengers, 2);
    EXPECT_EQ(a.oilAdded, 5u);
    const LogbookEntry b = at(1);
    EXPECT_EQ(b.departureTime, 1u);
    EXPECT_EQ(b.origin[0], '\0');
    EXPECT_EQ(b.departureHours, -1);
    EXPECT_EQ(b.flightRules, 2);
    EXPECT_FALSE(book->inFlight());
}

// An identifier holding a comma (a user airport's) cannot split its line: it is written with a
// blank, and the other fields read back in place.
TEST_F(LogbookFileTest, AnIdentifierWithACommaKeepsTheLineWhole)
{
    open();
    book->appendEntry(flight(1700000000, "A,B", 1700005400, "C\nD"));
    ASSERT_TRUE(book->save());
    book.reset();
    open();
    ASSERT_EQ(count(), 1u);
    const LogbookEntry e = at(0);
    EXPECT_STREQ(e.origin, "A B");
    EXPECT_STREQ(e.destination, "C D");
    EXPECT_EQ(e.departureFuel, 400u);
    EXPECT_EQ(e.length, 5400u);
}

TEST_F(LogbookFileTest, ABadFileFallsBackToTheOtherThenToTheCard)
{
    const std::string good = logbookFileText("1\n1\n10,AAAA,1,1,20,BBBB,1,1,1,0,0,0,10\n", 3);
    std::string noCrc = logbookFileText("1\n0\n30,CCCC,1,1,40,DDDD,1,1,1,0,0,0,10\n", 4);
    noCrc.erase(noCrc.find("CRC32="));
    put("Logbook.dat", noCrc);
    put("Logbook.bak", good);
    open();
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).origin, "AAAA");
    EXPECT_EQ(exported(), 1u);
    book.reset();

    // A wrong CRC-32, a wrong type and a wrong version are all refused; the card's pair is read.
    std::string badCrc = good;
    badCrc[5] = '9';
    put("Logbook.dat", badCrc);
    std::string otherType = good;
    otherType.replace(otherType.find("LOGBOOK"), 7, "LOGBOOX");
    put("Logbook.bak", otherType);
    gStorageCardPresent.store(1);
    putCard("Logbook.dat", logbookFileText("2\n0\n50,EEEE,1,1,60,FFFF,1,1,1,0,0,0,10\n", 9));
    putCard("Logbook.bak", logbookFileText("1\n0\n70,GGGG,1,1,80,HHHH,1,1,1,0,0,0,10\n", 8));
    open();
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).origin, "GGGG");

    // Card entries go to the flash pair at the next save.
    ASSERT_TRUE(book->save());
    book.reset();
    gStorageCardPresent.store(0);
    open();
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).origin, "GGGG");
}

// Both files damaged (one digit changed in a flight line): no line of either is kept, both are
// kept aside and named, and the next save writes a fresh pair that leaves the kept copies alone.
// One good file is read without a word; no file at all is a new unit's empty logbook.
TEST_F(LogbookFileTest, ADamagedPairIsKeptAsideAndNoLineOfItKept)
{
    using Lines = std::vector<std::wstring>;
    clearDamagedFileNotices();
    std::string dat =
        logbookFileText("1\n0\n10,AAAA,1,1,20,BBBB,1,1,1,0,0,0,10\n30,CCCC,1,1,40,DDDD,1,1,1,0,0,0,10\n", 6);
    std::string bak = logbookFileText("1\n0\n10,AAAA,1,1,20,BBBB,1,1,1,0,0,0,10\n", 5);
    dat[dat.find("30,CCCC") + 1] = '1';
    bak[bak.find("20,BBBB")] = '3';
    put("Logbook.dat", dat);
    put("Logbook.bak", bak);
    open();
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(damagedFileNotices(), (Lines{L"Logbook.dat damaged: kept as Logbook.dat.bad",
                                          L"Logbook.bak damaged: kept as Logbook.bak.bad"}));
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.dat")));
    book->appendEntry(flight(1700000000, "KSEA", 1700005400, "KPDX"));
    ASSERT_TRUE(book->save());
    EXPECT_NE(get("Logbook.bak").find("\nUPDATE=1\n"), std::string::npos);
    ASSERT_TRUE(book->save());  // within 30 s: the same file again
    EXPECT_EQ(get("Logbook.dat.bad"), dat);
    EXPECT_EQ(get("Logbook.bak.bad"), bak);
    book.reset();

    open();
    ASSERT_EQ(count(), 1u);
    EXPECT_STREQ(at(0).origin, "KSEA");
    EXPECT_EQ(damagedFileNotices().size(), 2u);
    book.reset();

    // One good file (UPDATE 1) and a damaged one newer (UPDATE 6): the good one is read, and the
    // damaged one, which may hold the last flight, is kept aside and said.
    put("Logbook.dat", dat);
    std::filesystem::remove(flash("Logbook.dat.bad"));
    open();
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(damagedFileNotices().size(), 3u);
    EXPECT_EQ(damagedFileNotices().back(), L"Logbook.dat damaged: kept as Logbook.dat.bad");
    EXPECT_EQ(get("Logbook.dat.bad"), dat);
    book.reset();

    // No file, and the kept copies shown to the pilot: empty, nothing said.
    markDamagedFileNoticesTold(damagedFileNotices().size());
    clearDamagedFileNotices();
    for (const char* name : {"Logbook.dat", "Logbook.bak"}) std::filesystem::remove(flash(name));
    open();
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(damagedFileNotices().empty());
}

// The file of the pair whose counter reads older is damaged: the other one is read, and the damaged
// one is kept aside and said all the same (its counter is as damaged as the rest); the next save
// goes to its free name. A good older file is overwritten without a word.
TEST_F(LogbookFileTest, AnOlderDamagedFileIsKeptAsideAndAGoodOneOverwritten)
{
    const std::string good = logbookFileText("1\n0\n10,AAAA,1,1,20,BBBB,1,1,1,0,0,0,10\n", 5);
    std::string dat = good;
    dat[dat.find("20,BBBB")] = '3';
    put("Logbook.dat", dat);
    put("Logbook.bak",
        logbookFileText("1\n0\n10,AAAA,1,1,20,BBBB,1,1,1,0,0,0,10\n30,CCCC,1,1,40,DDDD,1,1,1,0,0,0,10\n", 6));
    open();
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(damagedFileNotices(), std::vector<std::wstring>{L"Logbook.dat damaged: kept as Logbook.dat.bad"});
    ASSERT_TRUE(book->save());
    EXPECT_NE(get("Logbook.dat").find("\nUPDATE=7\n"), std::string::npos);
    EXPECT_EQ(get("Logbook.dat.bad"), dat);
    book.reset();

    put("Logbook.dat", good);
    std::filesystem::remove(flash("Logbook.dat.bad"));
    clearDamagedFileNotices();
    open();
    EXPECT_TRUE(damagedFileNotices().empty());
    ASSERT_TRUE(book->save());
    EXPECT_NE(get("Logbook.dat").find("\nUPDATE=7\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(flash("Logbook.dat.bad")));
}

TEST_F(LogbookFileTest, ShortLongAndSurplusLines)
{
    std::string body = "1\n7\n";
    body += "100,AAAA,1,2,200,BBBB,3,4,2,3,5,6\n";           // 12 fields: no length
    body += "100,CCCC,1,2,200,DDDD,3,4,2,3,5\n";             // 11 fields: skipped
    body += "100,LONGIDENT,1,2,200,EEEE,3,4,1,300,5,6,7,8\n"; // 13th field takes the rest
    body += "x,y,z,w,v,u,t,s,r,q,p,o,n\n";                   // numbers that do not parse read 0
    put("Logbook.dat", logbookFileText(body, 1));
    open();
    ASSERT_EQ(count(), 3u);
    EXPECT_EQ(exported(), 3u);  // 7 lowered to the entries read
    EXPECT_STREQ(at(0).origin, "AAAA");
    EXPECT_EQ(at(0).length, 0u);
    EXPECT_EQ(at(0).flightRules, 2);
    EXPECT_STREQ(at(1).origin, "LONGI");
    EXPECT_EQ(at(1).passengers, 300 & 0xFF);
    EXPECT_EQ(at(1).length, 7u);
    EXPECT_EQ(at(2).departureTime, 0u);
    EXPECT_STREQ(at(2).origin, "y");
    book.reset();

    // 501 entry lines: the first 500.
    body = "1\n0\n";
    for (int i = 0; i < 501; ++i) body += std::to_string(1000 + i) + ",A,0,0,0,,0,0,1,0,0,0,0\n";
    put("Logbook.dat", logbookFileText(body, 5));
    open();
    ASSERT_EQ(count(), 500u);
    EXPECT_EQ(at(499).departureTime, 1499u);
}

TEST_F(LogbookFileTest, TheFiveHundredAndFirstFlightDropsTheOldest)
{
    std::string body = "1\n5\n";
    for (int i = 0; i < 500; ++i) body += std::to_string(1000 + i) + ",A,0,0,0,,0,0,1,0,0,0,0\n";
    put("Logbook.dat", logbookFileText(body, 1));
    open();
    ASSERT_EQ(count(), 500u);
    LogbookEntry e;
    e.departureTime = 5000;
    EXPECT_EQ(book->appendEntry(e), 499u);
    EXPECT_EQ(count(), 500u);
    EXPECT_EQ(exported(), 4u);
    EXPECT_EQ(at(0).departureTime, 1001u);
    EXPECT_EQ(at(498).departureTime, 1499u);
    EXPECT_EQ(at(499).departureTime, 5000u);

    // An amendment of the oldest entry of a full logbook copies it before it is dropped.
    const std::uint32_t copy = book->appendAmendment(0);
    EXPECT_EQ(copy, 499u);
    EXPECT_EQ(at(499).departureTime, 0u);  // amendments carry no departure
    EXPECT_EQ(at(0).departureTime, 1002u);
}

TEST_F(LogbookFileTest, AmendmentsCarryTheArrivalSideOnly)
{
    open();
    book->appendEntry(flight(1700000000, "KSEA", 1700005400, "KPDX"));
    const std::uint32_t copy = book->appendAmendment(0);
    ASSERT_EQ(copy, 1u);
    const LogbookEntry a = at(1);
    EXPECT_EQ(a.departureTime, 0u);
    EXPECT_EQ(a.origin[0], '\0');
    EXPECT_EQ(a.departureFuel, 0u);
    EXPECT_EQ(a.departureHours, -1);
    EXPECT_EQ(a.arrivalTime, 1700005400u);
    EXPECT_STREQ(a.destination, "KPDX");
    EXPECT_EQ(a.arrivalFuel, 0u);
    EXPECT_EQ(a.arrivalHours, -1);
    EXPECT_EQ(a.length, 0u);
    EXPECT_EQ(a.flightRules, 0);
    EXPECT_EQ(a.passengers, 0);
    EXPECT_EQ(a.fuelAdded, 150u);
    EXPECT_EQ(a.oilAdded, 5u);
    EXPECT_STREQ(at(0).origin, "KSEA");  // the original stays as it was
}

TEST_F(LogbookFileTest, AddFuelOnAnEmptyAndOnAnExportedLogbook)
{
    open();
    book->addFuel(0);
    EXPECT_EQ(count(), 0u);
    book->addFuel(15);
    book->waitForWorkers();
    ASSERT_EQ(count(), 1u);
    LogbookEntry e = at(0);
    EXPECT_EQ(e.departureTime, 1u);
    EXPECT_GT(e.arrivalTime, 1u);  // the system clock is valid
    EXPECT_EQ(e.destination[0], '\0');  // no position, no database
    EXPECT_EQ(e.fuelAdded, 15u);
    EXPECT_EQ(e.departureHours, -1);
    EXPECT_EQ(e.arrivalHours, -1);
    EXPECT_EQ(e.length, 0u);
    EXPECT_EQ(e.flightRules, 0);
    book.reset();

    // The newest flight has been exported: the fuel goes to an amendment of it.
    put("Logbook.dat", logbookFileText("1\n2\n"
                                   "100,AAAA,1,1,300,BBBB,1,1,1,0,20,4,200\n"
                                   "150,CCCC,1,1,250,DDDD,1,1,1,0,30,6,100\n",
                                   5));
    open();
    book->addFuel(15);
    book->waitForWorkers();
    ASSERT_EQ(count(), 3u);
    e = at(2);
    EXPECT_EQ(e.arrivalTime, 300u);
    EXPECT_STREQ(e.destination, "BBBB");
    EXPECT_EQ(e.fuelAdded, 35u);
    EXPECT_EQ(e.oilAdded, 4u);
    EXPECT_EQ(at(0).fuelAdded, 20u);
    book.reset();

    // Not exported: added in place; an entry without a valid time takes it when the pass meets it.
    put("Logbook.dat", logbookFileText("1\n0\n"
                                   "100,AAAA,1,1,300,BBBB,1,1,1,0,20,4,200\n"
                                   "1,,0,-1,1,,0,-1,1,0,0,0,0\n"
                                   "150,CCCC,1,1,250,DDDD,1,1,1,0,30,6,100\n",
                                   10));
    open();
    book->addFuel(7);
    book->waitForWorkers();
    ASSERT_EQ(count(), 3u);
    EXPECT_EQ(at(1).fuelAdded, 7u);
    // The save went to the older file: the next start reads the change.
    book.reset();
    open();
    EXPECT_EQ(at(1).fuelAdded, 7u);
}

}  // namespace logbook_file_test
