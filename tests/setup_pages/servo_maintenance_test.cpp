// test-label: threads
// The A/P Maintenance servo lines and the pitch trim calibration page against the simulated
// servos (each link turn driven here on the manual clock, as in the servo link's own tests): the
// direction test's rules, the button and update lines, the calibration's reduced torque as the
// pitch servo receives it, the limits following the tracked range, and the scale's marker. Last,
// a software update picked in the file browser goes over a line to the simulated servos' boot
// loader with the link thread running, its progress shown on the line until "Done".
#include "app/menus/main_menu.h"
#include "app/menus/run_time_menus.h"
#include "base/file_browser.h"
#include "base/frame_flags.h"
#include "base/gdi_resources.h"
#include "base/page_id.h"
#include "host/draw_context.h"
#include "host/draw_recorder.h"
#include "host/picture.h"
#include "pfd/pfd_menu_actions.h"
#include "pfd/servo_link.h"
#include "pfd/servo_link_upgrade_file.h"
#include "settings/autopilot_servo_settings.h"
#include "settings/choice_item.h"
#include "settings/servo_direction_test.h"
#include "settings/settings_store.h"
#include "settings/setup_confirm.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "setup_pages/pitch_trim_calibration_page.h"
#include "setup_pages/servo_maintenance_items.h"
#include "sim/servo_sim.h"
#include "support/golden.h"
#include "support/unit_root_fixture.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"
#include "io/internal_serial_port.h"
#include "io/serial_device_drivers.h"
#include "menus/menu_engine.h"
#include "menus/soft_key_bar.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The simulator's side: what it writes is kept for the test; it reads nothing.
class ServoCapture : public sim::SimLink {
public:
    // Waits until timeoutMs runs out or stop() is called and never delivers a byte, so the
    // simulator's reading thread idles without spinning.
    std::size_t read(std::span<std::uint8_t>, std::uint32_t timeoutMs) override
    {
        std::unique_lock lock(mutex_);
        // The predicate lets stop() wake the wait at once, and it also guards against spurious
        // wakeups.
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stopped_; });
        return 0;
    }
    // Bytes are appended under the lock, because the simulator may write from its own thread while
    // the test calls take().
    void write(std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(mutex_);
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    bool stopped() const override
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    void stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        cv_.notify_all();
    }
    // Hands over everything written since the last call and leaves the buffer empty, so each turn
    // sees only fresh bytes.
    std::vector<std::uint8_t> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(out_, {});
    }

private:
    // Mutable so that the const stopped() can still take the lock.
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::uint8_t> out_;
    bool stopped_ = false;
};

