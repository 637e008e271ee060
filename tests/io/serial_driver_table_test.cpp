// test-label: threads
// The device codes' driver table: every code the router's drivers answered before the table
// reaches the same driver on the same side, and every other code binds nothing. Real drivers
// (their threads run) on a port that records what is started.
#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "io/arinc.h"
#include "io/analog_input_board.h"
#include "io/alt_enc_writer.h"
#include "io/fuel_air_writer.h"
#include "io/autopilot_gps_writer.h"
#include "io/co_guardian_link.h"
#include "io/key_panel.h"
#include "io/peripheral_drivers.h"
#include "io/pic_controller.h"
#include "io/pic_programmer.h"
#include "io/radio_link.h"
#include "io/serial_device_drivers.h"
#include "io/serial_driver_table.h"
#include "io/serial_mux.h"
#include "io/vspeed_writer.h"
#include "io/vpower.h"
#include "pfd/servo_link.h"
#include "sensors/ahrs_units.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"

#include "host/time.h"

#include "support/counting_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

// Upper bound of the sweep in EveryCodeReachesTheDriverItReachedBeforeTheTable, which tries every
// code from 0 to 63 inclusive, once as input and once as output.
constexpr SerialDeviceCode kLastCode = 63;

// The drivers that hold a port now, by name.
std::set<std::string> holders()
{
    // Each name built here must match a value in kInputDrivers or kOutputDrivers character for
    // character, because the sweep compares whole sets for equality.
    std::set<std::string> out;
    // Index k 0 and 1 become the suffixes 1 and 2, so gAhrsUnits[1] reports as "AHRS-2".
    for (int k = 0; k < 2; ++k) {
        const std::string ahrs = std::string("AHRS-").append(std::to_string(k + 1));
        if (gAhrsUnits[k]->hasReadPort()) out.insert(ahrs + " reader");
        if (gAhrsUnits[k]->hasWritePort()) out.insert(ahrs + " writer");
        const GpsReceiver* gps = gGpsReceivers[k];
        const std::string name = std::string("GPS").append(std::to_string(k + 1));
        // The reader's name follows the protocol it was bound with: 0 gives "NMEA reader" and any
        // other value "aviation reader", so codes 3 and 11 both land on GPS1 but are told apart
        // here.
        if (gps->hasReadPort()) out.insert(name + (gps->getProtocol() == 0 ? " NMEA reader" : " aviation reader"));
        if (gps->hasWritePort()) out.insert(name + " configuration");
    }
    if (gServoLink.load()->hasInputPort()) out.insert("servo input");
    if (gServoLink.load()->hasOutputPort()) out.insert("servo output");
    if (gKeyPanel.load()->running()) out.insert("key panel");
    if (gSerialMux->hasLinkInput()) out.insert("link input");
    if (gSerialMux->hasLinkOutput()) out.insert("link output");
    if (gPicController.load()->hasReadPort()) out.insert("PIC command input");
    if (gPicController.load()->hasWritePort()) out.insert("PIC command output");
    if (gPicProgrammer->running()) out.insert("PIC programmer");
    if (gArinc.load()->isReaderBound()) out.insert("ARINC module input");
    if (gArinc.load()->isWriterBound()) out.insert("ARINC module output");
    // Position i in gRadioLinks takes the name kRadios[i]; for example, index 2 reports as "SL40
    // reader" or "SL40 writer".
    static const char* const kRadios[kRadioCount] = {"SL30-1", "SL30-2", "SL40"};
    for (int i = 0; i < kRadioCount; ++i) {
        if (gRadioLinks[i].load()->hasReader()) out.insert(std::string(kRadios[i]) + " reader");
        if (gRadioLinks[i].load()->hasWriter()) out.insert(std::string(kRadios[i]) + " writer");
    }
    if (gAnalogInputBoard.load()->hasInputPort()) out.insert("analog board");
    // These two drivers are plain pointers that TearDown resets to null, so they are tested for
    // null before being asked.
    if (gAdsb && gAdsb->hasInputPort()) out.insert("ADS-B reader");
    if (gGtx330Link && gGtx330Link->hasReader()) out.insert("GTX 330 reader");
    for (int k = 0; k < 2; ++k)
        if (gAltEncWriters[k].load()->hasWritePort()) out.insert(std::string("altitude encoder ").append(std::to_string(k + 1)));
    if (const FuelAirWriter* fuelAir = gFuelAirWriter.load(); fuelAir->hasWritePort())
        out.insert(std::string("fuel/air ") + "SZD"[fuelAir->format()]);
    if (gVSpeedWriter->hasWritePort()) out.insert("V-Speed");
    // The name carries the variant the unit was bound as, so input code 42 must report "power unit
    // reader 1".
    if (gVPower->hasReaderPort()) out.insert(std::string("power unit reader ").append(std::to_string(gVPower->variant())));
    if (gVPower->hasWriterPort()) out.insert(std::string("power unit writer ").append(std::to_string(gVPower->variant())));
    // Format 0 reports the NMEA output of code 5; any other format reports the aviation output of
    // code 27.
    if (const AutopilotGpsWriter* ap = gAutopilotGpsWriter.load(); ap->hasPort())
        out.insert(ap->format() == 0 ? "autopilot NMEA output" : "autopilot aviation output");
    if (gCoGuardianLink->hasReader()) out.insert("CO detector input");
    if (gCoGuardianLink->hasWriter()) out.insert("CO detector output");
    return out;
}

