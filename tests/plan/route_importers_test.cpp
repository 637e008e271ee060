// The five flight-plan importers over files: NMEA and aviation-format logs, plan text, GPX and the
// XML flight plan.
#include "plan/plan_text_scanner.h"
#include "plan/route_import_sink.h"
#include "import_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Wraps a sentence body in the NMEA form the importer expects: a leading '$', then '*', the
// checksum as two upper-case hex digits, and CR LF. For the body "AB" the checksum is 0x41 ^ 0x42
// = 0x03, which gives "$AB*03\r\n".
std::string nmea(const std::string& body)
{
    // The XOR covers the body only, without the '$'. Each byte is taken as unsigned, so the result
    // stays within 0..0xFF and two hex digits are always enough.
    const unsigned sum = std::accumulate(body.begin(), body.end(), 0u, [](unsigned a, char c) { return a ^ static_cast<unsigned char>(c); });
    // Eight bytes hold '*', two digits, CR, LF and the terminating zero, six in all.
    char check[8];
    std::snprintf(check, sizeof check, "*%02X\r\n", sum);
    return "$" + body + check;
}

// The fixture supplies the members used below: import, which runs an importer over the given bytes
// and returns the route as text, and positioned, readTestData, put and setFlightPlanPageState.
class RouteImportersTest : public ImportFixture {};

// One table row: what is streamed with a failure, input is the bytes handed to the importer, and
// expected is the route text. Only the GPX table leaves expected null, which selects an
// expectation built in its loop.
struct Case {
    const char* what;
    std::string input;
    const char* expected;
};

// ---- NMEA ----

TEST_F(RouteImportersTest, NmeaLogs)
{
    const std::string rte1 = "$GPRTE,2,1,c,0,PBRCPK,PBRTO,PTELGR,PPLAND,PYAMBU,PPFAIR,PWARRN,PMORTL,PLISMR*73\r\n";
    const std::string rmbPublic = "$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*20\r\n";
    // In the expected text each waypoint is its name, with a leading '*' for the active one and
    // "@lat,lon" to four decimals once positioned. Each GPRTE sentence's route identifier field
    // ("0", "R") appears as an unpositioned entry ahead of that sentence's names. Worked:
    // 4917.16,N is 49 + 17.16/60 = 49.2860, 12310.64,W is -(123 + 10.64/60) = -123.1773, and
    // 0130.00,S is -1.5000.
    const Case cases[] = {
        {"two-sentence route, positions by name; the route identifiers stay unpositioned",
         rte1 + nmea("GPRTE,2,2,c,0,PCOLIN") + nmea("GPWPL,4917.16,N,12310.64,W,PBRCPK") + nmea("GPWPL,4925.00,N,12320.25,W,PCOLIN"),
         "0 PBRCPK@49.2860,-123.1773 PBRTO PTELGR PPLAND PYAMBU PPFAIR PWARRN PMORTL PLISMR 0 PCOLIN@49.4167,-123.3375"},
        {"a destination alone before any route sentence", rmbPublic, "*004@49.2873,-123.1595"},
        {"a later GPRMB only chooses the active waypoint",
         nmea("GPRTE,1,1,c,R,AAA,BBB") + nmea("GPWPL,4500.00,N,00100.00,E,BBB") + nmea("GPRMB,A,0,L,AAA,BBB,4600.00,N,00200.00,E,1,2,3,V"),
         "R AAA *BBB@45.0000,1.0000"},
        {"numbered 1, 3: nothing until a new sequence from 1",
         nmea("GPRTE,3,1,c,R,AAA") + nmea("GPRTE,3,3,c,R,CCC") + nmea("GPWPL,4500.00,N,00100.00,E,AAA"), ""},
        {"numbered 1, 3, then 1, 2 complete",
         nmea("GPRTE,3,1,c,R,AAA") + nmea("GPRTE,3,3,c,R,CCC") + nmea("GPRTE,2,1,c,R,AAA") + nmea("GPRTE,2,2,c,R,BBB") +
             nmea("GPWPL,4500.00,N,00100.00,E,BBB"),
         "R AAA R BBB@45.0000,1.0000"},
        {"bad check digits are ignored entirely",
         "$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V*21\r\n", ""},
        {"a field of 32 characters abandons the sentence",
         nmea("GPRMB,A,0,L,AAA," + std::string(32, 'X') + ",4600.00,N,00200.00,E,1,2,3,V"), ""},
        {"a latitude beyond 90 degrees is no position",
         nmea("GPRTE,1,1,c,R,AAA") + nmea("GPWPL,9917.16,N,00100.00,E,AAA"), "R AAA"},
        {"other sentences and noise are skipped",
         "garbage $GPGGA,1,2,3*00\r\n$$" + nmea("GPRMB,A,0,L,AAA,DST,0130.00,S,00015.00,W,1,2,3,V"),
         "*DST@-1.5000,-0.2500"},
        {"a short degree field is present but not converted", nmea("GPRMB,A,0,L,AAA,DST,5.,N,00015.00,E,1,2,3,V"),
         "*DST@0.0000,0.2500"},
    };
    // import is called once per row, and the row's description is streamed on a mismatch.
    for (const Case& c : cases) EXPECT_EQ(import(&importNmeaLogRoute, c.input), c.expected) << c.what;
}