// Drives a ServoLink and a simulated pair of servos by hand: each turn() is one exchange on the
// manual clock, and no link thread runs.
class ServoMaintenanceTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        ASSERT_FALSE(initSetup(0, 0, 399, 239));
        // Index 2 and index 3 get different directions (1 and 2), so the direction lines and
        // prompts below differ between the two.
        gServoDirection[2] = 1;
        gServoDirection[3] = 2;
        gRollTorque = 12;
        gPitchTorque = 15;
        gServoTestMode = 0;
        gInFlight = 0;
        // The simulator takes ownership of the capture; the raw pointer is kept to read its writes
        // and to stop it in TearDown.
        auto link = std::make_unique<ServoCapture>();
        capture = link.get();
        servos = std::make_unique<sim::ServoSim>(std::move(link), sim::ServoSimConfig{});
        display = std::make_unique<ServoLink>();
        // The setup pages reach the link only through gServoLink, so it is published before any
        // item is used.
        gServoLink = display.get();
        page = dynamic_cast<PitchTrimCalibrationPage*>(gPitchTrimCalibrationPage);
        ASSERT_NE(page, nullptr);
    }
    // The order matters: gServoLink is cleared first so that no item reaches a link about to go;
    // stop() wakes a read still waiting in the capture, which servos owns, before servos.reset()
    // destroys it.
    void TearDown() override
    {
        gServoLink = nullptr;
        capture->stop();
        servos.reset();
        display.reset();
        // Leaves any servo test or calibration menu before the setup tree is shut down.
        showPageMenu();
        shutdownSetup();
        for (auto& d : gServoDirection) d = 0;
        gServoTestMode = 0;
        gInFlight = 0;
        UnitRootFixture::TearDown();
    }
    // One 200 ms exchange: the display reads what the simulator wrote, queues pitch and then roll
    // queries, and hands its output to the simulator. Answers to these queries are taken on the
    // next turn, because take() runs before received().
    void turn()
    {
        clock.advance(200);
        const std::vector<std::uint8_t> in = capture->take();
        // The tick is read after the clock advances, so every receive is stamped 200 ms after the
        // previous one.
        display->processReceived(in.data(), in.size(), host::tick());
        display->sendQueries(kServoPitch);
        display->sendQueries(kServoRoll);
        std::uint8_t out[64];
        const std::size_t n = display->takeOutput(out);
        servos->received(out, n);
    }
    void turns(int n)
    {
        for (int i = 0; i < n; ++i) turn();
    }
    // Looks a setting up by its numeric key and returns nullptr if it is not a ChoiceItem; 975 is
    // the line that writes gServoDirection[3].
    ChoiceItem* direction(SettingKey key) { return dynamic_cast<ChoiceItem*>(gSettingsStore->findItem(key)); }

    host::ManualClock clock{10000};
    ServoCapture* capture = nullptr;
    std::unique_ptr<sim::ServoSim> servos;
    std::unique_ptr<ServoLink> display;
    PitchTrimCalibrationPage* page = nullptr;
};

TEST_F(ServoMaintenanceTest, DirectionLinesAreInertInFlightAndOfferTheTestOnlyForASetDirection)
{
    ChoiceItem* roll = direction(975);
    ASSERT_NE(roll, nullptr);
    // Starts from NOT SET, whatever the tree stored at build time.
    roll->setValue(0);

    gInFlight = 1;
    EXPECT_FALSE(roll->isEnabled());
    // In flight the line is disabled; select returns 1, the knob leaves gServoDirection[3] at 0,
    // and endEdit raises no prompt.
    EXPECT_EQ(roll->select(), 1) << "no edit mode in flight";
    roll->increment();
    EXPECT_EQ(gServoDirection[3].load(), 0);
    roll->endEdit();
    EXPECT_FALSE(isServoTestPrompt());

    gInFlight = 0;
    // On the ground select returns 0, and the knob turns.
    EXPECT_EQ(roll->select(), 0);
    roll->increment();
    roll->decrement();  // back to NOT SET
    roll->endEdit();
    EXPECT_FALSE(isServoTestPrompt()) << "NOT SET starts no test";

    roll->increment();  // Forward
    EXPECT_EQ(roll->valueText(), "1");
    // Cleared first, so that seeing 3 below shows endEdit itself named the servo to test.
    gServoUnderTest = 0;
    roll->endEdit();
    EXPECT_TRUE(isServoTestPrompt());
    EXPECT_EQ(gServoUnderTest.load(), 3);

    // YES runs the test; REVERSE then CONFIRM stores Reverse through the line.
    confirmServoTest();
    // Test mode 1 is the direction test that confirmServoTest started; leaving the direction menu
    // puts the mode back to 0.
    EXPECT_EQ(gServoTestMode.load(), 1);
    reverseServoDirection();
    leaveServoDirectionMenu();
    EXPECT_EQ(gServoTestMode.load(), 0);
    EXPECT_EQ(gServoDirection[3].load(), 2);
    EXPECT_EQ(roll->valueText(), "2");
    // The stored direction goes through the line's own setting, so the store is marked dirty.
    EXPECT_TRUE(gSettingsStore->isDirty());

    // A stored value outside 0..2 reads NOT SET.
    roll->parseValue("7");
    EXPECT_EQ(gServoDirection[3].load(), 0);
}