// What the router's drivers bound for each code before the table.
const std::map<SerialDeviceCode, std::string> kInputDrivers = {
    {1, "AHRS-1 reader"},         {3, "GPS1 NMEA reader"},  {4, "key panel"},
    {7, "link input"},            {8, "analog board"},      {9, "PIC command input"}, {10, "PIC programmer"},
    {11, "GPS1 aviation reader"}, {20, "ARINC module input"}, {24, "GPS2 NMEA reader"}, {26, "GPS2 aviation reader"},
    {33, "AHRS-2 reader"},        {43, "servo input"},      {35, "CO detector input"},
    {39, "power unit reader 0"},  {42, "power unit reader 1"}, {44, "power unit reader 2"}, {45, "power unit reader 3"},
    {15, "SL30-1 reader"},        {18, "SL30-2 reader"},    {29, "SL40 reader"},
    {36, "GTX 330 reader"},       {41, "ADS-B reader"},
};
// Codes missing from this map must bind nothing on output; for example, code 39 binds power unit
// reader 0 but no writer. Codes 7, 9, 20, 33, 35, 42, 44 and 45 appear in both maps because one
// driver serves both sides.
const std::map<SerialDeviceCode, std::string> kOutputDrivers = {
    {6, "AHRS-1 writer"},       {7, "link output"},   {9, "PIC command output"}, {20, "ARINC module output"},
    {21, "GPS1 configuration"},
    {25, "GPS2 configuration"}, {33, "AHRS-2 writer"}, {43, "servo output"},
    {16, "SL30-1 writer"},      {19, "SL30-2 writer"}, {30, "SL40 writer"},
    {12, "fuel/air Z"},         {13, "fuel/air S"},    {28, "fuel/air D"},
    {14, "altitude encoder 1"}, {17, "altitude encoder 2"}, {38, "V-Speed"},
    {5, "autopilot NMEA output"}, {27, "autopilot aviation output"},
    {35, "CO detector output"},
    {42, "power unit writer 1"}, {44, "power unit writer 2"}, {45, "power unit writer 3"},
};