TEST_F(RouteImportersTest, NmeaLogFileAndEarlyStop)
{
    // The file gives the same route as the first table row, except that PTELGR is also active and
    // positioned.
    EXPECT_EQ(import(&importNmeaLogRoute, readTestData("route.nmea")),
              "0 PBRCPK@49.2860,-123.1773 PBRTO *PTELGR@49.3417,-123.2500 PPLAND PYAMBU PPFAIR PWARRN PMORTL PLISMR 0 "
              "PCOLIN@49.4167,-123.3375");
    // positioned counts the entries that carry "@": PBRCPK, PTELGR and PCOLIN.
    EXPECT_EQ(positioned, 3);
    // The page left its import state: the log importers read nothing.
    setFlightPlanPageState(2);
    // The same file imported fully above, so the empty result comes from the page state alone.
    EXPECT_EQ(import(&importNmeaLogRoute, readTestData("route.nmea")), "");
    // route.avi yields three waypoints in AviationLogFileWithKinds, so here too only the page
    // state empties the result.
    EXPECT_EQ(import(&importAviationRoute, readTestData("route.avi")), "");
}

// ---- Aviation format ----

std::string waypointRecord(int flags, const char* ident, std::string lat, std::string lon)
{
    // Lays out one aviation waypoint record: 'w', "00", a flags byte, the identifier padded with
    // spaces or cut to exactly 5 characters, the latitude and longitude bytes, "00" and a CR. With
    // 3 latitude bytes and 4 longitude bytes a record is 4 + 5 + 3 + 4 + 2 + 1 = 19 bytes.
    std::string r = "w00";
    // The flags value is stored as one raw char, so combinations such as 4 | 64 pass through
    // unchanged.
    r += static_cast<char>(flags);
    std::string id(ident);
    id.resize(5, ' ');
    return r + id + lat + lon + "00\r";
}

TEST_F(RouteImportersTest, AviationLogs)
{
    const std::string lat = std::string("\x2F\x1B\x00", 3);           // 47 27.00
    const std::string lon = std::string("\x80\x7A\x12\x32", 4);       // W 122 18.50
    const std::string north95 = std::string("\x5F\x00\x00", 3);       // 95 degrees
    const std::string stx = "\x02", etx = "\x03";
    // Flags combine a position with 32 for active and 64 for last. In the first row, DDD and the
    // nameless record share position 4. The later record replaces DDD, and its last bit ends the
    // route there, while the last bit on CCC at 3 does not stop the route at three. The identifier
    // " BB X" comes out as BB. The broken row keeps 18 of the 19 bytes and drops the CR, so "XX\r"
    // closes a bad record. The coordinates noted above read as 47.4500 and -122.3083 (27/60 =
    // 0.45, 18.5/60 ≈ 0.3083).
    const Case cases[] = {
        {"positions 1 to 3, the third the last",
         stx + waypointRecord(1, "AAA", lat, lon) + waypointRecord(2 | 32, " BB X", lat, lon) +
             waypointRecord(3 | 64, "CCC", lat, lon) + waypointRecord(4, "DDD", lat, lon) + waypointRecord(4 | 64, "", lat, lon) + etx,
         "AAA@47.4500,-122.3083 *BB@47.4500,-122.3083 CCC@47.4500,-122.3083 @47.4500,-122.3083"},
        {"the short form clears the route",
         stx + waypointRecord(1, "AAA", lat, lon) + std::string("w00\x01\r", 5) + etx, ""},
        {"records outside STX and ETX are not read", waypointRecord(1, "AAA", lat, lon) + stx + etx + waypointRecord(1, "BBB", lat, lon), ""},
        {"a record that does not end in CR is skipped",
         stx + waypointRecord(1, "AAA", lat, lon).substr(0, 18) + "XX\r" + waypointRecord(1, "BBB", lat, lon) + etx,
         "BBB@47.4500,-122.3083"},
        {"a position beyond 90 degrees is skipped",
         stx + waypointRecord(1, "AAA", north95, lon) + waypointRecord(2, "BBB", lat, lon) + etx, "BBB@47.4500,-122.3083"},
        {"position 0 with the active bit: no active waypoint",
         stx + waypointRecord(1 | 32, "AAA", lat, lon) + waypointRecord(32, "ZZZ", lat, lon) + etx, "AAA@47.4500,-122.3083"},
        {"position 0 with the last bit: the route ends before its first waypoint",
         stx + waypointRecord(1, "AAA", lat, lon) + waypointRecord(2, "BBB", lat, lon) + waypointRecord(64, "ZZZ", lat, lon) + etx,
         ""},
        {"line feeds between records", stx + "\n" + waypointRecord(1, "AAA", lat, lon) + "\n" + etx, "AAA@47.4500,-122.3083"},
    };
    for (const Case& c : cases) EXPECT_EQ(import(&importAviationRoute, c.input), c.expected) << c.what;
}

