// The lines of the weather receiver, ADS-B and carbon-monoxide detector status pages, read from
// fixed inputs on the manual clock.
#include "setup_pages/adsb_co_status_items.h"
#include "setup_pages/storage_test_item.h"
#include "setup_pages/weather_status_items.h"

#include "host/format.h"
#include "host/time.h"
#include "io/co_guardian_link.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"
#include "settings/setup_confirm.h"
#include "settings/setup_soft_keys.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/weather_status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes big-endian, so 1520 becomes 05 F0.
void putU16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// Eight bytes: the version as a big-endian 32-bit word, the year as a big-endian 16-bit word, then
// month and day. For example 0x00010203 gives 00 01 02 03, which the version line shows as 66051.
Bytes versionPayload(std::uint32_t version, std::uint16_t year, std::uint8_t month, std::uint8_t day)
{
    Bytes p = {static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
               static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
    putU16(p, year);
    p.push_back(month);
    p.push_back(day);
    return p;
}

// State, last error 3, antenna connected with signal level 2 and lock; counters terrestrial 100,
// satellites 200 and 300, 400 frames in, 5 bad.
Bytes radioPayload(std::uint8_t state, const std::string& id, std::uint16_t level, const std::string& firmware)
{
    // Flags 0x0D is binary 1101: bit 0 is set (antenna), bits 1-2 give (0x0D >> 1) & 3 = 2, which
    // reads "Marginal", and bit 3 is set (lock).
    Bytes p = {state, 3, 0x0D};
    // The signal line later shows "Sat1 200 Sat2 300 Terr 100", so the order here is terrestrial,
    // the two satellites, frames in, then bad CRC.
    for (std::uint16_t c : {100, 200, 300, 400, 5}) putU16(p, c);
    p.push_back(static_cast<std::uint8_t>(id.size()));
    p.insert(p.end(), id.begin(), id.end());
    // The service level word follows the id; 0x1107 reads "Aviator".
    putU16(p, level);
    p.push_back(static_cast<std::uint8_t>(firmware.size()));
    p.insert(p.end(), firmware.begin(), firmware.end());
    return p;
}

// Each test gets its own Weather through gWeather, and the ManualClock member means message ages
// move only with clock.advance.
class WeatherStatusLines : public ::testing::Test {
protected:
    void SetUp() override { gWeather = weather.get(); }
    void TearDown() override { gWeather = nullptr; }

    // Feeds one whole version message and stamps it with the current tick, which is the time its
    // freshness is later measured from.
    void version(const Bytes& p)
    {
        weather->status.beginVersion();
        weather->status.feedVersion(p.data(), p.size());
        weather->status.endVersion(host::tick());
    }
    void radio(const Bytes& p)
    {
        weather->status.beginRadio();
        weather->status.feedRadio(p.data(), p.size());
        weather->status.endRadio(host::tick());
    }
    // A new item is built on every call, so each text() reads the current status and nothing kept
    // by an earlier item.
    template <class Item>
    static std::wstring line()
    {
        Item item(L"line");
        return item.text();
    }

    host::ManualClock clock;
    std::unique_ptr<Weather> weather = std::make_unique<Weather>();
};

}  // namespace

TEST_F(WeatherStatusLines, BeforeAnyMessageTheRadioLinesAreUnknown)
{
    EXPECT_EQ(line<WeatherConnectionItem>(), L"FAIL");
    EXPECT_EQ(line<WeatherVersionItem>(), L"No Processor Detected");
    EXPECT_EQ(line<WeatherSoftwareDateItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherRadioStatusItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherLastErrorItem>(), L"No Errors");
    EXPECT_EQ(line<WeatherRadioIdItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherServiceLevelItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherTunerStatusItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherSignalStatusItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherRadioFirmwareItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherWdpCountersItem>(), L"In 0 Bad CRC 0");
    EXPECT_EQ(line<WeatherSoftwareUpgradeItem>(), L"(Change to start)");
}

