// The engine monitor reader's framing and decoding, and acceptEngineData's rules, on the manual
// clock with frames built here.
#include "engine/engine_monitor_reader.h"

#include "base/frame_flags.h"
#include "engine/engine_limit_alarms.h"
#include "settings/engine_limit_settings.h"
#include "settings/general_settings.h"

#include "base/demo_mode.h"
#include "dulink/demo_recorder.h"
#include "host/time.h"
#include "settings/engine_statistics.h"
#include "settings/general_setup_settings.h"
#include "settings/maintenance_settings.h"
#include "settings/navigation_settings.h"
#include "settings/state_saver.h"
#include "sim/engine_monitor_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Raw field values of one frame, as the monitor would send them.
struct OkuTestValues {
    // Default chosen so rounding to tens gives a different value: 1236 becomes rpm 1240 while
    // turbineN1 keeps 1236.
    std::int16_t speed1 = 1236;
    std::int16_t speed2 = 2345;
    std::int16_t speed2Again = 2351;  // 77-byte frames only
    // Distinct values per cylinder, so the checks can tell that index i decoded to 100 + i and not
    // to a neighbour.
    std::int16_t cht[6] = {100, 101, 102, 103, 104, 105};
    std::int16_t egt[6] = {700, 701, 702, 703, 704, 705};
    std::int16_t aux[6] = {11, 12, 13, 14, 15, 16};
    std::int16_t extraWord = 777;
    std::int16_t extraSigned = -12;
    // Decoded in tenths: 138 is expected as 13.8 volts.
    std::uint16_t volts = 138;
    // Expected as fuelFlow 10.0 in fuel unit 0, so the raw flow is in tenths.
    std::uint16_t flow = 100;
    std::uint8_t temperatureByte = 200;
    std::int8_t carb = -10;
    // Expected as hundredsValue 300.
    std::uint8_t hundreds = 3;
    std::uint8_t oat = 100;
    std::int16_t oilTemp = 90;
    std::uint8_t oilPressure = 65;
    std::int16_t coolant = 80;
    // Expected as engineHours 1234.5, tenths of an hour.
    std::uint16_t hours = 12345;
    std::uint16_t remaining = 100;
    // The first three bytes are expected back as flight hours, minutes and seconds (1, 2, 3); the
    // fifth, -5, ends up in reservedBytes[1].
    std::int8_t timer[5] = {1, 2, 3, 4, -5};
    // Expected as baroSetting 29.92, hundredths.
    std::uint16_t baro = 2992;
};