// The direction lines on the A/P Maintenance page show their values on the ground; in flight they
// are disabled: grey labels without values.
TEST_F(ServoMaintenanceTest, DirectionValuesAreShownOnTheGround)
{
    ASSERT_NE(gServoSetupPage, nullptr);
    direction(975)->setValue(2);
    direction(976)->setValue(1);
    EXPECT_EQ(gServoDirection[3].load(), 2);
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(recorder);
    // Redraws the whole page and keeps, in draw order, only the three direction words, so the
    // check below shows both which values are drawn and their order.
    auto texts = [&] {
        recorder->clear();
        gServoSetupPage->draw(dc);
        std::vector<std::wstring> found;
        for (const host::DrawCall& c : recorder->calls())
            if (c.text == L"Forward" || c.text == L"Reverse" || c.text == L"NOT SET") found.push_back(c.text);
        return found;
    };
    // Key 975 was set to 2 and key 976 to 1, and they draw in that order.
    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"Reverse", L"Forward"}));
    gInFlight = 1;
    // In flight no direction word is drawn at all.
    EXPECT_TRUE(texts().empty());
}

// The direction test's prompt on the A/P Maintenance page: "Moving ..." while the servo under
// test answers on the link (heard within 3100 ms), "Turn On ... Servo Power" while it does not,
// whatever its autopilot engagement.
TEST_F(ServoMaintenanceTest, DirectionTestPromptFollowsWhetherTheServoAnswers)
{
    ASSERT_NE(gServoSetupPage, nullptr);
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    auto recorder = std::make_shared<host::DrawRecorder>();
    dc.attachRecorder(recorder);
    // Redraws the page and keeps the last text that starts with "Moving " or "Turn On ", which is
    // the prompt line if it is drawn.
    auto prompt = [&] {
        recorder->clear();
        gServoSetupPage->draw(dc);
        std::wstring found;
        for (const host::DrawCall& c : recorder->calls())
            if (c.text.rfind(L"Moving ", 0) == 0 || c.text.rfind(L"Turn On ", 0) == 0) found = c.text;
        return found;
    };
    // The page is activated once; every case then raises and leaves its own direction menu.
    gServoSetupPage->activate();
    struct Case {
        int servo;
        bool rollSilent, pitchSilent;
        const wchar_t* text;
    };
    const Case cases[] = {
        {3, false, false, L"Moving Roll Servo Right"},
        {2, false, false, L"Moving Pitch Servo Up"},
        {3, true, false, L"Turn On Roll Servo Power"},
        {2, false, true, L"Turn On Pitch Servo Power"},
    };
    // Both silence flags are set in every case, so no case depends on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.servo);
        servos->setSilent(kServoRoll, c.rollSilent);
        servos->setSilent(kServoPitch, c.pitchSilent);
        // After 20 turns of 200 ms, a servo silenced in this case has gone unheard longer than
        // 3100 ms, and the other servo has answered recently.
        turns(20);  // 4 s: longer than the 3100 ms a servo counts as heard
        ASSERT_FALSE(display->isEngaged(c.servo)) << "the autopilot is not engaged";
        gServoUnderTest = c.servo;
        showServoTestPrompt();
        confirmServoTest();
        ASSERT_TRUE(isServoDirectionMenu());
        EXPECT_EQ(prompt(), c.text);
        // Left at the end of every case so that the next case can raise the prompt again.
        leaveServoDirectionMenu();
    }
}

