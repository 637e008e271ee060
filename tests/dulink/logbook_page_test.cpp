// test-label: threads
// The LOGBOOK page and Logbook.csv: rows, triangles and the five-entry window, knob steps with
// quick runs, edits (passengers stop at 255), flight rules of an exported entry, the CSV lines
// with RFC 4180 quoting read back by a reader of that standard, NEW and ALL, the wait for the
// drive and a failed write; one reviewed picture of the page.
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "dulink/logbook.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/files.h"
#include "host/picture.h"
#include "host/time.h"
#include "menus/menu_engine.h"
#include "support/golden.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace logbook_page_test {

// Polls the condition every millisecond of real time for up to 20 seconds. It returns false on
// timeout, so a wrapping ASSERT_TRUE fails the test instead of hanging on a worker thread that
// never finishes.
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

// Builds entry i so the page and CSV tests can tell rows apart. Departures are one day apart from
// 1700000000, and the origin is "R<i>", which origins() picks out. Flight rules cycle 0, 1, 2,
// passengers i % 4, fuel added i * 25 and oil added 0 or 5. For example, row(1) has rules 1, one
// passenger, fuel added 25 and oil added 5.
LogbookEntry row(int i)
{
    LogbookEntry e;
    // Flights last 4500 seconds and use 13 hour counts, so every row has both times and hours
    // filled in.
    e.departureTime = 1700000000u + static_cast<std::uint32_t>(i) * 86400u;
    std::snprintf(e.origin, sizeof e.origin, "R%d", i);
    e.departureFuel = 500;
    e.departureHours = 10000 + i * 20;
    e.arrivalTime = e.departureTime + 4500;
    std::strcpy(e.destination, "KPDX");
    e.arrivalFuel = 380;
    e.arrivalHours = 10000 + i * 20 + 13;
    e.flightRules = static_cast<std::uint8_t>(i % 3);
    e.passengers = static_cast<std::uint8_t>(i % 4);
    e.fuelAdded = static_cast<std::uint32_t>(i) * 25;
    e.oilAdded = static_cast<std::uint32_t>(i % 2) * 5;
    return e;
}

// RFC 4180 fields of a whole file: quoted fields may hold commas, quotes (doubled) and line ends.
std::vector<std::vector<std::string>> readRfc4180(const std::string& text)
{
    // Splits text into rows of fields with a small state machine. `quoted` is set between quotes,
    // and only outside quotes do commas end a field and newlines end a row.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // `any` notes that the current row has characters, so a last row without a trailing
        // newline is still kept. A file ending in "\n" adds no empty row.
        any = true;
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote: "Q""T" reads back as Q"T.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c == '\n') {
            fields.push_back(field);
            rows.push_back(fields);
            fields.clear();
            field.clear();
            any = false;
        } else if (c != '\r') {
            field += c;
        }
    }
    if (any) {
        fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

class LogbookPageTest : public UnitRootFixture {
protected:
    // The page handlers used below (showLogbookPage, onLogbookKnob1 and the others) take no book
    // argument, so each test points gLogbook at its own book.
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        resetMenuEngine();
        book = std::make_unique<Logbook>();
        gLogbook = book.get();
    }
    void TearDown() override
    {
        // Lifts any USB write budget a test set, so a failed-write test leaves no limit behind for
        // later tests. gLogbook is cleared before the book it points at is destroyed.
        host::setWriteBudget(host::Volume::usb, std::nullopt);
        gLogbook = nullptr;
        book.reset();
        gCurrentPage.store(PageId::Pfd);
        resetMenuEngine();
        dc.reset();
        // GDI resources are deleted only if makeDc created them.
        if (gdi) deleteGdiResources();
        UnitRootFixture::TearDown();
    }
    void makeDc()
    {
        dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
        createGdiResources(*dc);
        gdi = true;
    }
    std::vector<host::DrawCall> draw()
    {
        // The picture is cleared to black first, for the golden comparison. The recorder is
        // attached only around drawPage, so the fill is not among the returned calls.
        if (!dc) makeDc();
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        dc->attachRecorder(recorder);
        book->drawPage(*dc, 0, 0, 399, 239);
        dc->attachRecorder(nullptr);
        return recorder->calls();
    }
    // The origins drawn, in drawing order.
    std::vector<std::wstring> origins(const std::vector<host::DrawCall>& calls)
    {
        std::vector<std::wstring> out;
        // Takes every drawn text of two or more characters starting with 'R', which matches the
        // "R<i>" origins from row(). Their order shows the order of the rows on the page.
        for (const host::DrawCall& c : calls)
            if (c.name == "drawTextInRect" && c.text.size() >= 2 && c.text[0] == L'R') out.push_back(c.text);
        return out;
    }
    // The fill of the up (first) and down (last) triangles.
    std::pair<bool, bool> triangles(const std::vector<host::DrawCall>& calls)
    {
        // Records, for each polygon drawn, whether it used gGdi.brushes[4]. The page is expected
        // to draw exactly two, and an empty result reads as neither filled.
        std::vector<bool> filled;
        for (const host::DrawCall& c : calls)
            if (c.name == "polygon") filled.push_back(c.brush == gGdi.brushes[4]);
        EXPECT_EQ(filled.size(), 2u);
        return {filled.size() > 0 && filled.front(), filled.size() > 0 && filled.back()};
    }
    bool drew(const std::vector<host::DrawCall>& calls, const std::wstring& text)
    {
        for (const host::DrawCall& c : calls)
            if (c.text == text) return true;
        return false;
    }
    std::uint32_t selected()
    {
        // Each accessor takes the book's own mutex before reading, the same way the flight tests
        // read entries.
        std::lock_guard lock(book->mutex());
        return book->selected();
    }
    std::uint32_t firstVisible()
    {
        std::lock_guard lock(book->mutex());
        return book->firstVisible();
    }
    LogbookEntry at(std::uint32_t i)
    {
        std::lock_guard lock(book->mutex());
        return book->entry(i);
    }
    std::uint32_t exported()
    {
        std::lock_guard lock(book->mutex());
        return book->exportedCount();
    }
    std::string csv() const { return usbFile("Logbook.csv"); }

    std::unique_ptr<Logbook> book;
    std::unique_ptr<host::DrawContext> dc;
    bool gdi = false;
};