// The frame of a model with its sync and check byte.
std::vector<std::uint8_t> okuTestFrame(int model, bool version56, const OkuTestValues& v)
{
    // Model 1 frames are 48 bytes; the others are 73 bytes, or 77 with version56, which adds a
    // second copy of speed2.
    const int length = model == 1 ? 48 : (version56 ? 77 : 73);
    std::vector<std::uint8_t> f(static_cast<std::size_t>(length), 0);
    // Three sync bytes FE FF FE; only model 0 with version56 sends FE FE FE, which the sync test
    // holds the reader to.
    f[0] = 0xFE;
    f[1] = model == 0 && version56 ? 0xFE : 0xFF;
    f[2] = 0xFE;
    // Writes a 16-bit word big-endian, high byte first: 1236 = 0x04D4 gives f[at] = 0x04 and
    // f[at+1] = 0xD4; -12 gives 0xFF, 0xF4.
    auto w = [&f](int at, int value) {
        f[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        f[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(value & 0xFF);
    };
    // Writes one byte; a negative value such as carb -10 is stored as its two's-complement byte
    // 0xF6.
    auto b = [&f](int at, int value) { f[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF); };
    w(3, v.speed1);
    // Model 1 has two cylinders, only the first two aux words, and no carb or speed2 field, so its
    // offsets differ throughout.
    if (model == 1) {
        for (int i = 0; i < 2; ++i) w(5 + 2 * i, v.cht[i]);
        for (int i = 0; i < 2; ++i) w(9 + 2 * i, v.egt[i]);
        w(13, v.extraWord), w(15, v.extraSigned), w(17, v.volts), w(19, v.flow);
        b(21, v.temperatureByte), b(22, v.hundreds), b(23, v.oat);
        w(24, v.coolant), w(26, v.oilTemp), b(28, v.oilPressure);
        for (int i = 0; i < 2; ++i) w(29 + 2 * i, v.aux[i]);
        w(33, v.hours), w(35, v.remaining);
        for (int i = 0; i < 5; ++i) b(37 + i, v.timer[i]);
        w(42, v.baro);
    } else {
        // Six-cylinder layout: aux[4] and aux[5] come before the electrical words, while aux[0..3]
        // follow oil pressure at 48 to 55.
        for (int i = 0; i < 6; ++i) w(5 + 2 * i, v.cht[i]);
        for (int i = 0; i < 6; ++i) w(17 + 2 * i, v.egt[i]);
        w(29, v.aux[4]), w(31, v.aux[5]);
        w(33, v.extraWord), w(35, v.extraSigned), w(37, v.volts), w(39, v.flow);
        b(41, v.temperatureByte), b(42, v.carb), b(43, v.hundreds), b(44, v.oat);
        w(45, v.oilTemp), b(47, v.oilPressure);
        for (int i = 0; i < 4; ++i) w(48 + 2 * i, v.aux[i]);
        w(56, v.coolant), w(58, v.hours), w(60, v.remaining);
        for (int i = 0; i < 5; ++i) b(62 + i, v.timer[i]);
        w(67, v.baro), w(69, v.speed2);
        // In a 77-byte frame the decoder is expected to report this later word, 2351, as turbineN2
        // instead of the one at 69.
        if (length == 77) w(71, v.speed2Again);
    }
    // The check byte covers bytes 3 to length - 2, sync excluded. It is the complement of their
    // sum mod 256, so the data sum plus the check byte is always 0xFF.
    std::uint8_t sum = 0;
    for (int i = 3; i < length - 1; ++i) sum = static_cast<std::uint8_t>(sum + f[static_cast<std::size_t>(i)]);
    f.back() = static_cast<std::uint8_t>(~sum);
    return f;
}

// Settings, records, clock and saver of every test here.
class EngineReaderTest : public ::testing::Test {
protected:
    // Starts at a non-zero tick, so a decoded frame's receiveTick differs from the 0 of an empty
    // record, which several tests use as "nothing decoded"; the tests advance it and read it back
    // through host::tick().
    host::ManualClock clock{100000};
    // Tests replace the reader to drop any bytes it still buffers from an earlier frame.
    std::unique_ptr<EngineMonitorReader> reader = std::make_unique<EngineMonitorReader>();
    std::unique_ptr<StateSaver> saver =
        std::make_unique<StateSaver>(L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak");
    // Tests read its engine start and stop counts; SetUp makes it the global recorder.
    std::unique_ptr<DemoRecorder> recorder = std::make_unique<DemoRecorder>();

    // The reader and acceptEngineData work through globals shared by every test. Each test must
    // therefore start from model 0, no automatic start or stop, no demo mode, empty local and
    // published records, no source, and zeroed engine time.
    void SetUp() override
    {
        setModel(0, false, 0, 0);
        gOkuBarosetUnits.store(0);
        gAutomaticStartStop.store(0);
        gAutoStartRpm.store(0), gAutoStartN1.store(0), gAutoStopRpm.store(0), gAutoStopN1.store(0);
        gDemoMode.store(0);
        gLocalEngineData = EngineData{};
        gEngineData.publish(EngineData{});
        gEngineDataSource.store(nullptr);
        resetEngineTime();
        // The globals point at fixture-owned objects; TearDown sets them back to null before the
        // unique_ptrs destroy the objects.
        gStateSaver = saver.get();
        gDemoRecorder = recorder.get();
    }
    void TearDown() override
    {
        gStateSaver = nullptr;
        gDemoRecorder = nullptr;
        gLocalEngineData = EngineData{};
        gEngineData.publish(EngineData{});
        gEngineDataSource.store(nullptr);
        resetEngineTime();
        setModel(0, false, 0, 0);
    }
    // Must be called before feeding frames: the reader picks frame length, sync and unit
    // conversion from these globals.
    static void setModel(int model, bool version56, int temperatureUnits, int fuelUnits)
    {
        gOkuModel.store(model);
        gOkuSoftwareVersion56.store(version56 ? 1 : 0);
        gOkuTemperatureUnits.store(temperatureUnits);
        gOkuFuelFlowUnits.store(fuelUnits);
    }
    // Hands the whole vector to the reader in a single receive call, unlike the chunked tests.
    void feed(const std::vector<std::uint8_t>& bytes) { reader->receive(bytes.data(), bytes.size()); }
};

// ---- decoding over every model, version, temperature unit and fuel unit ------------------------

struct OkuDecodeCase {
    int model;
    bool version56;
    int temperatureUnits;
    int fuelUnits;
};

// For example {2, true, 4, 1} becomes "Model2V56T4Fuel1", which gives each instance a readable,
// unique name.
std::string okuDecodeCaseName(const ::testing::TestParamInfo<OkuDecodeCase>& info)
{
    const OkuDecodeCase& c = info.param;
    return "Model" + std::to_string(c.model) + (c.version56 ? "V56" : "") + "T" + std::to_string(c.temperatureUnits) +
           "Fuel" + std::to_string(c.fuelUnits);
}

// 3 models times 2 versions times 5 temperature units times 3 fuel units gives 90 cases.
std::vector<OkuDecodeCase> allOkuDecodeCases()
{
    std::vector<OkuDecodeCase> cases;
    for (int model = 0; model <= 2; ++model)
        for (int v = 0; v <= 1; ++v)
            for (int t = 0; t <= 4; ++t)
                for (int fuel = 0; fuel <= 2; ++fuel) cases.push_back({model, v == 1, t, fuel});
    return cases;
}

class OkuDecodeTable : public EngineReaderTest, public ::testing::WithParamInterface<OkuDecodeCase> {};

// Integer Celsius-to-Fahrenheit with truncation: 90 gives 810 / 5 + 32 = 194, and 101 gives 909 /
// 5 = 181 + 32 = 213.
std::int16_t okuF(int c) { return static_cast<std::int16_t>(c * 9 / 5 + 32); }

TEST_P(OkuDecodeTable, EveryFieldScaledAndConvertedThroughChunksAndGarbage)
{
    const OkuDecodeCase& c = GetParam();
    setModel(c.model, c.version56, c.temperatureUnits, c.fuelUnits);
    const OkuTestValues v;
    const std::vector<std::uint8_t> frame = okuTestFrame(c.model, c.version56, v);
    // Two copies (the second shows the fields whose high byte did not change), in random chunks
    // with garbage (no sync byte) before, between and after.
    std::vector<std::uint8_t> stream = {0x01, 0x02, 0xFF, 0x00};
    stream.insert(stream.end(), frame.begin(), frame.end());
    stream.insert(stream.end(), {0x33, 0x44, 0x55});
    stream.insert(stream.end(), frame.begin(), frame.end());
    stream.insert(stream.end(), {0x10, 0x20});
    // The seed depends on the case, so each case gets reproducible chunk sizes; the version is not
    // in the seed, so both versions of a case are cut alike.
    std::mt19937 random(static_cast<unsigned>(c.model * 100 + c.temperatureUnits * 10 + c.fuelUnits));
    for (std::size_t at = 0; at < stream.size();) {
        // Chunks of 1 to 40 bytes, the last one cut to what is left, so sync bytes and frames
        // straddle receive calls.
        const std::size_t n = std::min<std::size_t>(1 + random() % 40, stream.size() - at);
        reader->receive(stream.data() + at, n);
        at += n;
    }

    const EngineData d = gEngineData.snapshot();
    const int t = c.temperatureUnits;
    // True when the case's temperature unit is one of the listed ones.
    auto in = [t](std::initializer_list<int> set) { return std::find(set.begin(), set.end(), t) != set.end(); };
    EXPECT_EQ(d.frameErrorCount, 0u);
    // Both copies count as running frames, so the garbage between them neither ended a frame early
    // nor added one.
    EXPECT_EQ(d.runCount, 2);
    EXPECT_EQ(d.receiveTick, host::tick());
    EXPECT_EQ(d.turbineN1, 1236);
    EXPECT_EQ(d.rpm, 1240);
    EXPECT_EQ(d.extraWord, 777);
    // extraSigned -12 is expected scaled by ten.
    EXPECT_EQ(d.extraScaled, -120);
    EXPECT_FLOAT_EQ(d.volts, 13.8f);
    EXPECT_EQ(d.hundredsValue, 300.0f);
    EXPECT_EQ(d.oilPressure, 65);
    // Oil and coolant temperatures are converted in units 1, 2 and 4 and left as sent in units 0
    // and 3.
    EXPECT_EQ(d.oilTemp, in({1, 2, 4}) ? okuF(90) : 90);
    EXPECT_EQ(d.coolantTemp, in({1, 2, 4}) ? okuF(80) : 80);
    // 200 converts to 392, which does not fit in a signed byte; the expected value wraps to 392 -
    // 256 = 136, which reads as -120.
    EXPECT_EQ(d.temperatureByte, static_cast<std::int8_t>(in({1, 2, 4}) ? 200 * 9 / 5 + 32 : 200));
    EXPECT_NEAR(d.engineHours, 1234.5f, 0.01f);
    EXPECT_EQ(d.flightHours, 1);
    EXPECT_EQ(d.flightMinutes, 2);
    EXPECT_EQ(d.flightSeconds, 3);
    EXPECT_EQ(d.reservedBytes[1], -5);
    EXPECT_NEAR(d.baroSetting, 29.92f, 0.001f);
    // Fuel unit 1 applies the factor once to flow, and unit 2 applies it twice (10 x 0.069787 is
    // about 0.698); remaining takes it at most once.
    const double flowFactor = c.fuelUnits == 0 ? 1.0 : c.fuelUnits == 1 ? 0.26417205 : 0.26417205 * 0.26417205;
    EXPECT_NEAR(d.fuelFlow, 10.0 * flowFactor, 1e-4);
    EXPECT_NEAR(d.fuelRemaining, c.fuelUnits == 0 ? 10.0 : 10.0 * 0.26417205, 1e-4);
    // Flow and remaining count both frames: the first reads every field as sent.
    EXPECT_EQ(d.fuelRemainingCount, 2);
    EXPECT_EQ(d.flowRunCount, 2);

    // Model 1 sends two cylinders, so only indices 0 and 1 are checked here.
    const int chts = c.model == 1 ? 2 : 6;
    for (int i = 0; i < chts; ++i) EXPECT_EQ(d.cht[i], t == 1 ? okuF(100 + i) : 100 + i) << "CHT " << i;
    // EGT converts only in units 1 and 2, while CHT converts only in unit 1.
    for (int i = 0; i < chts; ++i) EXPECT_EQ(d.egt[i], in({1, 2}) ? okuF(700 + i) : 700 + i) << "EGT " << i;
    if (c.model == 1) {
        // These stay zero from SetUp's empty record because model 1 frames never carry them.
        EXPECT_EQ(d.cht[2], 0) << "fields the model does not send keep their contents";
        EXPECT_EQ(d.turbineN2, 0);
        EXPECT_EQ(d.aux[0], 11);
        EXPECT_EQ(d.aux[2], 0);
        EXPECT_EQ(d.oat, in({1, 2, 4}) ? okuF(100) : 100);
    } else {
        // For six-cylinder frames egt[6..8] are expected to equal cht[3..5].
        for (int i = 6; i < 9; ++i) EXPECT_EQ(d.egt[i], d.cht[i - 3]);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(d.aux[i], 11 + i);
        // In units 1 and 2, -10 * 9 / 5 + 32 = 14.
        EXPECT_EQ(d.carbTemp, in({1, 2}) ? -10 * 9 / 5 + 32 : -10);
        // Model 0 reports raw 100 as 50, and in unit 3 as 122, which is 50 through the same
        // formula as okuF; model 2 keeps 100.
        EXPECT_EQ(d.oat, c.model == 0 ? (t == 3 ? 122 : 50) : 100);
        // Both equal the coolant word's raw 80 for the six-cylinder models.
        EXPECT_EQ(d.turbineN3, 80);
        EXPECT_EQ(d.rpm3, 80);
        EXPECT_EQ(d.turbineN2, c.version56 ? 2351 : 2345);
        // Rounded like rpm: 2351 becomes 2350 and 2345 becomes 2340, halves going down.
        EXPECT_EQ(d.rpm2, c.version56 ? 2350 : 2340);
    }
}

INSTANTIATE_TEST_SUITE_P(AllSettings, OkuDecodeTable, ::testing::ValuesIn(allOkuDecodeCases()), okuDecodeCaseName);

// ---- field rules ----------------------------------------------------------------------------

TEST_F(EngineReaderTest, SpeedRoundsToTensAndKeepsTheUnroundedValue)
{
    struct Row { std::int16_t speed; std::int16_t rpm; };
    // Halves round down, and negatives move toward zero: -1236 gives -1230 and 5 gives 0, while 6
    // gives 10.
    const Row rows[] = {{1234, 1230}, {1235, 1230}, {1236, 1240}, {-1236, -1230}, {5, 0}, {6, 10}};
    for (const Row& row : rows) {
        OkuTestValues v;
        v.speed1 = row.speed;
        // A different high byte in between, so the next frame's value is taken at once.
        OkuTestValues other;
        // Flipping bit 14 changes the high byte, so 1236 = 0x04D4 becomes 0x44D4 = 17620.
        other.speed1 = static_cast<std::int16_t>(row.speed ^ 0x4000);
        feed(okuTestFrame(0, false, other));
        feed(okuTestFrame(0, false, v));
        EXPECT_EQ(gEngineData.snapshot().rpm, row.rpm) << row.speed;
        // The unrounded value is kept alongside the rounded rpm.
        EXPECT_EQ(gEngineData.snapshot().turbineN1, row.speed);
    }
}

// A word whose high byte is unchanged is shown one frame late, except in the first frame, which
// has nothing to compare against.
TEST_F(EngineReaderTest, TheFirstFrameReadsEveryFieldAsSentThenALowByteChangeShowsOneFrameLater)
{
    OkuTestValues v;
    v.oilTemp = 185;  // below 256: high byte 0, as the start-up's stored bytes
    // Expected as 0x1234 x 0.1 = 466.0 hours.
    v.hours = 0x1234;
    feed(okuTestFrame(0, false, v));
    EXPECT_EQ(gEngineData.snapshot().oilTemp, 185) << "no previous frame to hold a field back";
    EXPECT_NEAR(gEngineData.snapshot().engineHours, 0x1234 * 0.1f, 0.01f);
    v.hours = 0x1299;  // only the low byte changes
    feed(okuTestFrame(0, false, v));
    EXPECT_EQ(gEngineData.snapshot().oilTemp, 185);
    EXPECT_NEAR(gEngineData.snapshot().engineHours, 0x1234 * 0.1f, 0.01f) << "the previous frame's value";
    // A third identical frame finally shows the new low byte: 0x1299 = 4761 gives 476.1.
    feed(okuTestFrame(0, false, v));
    EXPECT_NEAR(gEngineData.snapshot().engineHours, 0x1299 * 0.1f, 0.01f);
}

// A unit started with a warm engine: the first frame must not raise a low-limit alarm on a field
// read as 0 (oil temperature 185 F against a minimum of 100 F).
TEST_F(EngineReaderTest, TheFirstFrameRaisesNoLowOilTemperatureAlarm)
{
    // The alarm reads these globals, which the fixture does not reset. EXPECT failures do not
    // return early, so the restore at the end always runs.
    const int savedMin = gMinOilTemperature.load();
    const int savedUnit = gTemperatureUnit.load();
    const int savedValid = gEngineDataValid.load();
    gMinOilTemperature.store(100);
    gTemperatureUnit.store(0);
    gEngineDataValid.store(1);
    OilTempLowAlarm low(9, 10);
    OkuTestValues v;
    v.oilTemp = 185;
    feed(okuTestFrame(0, false, v));
    EXPECT_FALSE(low.condition());
    v.oilTemp = 99;  // a low-byte change: read one frame later
    feed(okuTestFrame(0, false, v));
    EXPECT_FALSE(low.condition());
    // The third frame carries 99 against the minimum of 100, and now the alarm holds.
    feed(okuTestFrame(0, false, v));
    EXPECT_TRUE(low.condition()) << "a real low reading still alarms";
    gMinOilTemperature.store(savedMin);
    gTemperatureUnit.store(savedUnit);
    gEngineDataValid.store(savedValid);
}

TEST_F(EngineReaderTest, FuelRemainingOutsideItsRangeResetsTheCount)
{
    OkuTestValues v;
    // 0x0164 = 356 raw, an in-range value; 40 frames of it leave the count at 36, not 40.
    v.remaining = 0x0164;
    for (int i = 0; i < 40; ++i) feed(okuTestFrame(0, false, v));
    EXPECT_EQ(gEngineData.snapshot().fuelRemainingCount, 36);
    for (std::uint16_t raw : {std::uint16_t{65500}, std::uint16_t{0}}) {
        feed(okuTestFrame(0, false, v));
        // 65500 = 0xFFDC and 0 both differ in the high byte from the value fed before them (0x0164
        // or 0x0264), so each is read at once.
        v.remaining = raw;
        feed(okuTestFrame(0, false, v));
        EXPECT_EQ(gEngineData.snapshot().fuelRemainingCount, 0) << raw;
        // A different in-range value whose high byte differs from both out-of-range ones, so the
        // next iteration starts from a settled in-range reading.
        v.remaining = 0x0264;
        feed(okuTestFrame(0, false, v));
    }
}

// ---- framing --------------------------------------------------------------------------------

TEST_F(EngineReaderTest, ABadCheckByteCountsOneErrorAndDropsTheWholeFrameEvenWithASyncInside)
{
    std::vector<std::uint8_t> bad = okuTestFrame(0, false, OkuTestValues{});
    // A short good frame's worth of sync inside the bad one.
    bad[20] = 0xFE, bad[21] = 0xFF, bad[22] = 0xFE;
    // Flipping bits of the check byte makes the sum fail, while the inner sync bytes stay in
    // place.
    bad.back() ^= 0x55;
    feed(bad);
    // The error count lives on the local record the reader writes, not only on the published
    // snapshot.
    EXPECT_EQ(gLocalEngineData.frameErrorCount, 1u);
    EXPECT_EQ(gEngineData.snapshot().receiveTick, 0u) << "nothing decoded";
    feed(okuTestFrame(0, false, OkuTestValues{}));
    EXPECT_EQ(gLocalEngineData.frameErrorCount, 1u);
    EXPECT_EQ(gEngineData.snapshot().runCount, 1) << "the good frame after it, once";
    // The good frame used up every buffered byte, so the sync inside the bad frame left no partial
    // frame waiting.
    EXPECT_EQ(reader->pendingCount(), 0);
}

TEST_F(EngineReaderTest, TheTripleFeSyncBelongsToModelZeroWithVersion56Only)
{
    struct Row { int model; bool v56; std::uint8_t second; bool decoded; };
    const Row rows[] = {{0, true, 0xFE, true}, {0, true, 0xFF, false}, {2, true, 0xFE, false},
                        {2, true, 0xFF, true}, {0, false, 0xFF, true}, {0, false, 0xFE, false}};
    for (const Row& row : rows) {
        // SetUp is rerun for each row to clear the shared globals, and the reader is replaced so
        // no bytes carry over between rows.
        SetUp();
        reader = std::make_unique<EngineMonitorReader>();
        setModel(row.model, row.v56, 0, 0);
        std::vector<std::uint8_t> frame = okuTestFrame(row.model, row.v56, OkuTestValues{});
        // Overrides the second sync byte to test both the matching and the mismatching sync for
        // each model and version.
        frame[1] = row.second;
        feed(frame);
        EXPECT_EQ(gEngineData.snapshot().receiveTick != 0, row.decoded) << row.model << " " << row.v56;
    }
}

// Nine 73-byte model 2 frames separated by 0, 7, 3, 10, 6, 2, 9, 5 and 1 filler bytes (43 in all),
// making a 700-byte stream.
TEST_F(EngineReaderTest, FramesThatWrapTheRingAndAreCutAnywhereAreAllDecoded)
{
    const std::vector<std::uint8_t> frame = okuTestFrame(2, false, OkuTestValues{});
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 9; ++i) {
        stream.insert(stream.end(), frame.begin(), frame.end());
        stream.insert(stream.end(), static_cast<std::size_t>(i * 7 % 11), 0x42);
    }
    setModel(2, false, 0, 0);
    // Chunks of 1, 13, 146 (two frames' worth) and 500 bytes cut the frames at different places.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{13}, std::size_t{146}, std::size_t{500}}) {
        // Cleared for each chunk size so runCount counts one pass of nine frames only.
        gLocalEngineData = EngineData{};
        reader = std::make_unique<EngineMonitorReader>();
        for (std::size_t at = 0; at < stream.size(); at += chunk)
            reader->receive(stream.data() + at, std::min(chunk, stream.size() - at));
        EXPECT_EQ(gLocalEngineData.runCount, 9) << chunk;
        EXPECT_EQ(gLocalEngineData.frameErrorCount, 0u);
    }
}

TEST_F(EngineReaderTest, TruncatedAndGarbageInputDecodesNothingAndKeepsTheRecord)
{
    feed(okuTestFrame(0, false, OkuTestValues{}));
    const EngineData before = gEngineData.snapshot();
    const std::vector<std::uint8_t> frame = okuTestFrame(0, false, OkuTestValues{});
    // The first 40 bytes of a 73-byte frame, which the reader keeps waiting for the rest.
    feed(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 40));
    EXPECT_EQ(reader->pendingCount(), 40) << "half a frame waits";
    std::mt19937 random(7);
    std::vector<std::uint8_t> garbage(3000);
    // About half the bytes are the sync byte 0xFE, which gives many false frame starts for the
    // reader to reject.
    for (auto& b : garbage) b = static_cast<std::uint8_t>(random() % 2 ? 0xFE : random());
    feed(garbage);
    // After 3000 bytes the buffer still holds less than one full frame, so garbage does not pile
    // up.
    EXPECT_LT(reader->pendingCount(), 73);
    EXPECT_EQ(gEngineData.snapshot().receiveTick, before.receiveTick);
    EXPECT_EQ(gEngineData.snapshot().turbineN1, before.turbineN1);
}