TEST_F(ServoMaintenanceTest, ButtonAndVersionLines)
{
    ServoButtonStatusItem rollButton(L"Roll E/D Button Status", 0);
    ServoButtonStatusItem pitchButton(L"Pitch E/D Button Status", 1);
    ServoButtonStatusItem cws(L"Disengage/CWS Button Status", 2);
    ServoVersionItem pitchVersion(L"Pitch Software Version", 2);
    // Before any turn nothing has been heard, so the button line reads "No Communication" and the
    // version line is disabled.
    EXPECT_EQ(pitchButton.valueString(), L"No Communication");
    EXPECT_FALSE(pitchVersion.isEnabled());

    // Roll is silenced for the whole test, which lets the lines that read the roll servo show "No
    // Communication".
    servos->setSilent(kServoRoll, true);
    turns(6);
    // The button is held for 9 turns and released for 4; one press and release counts once, giving
    // "Activated 1 times".
    servos->setButton(kServoPitch, true);
    turns(9);
    servos->setButton(kServoPitch, false);
    turns(4);
    ASSERT_TRUE(display->isServoEngaged(kServoPitch));
    EXPECT_EQ(pitchButton.valueString(), L"Activated 1 times");
    EXPECT_TRUE(pitchVersion.isEnabled());
    EXPECT_EQ(rollButton.valueString(), L"No Communication") << "the roll servo is silent";
    EXPECT_EQ(cws.valueString(), L"No Communication") << "the disengage button is read from the roll servo";
}

TEST_F(ServoMaintenanceTest, UpdateLineAsksBeforeOpeningTheBrowser)
{
    ServoSoftwareUpdateItem update(L"Roll Software Update", kServoRoll);
    // The knob moves no value here; neither direction opens the browser or changes the page.
    update.increment();  // turning the knob starts nothing
    update.decrement();
    EXPECT_EQ(update.fileChoice().browser(), nullptr);
    EXPECT_NE(currentPage(), PageId::FileBrowser);
    // The push returns 1 and only registers the item as the pending confirmation; the browser is
    // still not opened.
    EXPECT_EQ(update.select(), 1);  // the push asks first
    EXPECT_EQ(gPendingConfirmItem.load(), &update);
    EXPECT_EQ(update.fileChoice().browser(), nullptr);
    // Cleared by hand because update is a local object, and the global must not outlive it.
    gPendingConfirmItem.store(nullptr);
    showPageMenu();
}

TEST_F(ServoMaintenanceTest, UpdateLineReadsTheChosenFileIntoThePendingImage)
{
    ServoSoftwareUpdateItem update(L"Pitch Software Update", kServoPitch);
    // Progress is in tenths of a per cent: 423 shows as 42.3%.
    EXPECT_EQ(ServoSoftwareUpdateItem::stateText(4, 423), L"Sending... 42.3%");

    // A servo file of one kind-1 record, version 12 (magic, file version, record header, zlib data).
    std::vector<std::uint8_t> image(2048, 0x5A);
    // compressBound gives the largest size compress can produce; compress then writes the real
    // size back into size, and stream is cut down to it.
    uLongf size = compressBound(static_cast<uLong>(image.size()));
    std::vector<std::uint8_t> stream(size);
    ASSERT_EQ(compress(stream.data(), &size, image.data(), static_cast<uLong>(image.size())), Z_OK);
    stream.resize(size);
    // The std::string gets only the 15 magic characters, with no terminator.
    std::string file = "ZUVSERVOUPGRADE";
    // Appends v as four little-endian bytes; for example, 2048 becomes 00 08 00 00.
    auto le32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    };
    le32(1);
    // Three single bytes follow the file version; the last one, 0x0C (12), is what comes back as
    // "Version 12".
    file += std::string{'\x01', '\x01', '\x0C'};
    // The two le32 values after the record header are 2048 and 4096, followed by the compressed
    // length.
    le32(2048);
    le32(4096);
    le32(static_cast<std::uint32_t>(stream.size()));
    file.append(stream.begin(), stream.end());
    std::ofstream(flash("servo.dat"), std::ios::binary) << file;
    // Same length as the magic but differing in its last character, so the file is rejected by its
    // header alone.
    std::ofstream(flash("bad.dat"), std::ios::binary) << "ZUVSERVOUPGRADX";
    // The same content as servo.dat, rejected only because of its extension.
    std::ofstream(flash("servo.txt"), std::ios::binary) << file;

    std::wstring description;
    // On acceptance, description is filled in from the record.
    EXPECT_TRUE(update.acceptFile(L"\\FlashFX Disk\\servo.dat", description));
    EXPECT_EQ(description, L"Version 12");
    EXPECT_FALSE(update.acceptFile(L"\\FlashFX Disk\\servo.txt", description));
    EXPECT_FALSE(update.acceptFile(L"\\FlashFX Disk\\bad.dat", description));

    // A bad file sets the pitch upload state to BadFile, queues no image, and leaves the line
    // free.
    update.fileChosen(L"\\FlashFX Disk\\bad.dat");
    EXPECT_EQ(display->uploadState(kServoPitch), kServoUploadBadFile);
    EXPECT_FALSE(display->hasFirmwareImages(kServoPitch));
    EXPECT_FALSE(update.busy());

    // A good file is decompressed into the link's pending image; the state becomes Preparing, and
    // the line stays busy until the link takes the image.
    update.fileChosen(L"\\FlashFX Disk\\servo.dat");
    EXPECT_EQ(display->uploadState(kServoPitch), kServoUploadPreparing);
    EXPECT_TRUE(display->hasFirmwareImages(kServoPitch));
    EXPECT_TRUE(update.busy()) << "YES does nothing while an image waits";
    // While busy, YES neither opens the browser nor starts anything.
    update.execute();
    EXPECT_EQ(update.fileChoice().browser(), nullptr) << "no browser was opened";
}