TEST_F(RouteImportersTest, AviationLogFileWithKinds)
{
    // put stores the test data as import.dat. The file is then opened for reading by its host path
    // and handed straight to a RouteImportSink, so the route the sink builds can be checked for
    // waypoint kinds, which the text form does not show.
    put("import.dat", readTestData("route.avi"));
    host::File file = host::File::open(L"\\FlashFX Disk\\import.dat", host::Access::read, host::Share::read,
                                       host::Disposition::openExisting);
    RouteImportSink sink(file);
    importAviationRoute(sink);
    EXPECT_EQ(describeRoute(*sink.route), "KSEA@47.4500,-122.3083 *SEA@47.4350,-122.3133 KPAE@47.9050,-122.2750");
    // "t" with a, blank, n: kinds 1, unchanged, 2.
    EXPECT_EQ(routeWaypointAt(*sink.route, 0).kind, 1);
    EXPECT_EQ(routeWaypointAt(*sink.route, 1).kind, 0);
    EXPECT_EQ(routeWaypointAt(*sink.route, 2).kind, 2);
}

// ---- Plan text ----

TEST_F(RouteImportersTest, PlanText)
{
    // Worked: N 43 59.07 is 43 + 59.07/60 = 43.9845, and W 088 33.40 is -(88 + 33.40/60) =
    // -88.5567. The run-together 4359.07 splits into the same 43 degrees and 59.07 minutes. Bounds
    // are inclusive: latitude 90 passes and 91 fails, and W 18030.00, 180 degrees 30 minutes, is
    // 180.5 and fails. FWP must be upper case and the first word on its line, though leading
    // blanks are allowed.
    const Case cases[] = {
        {"degrees and minutes apart", "FWP 1 A ABC N 43 59.07 W 088 33.40\n", "ABC@43.9845,-88.5567"},
        {"degrees and minutes run together", "FWP 1 A ABC N 4359.07 W 08833.40\n", "ABC@43.9845,-88.5567"},
        {"south and east, tabs", "FWP\t1\tA\tXY\tS\t1 30.0\tE\t2 15.0\r\n", "XY@-1.5000,2.2500"},
        {"a 10-character identifier keeps 8", "FWP 1 A ABCDEFGHIJ N 1 00.00 E 1 00.00\n", "ABCDEFGH@1.0000,1.0000"},
        {"lower-case fwp is skipped", "fwp 1 A ABC N 1 00.00 E 1 00.00\n", ""},
        {"first fields longer than one character", "FWP 12 A ABC N 1 00.00 E 1 00.00\nFWP 1 AB ABC N 1 00.00 E 1 00.00\n", ""},
        {"the last line without a line end", "FPL 1\nFWP 1 A ABC N 1 00.00 E 1 00.00", "ABC@1.0000,1.0000"},
        {"trailing text after the longitude", "FWP 1 A ABC N 1 00.00 E 1 00.00 comment\nFWP 2 A DEF N 2 00.00 E 2 00.00 \n",
         "ABC@1.0000,1.0000 DEF@2.0000,2.0000"},
        {"fields over several lines", "FWP\n1 A\nABC N 43\n59.07 W 088 33.40\n", "ABC@43.9845,-88.5567"},
        {"a record broken off at a line end does not eat the next line",
         "FWP 1 A ABC N 43 59.\nFWP 1 A DEF N 1 00.00 E 2 00.00\n", "DEF@1.0000,2.0000"},
        {"other lines are skipped", "REM FWP 1 A ABC N 1 00.00 E 1 00.00\n  FWP 1 A DEF N 1 00.00 E 2 00.00\n",
         "DEF@1.0000,2.0000"},
        {"latitude beyond 90 is skipped", "FWP 1 A BIG N 91 00.00 E 1 00.00\nFWP 1 A OK N 90 00.00 E 1 00.00\n",
         "OK@90.0000,1.0000"},
        {"longitude beyond 180 is skipped", "FWP 1 A BIG N 1 00.00 W 18030.00\n", ""},
        {"long digit runs saturate (no overflow) and leave the value out of range",
         "FPL 99999999999999999999\nFWP 1 A OVF N 99999999999999999999 00.00 E 1 00.00\n"
         "FWP 1 A OVG N 123456789012345.5 E 1 00.00\n",
         ""},
        {"long minute fractions stop at 9 digits",
         "FWP 1 A FRA N 43 59.070000000000000000001 W 088 33.4000000000000000000\n", "FRA@43.9845,-88.5567"},
    };
    for (const Case& c : cases) EXPECT_EQ(import(&importPlanTextFile, c.input), c.expected) << c.what;
    // The file form gives the same three waypoints as the aviation file, with no active marker.
    EXPECT_EQ(import(&importPlanTextFile, readTestData("plan.fpl")),
              "KSEA@47.4500,-122.3083 SEA@47.4350,-122.3133 KPAE@47.9050,-122.2750");
}