// ---- acceptEngineData -----------------------------------------------------------------------

TEST_F(EngineReaderTest, ALinkedRecordIsTakenOnlyOnceTheLocalOneIsFiveSecondsOld)
{
    gLocalEngineData.rpm = 2400;
    gLocalEngineData.receiveTick = host::tick();
    // The local record is accepted first and so becomes the one a linked record has to age out.
    acceptEngineData(gLocalEngineData);
    EngineData linked;
    linked.rpm = 1900;
    // At 4999 ms the local record is too recent, so the linked one is refused.
    clock.advance(4999);
    linked.receiveTick = host::tick();
    acceptEngineData(linked);
    EXPECT_EQ(gEngineData.snapshot().rpm, 2400);
    // At exactly 5000 ms the local record counts as old enough, and the linked record is
    // published.
    clock.advance(1);
    linked.receiveTick = host::tick();
    acceptEngineData(linked);
    EXPECT_EQ(gEngineData.snapshot().rpm, 1900);
    // The source is the address of the record passed in, not a copy.
    EXPECT_EQ(gEngineDataSource.load(), &linked);
    clock.advance(10);
    linked.rpm = 1950;
    linked.receiveTick = host::tick();
    acceptEngineData(linked);
    EXPECT_EQ(gEngineData.snapshot().rpm, 1950) << "the source taken last goes on";
    gLocalEngineData.receiveTick = host::tick();
    acceptEngineData(gLocalEngineData);
    EXPECT_EQ(gEngineData.snapshot().rpm, 2400) << "the local monitor always wins";
}