TEST_F(WeatherStatusLines, FreshMessagesFillTheLinesAndTheRadioStatusAgesOut)
{
    version(versionPayload(0x00010203, 2025, 11, 30));
    radio(radioPayload(6, "RID-42", 0x1107, "FW 1.2"));
    // The expected state text comes from weatherRadioStateText(6) and is widened with %hs, so it
    // is not spelled out here.
    const std::wstring stateText = host::format(L"%hs", weatherRadioStateText(6));
    EXPECT_EQ(line<WeatherConnectionItem>(), L"Receiver Detected");
    EXPECT_EQ(line<WeatherVersionItem>(), L"66051");
    EXPECT_EQ(line<WeatherSoftwareDateItem>(), L"2025-11-30");
    EXPECT_EQ(line<WeatherRadioStatusItem>(), stateText);
    EXPECT_EQ(line<WeatherLastErrorItem>(), L"Radio Not Activated");
    EXPECT_EQ(line<WeatherRadioIdItem>(), L"RID-42");
    EXPECT_EQ(line<WeatherServiceLevelItem>(), L"Aviator");
    EXPECT_EQ(line<WeatherTunerStatusItem>(), L"Ant.OK, Marginal, Lock");
    EXPECT_EQ(line<WeatherSignalStatusItem>(), L"Sat1 200 Sat2 300 Terr 100");
    EXPECT_EQ(line<WeatherRadioFirmwareItem>(), L"FW 1.2");
    EXPECT_EQ(line<WeatherWdpCountersItem>(), L"In 400 Bad CRC 5");

    // At 64999 ms the status is still shown; one more millisecond reaches 65 s and it reads
    // "Unknown", so the limit takes effect at exactly 65000.
    clock.advance(64999);
    EXPECT_EQ(line<WeatherRadioStatusItem>(), stateText);
    clock.advance(1);  // 65 s after the receiver stopped
    EXPECT_EQ(line<WeatherRadioStatusItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherLastErrorItem>(), L"Radio Not Activated") << "shown whatever its age";
    EXPECT_EQ(line<WeatherWdpCountersItem>(), L"In 400 Bad CRC 5");
    EXPECT_EQ(line<WeatherConnectionItem>(), L"FAIL");
}

TEST_F(WeatherStatusLines, ConnectionFailsWithoutVersionMessagesWhileRadioMessagesArrive)
{
    // State 1 gives "Processor Detected" here, where state 6 gave "Receiver Detected".
    version(versionPayload(7, 2024, 1, 2));
    radio(radioPayload(1, "X", 0x1000, "F"));
    EXPECT_EQ(line<WeatherConnectionItem>(), L"Processor Detected");
    // Thirteen 5 s steps make 65 s with radio messages kept fresh but no new version message, so
    // the version ages out on its own.
    for (int i = 0; i < 13; ++i) {
        clock.advance(5000);
        radio(radioPayload(1, "X", 0x1000, "F"));
    }
    EXPECT_EQ(line<WeatherConnectionItem>(), L"FAIL");
    EXPECT_EQ(line<WeatherVersionItem>(), L"No Processor Detected");
    EXPECT_EQ(line<WeatherRadioIdItem>(), L"Unknown") << "needs the version tick fresh too";
}

// A day of 0 hides only the date, and a version of 0 hides only the version; each line is judged
// apart from the other.
TEST_F(WeatherStatusLines, DayZeroShowsNoDateButTheVersionAndVersionZeroNoSoftware)
{
    version(versionPayload(4711, 2025, 5, 0));
    EXPECT_EQ(line<WeatherSoftwareDateItem>(), L"Unknown");
    EXPECT_EQ(line<WeatherVersionItem>(), L"4711");
    version(versionPayload(0, 2025, 5, 6));
    EXPECT_EQ(line<WeatherVersionItem>(), L"No Software");
    EXPECT_EQ(line<WeatherSoftwareDateItem>(), L"2025-05-06");
}

TEST_F(WeatherStatusLines, ServiceLevelNamesUndefinedAndUnknown)
{
    struct Case {
        std::uint16_t level;
        const wchar_t* text;
    };
    // 0x1138 lies in the same range as the named levels but is not one of them, so it is shown as
    // "Undefined" with its hex value; 0x0137 lies outside that range and reads "Unknown".
    const Case cases[] = {{0x1000, L"Basic"},       {0x1137, L"Aviator Pro"}, {0x11F7, L"Responder"},
                          {0x1138, L"Undefined (0x1138)"}, {0x0137, L"Unknown"}};
    version(versionPayload(1, 2025, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        radio(radioPayload(6, "ID", c.level, "F"));
        EXPECT_EQ(line<WeatherServiceLevelItem>(), c.text);
    }
}

TEST_F(WeatherStatusLines, TunerTextsBySignalLevelAndLock)
{
    version(versionPayload(1, 2025, 1, 1));
    struct Case {
        std::uint8_t flags;
        const wchar_t* text;
    };
    // Flags: bit 0 antenna, bits 1-2 signal level, bit 3 lock (the receiver's layout).
    const Case cases[] = {{0x00, L"No Ant, No Signal, No Lock"}, {0x08, L"No Ant, No Signal, No Lock"},
                          {0x0F, L"Ant.OK, Good, Lock"}, {0x03, L"Ant.OK, Weak, No Lock"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.flags});
        Bytes p = radioPayload(6, "ID", 0x1000, "F");
        // Byte 2 is the flags byte, after the state and the last error.
        p[2] = c.flags;
        radio(p);
        const WeatherRadioStatus r = weather->status.radio();
        std::wstring expected = r.antennaConnected ? L"Ant.OK" : L"No Ant";
        const wchar_t* levels[4] = {L", No Signal", L", Weak", L", Marginal", L", Good"};
        // The level picks from four texts. Lock counts only when the level is non-zero, so 0x08
        // (lock set, level 0) still reads "No Lock"; 0x03 gives antenna and level 1, which is
        // "Weak".
        expected += levels[r.signalLevel & 3];
        expected += (r.signalLevel != 0 && r.lock) ? L", Lock" : L", No Lock";
        EXPECT_EQ(line<WeatherTunerStatusItem>(), expected);
    }
}

