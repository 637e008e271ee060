// test-label: threads
#include "support/coprocessor_link_support.h"

#include "io/pic_controller.h"
#include "settings/backlight_level.h"
#include "settings/discrete_output_settings.h"
#include "settings/maintenance_settings.h"

#include <gtest/gtest.h>

namespace {

// The controller bound to the command channel, input first as the router binds it.
struct BoundController {
    // Creates the global controller and binds channel 6 as its reader and then as its writer, so
    // the binding queries run before any test step.
    explicit BoundController(CoprocessorLink& link)
    {
        createPicController();
        gPicController.load()->attachReader(&link.channel(6));
        gPicController.load()->attachWriter(&link.channel(6));
    }
    // Destroying the global controller here gives every test a fresh one.
    ~BoundController() { destroyPicController(); }
};

}  // namespace

TEST(PicController, BindingQueriesVersionRecordAndUarts)
{
    CoprocessorLink link;
    BoundController bound(link);
    std::uint8_t major = 0, minor = 0;
    ASSERT_TRUE(gPicController.load()->getVersion(major, minor));
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 15);
    std::wstring date;
    ASSERT_TRUE(gPicController.load()->formatDate(date));
    EXPECT_EQ(date, L"2018-03-27");

    std::uint16_t serial = 0, raw = 0;
    ASSERT_TRUE(gPicController.load()->getSerialNumber(serial, raw));
    EXPECT_EQ(serial, 1234);
    // With the top bit clear, the raw word's hex digits are read as the decimal serial, so 0x1234
    // gives 1234.
    EXPECT_EQ(raw, 0x1234);
    float scaled = 0;
    ASSERT_TRUE(gPicController.load()->getFiveVoltReference(scaled, raw));
    // The reference is the raw word times 0.001, so 5000 gives 5.0.
    EXPECT_FLOAT_EQ(scaled, 5000 * 0.001f);
    ASSERT_TRUE(gPicController.load()->formatCalibrationDate(date));
    EXPECT_EQ(date, L"2019-06-11");
    ASSERT_TRUE(gPicController.load()->getBootLoaderVersion(major, minor));
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 12);
    std::uint32_t uart = 0;
    std::uint8_t bytes[4];
    ASSERT_TRUE(gPicController.load()->getUartVersion(uart, bytes));
    EXPECT_EQ(uart, 0x107u);

    // The record is read only once a backlight level has arrived, because the level goes out when
    // the output binds, after the queries counted below.
    ASSERT_TRUE(link.coprocessor->waitUntil([](const sim::CoprocessorRecord& r) { return !r.backlight.empty(); }, 5000));
    const sim::CoprocessorRecord r = link.coprocessor->record();
    // Each count of one means a single binding made one resync, one version query, one record
    // query and one UART setup.
    EXPECT_EQ(r.resyncs, 1);
    EXPECT_EQ(r.versionQueries, 1);
    EXPECT_EQ(r.recordQueries, 1);
    EXPECT_EQ(r.uartSetups, 1);
    EXPECT_EQ(r.uartCodes, (std::array<std::uint8_t, 4>{1, 1, 1, 1}));
    ASSERT_FALSE(r.backlight.empty());
    EXPECT_EQ(r.backlight.front(), 255);  // the level is sent when the output binds
}

TEST(PicController, SerialNumberWithTheTopBitIsBinary)
{
    sim::CoprocessorConfig config;
    // With the top bit set, the low 15 bits are taken as plain binary, so 0x8000 | 291 gives 291.
    config.recordWords[7] = 0x8000 | 291;
    CoprocessorLink link(config);
    BoundController bound(link);
    std::uint16_t serial = 0, raw = 0;
    ASSERT_TRUE(gPicController.load()->getSerialNumber(serial, raw));
    EXPECT_EQ(serial, 291);
}