TEST_F(ServoMaintenanceTest, CalibrationRunsAtSeventyPercentTorqueAndLeavingRestoresIt)
{
    // 40 turns (8 s) before calibrating; the pitch servo still reports the stored torque of 15.
    turns(40);  // the trim sampler has settled: the range tracks the data words from here
    EXPECT_EQ(servos->torque(kServoPitch), 15);

    gInFlight = 1;
    page->activate();
    // With gInFlight set, START CAL leaves the test mode at 0.
    startPitchTrimCalibration();
    EXPECT_EQ(gServoTestMode.load(), 0) << "START CAL in flight does nothing";
    gInFlight = 0;

    startPitchTrimCalibration();
    EXPECT_EQ(gServoTestMode.load(), 2);
    EXPECT_EQ(gServoUnderTest.load(), kServoPitch);
    // The calibration torque is 70% of the pitch torque, cut to an integer: 15 * 70 / 100 = 10.
    EXPECT_EQ(gServoTestTorque.load(), 10);
    // The range starts inverted (min 1023, max 0), an empty range that the run's data words then
    // widen.
    EXPECT_EQ(display->pitchTrimRangeMin(), 1023);
    EXPECT_EQ(display->pitchTrimRangeMax(), 0);
    turns(4);
    // After 4 turns the pitch servo has received the reduced torque, and roll still holds its own
    // 12.
    EXPECT_EQ(servos->torque(kServoPitch), 10) << "the Set Torque the pitch servo received";
    EXPECT_EQ(servos->torque(kServoRoll), 12) << "the roll servo keeps its own";

    // The limits follow the servo's tracked range while the run is on.
    host::DrawContext dc(host::Picture::makeRgb32(400, 240));
    // The limit items are compared only after a draw; the page draws 500 from the simulated servo
    // into gPitchTrimCalMax.
    page->draw(dc);
    EXPECT_EQ(page->maxItem()->value(), display->pitchTrimRangeMax());
    EXPECT_EQ(page->minItem()->value(), display->pitchTrimRangeMin());
    EXPECT_EQ(gPitchTrimCalMax.load(), 500);

    // Deactivating the page ends the run and puts the pitch torque back to 15; 4 more turns show
    // the servo received it.
    page->deactivate();
    EXPECT_EQ(gServoTestMode.load(), 0);
    EXPECT_EQ(gServoTestTorque.load(), 15);
    turns(4);
    EXPECT_EQ(servos->torque(kServoPitch), 15);
}