TEST_F(LogbookPageTest, ThreeEntriesShowNewestFirstWithTheWindowCorrected)
{
    // Three entries fit in the five-row window. Opening the page selects the newest (index 2), and
    // the window's first row becomes that index.
    for (int i = 0; i < 3; ++i) book->appendEntry(row(i));
    gCurrentPage.store(PageId::Pfd);
    showLogbookPage();
    EXPECT_EQ(currentPage(), PageId::Logbook);
    EXPECT_EQ(selected(), 2u);
    const auto calls = draw();
    EXPECT_EQ(origins(calls), (std::vector<std::wstring>{L"R2", L"R1", L"R0"}));
    EXPECT_EQ(firstVisible(), 2u);
    EXPECT_EQ(triangles(calls), std::make_pair(true, false));
    EXPECT_TRUE(drew(calls, L"LOGBOOK (3)"));

    // Empty: "No entries." and both triangles dark.
    gLogbook = nullptr;
    book.reset();
    book = std::make_unique<Logbook>();
    gLogbook = book.get();
    // The new book has no entries, so selecting the newest still draws "No entries.".
    book->selectNewest();
    const auto empty = draw();
    EXPECT_TRUE(drew(empty, L"No entries."));
    EXPECT_EQ(triangles(empty), std::make_pair(false, false));
}