// Any chunking gives the same records.
TEST_F(RouteImportersTest, PlanTextScannerAcrossChunks)
{
    struct Collect : RouteImportTarget {
        std::string seen;
        // beginPlan receives the number read from the FPL line; the trailing "x" in the text does
        // not stop the plan.
        int beginPlan(int number) override
        {
            seen += std::string("FPL").append(std::to_string(number)) + " ";
            return number;
        }
        void addWaypoint(const ImportedWaypoint& w) override { seen += std::string(w.name) + " "; }
    };
    const std::string text = "FPL 7 x\nFWP 1 A ABC N 4359.07 W 08833.40\nFWP 2 A DEF N 1 00.0 E 2 00.0";
    // Chunk sizes run from 1 byte, where every field and line end straddles feeds, up to the whole
    // text in one feed. The min shortens the last piece of each pass so no read passes the end.
    for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
        Collect c;
        PlanTextScanner scanner(c);
        for (std::size_t at = 0; at < text.size(); at += chunk) scanner.feed(text.data() + at, std::min(chunk, text.size() - at));
        // The last FWP line has no line end, so DEF reaches the target only through finish.
        scanner.finish();
        EXPECT_EQ(c.seen, "FPL7 ABC DEF ") << "chunk " << chunk;
    }
}

// ---- GPX and XML ----

