// test-label: threads
// Read-only identification lines ("Unknown" before the co-processor answers, the UART reply with
// its bytes and " ERROR" for 0, the ARINC lines grey without a module), "Save GPS Serial Data"
// (collect, save on a worker, the files holding exactly the bytes received; nothing without a
// capture; no drive keeps the chunks), and the special classes (the autopilot gains' hide rule, the
// servo gain scaling, the AOA lines asking first, "User Database Status").
#include "io/pic_controller.h"
#include "navdb/user_airport_db.h"
#include "pfd/servo_link.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/autopilot_output_settings.h"
#include "settings/formatted_integer_item.h"
#include "settings/port_settings.h"
#include "settings/setup_confirm.h"
#include "setup_pages/autopilot_maintenance_items.h"
#include "setup_pages/general_setup_items.h"
#include "setup_pages/gps_log_item.h"
#include "setup_pages/identification_items.h"
#include "setup_pages/maintenance_pages.h"
#include "setup_pages/pfd_setup_items.h"
#include "support/unit_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace {

TEST(IdentificationItems, UnknownBeforeTheCoprocessorAnswersThenItsValues)
{
    // The items read the controller through gPicController, so it points at this local controller
    // until it is cleared, before the controller goes out of scope.
    PicController pic;
    gPicController.store(&pic);
    PicVersionItem version(L"PIC Version");
    PicUartVersionItem uart(L"PIC UART Version");
    LocZeroItem locZero(L"LOC Zero");
    VoltReferenceItem volts(L"5-Volt Reference");
    // Until a reply has been decoded, each of the four lines shows "Unknown".
    for (IdentificationItem* item : std::initializer_list<IdentificationItem*>{&version, &uart, &locZero, &volts})
        EXPECT_EQ(item->text(), L"Unknown") << item->label();

    const std::uint8_t v[6] = {0x02, 0x07, 0x11, 0x23, 0x20, 0x17};  // 2.07 of 11/23/2017, BCD
    // A six-byte 'V' reply sets the version line, and decodeReply reports the reply as accepted.
    ASSERT_TRUE(pic.decodeReply('V', v, sizeof v));
    EXPECT_EQ(version.text(), L"2.07");

    const std::uint8_t zero[4] = {0, 0, 0, 0};
    // A 0x55 reply carries a four-byte word; a zero word gets " ERROR" after its decimal and hex
    // forms.
    pic.decodeReply(0x55, zero, sizeof zero);
    EXPECT_EQ(uart.text(), L"0 (00000000) ERROR");
    const std::uint8_t word[4] = {0xFF, 0xFF, 0xFF, 0xFE};
    // The word is shown as a signed number next to its eight hex digits, so FFFFFFFE reads as -2.
    pic.decodeReply(0x55, word, sizeof word);
    EXPECT_EQ(uart.text(), L"-2 (FFFFFFFE)");
    EXPECT_EQ(locZero.text(), L"Unknown") << "no calibration record yet";
    gPicController.store(nullptr);
    // With no controller the line falls back to "Unknown", so the text is worked out on each call
    // rather than kept.
    EXPECT_EQ(version.text(), L"Unknown");
}

TEST(IdentificationItems, ProgramLinesAndTheArincLinesGreyWithoutAModule)
{
    EfisSoftwareIntegrityCheckItem integrity(L"EFIS software integrity check");
    // The integrity line maps gProgramIntegrity 0, 1 and -1 to running, PASS and FAIL; the value
    // is set back to 0 afterwards.
    for (const auto& [state, text] : {std::pair{0, L"(running)"}, std::pair{1, L"PASS"}, std::pair{-1, L"FAIL"}}) {
        gProgramIntegrity.store(state);
        EXPECT_EQ(integrity.text(), text);
    }
    gProgramIntegrity.store(0);
    EXPECT_EQ(EfisSoftwareVersionItem(L"EFIS software version").text(), L"36.00");
    EXPECT_EQ(EfisSoftwareDateItem(L"EFIS software date").text(), L"2018-02-27");

    ArincVersionItem arinc(L"ARINC Version");
    ArincDateItem date(L"ARINC Date");
    // Port 0 counts as no ARINC module, so both ARINC lines are greyed; any other port, such as 3,
    // enables them.
    gArincModulePort.store(0);
    EXPECT_EQ(arinc.text(), L"Unknown");
    EXPECT_FALSE(arinc.isEnabled());
    EXPECT_FALSE(date.isEnabled());
    gArincModulePort.store(3);
    EXPECT_TRUE(arinc.isEnabled());
    EXPECT_TRUE(date.isEnabled());
    gArincModulePort.store(0);
}

class GpsLogItemTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // The "Hard Disk" folder under the unit root serves as the USB drive the logs are saved
        // to.
        std::filesystem::create_directories(root / "fs" / "Hard Disk");
        // The global receiver slots are saved and pointed at this fixture's receivers, then
        // restored in TearDown, because these receivers are destroyed with the fixture.
        saved[0] = gGpsReceivers[0];
        saved[1] = gGpsReceivers[1];
        gGpsReceivers[0] = &gps1;
        gGpsReceivers[1] = &gps2;
    }
    void TearDown() override
    {
        gGpsReceivers[0] = saved[0];
        gGpsReceivers[1] = saved[1];
        UnitRootFixture::TearDown();
    }
    std::filesystem::path usb(const char* name) const { return root / "fs" / "Hard Disk" / name; }
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool waitIdle(const GpsLogItem& item)
    {
        // Polls about once a millisecond for up to 5000 tries and reports whether the save has
        // finished.
        for (int i = 0; i < 5000 && item.saving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !item.saving();
    }
    GpsReceiver gps1{0};
    GpsReceiver gps2{1};
    GpsReceiver* saved[2] = {};
};

TEST_F(GpsLogItemTest, CollectThenSaveWritesBothFilesWithExactlyTheBytesReceived)
{
    GpsLogItem item(L"Save GPS Serial Data");
    item.decrement();  // "Disabled": nothing happens
    EXPECT_FALSE(std::filesystem::exists(usb("GPS1.LOG")));
    EXPECT_EQ(item.displayText(), L"Disabled");

    // One step up starts capture on both receivers.
    item.increment();
    EXPECT_TRUE(gps1.isCaptureEnabled());
    EXPECT_TRUE(gps2.isCaptureEnabled());
    std::string sent;
    // 9000 bytes whose value changes from one byte to the next, compared whole against the saved
    // file.
    for (int i = 0; i < 9000; ++i) sent.push_back(static_cast<char>(i * 7));
    gps1.captureBytes(reinterpret_cast<const std::uint8_t*>(sent.data()), sent.size());
    // The line shows the chunk count of each receiver: three for GPS1 and none for GPS2.
    EXPECT_EQ(item.displayText(), L"Collecting... 3,0 blocks");
    item.increment();  // capturing twice keeps the chunks
    EXPECT_EQ(gps1.getCaptureBlockCount(), 3u);

    // Stepping down from collecting starts the save on a worker, and the test waits for it before
    // reading the files.
    item.decrement();
    ASSERT_TRUE(waitIdle(item));
    EXPECT_FALSE(gps1.isCaptureEnabled());
    EXPECT_EQ(read(usb("GPS1.LOG")), sent);
    EXPECT_TRUE(std::filesystem::exists(usb("GPS2.LOG")));
    EXPECT_EQ(read(usb("GPS2.LOG")), "") << "only GPS1 connected: an empty GPS2.LOG";
    EXPECT_EQ(item.displayText(), L"Disabled");
}

TEST_F(GpsLogItemTest, NoDriveReturnsToDisabledWithTheChunksStillHeld)
{
    // Without the drive folder the save has nowhere to write.
    std::filesystem::remove_all(root / "fs" / "Hard Disk");
    GpsLogItem item(L"Save GPS Serial Data");
    item.increment();
    const std::uint8_t bytes[100] = {};
    gps1.captureBytes(bytes, sizeof bytes);
    item.decrement();
    ASSERT_TRUE(waitIdle(item));
    EXPECT_EQ(item.displayText(), L"Disabled");
    // The one chunk captured is still held, so nothing received is dropped.
    EXPECT_EQ(gps1.getCaptureBlockCount(), 1u);
}