TEST_F(LogbookPageTest, KnobStepsWalkTheWindowAndQuickRunsJumpTen)
{
    host::ManualClock clock;
    for (int i = 0; i < 12; ++i) book->appendEntry(row(i));
    showLogbookPage();
    ASSERT_EQ(selected(), 11u);
    // Detents 100 ms apart are not a quick run, so each of these four code-2 turns moves one entry
    // toward older: 11 to 7. The window stays R11..R7 until the fifth step, to 6, shifts it by
    // one.
    for (int step = 0; step < 4; ++step) {
        clock.advance(100);
        onLogbookKnob2(2);
    }
    EXPECT_EQ(selected(), 7u);
    EXPECT_EQ(origins(draw()), (std::vector<std::wstring>{L"R11", L"R10", L"R9", L"R8", L"R7"}));
    clock.advance(100);
    onLogbookKnob2(2);
    EXPECT_EQ(selected(), 6u);
    EXPECT_EQ(origins(draw()), (std::vector<std::wstring>{L"R10", L"R9", L"R8", L"R7", L"R6"}));

    // Knob 1 turns the other way; a quick run's fourth detent moves ten (bounded by the ends).
    clock.advance(100);
    onLogbookKnob1(1);
    EXPECT_EQ(selected(), 5u);
    // These two detents come with no time passing, and the next one 10 ms later is the fourth of
    // the run. It moves ten: 3 - 10 is held at 0.
    onLogbookKnob1(1);
    onLogbookKnob1(1);
    EXPECT_EQ(selected(), 3u);
    clock.advance(10);
    onLogbookKnob1(1);
    EXPECT_EQ(selected(), 0u);
    clock.advance(100);
    // A new run after 100 ms moves one per detent (0 to 3). A 74 ms gap still counts as quick, so
    // the fourth detent jumps ten: 13 is held at 11, with the window starting at 7.
    onLogbookKnob2(1);
    clock.advance(10);
    onLogbookKnob2(1);
    clock.advance(10);
    onLogbookKnob2(1);
    EXPECT_EQ(selected(), 3u);
    clock.advance(74);
    onLogbookKnob2(1);
    EXPECT_EQ(selected(), 11u);
    EXPECT_EQ(firstVisible(), 7u);
    onLogbookKnob2(7);  // other codes do nothing
    EXPECT_EQ(selected(), 11u);
}

TEST_F(LogbookPageTest, PassengersStopAt255AndCancelStoresNothing)
{
    host::ManualClock clock;
    book->appendEntry(row(1));
    showLogbookPage();
    onLogbookPassengersKey();
    EXPECT_TRUE(isLogbookEditMenu());
    EXPECT_EQ(book->editValue(), 1u);
    // The edit starts at row(1)'s one passenger. The first three quick detents add one each and
    // the rest add ten, so 300 detents stop at 255.
    for (int i = 0; i < 300; ++i) {
        clock.advance(10);  // quick: ten at a time after the third
        onLogbookKnob1(1);  // in the edit, knob 1 counts up
    }
    EXPECT_EQ(book->editValue(), 255u);
    EXPECT_TRUE(drew(draw(), L"Edit Passengers: 255"));
    onLogbookSaveKey();
    EXPECT_FALSE(isLogbookEditMenu());
    // Saving is applied on a worker, so the test waits for it before reading the entry.
    book->waitForWorkers();
    EXPECT_EQ(at(0).passengers, 255);

    onLogbookOilAddedKey();
    clock.advance(100);
    onLogbookKnob2(1);
    // Oil added is kept in tenths: the stored 5 plus one detent shows as 0.6.
    EXPECT_TRUE(drew(draw(), L"Edit Oil Added: 0.6"));
    showLogbookPage();  // CANCEL
    EXPECT_EQ(at(0).oilAdded, 5u);
    onLogbookFuelAddedKey();
    for (int i = 0; i < 4; ++i) {
        clock.advance(10);
        onLogbookKnob2(2);
    }
    // Starting from row(1)'s 25, the first three detents subtract one each and the fourth
    // subtracts ten: 25 - 3 - 10 = 12.
    EXPECT_EQ(book->editValue(), 25u - 3u - 10u);
    onLogbookSaveKey();
    book->waitForWorkers();
    EXPECT_EQ(at(0).fuelAdded, 12u);
}