TEST_F(EngineReaderTest, EngineTimeCountsRunningSecondsAndSkipsGaps)
{
    // The tenths counter starts at 5, so the 6 minutes added below move it to 6.
    gEngineTimeTenths.store(5);
    EngineData& d = gLocalEngineData;
    d.rpm = 2300;
    // The first record only sets the starting point; the next two add 1000 ms each, for 2000.
    for (int i = 0; i < 3; ++i) {
        d.receiveTick = host::tick();
        acceptEngineData(d);
        clock.advance(1000);
    }
    EXPECT_EQ(gEngineTimeMs.load(), 2000u);
    clock.advance(5000);  // 6000 ms after the last record
    d.receiveTick = host::tick();
    acceptEngineData(d);
    EXPECT_EQ(gEngineTimeMs.load(), 2000u) << "a gap adds nothing";
    // The gap above is not counted, but the record becomes the new starting point, so the next one
    // is 1000 ms later.
    d.rpm = 0;
    clock.advance(1000);
    d.receiveTick = host::tick();
    acceptEngineData(d);
    EXPECT_EQ(gEngineTimeMs.load(), 2000u) << "a stopped engine adds nothing";
    d.rpm = 2300;
    // 360 running seconds make 360000 ms, one tenth of an hour, which is carried into the tenths
    // counter and leaves the 2000 ms remainder.
    for (int i = 0; i < 360; ++i) {
        clock.advance(1000);
        d.receiveTick = host::tick();
        acceptEngineData(d);
    }
    EXPECT_EQ(gEngineTimeTenths.load(), 6u);
    EXPECT_EQ(gEngineTimeMs.load(), 2000u);  // 2000 + 360000 - 360000
}