TEST(PitchTrimMarkerTest, Positions)
{
    const int top = 40, middle = 90, bottom = 140;
    // The arguments are (value, centre, max, min, top, middle, bottom). 650 lies 150 of the 300
    // units from the centre to max, so the marker sits 25 of the 50 pixels above middle; 350 sits
    // 25 below.
    EXPECT_EQ(PitchTrimCalibrationPage::markerY(500, 500, 800, 200, top, middle, bottom), middle);
    EXPECT_EQ(PitchTrimCalibrationPage::markerY(650, 500, 800, 200, top, middle, bottom), middle - 25);
    EXPECT_EQ(PitchTrimCalibrationPage::markerY(350, 500, 800, 200, top, middle, bottom), middle + 25);
    // Values beyond max or min are clamped to the top or bottom of the scale.
    EXPECT_EQ(PitchTrimCalibrationPage::markerY(900, 500, 800, 200, top, middle, bottom), top) << "beyond Max";
    EXPECT_EQ(PitchTrimCalibrationPage::markerY(100, 500, 800, 200, top, middle, bottom), bottom) << "beyond Min";
    // With max equal to the centre there is no span to scale over, and no position is returned.
    EXPECT_EQ(PitchTrimCalibrationPage::markerY(600, 500, 500, 200, top, middle, bottom), std::nullopt)
        << "Max equals the centre";
}

TEST_F(ServoMaintenanceTest, PitchTrimCalibrationPicture)
{
    // The limits 700 and 300 lie 200 either side of the 500 average, so the marker is drawn at the
    // middle of the scale.
    turns(40);  // the trim sampler has its average (the servo's 500)
    ASSERT_EQ(display->pitchTrimAverage(), 500);
    page->maxItem()->setValue(700);
    page->minItem()->setValue(300);
    auto dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*dc);
    // A black fill first, so that the whole picture, and not only what the page draws, is fixed
    // for the golden comparison.
    dc->fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    page->draw(*dc);
    // The result is saved before cleanup, so the GDI resources are freed even when the picture
    // does not match.
    const bool matched = golden::matches(dc->picture()->view(), "setup_pages/pitch-trim-calibration");
    dc.reset();
    deleteGdiResources();
    EXPECT_TRUE(matched);
}

// The instruction stands above the page's soft keys: "START CAL" takes two lines, "STORE TRIM CAL"
// three; without keys it stays near the bottom of the page.
TEST_F(ServoMaintenanceTest, PitchTrimInstructionStandsAboveTheSoftKeys)
{
    turns(40);
    auto dc = std::make_unique<host::DrawContext>(host::Picture::makeRgb32(400, 240));
    createGdiResources(*dc);
    auto recorder = std::make_shared<host::DrawRecorder>();
    initSoftKeyBar(400, 239);
    // Each entry shows one soft-key layout, first the START CAL menu and then the STORE TRIM CAL
    // labels.
    const std::function<void()> menus[] = {[] { showPitchTrimCalMenu(); }, [] { setPitchTrimCalStoreLabels(); }};
    for (const auto& show : menus) {
        show();
        setMenuMode(kMenuPage);
        // The bar is drawn before the page, as in a frame, because the page places its text using
        // softKeyTop from the last bar drawn.
        drawSoftKeyBar(*dc);  // the bar of the frame before
        const int keysTop = softKeyTop.load();
        ASSERT_LT(keysTop, 239);
        // The recorder is attached only around the page draw, so the bar's own text is not
        // searched.
        dc->attachRecorder(recorder);
        recorder->clear();
        page->draw(*dc);
        dc->attachRecorder(nullptr);
        bool found = false;
        for (const host::DrawCall& c : recorder->calls()) {
            if (c.name != "drawTextInRect" || c.text != L"Push START CAL to begin") continue;
            found = true;
            // args[3] is the bottom of the text's rectangle, which must not go below the top of
            // the keys.
            EXPECT_LE(c.args[3], keysTop) << "the line's bottom; keys from y " << keysTop;
        }
        EXPECT_TRUE(found);
    }
    // Initialising the bar again with no keys puts softKeyTop back at the screen bottom for later
    // tests.
    initSoftKeyBar(400, 239);  // no keys: the bar's top is the screen's bottom again
    EXPECT_EQ(softKeyTop.load(), 239);
    dc.reset();
    deleteGdiResources();
}