TEST_F(LogbookPageTest, FlightRulesOfAnExportedEntryGoToAnAmendment)
{
    for (int i = 0; i < 3; ++i) book->appendEntry(row(i));
    // Exporting to an anonymous temporary file is enough to mark all three entries as exported.
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(book->exportCsv(f, false));
    std::fclose(f);
    ASSERT_EQ(exported(), 3u);
    showLogbookPage();
    book->select(1);
    onLogbookTypeKey();
    onLogbookVfrKey();  // row(1) is already VFR: nothing changes
    {
        std::lock_guard lock(book->mutex());
        EXPECT_EQ(book->count(), 3u);
    }
    book->select(1);
    // An exported entry is not changed. The IFR key appends an amendment at index 3 and selects
    // it, while the original keeps rules 1. The amendment copies the arrival, destination and fuel
    // added, with departure time 0.
    onLogbookIfrKey();
    book->waitForWorkers();
    {
        std::lock_guard lock(book->mutex());
        ASSERT_EQ(book->count(), 4u);
    }
    EXPECT_EQ(selected(), 3u);
    EXPECT_EQ(at(1).flightRules, 1);
    const LogbookEntry a = at(3);
    EXPECT_EQ(a.flightRules, 2);
    EXPECT_EQ(a.arrivalTime, row(1).arrivalTime);
    EXPECT_STREQ(a.destination, "KPDX");
    EXPECT_EQ(a.fuelAdded, 25u);
    EXPECT_EQ(a.departureTime, 0u);
    const auto calls = draw();
    EXPECT_TRUE(drew(calls, L"N"));
    EXPECT_TRUE(drew(calls, L"IFR"));
}

TEST_F(LogbookPageTest, CsvLinesAndQuoting)
{
    struct Case {
        LogbookEntry entry;
        const char* line;
    };
    LogbookEntry full = row(0);
    full.departureHours = 12345;
    full.arrivalHours = 12360;
    full.departureFuel = 400;
    full.arrivalFuel = 310;
    full.arrivalTime = 1700005400;
    full.length = 5400;
    full.flightRules = 1;
    full.passengers = 2;
    full.fuelAdded = 150;
    full.oilAdded = 5;
    std::strcpy(full.origin, "KSEA");
    LogbookEntry edge;  // no takeoff, landing without a clock, no length
    edge.arrivalTime = 1;
    std::strcpy(edge.destination, "KBFI");
    edge.arrivalHours = 777;
    edge.departureHours = -1;
    LogbookEntry fromTimes = full;
    std::strcpy(fromTimes.origin, "A");
    std::strcpy(fromTimes.destination, "B");
    fromTimes.arrivalTime = 1700000000 + 3725;
    fromTimes.length = 0;
    fromTimes.arrivalFuel = 450;
    fromTimes.arrivalHours = -1;
    fromTimes.flightRules = 2;
    fromTimes.passengers = 0;
    fromTimes.fuelAdded = 0;
    fromTimes.oilAdded = 0;
    LogbookEntry quoted;
    quoted.departureTime = 1;
    std::strcpy(quoted.origin, "A,B");
    std::strcpy(quoted.destination, "Q\"T");
    quoted.departureHours = 50;
    // Traced values: full's 5400 s length prints as 1:30 and 1.5, its fuel used is 400 - 310 = 90
    // tenths, and its arrival hours print as 1236.0. fromTimes has no length, so 3725 s between
    // its times gives 1:02 and 1.0. edge prints only its destination and 77.7.
    const Case cases[] = {
        {full, "2023-11-14,KSEA,KPDX,1:30,1.5,9.0,22:13:20,23:43:20,1236.0,VFR,2,15.0,0.5"},
        {edge, ",,KBFI,,,,,,77.7,,,,"},
        {fromTimes, "2023-11-14,A,B,1:02,1.0,0.0,22:13:20,23:15:25,,IFR,,,"},
        {quoted, ",\"A,B\",\"Q\"\"T\",,,,,,5.0,,,,"},
    };
    for (const Case& c : cases) EXPECT_EQ(Logbook::csvLine(c.entry), c.line);

    // Exported whole, the file reads back with 13 columns in every row.
    for (const Case& c : cases) book->appendEntry(c.entry);
    std::filesystem::create_directories(usb());
    book->startExport(false);
    ASSERT_TRUE(eventually([&] { return book->exportStatus() == kLogbookExportComplete; }));
    book->waitForWorkers();
    const std::string text = csv();
    // Checks the header line alone, up to and including its first newline.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "Date,Origin,Destination,Length,\"Length (hours)\",\"Fuel Used\",Departure,Arrival,Hourmeter,Type,"
              "Passengers,\"Fuel Added\",\"Oil Added\"\n");
    const auto rows = readRfc4180(text);
    // Five rows: the header and the four cases. The last row carries "A,B" and Q"T read back
    // through their quoting.
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& r : rows) EXPECT_EQ(r.size(), 13u);
    EXPECT_EQ(rows[0][4], "Length (hours)");
    EXPECT_EQ(rows[4][1], "A,B");
    EXPECT_EQ(rows[4][2], "Q\"T");
    EXPECT_EQ(exported(), 4u);
}