TEST_F(EngineReaderTest, TheTenthStoppedFrameAsksForAFullWriteThenTheCountersStartOver)
{
    OkuTestValues running;
    running.speed1 = 2400;
    // 0x164 = 356 raw, a non-zero flow so these frames count toward flowRunCount.
    running.flow = 0x164;
    OkuTestValues stopped;
    stopped.speed1 = 0;
    stopped.flow = 0;
    for (int i = 0; i < 10; ++i) feed(okuTestFrame(0, false, running));
    EXPECT_EQ(gEngineData.snapshot().runCount, 10);
    // Nine stopped frames are not enough for the state saver to get a full-write request.
    for (int i = 0; i < 9; ++i) feed(okuTestFrame(0, false, stopped));
    EXPECT_EQ(gEngineData.snapshot().stopCount, 9);
    EXPECT_FALSE(saver->hasFullWriteRequest());
    feed(okuTestFrame(0, false, stopped));
    // The published snapshot still shows 10 while the local record below reads 0, so the record
    // was published before its counters were reset.
    EXPECT_EQ(gEngineData.snapshot().stopCount, 10);
    EXPECT_EQ(gEngineData.snapshot().flowStopCount, 10);
    EXPECT_TRUE(saver->hasFullWriteRequest());
    EXPECT_TRUE(saver->writeWanted());
    EXPECT_EQ(gLocalEngineData.runCount, 0);
    EXPECT_EQ(gLocalEngineData.stopCount, 0);
    EXPECT_EQ(gLocalEngineData.flowRunCount, 0);
}