TEST_F(WeatherStatusLines, UploadLineFollowsStartAndCancel)
{
    WeatherSoftwareUpgradeItem item(L"Software Upgrade");
    EXPECT_EQ(item.text(), L"(Change to start)");
    // Turning the knob up asks the upload to start, and turning it down cancels; the line follows
    // the upload state.
    item.increment();
    EXPECT_EQ(weather->upload.state(), WeatherUpload::kStartRequested);
    EXPECT_EQ(item.text(), L"Requesting upgrade mode...");
    item.decrement();
    EXPECT_EQ(weather->upload.state(), WeatherUpload::kCancelling);
    EXPECT_EQ(item.text(), L"Cancelling upgrade...");
}

TEST(WeatherDataAge, CountAndWholeMinutes)
{
    // Whole minutes, cut down: 59 s gives 0 and 125 s gives 2. A time later than now shows 0, no
    // clock shows the count alone, and a count of 0 shows no age at all.
    EXPECT_EQ(formatWeatherDataAge(3, 1000, true, 1000 + 59), L"3 (0 min old)");
    EXPECT_EQ(formatWeatherDataAge(3, 1000, true, 1000 + 125), L"3 (2 min old)");
    EXPECT_EQ(formatWeatherDataAge(3, 5000, true, 1000), L"3 (0 min old)") << "a time ahead is 0";
    EXPECT_EQ(formatWeatherDataAge(3, 1000, false, 99999), L"3") << "no clock";
    EXPECT_EQ(formatWeatherDataAge(0, 0, true, 99999), L"0") << "nothing held";
}

TEST(WeatherDataAge, AfterClearingTheProductsEveryCountIsZeroWithoutAge)
{
    clearWeatherProducts();
    EXPECT_EQ(WeatherRadarsItem(L"Radars").text(), L"0");
    EXPECT_EQ(WeatherLightningItem(L"Lightning").text(), L"0");
    EXPECT_EQ(WeatherMetarItem(L"METAR").text(), L"0");
    EXPECT_EQ(WeatherTafItem(L"TAF").text(), L"0");
    EXPECT_EQ(WeatherAirmetItem(L"AIRMET").text(), L"0");
    EXPECT_EQ(WeatherWindsItem(L"Winds").text(), L"0");
    EXPECT_EQ(WeatherTfrItem(L"TFR").text(), L"0");
}

TEST(MemoryLines, FiguresAre32BitCounts)
{
    // Whatever the platform reports, the line must parse as a positive number that fits in 32
    // bits, at most 4294967295.
    MemoryStatusItem process(L"Process Memory Available", &gProcessMemoryAvailable);
    const std::wstring text = process.text();
    ASSERT_FALSE(text.empty());
    const unsigned long long shown = std::stoull(text);
    EXPECT_LE(shown, 4294967295ull);
    EXPECT_GT(shown, 0ull);
}

// ---- ADS-B -----------------------------------------------------------------------------------