TEST_F(LogbookPageTest, NewAllTheDriveWaitAndAFailedWrite)
{
    host::ManualClock clock;
    for (int i = 0; i < 3; ++i) book->appendEntry(row(i));
    // No drive yet: the export waits for it.
    onLogbookNewKey();
    EXPECT_EQ(book->exportStatus(), kLogbookExportWaiting);
    onLogbookAllKey();  // a second export while one runs does nothing
    std::filesystem::create_directories(usb());
    // The thread looks again every 5000 ms.
    ASSERT_TRUE(eventually([&] {
        clock.advance(5000);
        return book->exportStatus() == kLogbookExportComplete;
    }));
    book->waitForWorkers();
    // The file holds the header and three rows.
    EXPECT_EQ(readRfc4180(csv()).size(), 4u);
    EXPECT_EQ(exported(), 3u);
    EXPECT_TRUE(drew(draw(), L"Download complete."));

    // NEW with nothing new: nothing happens, the last message stays.
    std::filesystem::remove(usb() / "Logbook.csv");
    // Every entry is already marked, so NEW writes no file and the status stays complete.
    onLogbookNewKey();
    book->waitForWorkers();
    EXPECT_EQ(book->exportStatus(), kLogbookExportComplete);
    EXPECT_FALSE(std::filesystem::exists(usb() / "Logbook.csv"));

    // One new entry: NEW writes only it.
    book->appendEntry(row(3));
    onLogbookNewKey();
    ASSERT_TRUE(eventually([&] { return book->exportStatus() == kLogbookExportComplete; }));
    book->waitForWorkers();
    auto rows = readRfc4180(csv());
    // The header and the one new entry, R3.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "R3");

    // ALL marks every entry; a write that fails half-way leaves the exported count.
    book->appendEntry(row(4));
    // A 200-byte USB budget makes the ALL write fail part-way. The exported count stays at the 4
    // it had before.
    host::setWriteBudget(host::Volume::usb, 200);
    onLogbookAllKey();
    ASSERT_TRUE(eventually([&] { return book->exportStatus() == kLogbookExportFailed; }));
    book->waitForWorkers();
    EXPECT_EQ(exported(), 4u);
    EXPECT_TRUE(drew(draw(), L"DOWNLOAD FAILED"));
    host::setWriteBudget(host::Volume::usb, std::nullopt);
    onLogbookAllKey();
    ASSERT_TRUE(eventually([&] { return book->exportStatus() == kLogbookExportComplete; }));
    book->waitForWorkers();
    rows = readRfc4180(csv());
    // The header and all five entries; every entry is now marked.
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_EQ(exported(), 5u);
    // The export saved the logbook: the marks survive a restart.
    gLogbook = nullptr;
    book.reset();
    book = std::make_unique<Logbook>();
    gLogbook = book.get();
    EXPECT_EQ(exported(), 5u);
}

TEST_F(LogbookPageTest, GoldenPage)
{
    for (int i = 0; i < 7; ++i) book->appendEntry(row(i));
    // An entry with no arrival: no arrival time or hours, and an empty destination.
    LogbookEntry open = row(7);
    open.arrivalTime = 0;
    open.arrivalHours = -1;
    std::strcpy(open.destination, "");
    book->appendEntry(open);
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(book->exportCsv(f, true));
    std::fclose(f);
    // Added after the export with only a length and flight rules 1, so it is the one unexported
    // entry on the page.
    LogbookEntry noClock;
    noClock.departureTime = 1;
    noClock.arrivalTime = 1;
    noClock.departureHours = -1;
    noClock.arrivalHours = -1;
    noClock.length = 2520;
    noClock.flightRules = 1;
    book->appendEntry(noClock);
    showLogbookPage();
    book->select(6);
    draw();
    // Compares the page picture with the stored reference image named "dulink/logbook-page".
    EXPECT_TRUE(golden::matches(dc->picture()->view(), "dulink/logbook-page"));
}

}  // namespace logbook_page_test
