// test-label: threads
// unity: alone (its fixture shares names with the AHRS tests of other folders)
// The AHRS set-up pages against a simulated AHRS on an in-process line (real clock; every wait has
// a generous limit and ends as soon as its condition holds): parameter words, the orientation page,
// the magnetometer set-up and the altimeter calibration.

#include "setup_pages/ahrs_adjustment_page.h"
#include "setup_pages/ahrs_item_support.h"
#include "setup_pages/altimeter_calibration_items.h"
#include "setup_pages/altimeter_calibration_page.h"
#include "setup_pages/magnetometer_setup_page.h"
#include "setup_pages/software_load_items.h"

#include "app/menus/run_time_menus.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "common/checksum_file.h"
#include "common/file_checksum.h"
#include "io/internal_serial_port.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"
#include "sensors/ahrs_software_upload.h"
#include "sensors/ahrs_units.h"
#include "settings/item_list.h"
#include "settings/pfd_settings.h"
#include "sim/ahrs_sim.h"
#include "support/ahrs_sim_lines.h"
#include "support/golden.h"

#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/options.h"
#include "host/picture.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

bool eventually(const std::function<bool()>& condition, int limitMs = 20000)
{
    for (int waited = 0; waited < limitMs; waited += 2) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class AhrsSetupPages : public AhrsSimLinesFixture {
protected:
    // AHRS-1 on a line to a simulator; waits until the unit has talked.
    sim::AhrsSim* start(sim::AhrsSimConfig config = baseConfig())
    {
        startAhrsSim(0, config);
        EXPECT_TRUE(eventually([&] { return unit()->versionBytes[1].load() != 0; }));
        return sims_[0].load();
    }
    AhrsUnit* unit() const { return gAhrsUnits[0]; }
    static std::uint16_t word(const sim::AhrsSim& s, std::uint16_t a)
    {
        return static_cast<std::uint16_t>((s.memory(a) << 8) | s.memory(static_cast<std::uint16_t>(a + 1)));
    }
    // The Altimeter Calibration page's items, bound to their globals as the set-up menu builds
    // them; the page that takes the list owns the items.
    static ItemList* altimeterCalibrationList()
    {
        auto* list = new ItemList(true);
        static const wchar_t* const altitudes[7] = {L"5000", L"10000", L"15000", L"20000", L"25000", L"30000", L"35000"};
        gAltimeterCalibrateItem = new AirDataCalibrateItem(L"Calibrate");
        gAltimeterBiasItem = new AirDataCalPointItem(L"Bias");
        gAltimeterScaleFactorItem = new AirDataScaleItem(L"Scale Factor");
        list->add(gAltimeterCalibrateItem);
        list->add(gAltimeterBiasItem);
        list->add(gAltimeterScaleFactorItem);
        for (int i = 0; i < 7; ++i) {
            gAltimeterCorrectionItems[i] = new AirDataCalPointItem(altitudes[i]);
            list->add(gAltimeterCorrectionItems[i]);
        }
        gAirspeedBiasItem = new AirspeedBiasItem(L"Airspeed Bias");
        list->add(gAirspeedBiasItem);
        return list;
    }
    static void forgetAltimeterCalibrationItems()
    {
        gAltimeterCalibrateItem = nullptr;
        gAltimeterBiasItem = nullptr;
        gAltimeterScaleFactorItem = nullptr;
        for (auto*& p : gAltimeterCorrectionItems) p = nullptr;
        gAirspeedBiasItem = nullptr;
    }
};

TEST_F(AhrsSetupPages, ParameterWordsWriteOnlyDifferingBytes)
{
    sim::AhrsSim* s = start();
    s->setMemory(445, 0x2C);
    s->setMemory(446, 0x72);  // 0x2C72 = 11378 -> 62.5 degrees
    int tenths = 7;
    ASSERT_TRUE(readAhrsParameterAngle(0, 445, tenths));
    EXPECT_EQ(tenths, 625);

    // Matching bytes: no write, success.
    ASSERT_TRUE(writeAhrsParameterAngle(0, 445, 625));
    EXPECT_TRUE(s->writtenAddresses().empty());
    // 62.6 degrees: 11395.98 -> 11396 = 0x2C84, only the low byte differs.
    ASSERT_TRUE(writeAhrsParameterAngle(0, 445, 626));
    EXPECT_EQ(s->writtenAddresses(), (std::vector<std::uint16_t>{446}));
    EXPECT_EQ(word(*s, 445), 0x2C84);
    // -180.0 degrees: both bytes.
    ASSERT_TRUE(writeAhrsParameterAngle(0, 445, -1800));
    EXPECT_EQ(word(*s, 445), 0x8000);

    // No line to the unit: false at once, the value stays.
    unit()->detachWriter();
    tenths = 33;
    EXPECT_FALSE(readAhrsParameterAngle(0, 445, tenths));
    EXPECT_EQ(tenths, 33);
    EXPECT_FALSE(writeAhrsParameterPair(0, 453, 1, 0xFE));
}

TEST_F(AhrsSetupPages, OrientationPairAndNotSet)
{
    sim::AhrsSimConfig c = baseConfig();
    c.orientationCode = 8;  // out of range
    sim::AhrsSim* s = start(c);
    OrientationItem item(L"Orientation", 0);
    item.read();
    ASSERT_TRUE(item.valueRead());
    EXPECT_EQ(item.value(), OrientationItem::kNotSet);

    s->setMemory(453, 2);
    s->setMemory(454, 0xFC);  // not the complement of 2
    item.read();
    EXPECT_EQ(item.value(), OrientationItem::kNotSet);
    s->setMemory(454, 0xFD);
    item.read();
    EXPECT_EQ(item.value(), 2);

    // Locked: the knob changes nothing.
    item.increment();
    EXPECT_EQ(item.value(), 2);
    EXPECT_FALSE(item.changed());

    // Unlocked: "NOT SET" writes 238, 238; the restart request is raised while the worker waits.
    item.setLocked(false);
    while (item.value() != OrientationItem::kNotSet) item.decrement();
    EXPECT_TRUE(item.changed());
    item.endEdit();
    ASSERT_TRUE(eventually([&] { return s->memory(453) == 238 && s->memory(454) == 238; }));
    ASSERT_TRUE(eventually([&] { return unit()->restartRequest.load() == 1; }));
    EXPECT_EQ(unit()->restartAfterChange.load(), 0u);
    ASSERT_TRUE(eventually([&] { return s->restartRequestsSeen() > 0; }));
    EXPECT_FALSE(item.changed());
}

TEST_F(AhrsSetupPages, OrientationWritesCodeAndComplementThenLowersTheRequest)
{
    sim::AhrsSim* s = start();
    {
        OrientationItem item(L"Orientation", 0);
        item.read();
        ASSERT_EQ(item.value(), 0);
        item.setLocked(false);
        for (int i = 0; i < 3; ++i) item.increment();
        ASSERT_EQ(item.value(), 3);
        item.endEdit();
        ASSERT_TRUE(eventually([&] { return s->memory(453) == 3 && s->memory(454) == 0xFC; }));
        ASSERT_TRUE(eventually([&] { return unit()->restartRequest.load() == 1; }));
        // The item goes (its worker is asked to stop): the pulse ends early and the request is lowered.
    }
    EXPECT_EQ(unit()->restartRequest.load(), 0u);
}

TEST_F(AhrsSetupPages, AdjustmentPageReadsOnOpenAndRequestsRestartAfterAChange)
{
    sim::AhrsSim* s = start();
    s->setMemory(447, 0xFA);
    s->setMemory(448, 0x50);  // -1456 -> -8.0 degrees
    auto page = std::make_unique<AhrsAdjustmentPage>(0, 0, 0, 640, 480);
    page->activate();
    EXPECT_EQ(gOrientationLockItem.load(), page->lockItem());
    ASSERT_TRUE(eventually([&] { return !page->worker().running() && page->adjustment(2)->valueRead(); }));
    EXPECT_EQ(page->adjustment(1)->value(), -80);
    EXPECT_EQ(page->adjustment(1)->valueTextNow(), L"8.0\u00B0 Down");
    EXPECT_EQ(page->orientationItem()->value(), 0);

    // Roll stops at 30.0 Right.
    AngleAdjustmentItem* roll = page->adjustment(0);
    for (int i = 0; i < 400; ++i) roll->increment();
    EXPECT_EQ(roll->value(), 300);
    EXPECT_EQ(roll->valueTextNow(), L"30.0\u00B0 Right");
    for (int i = 0; i < 700; ++i) roll->decrement();
    EXPECT_EQ(roll->value(), -300);
    EXPECT_EQ(roll->valueTextNow(), L"30.0\u00B0 Left");

    page->deactivate();
    ASSERT_TRUE(eventually([&] { return !page->worker().running() && unit()->restartRequest.load() == 1; }));
    EXPECT_EQ(unit()->restartAfterChange.load(), 1u);
    EXPECT_EQ(word(*s, 445), static_cast<std::uint16_t>(ahrsTenthsToAngleWord(-300)));
    // Nothing else changed: the orientation was not written.
    const auto written = s->writtenAddresses();
    EXPECT_TRUE(std::none_of(written.begin(), written.end(), [](std::uint16_t a) { return a == 453 || a == 454; }));
    page.reset();
    gOrientationLockItem = nullptr;
}

TEST_F(AhrsSetupPages, MagnetometerAutoSetRunsAndThePitchIsReadAgain)
{
    sim::AhrsSimConfig c = baseConfig();
    c.magPitchTenths = -600;
    c.magPitchAfterAutoSetTenths = -601;
    c.magAutoSetMs = 300;
    sim::AhrsSim* s = start(c);
    MagnetometerSetupPage page(0, 0, 0, 640, 480);
    page.activate();
    ASSERT_TRUE(eventually([&] { return !page.worker().running() && page.yawOffsetItem()->valueRead(); }));
    MagRollPitchItem* item = page.rollPitchItem();
    EXPECT_EQ(item->measuredPitch(), -600);
    EXPECT_FALSE(item->statusText().has_value());
    EXPECT_NE(item->helpText(), nullptr);
    EXPECT_EQ(item->updateAndText(), L"None - Select to set");

    item->execute();
    // "Starting..." until the AHRS reports the run; on a loaded machine its report can come in
    // before this thread reads the text.
    const std::wstring first = item->updateAndText();
    EXPECT_TRUE(first == L"Starting..." || first == L"In progress...") << first;
    ASSERT_TRUE(eventually([&] { return item->updateAndText() == L"In progress..."; }));
    ASSERT_TRUE(eventually([&] { return item->updateAndText() == L"Done."; }));
    EXPECT_EQ(s->autoSetRuns(), 1u);
    // The page's drawing starts the pitch reader once the run ended.
    host::DrawContext dc(host::Picture::makeRgb32(640, 480));
    page.draw(dc);
    ASSERT_TRUE(eventually([&] { return item->measuredPitch() == -601; }));
    EXPECT_EQ(item->statusText(), std::wstring(L"Magnetometer Pitch Limit Exceeded - Check Mounting"));
    EXPECT_EQ(item->helpText(), nullptr);
    EXPECT_EQ(item->updateAndText(), L"Done.");
    ASSERT_TRUE(eventually([&] { return (magnetometerStatusByte(0) & 1) != 0; }));
    EXPECT_EQ(item->updateAndText(), L"Done.");

    // The yaw offset has the full range and wraps.
    AngleAdjustmentItem* yaw = page.yawOffsetItem();
    yaw->setValue(1799);
    EXPECT_EQ(yaw->valueTextNow(), L"179.9\u00B0 Right");
    yaw->increment();
    EXPECT_EQ(yaw->value(), -1800);
    EXPECT_EQ(yaw->valueTextNow(), L"180.0\u00B0 Left");
    yaw->decrement();
    EXPECT_EQ(yaw->value(), 1799);
    yaw->setValue(0);
    EXPECT_EQ(yaw->valueTextNow(), L"0.0\u00B0 ");
    page.deactivate();
    ASSERT_TRUE(eventually([&] { return !page.worker().running(); }));
    EXPECT_EQ(word(*s, 451), 0);
}

TEST_F(AhrsSetupPages, MagnetometerAutoSetThatNeverStartsFailsAfter5000ms)
{
    sim::AhrsSim* s = start();
    s->setAutoSetNeverStarts(true);
    host::ManualClock clock;
    MagRollPitchItem item(L"Magnetometer Roll/Pitch", 0);
    item.execute();
    ASSERT_TRUE(eventually([&] { return s->writtenAddresses().size() == 1; }));
    EXPECT_EQ(s->writtenAddresses()[0], 0xFFFB);
    clock.advance(4999);
    EXPECT_EQ(item.updateAndText(), L"Starting...");
    clock.advance(1);
    EXPECT_EQ(item.updateAndText(), L"Failed to start.");
    EXPECT_EQ(s->autoSetRuns(), 0u);
}

TEST_F(AhrsSetupPages, CalibrationStatusLines)
{
    sim::AhrsSim* s = start();
    gAhrs1Current = 1;
    MagCalStatusItem status(L"Magnetometer #1 Calibration", 0);
    EXPECT_FALSE(status.isHidden());
    EXPECT_EQ(status.valueTextNow(), L"Valid");
    s->setFailureBytes(0x02, 0, 0);  // invalid fine calibration; the result code (443) is 128
    ASSERT_TRUE(eventually([&] { return status.valueTextNow() == L"INVALID"; }));
    const struct { int code; const wchar_t* text; } codes[] = {
        {0, L"INVALID - INCOMPLETE"}, {1, L"INVALID - OVERLIMIT"}, {2, L"INVALID - INSUFFICIENT"}, {3, L"INVALID"}};
    for (const auto& c : codes) {
        unit()->calibrationValidByte = c.code;
        EXPECT_EQ(status.valueTextNow(), c.text);
    }
    gAhrs1Current = 0;
    EXPECT_EQ(status.valueTextNow(), L"Valid");
    EXPECT_FALSE(status.isEnabled());

    // The second unit has no line: its lines are hidden.
    MagCalStatusItem second(L"Magnetometer #2 Calibration", 1);
    EXPECT_TRUE(second.isHidden());
    AhrsSubmenuItem submenu(L"Set AHRS #2 Orientation", 1, nullptr);
    EXPECT_TRUE(submenu.isHidden());
    AhrsSubmenuItem first(L"Set AHRS #1 Orientation", 0, nullptr);
    EXPECT_FALSE(first.isHidden());
}

// On the 400 x 240 screen with the set-up keys up, the orientation line's help, its warning last,
// ends above the soft keys and the knob labels.
TEST_F(AhrsSetupPages, OrientationWarningEndsAboveTheSoftKeys)
{
    sim::AhrsSim* s = start();
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    initSoftKeyBar(400, 239);
    auto page = std::make_unique<AhrsAdjustmentPage>(0, 0, 0, 399, 239);
    page->setTitle(L"AHRS-1 Orientation");
    s->setBadOrientation(true);
    page->activate();
    ASSERT_TRUE(eventually([&] { return !page->worker().running() && page->adjustment(2)->valueRead(); }));
    for (int i = 0; i < 3; ++i) page->cursorDown();
    setMenuMode(kMenuPage);
    auto recorder = std::make_shared<host::DrawRecorder>();
    for (int frame = 0; frame < 2; ++frame) {  // the page keeps clear of the last frame's keys
        dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
        dc.attachRecorder(frame == 1 ? recorder : nullptr);
        page->draw(dc);
        dc.attachRecorder(nullptr);
        drawSoftKeyBar(dc);
    }
    const int limit = std::min({softKeyTop.load(), knob1LabelTop.load(), knob2LabelTop.load()});
    ASSERT_LT(limit, 239);
    bool found = false;
    for (const host::DrawCall& c : recorder->calls()) {
        if (c.name != "drawTextInRect" || (c.args[4] & host::dt::kCalcRect) ||
            c.text.find(L"INACCURATE ROLL/PITCH/YAW INDICATIONS.") == std::wstring::npos)
            continue;
        found = true;
        dc.selectFont(c.font);
        host::Rect need{static_cast<int>(c.args[0]), static_cast<int>(c.args[1]), static_cast<int>(c.args[2]),
                        static_cast<int>(c.args[1])};
        dc.drawTextInRect(c.text, need, static_cast<unsigned>(c.args[4]) | host::dt::kCalcRect);
        EXPECT_LE(need.bottom, limit);
    }
    EXPECT_TRUE(found);
    page.reset();
    gOrientationLockItem = nullptr;
    initSoftKeyBar(400, 239);
    deleteGdiResources();
}

// Reviewed pictures: the altimeter page with data, an unlocked adjustment page.
TEST_F(AhrsSetupPages, GoldenPictures)
{
    sim::AhrsSim* s = start();
    host::DrawContext dc(host::Picture::makeRgb32(640, 480));
    createGdiResources(dc);
    gAhrs1Current = 0;
    gAhrs1AuxCurrent = 0;

    {
        auto page = std::make_unique<AhrsAdjustmentPage>(0, 0, 0, 639, 479);
        page->setTitle(L"AHRS-1 Orientation");
        s->setMemory(445, 0x00);
        s->setMemory(446, 0x5B);  // 91 -> 0.5 degrees right
        s->setMemory(449, 0xFF);
        s->setMemory(450, 0x49);  // -183 -> 1.0 degree left
        s->setBadOrientation(true);
        page->activate();
        ASSERT_TRUE(eventually([&] { return !page->worker().running() && page->adjustment(2)->valueRead(); }));
        ASSERT_TRUE(eventually([&] { return unit()->snapshot().badOrientationData; }));
        page->lockItem()->valueTextNow();  // the unit's flag unlocks it
        page->cursorDown();
        page->cursorDown();
        page->cursorDown();
        dc.fillArea({0, 0, 640, 480}, host::AreaOp::Black);
        page->draw(dc);
        EXPECT_FALSE(page->orientationItem()->locked());
        EXPECT_TRUE(golden::matches(dc.picture()->view(), "setup_pages/ahrs-adjustment-unlocked"));
        page.reset();
        gOrientationLockItem = nullptr;
    }

    ItemList* list = altimeterCalibrationList();
    {
        AltimeterCalibrationPage page(list, 0, 0, 639, 479);
        ASSERT_TRUE(eventually([&] { return !gAirspeedBiasItem->isHidden(); }));
        gAltimeterCalibrateItem->increment();
        ASSERT_TRUE(eventually([&] { return gAltimeterCalibrateItem->hasData(); }));
        gAltimeterBiasItem->setValue(-40);
        gAltimeterScaleFactorItem->setValue(12);
        for (int i = 0; i < 7; ++i) gAltimeterCorrectionItems[i]->setValue(10 * i - 20);
        gAirspeedBiasItem->setValue(3);
        page.cursorDown();
        page.cursorDown();
        dc.fillArea({0, 0, 640, 480}, host::AreaOp::Black);
        page.draw(dc);
        EXPECT_TRUE(golden::matches(dc.picture()->view(), "setup_pages/altimeter-calibration"));
        gAltimeterCalibrateItem->decrement();
    }
    forgetAltimeterCalibrationItems();
    deleteGdiResources();
}

// On the unit's 400 x 240 screen the altitude and the altimeter setting under the list end on
// the page (in a smaller font where font 0 would run past its bottom), in inches and in hPa.
TEST_F(AhrsSetupPages, AltimeterCalibrationSettingEndsOnThePage)
{
    start();
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    createGdiResources(dc);
    ItemList* list = altimeterCalibrationList();
    {
        AltimeterCalibrationPage page(list, 0, 0, 399, 239);
        for (const int hpa : {0, 1}) {
            gBarosetUnits.store(hpa);
            const std::wstring setting = hpa ? L"1013.2" : L"29.92";
            auto recorder = std::make_shared<host::DrawRecorder>();
            dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
            dc.attachRecorder(recorder);
            page.draw(dc);
            dc.attachRecorder(nullptr);
            int found = 0;
            for (const host::DrawCall& c : recorder->calls()) {
                const bool settingLine = c.text.find(setting) != std::wstring::npos;
                if (c.name != "drawTextAt" || (!settingLine && c.text.find(L" ft") == std::wstring::npos)) continue;
                ++found;
                dc.selectFont(c.font);
                const host::Size size = dc.textExtent(c.text);
                EXPECT_LE(c.args[1] + size.cy, 240) << std::string(c.text.begin(), c.text.end()) << " ends on the page";
                EXPECT_LE(c.args[0] + size.cx, 400);
            }
            EXPECT_EQ(found, 2) << "the altitude and the setting";
        }
        gBarosetUnits.store(0);
    }
    forgetAltimeterCalibrationItems();
    deleteGdiResources();
}

TEST_F(AhrsSetupPages, AltimeterCalibrationReadsClampsAndSends)
{
    sim::AhrsSim* s = start();
    ItemList* list = altimeterCalibrationList();
    {
        AltimeterCalibrationPage page(list, 0, 0, 640, 480);
        // Without data the values are not shown and the cursor stays on "Calibrate".
        EXPECT_EQ(std::wstring(gAltimeterCalibrateItem->valueTextNow()), L"Off");
        EXPECT_FALSE(gAltimeterBiasItem->isEnabled());
        page.cursorDown();
        EXPECT_EQ(page.cursor(), 0);

        // Calibrate: Initiate, then On with the unit's values.
        gAltimeterCalibrateItem->increment();
        ASSERT_TRUE(eventually([&] { return gAltimeterCalibrateItem->hasData(); }));
        EXPECT_EQ(std::wstring(gAltimeterCalibrateItem->valueTextNow()), L"On");
        EXPECT_TRUE(gAltimeterBiasItem->isEnabled());
        page.cursorDown();
        EXPECT_EQ(page.cursor(), 1);

        // A change is sent at once and echoed.
        gAltimeterBiasItem->setValue(120);
        gAltimeterScaleFactorItem->setValue(-128);
        EXPECT_EQ(gAltimeterScaleFactorItem->displayText(), L"0.9744");
        page.sendAltimeterCalibration();
        ASSERT_TRUE(eventually([&] { return !page.busy(); }));
        EXPECT_FALSE(gAltimeterCalibrateItem->error());
        const std::uint32_t writes = s->calibrationWrites();
        EXPECT_GE(writes, 1u);
        AltimeterCalibration echoed = unit()->calibrationReport();
        EXPECT_EQ(echoed.bias, 120);
        EXPECT_EQ(echoed.scaleFactor, -128);

        // A send that fails: ERROR, values still editable (no line to the unit fails it at once).
        unit()->detachWriter();
        gAltimeterBiasItem->setValue(121);
        page.sendAltimeterCalibration();
        ASSERT_TRUE(eventually([&] { return !page.busy(); }));
        EXPECT_EQ(std::wstring(gAltimeterCalibrateItem->valueTextNow()), L"ERROR");
        EXPECT_TRUE(gAltimeterBiasItem->isEnabled());

        // Down: Off, the unit's reports stopped.
        gAltimeterCalibrateItem->decrement();
        EXPECT_EQ(std::wstring(gAltimeterCalibrateItem->valueTextNow()), L"Off");
        EXPECT_EQ(unit()->calibrationReportRequest.load(), 0u);
    }
    forgetAltimeterCalibrationItems();
}

TEST_F(AhrsSetupPages, AltimeterCalibrationOffWithoutReport)
{
    // No report within 3000 ms: back to Off.
    host::ManualClock clock;
    AirDataCalibrateItem calibrate(L"Calibrate");
    gAltimeterCalibrateItem = &calibrate;
    calibrate.increment();
    EXPECT_EQ(std::wstring(calibrate.valueTextNow()), L"Initiate");
    calibrate.increment();  // a read runs: nothing more
    ASSERT_TRUE(eventually([&] { return unit()->calibrationReportRequest.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into its wait
    clock.advance(2999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(calibrate.running());
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return !calibrate.running(); }));
    EXPECT_EQ(std::wstring(calibrate.valueTextNow()), L"Off");
    EXPECT_FALSE(calibrate.hasData());
    gAltimeterCalibrateItem = nullptr;
}

// An AHRS software file of one M record (the binary image) at version 1.3, as a display upgrade
// leaves it.
std::string ahrsSoftwareFileOf(const std::string& image)
{
    std::string f = "ZUVAHRSUPGRADE";
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
    };
    le32(1);
    uLongf n = compressBound(image.size());
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(image.data()), image.size());
    f += "M\x01\x03";
    le32(static_cast<std::uint32_t>(image.size()));
    le32(static_cast<std::uint32_t>(n));
    f.append(z, 0, n);
    return f;
}