TEST(AdsbStatusLines, StatusWordTexts)
{
    struct Case {
        std::uint32_t status;
        const wchar_t* text;
    };
    // The cases set the order: 0x0040 gives "Maintenance required" even with 0x0100 and 0x80 set,
    // 0x0008 gives the battery text, 0x0001 with 0x0100 gives "Acquiring GPS", 0x0100 alone gives
    // "Not ready", and 0x0080 without 0x0100 gives "Time not available".
    const Case cases[] = {
        {0x0040 | 0x0100 | 0x80, L"Maintenance required"}, {0x0008 | 0x0100, L"Battery voltage low"},
        {0x0100 | 0x0080, L"OK"},           {0x0100 | 0x0001, L"Acquiring GPS"},
        {0x0100, L"Not ready"},             {0x0080, L"Time not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(adsbHeartbeatStatusText(c.status), c.text);
    }
}

TEST(AdsbStatusLines, TimeOfDayCountersAndEnableRules)
{
    host::ManualClock clock;
    ADSB adsb;
    gAdsb = &adsb;
    // 3725 s is 1 h 2 min 5 s, which is the 01:02:05 UTC expected below.
    adsb.heartbeatTime = 3725;
    adsb.heartbeatStatus = 0x0180;
    adsb.lastHeartbeat = host::tick();
    adsb.heartbeatCount = 7;
    adsb.reportTotal = 8;
    adsb.uplinkTotal = 9;
    adsb.trafficReportCount = 1;
    adsb.basicReportCount = 2;
    adsb.longReportCount = 3;
    adsb.uplinkCount = 4;
    adsb.raw1090Count = 5;
    adsb.ownshipCount = 6;
    adsb.reportCount = 11;
    // The second argument picks which ADS-B figure each item shows.
    AdsbStatusItem status(L"Status", 0), time(L"Time of Day", 1), link(L"Link Counters", 4),
        frames(L"Frame Counters", 8), traffic(L"Traffic Counters", 9);
    EXPECT_EQ(time.text(), L"01:02:05 UTC");
    EXPECT_EQ(status.text(), L"OK");
    EXPECT_EQ(link.text(), L"HB 7 B+L 8 Up 9");
    // B+L 5 is the basic 2 plus the long 3, and ES 5 comes from raw1090Count; the link line's B+L
    // 8 comes from reportTotal instead.
    EXPECT_EQ(frames.text(), L"TA 1 B+L 5 Up 4 ES 5");
    EXPECT_EQ(traffic.text(), L"Own 6 Other 11");
    EXPECT_TRUE(status.isEnabled());
    EXPECT_TRUE(time.isEnabled());
    // Without 0x0100 the status line stays enabled, but the time line greys out.
    adsb.heartbeatStatus = 0x0080;
    EXPECT_TRUE(status.isEnabled());
    EXPECT_FALSE(time.isEnabled()) << "no UTC";
    // Ten seconds after the last heartbeat the status line greys, while the link counters stay
    // enabled.
    clock.advance(10000);
    EXPECT_FALSE(status.isEnabled()) << "heartbeat 10 s old";
    EXPECT_TRUE(link.isEnabled());
    gAdsb = nullptr;
}

// ---- CO Guardian -----------------------------------------------------------------------------

namespace {

class BoundCoGuardianLink : public CoGuardianLink {
public:
    // The port pointers are protected in CoGuardianLink; binding them is enough for the link to
    // count as connected, and no port is ever opened.
    void bind(SerialPort* reader, SerialPort* writer)
    {
        readerPort_.store(reader);
        writerPort_.store(writer);
    }
};

class CoStatusLines : public ::testing::Test {
protected:
    // Readings are stamped now, and identity and version stay valid for 5000 ms. The writer is
    // left null, so TestResetItem starts out hidden.
    void SetUp() override
    {
        gCoGuardianLink = &link;
        gCoSensorIndex = 0;
        link.bind(fakePort(), nullptr);
        const host::Tick now = host::tick();
        link.coPpm = 12;
        link.cabinAltitudeFt = 8500;
        link.temperatureC[0] = 21;
        link.coTick = now;
        link.model = 452;
        link.serialNumber = 1234;
        link.identityValidUntil = now + 5000;
        link.versionMajor = 2;
        link.versionMinor = 5;
        link.versionValidUntil = now + 5000;
    }
    void TearDown() override
    {
        link.bind(nullptr, nullptr);
        gCoGuardianLink = nullptr;
        gCoSensorIndex = 0;
    }
    // Never used as a port: only its address marks a binding.
    static SerialPort* fakePort() { return reinterpret_cast<SerialPort*>(&portToken); }
    // Only this variable's address is used, as a marker that is not null.
    static inline int portToken = 0;

    host::ManualClock clock;
    BoundCoGuardianLink link;
};

}  // namespace

TEST_F(CoStatusLines, DetectorLinesAndNoCommunicationAfterFiveSeconds)
{
    CoGuardianStatusItem status(L"CO Guardian Status", 0), model(L"Model", 1), serial(L"Serial Number", 2),
        version(L"Software Version", 3);
    // An alarm replaces "OK" with "ALARM", and a unit failure puts "FAIL" in front even while the
    // alarm is still set.
    EXPECT_EQ(status.text(), L"OK 12ppm 8500ft 21\u00B0C");
    link.coAlarm = 1;
    EXPECT_EQ(status.text(), L"ALARM 12ppm 8500ft 21\u00B0C");
    link.coUnitFailed = 1;
    EXPECT_EQ(status.text().substr(0, 5), L"FAIL ");
    EXPECT_EQ(model.text(), L"452");
    // The serial number is padded to six digits and the minor version to two, so 2 and 5 show as
    // "2.05".
    EXPECT_EQ(serial.text(), L"001234");
    EXPECT_EQ(version.text(), L"2.05");
    EXPECT_TRUE(model.isEnabled());
    // After 5000 ms the CO reading is stale and the status reads "No Communication"; the model and
    // version keep their last values.
    clock.advance(5000);
    EXPECT_EQ(status.text(), L"No Communication");
    EXPECT_EQ(model.text(), L"452") << "the identity keeps its values";
    EXPECT_FALSE(model.isEnabled()) << "greyed once its valid-until tick passed";
    EXPECT_EQ(version.text(), L"2.05");
}

TEST_F(CoStatusLines, FingerSensorsSelectionGreyingAndHiding)
{
    LifeGuardianStatusItem location(L"Location, PID", 0), state(L"Life Guardian Status", 1),
        rate(L"Heart Rate", 3), oxygen(L"Blood Oxygen", 4);
    EXPECT_TRUE(location.isHidden()) << "no sensor ever reported";
    const host::Tick now = host::tick();
    link.lgPid[0] = 17;
    link.lgPid[1] = 42;
    link.lgHeartRate[1] = 71;
    link.lgBloodOxygen[1] = 97;
    link.lgTick[0] = now;
    link.lgTick[1] = now;
    EXPECT_FALSE(location.isHidden());
    // A 1-based sensor number followed by the PID padded to four digits.
    EXPECT_EQ(location.text(), L"1, 0017");
    location.increment();
    // The index stops at the last sensor; a second increment leaves it at 1.
    location.increment();  // past sensor 2 keeps 2
    EXPECT_EQ(gCoSensorIndex.load(), 1);
    EXPECT_EQ(location.text(), L"2, 0042");
    EXPECT_EQ(rate.text(), L"71");
    EXPECT_EQ(oxygen.text(), L"97%");
    gLifeGuardianSensor2 = 0;
    EXPECT_FALSE(rate.isEnabled()) << "sensor 2 greyed while its setting is off";
    EXPECT_TRUE(location.isEnabled());
    gLifeGuardianSensor2 = 1;
    EXPECT_TRUE(rate.isEnabled());
    // Only the location line changes gCoSensorIndex.
    rate.increment();  // the other lines ignore the knob
    EXPECT_EQ(gCoSensorIndex.load(), 1);
    // Failure outranks alarm, and alarm outranks reminder, for the selected sensor 2.
    link.lgReminder[1] = 1;
    EXPECT_EQ(state.text(), L"Reminder");
    link.lgAlarm[1] = 1;
    EXPECT_EQ(state.text(), L"ALARM");
    link.lgSensorFailed[1] = 1;
    EXPECT_EQ(state.text(), L"FAIL");
    // Eight seconds without a sensor report greys the heart-rate line even with its setting on.
    clock.advance(8000);
    EXPECT_FALSE(rate.isEnabled()) << "8 s old";
    location.decrement();
    EXPECT_EQ(gCoSensorIndex.load(), 0);
    gLifeGuardianSensor2 = 0;
}

TEST_F(CoStatusLines, TestResetNeedsTheWriterAndAsksTheDetector)
{
    TestResetItem reset(L"Test/Reset");
    // Hidden while no writer port is bound; binding both ports shows it.
    EXPECT_TRUE(reset.isHidden());
    link.bind(fakePort(), fakePort());
    EXPECT_FALSE(reset.isHidden());
    EXPECT_FALSE(link.resetEvent.isSet());
    // The knob sets resetEvent straight away in either direction, while select() only parks a
    // prompt and sets nothing.
    reset.increment();
    EXPECT_TRUE(link.resetEvent.isSet());
    link.resetEvent.reset();
    reset.decrement();
    EXPECT_TRUE(link.resetEvent.isSet());
    link.resetEvent.reset();
    EXPECT_EQ(reset.select(), 1) << "asks first";
    EXPECT_EQ(gPendingConfirmItem.load(), &reset);
    EXPECT_FALSE(link.resetEvent.isSet());
    gPendingConfirmItem = nullptr;
    openSetupPage();  // the prompt's keys go again
    reset.execute();
    EXPECT_TRUE(link.resetEvent.isSet());
}