// Creates every driver global that holders() queries before each test, so that every query has an
// object behind it.
class SerialDriverTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        createAhrsUnits();
        initGps();
        gServoLink.store(new ServoLink);
        createKeyPanel();
        // Built with 8 as its channel count.
        gSerialMux = new SerialMux(8);
        createPicController();
        createPicProgrammer();
        createArinc();
        createRadioLinks();
        createAnalogInputBoard();
        createAltEncOutputs();
        createFuelAirWriter();
        createAutopilotGpsWriter();
        gVSpeedWriter = new VSpeedWriter;
        gCoGuardianLink = new CoGuardianLink;
        gVPower = new VPower;
        gAdsb = new ADSB;
        gGtx330Link = new Gtx330Link;
    }
    // Destroys the drivers in the reverse order of SetUp and nulls each plain pointer, so that the
    // null checks in holders() and the next SetUp start fresh.
    void TearDown() override
    {
        delete gAdsb;
        gAdsb = nullptr;
        delete gGtx330Link;
        gGtx330Link = nullptr;
        delete gVPower;
        gVPower = nullptr;
        delete gCoGuardianLink;
        gCoGuardianLink = nullptr;
        delete gVSpeedWriter;
        gVSpeedWriter = nullptr;
        destroyAutopilotGpsWriter();
        destroyFuelAirWriter();
        destroyAltEncOutputs();
        destroyAnalogInputBoard();
        destroyRadioLinks();
        destroyArinc();
        destroyPicProgrammer();
        destroyPicController();
        delete gSerialMux;
        gSerialMux = nullptr;
        destroyKeyPanel();
        // Swaps the atomic pointer to null and deletes the old servo link in one step.
        delete gServoLink.exchange(nullptr);
        shutdownGps();
        destroyAhrsUnits();
    }
};

// Needs no fixture, because it only reads the table rows and binds no driver.
TEST(SerialDriverTable, NoCodeHasTwoRowsAndEverySideHasBothCalls)
{
    std::set<SerialDeviceCode> seen;
    // Walks every row that every table function yields. The set seen spans all tables, so a code
    // repeated in two tables is also caught.
    for (SerialDriverTableFunction table : serialDriverTables()) {
        for (const SerialDriverRow& row : table()) {
            EXPECT_TRUE(seen.insert(row.code).second) << "code " << row.code << " has two rows";
            // Attach and detach come in pairs for each side: either both are set or both are null.
            EXPECT_EQ(row.attachInput == nullptr, row.detachInput == nullptr) << "code " << row.code;
            EXPECT_EQ(row.attachOutput == nullptr, row.detachOutput == nullptr) << "code " << row.code;
            EXPECT_TRUE(row.attachInput || row.attachOutput) << "code " << row.code << " binds nothing";
            // The lookup must return the address of this same row, which shows it searches the
            // table storage itself.
            EXPECT_EQ(findSerialDriverRow(row.code), &row);
        }
    }
    // Code 0 has no row, so binding code 0 reaches no driver.
    EXPECT_EQ(findSerialDriverRow(0), nullptr);
}

TEST_F(SerialDriverTableTest, EveryCodeReachesTheDriverItReachedBeforeTheTable)
{
    SerialDeviceDrivers& drivers = serialDeviceDrivers();
    // Precondition: nothing holds a port before the sweep starts; otherwise every later equality
    // check would fail for reasons unrelated to the code under test.
    ASSERT_TRUE(holders().empty());
    for (SerialDeviceCode code = 0; code <= kLastCode; ++code) {
        for (const bool input : {true, false}) {
            // Labels every failure inside this iteration with its side and code, for example
            // "output code 42".
            SCOPED_TRACE(std::string(input ? "input code " : "output code ").append(std::to_string(code)));
            const auto& expected = input ? kInputDrivers : kOutputDrivers;
            std::set<std::string> want;
            // An unlisted code leaves want empty, so the check below then demands that nothing was
            // bound.
            if (auto it = expected.find(code); it != expected.end()) want.insert(it->second);

            // A fresh port for each attempt keeps its start and stop counters limited to this one
            // attach and detach.
            CountingPort port;
            if (input) {
                drivers.attachInput(code, &port);
            } else {
                drivers.attachOutput(code, &port);
            }
            // Exactly the expected driver holds a port, and no other driver does.
            EXPECT_EQ(holders(), want);
            // Only the bound side is started: the driver took this port, for that side.
            EXPECT_EQ((input ? port.outputStarts : port.inputStarts).load(), 0);
            if (input) {
                drivers.detachInput(code);
            } else {
                drivers.detachOutput(code);
            }
            // Detaching must release the port in every driver, not only the one that was bound.
            EXPECT_TRUE(holders().empty());
            // Every start the driver made on either side was matched by a stop during detach.
            EXPECT_EQ(port.inputStarts.load(), port.inputStops.load());
            EXPECT_EQ(port.outputStarts.load(), port.outputStops.load());
        }
    }
}

}  // namespace