TEST_F(RouteImportersTest, Gpx)
{
    // Empty names become 001, and a point with no name element reuses the previous name. Both 91
    // and 1e999 drop their point. The non-numeric "x" reads as latitude 0, so C stays at longitude
    // -180, the inclusive bound. The null expected marks the long-name row.
    const Case cases[] = {
        {"two routes keep the second; empty names numbered", readTestData("route.gpx"),
         "KSEA@47.4500,-122.3083 001@47.6000,-122.4000 KPAE@47.9000,-122.2800"},
        {"malformed keeps the points before the error", readTestData("malformed.gpx"), "KPDX@45.5000,-122.6000"},
        {"no lat attribute lies at latitude 0", "<gpx><wpt lon=\"5.5\"><name>A</name></wpt></gpx>", "A@0.0000,5.5000"},
        {"names and attributes without regard to case, waypoints and route points in order",
         "<GPX><WPT LAT=\"1\" Lon=\"2\"><Name>W1</Name></WPT><Rte><RtePt lat=\"3\" lon=\"4\"><NAME>R1</NAME></RtePt></Rte>"
         "<wpt lat=\"5\" lon=\"6\"><name></name></wpt></GPX>",
         "R1@3.0000,4.0000 001@5.0000,6.0000"},
        {"elements outside gpx are ignored", "<x><wpt lat=\"1\" lon=\"1\"><name>A</name></wpt></x>", ""},
        {"a point without a name element takes the previous name",
         "<gpx><wpt lat=\"1\" lon=\"1\"><name>A</name></wpt><wpt lat=\"2\" lon=\"2\"/></gpx>", "A@1.0000,1.0000 A@2.0000,2.0000"},
        {"out-of-range and non-numeric coordinates",
         "<gpx><wpt lat=\"91\" lon=\"1\"><name>A</name></wpt><wpt lat=\"1e999\" lon=\"1\"><name>B</name></wpt>"
         "<wpt lat=\"x\" lon=\"-180\"><name>C</name></wpt></gpx>",
         "C@0.0000,-180.0000"},
        {"a name of 200 characters is cut to 127",
         "<gpx><wpt lat=\"1\" lon=\"1\"><name>" + std::string(200, 'N') + "</name></wpt></gpx>",
         nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected) {
            EXPECT_EQ(import(&importGpxRoute, c.input), c.expected) << c.what;
        } else {
            // The 200 N characters of the input come back as 127.
            EXPECT_EQ(import(&importGpxRoute, c.input), std::string(127, 'N') + "@1.0000,1.0000") << c.what;
        }
    }
}

TEST_F(RouteImportersTest, XmlFlightPlan)
{
    // A Latitude given before the Waypoint opens does not reach it, so A lies at latitude 0, and
    // the longitude " 6.25 " is read despite its blanks. A latitude of -90.5 drops A, while a
    // longitude of exactly 180 keeps B.
    const Case cases[] = {
        {"root FlightPlan, an empty Ident numbered", readTestData("flightplan.xml"),
         "KSEA@47.4500,-122.3083 001@47.6000,-122.4000 KPAE@47.9000,-122.2800"},
        {"root RouteData: elements before it ignored, a Waypoint without Ident", readTestData("routedata.xml"),
         "KBFI@47.5300,-122.3000 @47.7000,-122.5000"},
        {"coordinates in force when the Waypoint ends",
         "<FlightPlan><Latitude>5</Latitude><Waypoint><Ident>A</Ident><Longitude> 6.25 </Longitude></Waypoint></FlightPlan>",
         "A@0.0000,6.2500"},
        {"out-of-range coordinates skip the waypoint",
         "<FlightPlan><Waypoint><Ident>A</Ident><Latitude>-90.5</Latitude></Waypoint>"
         "<Waypoint><Ident>B</Ident><Longitude>180</Longitude></Waypoint></FlightPlan>",
         "B@0.0000,180.0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(import(&importXmlFlightPlan, c.input), c.expected) << c.what;
}

// Every importer over files of another format, and empty or garbage files: nothing positioned.
TEST_F(RouteImportersTest, ImportersFindNothingInOtherFormats)
{
    using Importer = void (*)(RouteImportSink&);
    // Importers and files are parallel arrays, so f == i skips each importer's own format.
    const Importer importers[] = {&importGpxRoute, &importXmlFlightPlan, &importNmeaLogRoute, &importAviationRoute,
                                  &importPlanTextFile};
    const char* files[] = {"route.gpx", "flightplan.xml", "route.nmea", "route.avi", "plan.fpl"};
    // Five importers each run over four foreign files, an empty input and notes.txt, 30 imports in
    // all, each checked only through positioned.
    for (int i = 0; i < 5; ++i) {
        for (int f = 0; f < 5; ++f) {
            if (f == i) continue;
            // The XML importer finds nothing in GPX and the GPX importer nothing in the XML plan.
            import(importers[i], readTestData(files[f]));
            // positioned reflects only the import just made.
            EXPECT_EQ(positioned, 0) << "importer " << i << " on " << files[f];
        }
        import(importers[i], "");
        EXPECT_EQ(positioned, 0);
        import(importers[i], readTestData("notes.txt"));
        EXPECT_EQ(positioned, 0);
    }
}

}  // namespace