TEST(PicController, ABadRecordChecksumFailsThreeTimes)
{
    sim::CoprocessorConfig config;
    config.breakRecordChecksum = true;
    CoprocessorLink link(config);
    BoundController bound(link);
    std::uint16_t serial = 0, raw = 0;
    // The record's checksum never matches, so the serial-number call fails once the record has
    // been asked for three times in all.
    EXPECT_FALSE(gPicController.load()->getSerialNumber(serial, raw));
    EXPECT_EQ(link.coprocessor->record().recordQueries, 3);
    std::uint8_t major = 0, minor = 0;
    EXPECT_TRUE(gPicController.load()->getVersion(major, minor));  // the other queries are unaffected
}

TEST(PicController, AZeroUartVersionIsAFailedTry)
{
    sim::CoprocessorConfig config;
    config.uartVersion = {0, 0, 0, 0};
    CoprocessorLink link(config);
    BoundController bound(link);
    const int before = link.coprocessor->record().uartSetups;
    // A zero version fails every try, so the binding already made three setups.
    EXPECT_EQ(before, 3);
    // Setting channel 2 to 9600 makes three more failed setups and returns false, and only the
    // third code in the record changes.
    EXPECT_FALSE(gPicController.load()->setChannelBaud(2, 9600));
    const sim::CoprocessorRecord r = link.coprocessor->record();
    EXPECT_EQ(r.uartSetups, before + 3);
    EXPECT_EQ(r.uartCodes, (std::array<std::uint8_t, 4>{1, 1, 8, 1}));
    EXPECT_EQ(gPicController.load()->uartRate(2), 9600u);  // kept for the next setup
}

TEST(PicController, BacklightIsSentAsBAndTheLevelThreeTimesWhenAsked)
{
    CoprocessorLink link;
    BoundController bound(link);
    ASSERT_TRUE(link.coprocessor->waitUntil([](const sim::CoprocessorRecord& r) { return !r.backlight.empty(); }, 5000));
    const std::size_t before = link.coprocessor->record().backlight.size();
    gBacklightLevel = 64;
    sendBacklightLevel();
    // With the triplicate flag set, one brightness call sends its level three times; the flag is
    // cleared at once so later sends are single.
    gPicCommandsTriplicate = 1;
    gPicController.load()->setBrightness(8);
    gPicCommandsTriplicate = 0;
    ASSERT_TRUE(link.coprocessor->waitUntil([&](const sim::CoprocessorRecord& r) { return r.backlight.size() >= before + 4; }, 5000));
    const auto levels = link.coprocessor->record().backlight;
    // The slice starts after the binding's own level: 64 from sendBacklightLevel, then 8 three
    // times.
    EXPECT_EQ(std::vector<std::uint8_t>(levels.begin() + static_cast<long>(before), levels.begin() + static_cast<long>(before) + 4),
              (std::vector<std::uint8_t>{64, 8, 8, 8}));
    // The level is a global, so it is put back to its default for later tests.
    gBacklightLevel = 255;
}

TEST(PicController, DiscreteOutputsArePackedAndSentEveryTurn)
{
    CoprocessorLink link;
    BoundController bound(link);
    {
        // All four lines are set under the block's mutex, so a turn of the controller reads them
        // together.
        std::lock_guard lock(gPicDiscreteBlock.mutex);
        gPicDiscreteBlock.A1 = 1;
        gPicDiscreteBlock.C2 = 1;
        gPicDiscreteBlock.C1 = 1;
        gPicDiscreteBlock.A4 = 1;
    }
    ASSERT_TRUE(link.coprocessor->waitUntil(
        [](const sim::CoprocessorRecord& r) {
            // A1 (0x01) and C2 (0x20) make the first byte 0x21, and C1 (0x01) and A4 (0x10) make
            // the second 0x11; since the block is sent every turn, the latest pair reaches these
            // values.
            return !r.discrete.empty() && r.discrete.back() == std::array<std::uint8_t, 2>{0x21, 0x11};
        },
        5000));
}