TEST_F(AhrsSetupPages, SoftwareLoadFromLastRunsThroughTheBootLoaderToLoadComplete)
{
    sim::AhrsSimConfig config = baseConfig();
    config.bootLoader = sim::AhrsSimConfig::BootLoader::binary;
    sim::AhrsSim* s = start(config);
    ASSERT_TRUE(eventually([&] {
        return unit()->unitIdentification.load() >= 0 && unit()->magnetometerIdentification.load() >= 0 &&
               unit()->calibrationValidByte.load() >= 0 && unit()->calibrationStamp.load() >= 0;
    }));

    // The file of the last display upgrade and its checksum file.
    const std::filesystem::path flash = std::filesystem::path(root_) / "fs" / "FlashFX Disk";
    std::filesystem::create_directories(flash / "CHECKSUM");
    std::string image(200, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 29 + 3);
    std::ofstream(flash / "AHRSUp.dat", std::ios::binary) << ahrsSoftwareFileOf(image);
    const FileChecksum checksum(kAhrsLastUpgradePath);
    ASSERT_TRUE(checksum.isValid());
    ASSERT_TRUE(writeChecksumFile(kAhrsLastUpgradeChecksumPath, checksum.length(), checksum.sum(), 0));

    AhrsSoftwareLoadItem item(L"Load AHRS-1 Software", 0);
    item.loadLast();
    EXPECT_TRUE(unit()->isSoftwareUpgradePending());
    EXPECT_TRUE(item.busy());

    // A second load of the same unit while this one runs is refused at once, its file freed.
    AhrsSoftwareLoadItem second(L"Load AHRS-1 Software", 0);
    second.loadLast();
    EXPECT_EQ(second.loadState(), AhrsSoftwareLoadItem::kAnotherLoadRunning);
    EXPECT_EQ(second.valueDisplayText(), L"Another AHRS load is running.");

    ASSERT_TRUE(eventually([&] { return item.loadState() == kAhrsUploadComplete; })) << item.loadState();
    EXPECT_EQ(item.valueDisplayText(), L"Load complete.");
    EXPECT_EQ(item.progress(), 100.0f);
    EXPECT_FALSE(item.busy());
    const sim::AhrsSimBootRecord record = s->bootRecord();
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(std::string(record.image.begin(), record.image.end()), image);
    EXPECT_EQ(second.loadState(), AhrsSoftwareLoadItem::kAnotherLoadRunning) << "the refused line keeps its text";
}

}  // namespace