TEST(SpecialItems, AutopilotGainsHideWithoutAnAutopilotInterface)
{
    // With no ARINC module, no autopilot serial output and no servo link the gain line is hidden;
    // either interface on its own shows it.
    gArincModulePort.store(0);
    gAutopilotSerialOutput.store(0);
    AutopilotGainItem gain(535, L"Roll Gain", L"%.0f%%", 1.0f, 0, 1000, 100, nullptr);
    ASSERT_EQ(gServoLink.load(), nullptr);
    EXPECT_TRUE(gain.isHidden());
    gAutopilotSerialOutput.store(1);  // GPS Coupler
    EXPECT_FALSE(gain.isHidden());
    gAutopilotSerialOutput.store(0);
    gArincModulePort.store(2);
    EXPECT_FALSE(gain.isHidden());
    gArincModulePort.store(0);
}

TEST(SpecialItems, ServoGainStepsAreQuarterDoublings)
{
    // Every four steps double the percentage: 0 gives 100, 4 gives 200 and -4 gives 50.
    for (const auto& [step, percent] : {std::pair{0, 100}, std::pair{1, 119}, std::pair{4, 200}, std::pair{-4, 50},
                                        std::pair{13, 951}, std::pair{14, 1131}, std::pair{-19, 3}})
        EXPECT_EQ(ServoGainItem::percentage(step), percent) << step;
    FormattedIntegerItem rate(986, L"Roll Rate Gain", L"%.0f%%", 1.0f, 0, 1000, 100, nullptr);
    FormattedIntegerItem error(987, L"Roll Error Gain", L"%.0f%%", 1.0f, 0, 1000, 100, nullptr);
    ServoGainItem gain(1000, L"Roll Servo Gain", &rate, &error);
    // A change from the knob is copied into both driven gain lines.
    gain.increment();
    EXPECT_EQ(gain.displayText(), L"119%");
    EXPECT_EQ(rate.value(), 119);
    EXPECT_EQ(error.value(), 119);
    rate.setValue(300);
    gain.parseValue("-4");  // from Settings.dat: the driven gains keep their own values
    EXPECT_EQ(gain.displayText(), L"50%");
    EXPECT_EQ(rate.value(), 300);
    // From 13, one more step asks for 1131 %, which is more than the driven lines take, so both
    // read 1000.
    gain.parseValue("13");
    gain.increment();  // 14: 1131 %, the driven gains held at 1000
    EXPECT_EQ(rate.value(), 1000);
    EXPECT_EQ(error.value(), 1000);
}

TEST(SpecialItems, AoaLinesAskFirstAndTheStatusLineNamesTheLoad)
{
    // An offset of -151 shows as uncalibrated, and a value of 12 is shown in tenths as 1.2.
    std::atomic<int> offset{-151};
    AoaCalibrationItem calibration(841, L"AOA Pitch Offset", &offset);
    EXPECT_EQ(calibration.displayText(), L"Uncalibrated - Change to Calibrate");
    calibration.setValue(12);
    EXPECT_EQ(calibration.displayText(), L"1.2 - Change to Calibrate");

    AoaSendItem send(L"Send AOA Calibration");
    EXPECT_EQ(send.displayText(), L"(Change to send)");
    gPendingConfirmItem.store(nullptr);
    // Selecting the send line only registers it as the pending confirmation and returns 1; the
    // send itself happens in execute.
    EXPECT_EQ(send.select(), 1);
    EXPECT_EQ(gPendingConfirmItem.load(), &send);
    EXPECT_EQ(send.sendState(), 0) << "nothing sent before YES";
    send.execute();
    EXPECT_EQ(send.displayText(), L"Sent.");
    gPendingConfirmItem.store(nullptr);

    // A status outside 0 to 3, such as 7, reads as "Not Loaded".
    for (const auto& [status, text] : {std::pair{0, L"Not Loaded"}, std::pair{1, L"Loaded"}, std::pair{2, L"Error"},
                                       std::pair{3, L"Incomplete"}, std::pair{7, L"Not Loaded"}})
        EXPECT_STREQ(UserDbStatusItem::text(status), text);
}

}  // namespace