TEST_F(EngineReaderTest, AutomaticRecordingCountersFollowTheirSettings)
{
    // mode selects the rule: 1 starts on rpm, 2 starts on N1 and 3 stops on rpm; start and stop
    // are the counts expected after three records.
    struct Row { int mode; int demo; int startRpm; int startN1; int stopRpm; int stopN1; std::int16_t rpm; int start; int stop; };
    const Row rows[] = {
        {0, 0, 1000, 0, 500, 0, 2000, 0, 0},   // off: nothing counted
        {1, 1, 1000, 0, 500, 0, 2000, 0, 0},   // demo playback: nothing counted
        {1, 0, 1000, 0, 500, 0, 2000, 3, 0},
        {2, 0, 0, 90, 0, 0, 2000, 3, 0},       // N1 > 90 (turbineN1 is 2000 here)
        {3, 0, 0, 0, 2500, 0, 2000, 0, 3},
        {1, 0, 0, 0, 0, 0, 2000, 0, 0},        // no limit set
    };
    for (const Row& row : rows) {
        // A fresh recorder per row, so its start and stop counts begin at zero.
        recorder = std::make_unique<DemoRecorder>();
        gDemoRecorder = recorder.get();
        gAutomaticStartStop.store(row.mode);
        gDemoMode.store(row.demo);
        gAutoStartRpm.store(row.startRpm), gAutoStartN1.store(row.startN1);
        gAutoStopRpm.store(row.stopRpm), gAutoStopN1.store(row.stopN1);
        gLocalEngineData.rpm = row.rpm;
        // turbineN1 is set to the same value, so the N1 row compares 2000 against its limit of 90.
        gLocalEngineData.turbineN1 = row.rpm;
        for (int i = 0; i < 3; ++i) {
            gLocalEngineData.receiveTick = host::tick();
            acceptEngineData(gLocalEngineData);
        }
        EXPECT_EQ(recorder->engineStartCount(), row.start) << row.mode << " " << row.startRpm;
        EXPECT_EQ(recorder->engineStopCount(), row.stop) << row.mode << " " << row.stopRpm;
    }
}

}  // namespace