// ---- the update over a line, with the link thread running ---------------------------------------

// The servos' side of the line, answering a little late (each answer waits 4 ms), so that an update
// of 32 blocks lasts long enough to be watched.
class LateServoLine : public sim::SimLink {
public:
    // Owns the wrapped line; reads and stop checks pass straight through, and only writes are
    // slowed.
    explicit LateServoLine(std::unique_ptr<sim::SimLink> line) : line_(std::move(line)) {}
    std::size_t read(std::span<std::uint8_t> buffer, std::uint32_t timeoutMs) override
    {
        return line_->read(buffer, timeoutMs);
    }
    void write(std::span<const std::uint8_t> bytes) override
    {
        // The 4 ms delay before each write is what lets several progress states be drawn while the
        // update runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        line_->write(bytes);
    }
    bool stopped() const override { return line_->stopped(); }

private:
    std::unique_ptr<sim::SimLink> line_;
};

// Polls condition every millisecond until it is true, and returns false once limitMs has passed. A
// condition already true returns true at once, even when limitMs is 0.
bool servoUpdateWait(const std::function<bool()>& condition, int limitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ServoUpdateOverLineTest : public UnitRootFixture {
protected:
    void SetUp() override
    {
        UnitRootFixture::SetUp();
        // The host options are changed before initSetup, so setup starts with the virtual port
        // setting already in place.
        host::HostOptions o = host::options();
        o.com[2] = "virtual";
        host::setOptions(o);
        ASSERT_FALSE(initSetup(0, 0, 399, 239));
        gServoDirection[kServoPitch] = 1;
        gServoDirection[kServoRoll] = 1;
        gInFlight = 0;
        // The link is owned through the global, and TearDown deletes it.
        gServoLink.store(new ServoLink);
    }
    void TearDown() override
    {
        // The global is swapped to null before the delete, so nothing can reach the link while it
        // is being destroyed.
        delete gServoLink.exchange(nullptr);
        // The browser opened during the test is not left in the global after the test.
        gActiveFileBrowser = nullptr;
        showPageMenu();
        shutdownSetup();
        for (auto& d : gServoDirection) d = 0;
        UnitRootFixture::TearDown();
    }
    // The line's text as the page draws it.
    static std::wstring shown(ServoSoftwareUpdateItem& item)
    {
        host::DrawContext dc(host::Picture::makeRgb32(240, 20));
        auto recorder = std::make_shared<host::DrawRecorder>();
        dc.attachRecorder(recorder);
        item.drawValue(dc, {0, 0, 240, 16});
        std::wstring text;
        for (const auto& c : recorder->calls()) text += c.text;
        return text;
    }
};

TEST_F(ServoUpdateOverLineTest, FileChosenInTheBrowserGoesToTheBootLoaderShowingItsProgressUntilDone)
{
    // A servo file of one kind-1 record, version 9: the image from 2048 to 4096.
    std::vector<std::uint8_t> raw(2048);
    // The low byte of i * 29 + 5 gives a changing pattern (for example, i = 9 gives 266, stored as
    // 10), so a misplaced block shows in the final comparison.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 29 + 5);
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> stream(packed);
    ASSERT_EQ(compress(stream.data(), &packed, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    std::string file = "ZUVSERVOUPGRADE";
    auto le32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    };
    le32(1);
    file += std::string{'\x01', '\x01', '\x09'};
    le32(2048);
    le32(4096);
    le32(static_cast<std::uint32_t>(packed));
    // Exactly packed bytes are appended; stream was not shrunk here, so packed is the only place
    // the real length is kept.
    file.append(reinterpret_cast<const char*>(stream.data()), packed);
    // root comes from the fixture; the file is placed where the browser lists the USB drive.
    const std::filesystem::path usb = root / "fs" / "Hard Disk";
    std::filesystem::create_directories(usb);
    std::ofstream(usb / "PITCH.DAT", std::ios::binary) << file;

    ServoLink* link = gServoLink.load();
    // The simulated servos sit on the far end of COM3 and answer through the slowed line.
    sim::ServoSim servos(std::make_unique<LateServoLine>(sim::endpointLink(host::serialFarEnd(L"COM3:"))));
    InternalSerialPort port(L"COM3:");
    SerialDeviceDrivers& drivers = serialDeviceDrivers();
    // Device 43 gets the port for both input and output; the Detach guard below undoes both at
    // scope exit, even when an ASSERT returns early.
    drivers.attachInput(43, &port);
    drivers.attachOutput(43, &port);
    struct Detach {
        SerialDeviceDrivers& d;
        ~Detach()
        {
            d.detachOutput(43);
            d.detachInput(43);
        }
    } detach{drivers};
    // The link must read version 8 from the pitch servo before the update starts, which shows the
    // line works in both directions.
    ASSERT_TRUE(servoUpdateWait([link] { return link->version(kServoPitch) == 8; }, 30000));

    ServoSoftwareUpdateItem update(L"Pitch Software Update", kServoPitch);
    // This is the line's text before anything is chosen.
    EXPECT_EQ(shown(update), L"(Change to start)");
    update.execute();  // YES: the browser on the USB drive
    FileBrowser* browser = update.fileChoice().browser();
    ASSERT_NE(browser, nullptr);
    // The browser lists in its own time, so the test waits for kListed before reading the entries.
    ASSERT_TRUE(servoUpdateWait([browser] { return browser->state() == FileBrowser::kListed; }, 30000));
    const std::vector<FileBrowserEntry> entries = browser->entries();
    ASSERT_EQ(entries.size(), 1u);
    // Only PITCH.DAT is listed, and its description comes from the record's version byte.
    EXPECT_EQ(entries[0].description, L"Version 9");
    onFileBrowserLoad();  // LOAD on the selected file

    // The link thread takes the image on the servo's next status byte; the line shows each state
    // as it comes, the progress in tenths of a per cent.
    std::vector<std::wstring> texts;
    // Each distinct text is recorded in the order seen while polling for Done; if the wait times
    // out, the failure message shows the upload state reached.
    ASSERT_TRUE(servoUpdateWait(
        [&] {
            const std::wstring text = shown(update);
            if (texts.empty() || texts.back() != text) texts.push_back(text);
            return link->uploadState(kServoPitch) == kServoUploadDone;
        },
        30000))
        << link->uploadState(kServoPitch);
    // The text is read once more after Done, because the last poll may have seen the state change
    // before drawing it.
    texts.push_back(shown(update));
    EXPECT_EQ(texts.back(), L"Done");
    EXPECT_FALSE(update.busy());
    int sending = 0;
    double last = -1.0;
    for (const std::wstring& t : texts) {
        // 11 is the length of "Sending... ", so substr leaves the number and the '%' sign, and
        // std::stod stops at the '%'.
        if (t.rfind(L"Sending... ", 0) != 0) continue;
        ++sending;
        const double percent = std::stod(t.substr(11));
        EXPECT_EQ(t.back(), L'%') << t;
        // Progress must never go back and must stay below 100% while sending.
        EXPECT_GE(percent, last) << t;
        EXPECT_LT(percent, 100.0) << t;
        last = percent;
    }
    // At least three sending texts and a last one above 50% show that the progress moved and was
    // not only seen at the end.
    EXPECT_GE(sending, 3) << "the progress was seen moving";
    EXPECT_GT(last, 50.0);
    EXPECT_EQ(servos.blocksReceived(kServoPitch), 32);
    const std::vector<std::uint8_t> image = servos.receivedImage(kServoPitch);
    // The servo's received image covers 4096 bytes; the file's 2048 bytes must sit at offset 2048,
    // as the record asked.
    ASSERT_EQ(image.size(), 4096u);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), image.begin() + 2048));
    // After the update the link reads the version again; the simulator still reports 8.
    EXPECT_TRUE(servoUpdateWait([link] { return link->version(kServoPitch) == 8; }, 30000)) << "asked for again";
}

}  // namespace