TEST(PicDiscreteOutputs, PackingTable)
{
    struct Case {
        std::atomic<std::uint32_t> PicDiscreteBlock::*line;
        std::uint8_t byte1, byte2;
    };
    const Case cases[] = {
        {&PicDiscreteBlock::Warning, 0x40, 0}, {&PicDiscreteBlock::C2, 0x20, 0},    {&PicDiscreteBlock::C4, 0x10, 0},
        {&PicDiscreteBlock::D4, 0x08, 0},      {&PicDiscreteBlock::User2, 0x04, 0}, {&PicDiscreteBlock::User1, 0x02, 0},
        {&PicDiscreteBlock::A1, 0x01, 0},      {&PicDiscreteBlock::User3, 0, 0x40}, {&PicDiscreteBlock::A2, 0, 0x20},
        {&PicDiscreteBlock::A4, 0, 0x10},      {&PicDiscreteBlock::B1, 0, 0x08},    {&PicDiscreteBlock::B2, 0, 0x04},
        {&PicDiscreteBlock::B4, 0, 0x02},      {&PicDiscreteBlock::C1, 0, 0x01},
    };
    for (const Case& c : cases) {
        // Clearing before each case leaves only the case's line set, so each bit in the table is
        // checked alone.
        gPicDiscreteBlock.clear();
        (gPicDiscreteBlock.*c.line) = 1;
        // Both bytes start at 0xFF so that a zero in the table shows the packer wrote that byte,
        // not that it left it alone.
        std::uint8_t b1 = 0xFF, b2 = 0xFF;
        packDiscreteOutputs(gPicDiscreteBlock, b1, b2);
        EXPECT_EQ(b1, c.byte1);
        EXPECT_EQ(b2, c.byte2);
    }
    gPicDiscreteBlock.clear();
}

namespace {
// The test sets these values, and the controller reads them through gPicThreadSources on each
// turn.
int gAlarmState = 0;
bool gRollEngaged = false;
int alarmState() { return gAlarmState; }
bool rollEngaged() { return gRollEngaged; }
}  // namespace

TEST(PicDiscreteOutputs, WarningFlashesForANewAlarmAndServoLinesFollowTheirMode)
{
    // With no ports bound, refreshOutputs is called directly, one call per turn.
    PicController pic;  // no ports: the turns only update the block
    gPicThreadSources.alarmOverallState = &alarmState;
    gPicThreadSources.rollServoEngaged = &rollEngaged;
    gAlarmState = 2;
    std::vector<std::uint32_t> warning;
    for (int i = 0; i < 4; ++i) {
        pic.refreshOutputs();
        warning.push_back(gPicDiscreteBlock.Warning);
    }
    // With an overall state of 2 the warning line alternates every turn, starting at 1.
    EXPECT_EQ(warning, (std::vector<std::uint32_t>{1, 0, 1, 0}));
    gAlarmState = 1;
    pic.refreshOutputs();
    pic.refreshOutputs();
    // With state 1 the line settles at 1 and stays there over two turns.
    EXPECT_EQ(gPicDiscreteBlock.Warning.load(), 1u);

    gDiscreteOutputFunction[1] = 2;  // "ZUV Roll Servo Engaged", active mode "Ground"
    gRollEngaged = true;
    pic.refreshOutputs();
    // For function 2 on output 1, the User2 line is 0 while the roll servo is engaged and 1 once
    // it is not.
    EXPECT_EQ(gPicDiscreteBlock.User2.load(), 0u);
    gRollEngaged = false;
    pic.refreshOutputs();
    EXPECT_EQ(gPicDiscreteBlock.User2.load(), 1u);

    // A started pulse: idle level for two turns, the pulse level for one, idle again.
    gPicDiscreteBlock.pulseLevel[0] = 1;
    // Pulse 1 takes its level from pulseLevel[0] and drives the User1 line.
    pic.startOutputPulse(1);
    std::vector<std::uint32_t> line;
    for (int i = 0; i < 5; ++i) {
        pic.refreshOutputs();
        line.push_back(gPicDiscreteBlock.User1);
    }
    EXPECT_EQ(line, (std::vector<std::uint32_t>{0, 0, 1, 0, 0}));

    // The function, the sources and the block are globals, so they are reset for the tests that
    // follow.
    gDiscreteOutputFunction[1] = 0;
    gPicThreadSources = PicThreadSources{};
    gPicDiscreteBlock.clear();
}