// ---- against the simulated monitor ------------------------------------------------------------

namespace {

// Keeps what the simulator writes.
class EngineReaderCaptureLink : public sim::SimLink {
public:
    // Returns nothing, so the simulator never receives input and only what it writes is used.
    std::size_t read(std::span<std::uint8_t>, std::uint32_t) override { return 0; }
    void write(std::span<const std::uint8_t> bytes) override { written.insert(written.end(), bytes.begin(), bytes.end()); }
    bool stopped() const override { return false; }
    // Every byte the simulator sends, in order, which the test later hands to the reader in one
    // call.
    std::vector<std::uint8_t> written;
};

// 3 models times 5 temperature units times 2 fuel units make 30 runs, each with a fresh reader and
// local record.
TEST_F(EngineReaderTest, TheReaderFollowsTheSimulatedEngineInEveryUnit)
{
    for (int model = 0; model <= 2; ++model) {
        for (int t = 0; t <= 4; ++t) {
            for (int fuel = 0; fuel <= 1; ++fuel) {
                sim::EngineMonitorSimConfig config;
                // Odd temperature units turn on version56, so both sync forms and frame lengths
                // are covered.
                config.model = model, config.version56 = t % 2 == 1, config.temperatureUnits = t;
                config.fuelUnits = fuel, config.periodMs = 0;
                auto link = std::make_unique<EngineReaderCaptureLink>();
                EngineReaderCaptureLink* captured = link.get();
                sim::EngineMonitorSim monitor(std::move(link), config);
                // Garbage between frames checks that the reader resynchronises on real simulator
                // output as well.
                monitor.setFaults({.garbageBetweenFrames = true});
                setModel(model, config.version56, t, fuel);
                reader = std::make_unique<EngineMonitorReader>();
                gLocalEngineData = EngineData{};
                // 300 sends are captured first and decoded in one receive call afterwards.
                for (int second = 100; second < 400; second += 1) monitor.advanceAndSend(second);
                reader->receive(captured->written.data(), captured->written.size());
                const sim::EngineMonitorSimValues v = monitor.values();
                const EngineData d = gEngineData.snapshot();
                const std::string where = std::string("model ").append(std::to_string(model)) + " T" + std::to_string(t) + " fuel " +
                                          std::to_string(fuel);
                // Speed must match exactly, while temperatures and flow may differ from the
                // simulator's values by small rounding amounts.
                EXPECT_EQ(d.turbineN1, v.rpm) << where;
                EXPECT_NEAR(d.cht[0], v.chtF[0], 2.0) << where;
                EXPECT_NEAR(d.egt[1], v.egtF[1], 2.0) << where;
                EXPECT_NEAR(d.oilTemp, v.oilTempF, 2.0) << where;
                EXPECT_NEAR(d.fuelFlow, v.fuelFlowGph, 0.1) << where;
                // The OAT check is skipped for model 0 in unit 3.
                if (!(model == 0 && t == 3)) {
                    EXPECT_NEAR(d.oat, v.oatF, 2.0) << where;
                }
                EXPECT_EQ(d.frameErrorCount, 0u) << where;
                EXPECT_EQ(d.runCount, 10) << where;
            }
        }
    }
}

TEST_F(EngineReaderTest, SimulatedFaultsReachTheReaderAsTheyShould)
{
    sim::EngineMonitorSimConfig config;
    config.periodMs = 0;
    auto link = std::make_unique<EngineReaderCaptureLink>();
    EngineReaderCaptureLink* captured = link.get();
    sim::EngineMonitorSim monitor(std::move(link), config);
    // Feeds everything captured since the last drain and clears it, so each drain decodes only new
    // frames.
    auto drain = [&] {
        reader->receive(captured->written.data(), captured->written.size());
        captured->written.clear();
    };
    // Fifteen clean frames first, so the later counts are read against a settled record.
    for (int s = 200; s < 215; ++s) monitor.advanceAndSend(s);
    drain();
    // One frame with a bad check byte and sync bytes inside its data must count as exactly one
    // error.
    monitor.setFaults({.badCheckByte = true, .syncInsideData = true});
    monitor.advanceAndSend(215);
    drain();
    EXPECT_EQ(gLocalEngineData.frameErrorCount, 1u);
    // Two frames carrying the out-of-range raw remaining value must reset fuelRemainingCount.
    monitor.setFaults({.fuelRemainingRaw = 65500});
    monitor.advanceAndSend(216);
    monitor.advanceAndSend(217);
    drain();
    EXPECT_EQ(gEngineData.snapshot().fuelRemainingCount, 0);
    monitor.setFaults({.engineStopped = true});
    // Ten stopped frames reach the stop count of 10, which asks the saver for a full write.
    for (int s = 218; s < 228; ++s) monitor.advanceAndSend(s);
    drain();
    EXPECT_EQ(gEngineData.snapshot().stopCount, 10);
    EXPECT_TRUE(saver->hasFullWriteRequest());
    const std::uint32_t sent = monitor.framesSent();
    // In silent mode advancing sends nothing, so the frame count does not move.
    monitor.setFaults({.silent = true});
    monitor.advanceAndSend(230);
    EXPECT_EQ(monitor.framesSent(), sent);
}

}  // namespace
