// test-label: threads
// The analog input board bound by the port router (input code 8 on port 8, multiplexer channel 5)
// next to the co-processor's command channel (code 9 on port 9), over an in-process "COM2:" line
// to the simulated co-processor with the simulated analog board behind it: the bus voltages
// follow the board with the co-processor's calibration, the discretes follow its inputs, a bad
// checksum is counted and changes nothing, and a page-flip input changes the layout once per
// press, never on the first frame after the attach.
#include "base/page_id.h"
#include "base/test_hooks.h"
#include "io/analog_input_board.h"
#include "io/pic_controller.h"
#include "io/serial_device_drivers.h"
#include "io/serial_ports.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"
#include "menus/page_settings.h"
#include "settings/analog_input_settings.h"
#include "settings/port_settings.h"
#include "sim/analog_board_sim.h"

#include "support/coprocessor_link_support.h"

#include "host/time.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The unit's drivers for the analog board and the co-processor's command channel only.
class AnalogAndPicDrivers : public SerialDeviceDrivers {
public:
    explicit AnalogAndPicDrivers(SerialDeviceDrivers& unit) : unit_(unit) {}
    void attachInput(SerialDeviceCode code, SerialPort* port) override
    {
        if (ours(code)) unit_.attachInput(code, port);
    }
    void detachInput(SerialDeviceCode code) override
    {
        if (ours(code)) unit_.detachInput(code);
    }
    void attachOutput(SerialDeviceCode code, SerialPort* port) override
    {
        if (ours(code)) unit_.attachOutput(code, port);
    }
    void detachOutput(SerialDeviceCode code) override
    {
        if (ours(code)) unit_.detachOutput(code);
    }
    SerialPort* replayPort(SerialDeviceCode) override { return nullptr; }

private:
    static bool ours(SerialDeviceCode code) { return code == 8 || code == 9; }
    SerialDeviceDrivers& unit_;
};

// Waits (real time, generously) for a condition the board's thread makes true.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        host::sleep(5);
    }
    return condition();
}

MenuItem gPageKeys[] = {{kMenuButton, L"PFD", &selectPfdPage}, {kMenuEnd}};

class AnalogBoardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kPortCount; ++i) {
            saved[0][i] = gPortBaudSetting[i];
            saved[1][i] = gPortInputSetting[i];
            saved[2][i] = gPortOutputSetting[i];
            gPortBaudSetting[i] = i == 1 ? 115200 : 19200;
            gPortInputSetting[i] = i == 8 ? 8 : i == 9 ? 9 : 0;
            gPortOutputSetting[i] = i == 9 ? 9 : 0;
            gSerialPorts[i] = i >= 3 && i <= 10 ? &link.channel(static_cast<std::uint32_t>(i - 3)) : nullptr;
        }
        previous = setSerialDeviceDrivers(&drivers);
        for (auto& f : gAnalogFunction) f = 0;
        gAnalogFunction[0] = 3;   // VOR/ILS Deviations Active
        gAnalogFunction[1] = 13;  // Page Flip
        gDiscreteActiveVoltage[0] = 1;
        gDiscreteActiveVoltage[1] = 1;
        savedFlip[0] = gPageFlipPage[1].load();
        savedFlip[1] = gPageFlipPage[2].load();
        gPageFlipPage[1] = static_cast<int>(PageId::Engine);
        gPageFlipPage[2] = static_cast<int>(PageId::Pfd);
        gPageFlipSlot = 0;
        savedPage = currentPage();
        setCurrentPage(PageId::Pfd);
        setMenu(gPageKeys, nullptr);
        createPicController();
        createAnalogInputBoard();
    }
    void TearDown() override
    {
        detachAllActiveCodes();
        setSerialDeviceDrivers(previous);
        destroyAnalogInputBoard();
        destroyPicController();
        for (int i = 0; i < kPortCount; ++i) {
            gPortBaudSetting[i] = saved[0][i];
            gPortInputSetting[i] = saved[1][i];
            gPortOutputSetting[i] = saved[2][i];
            gSerialPorts[i] = nullptr;
        }
        for (auto& f : gAnalogFunction) f = 0;
        gDiscreteActiveVoltage[0] = 0;
        gDiscreteActiveVoltage[1] = 0;
        gPageFlipPage[1] = savedFlip[0];
        gPageFlipPage[2] = savedFlip[1];
        gPageFlipSlot = 0;
        resetMenuEngine();
        setCurrentPage(savedPage);
    }

    // Sends one frame marked with the next sequence number (in input 8's count) and waits until
    // the board has processed all of it: the raw words are stored first, the frame's tick last.
    bool sendAndWait(sim::AnalogBoardSim& board)
    {
        board.setCount(15, ++sequence);
        gAnalogLastFrameTick.store(0);
        board.sendFrame();
        return eventually([&] {
            return gAnalogLastFrameTick.load(std::memory_order_acquire) != 0 && gAnalogRaw[15].load() == sequence;
        });
    }

    CoprocessorLink link;
    AnalogAndPicDrivers drivers{serialDeviceDrivers()};
    SerialDeviceDrivers* previous = nullptr;
    int saved[3][kPortCount];
    int savedFlip[2];
    PageId savedPage = PageId::Boot;
    std::uint16_t sequence = 100;
};

TEST_F(AnalogBoardEndToEnd, BusesDiscretesAndPageFlipFollowTheBoard)
{
    bindSerialDrivers();
    ASSERT_EQ(gActiveInputCode[8].load(), 8u);
    AnalogInputBoard* board = gAnalogInputBoard.load();
    ASSERT_TRUE(board->running());
    EXPECT_EQ(link.channel(5).dataTimeoutMs.load(), 5000u);
    // The co-processor's calibration record (power-monitor scale 15000) arrives on its own channel.
    ASSERT_TRUE(eventually([] { return readAnalogCalibration().powerMonitorScale == 15000; }));

    sim::AnalogBoardSimConfig config;
    config.periodMs = 0;  // frames only when the test sends them
    config.scripted = false;
    config.counts = {840, 927, 940, 512, 30, 498, 30, 600, 50, 50, 50, 50, 50, 50, 50, 50};
    sim::AnalogBoardSim sim(*link.coprocessor, config);

    // The page-flip input is pressed already when the first frame arrives: no flip.
    sim.setInput(1, true);
    ASSERT_TRUE(sendAndWait(sim));
    EXPECT_EQ(gBusVoltage[0].load(), 141000u) << "bus 1: 15000 x 940 / 100 in 0.0001 V";
    EXPECT_EQ(gBusVoltage[1].load(), 139050u);
    EXPECT_EQ(gBusVoltage[2].load(), 126000u);
    EXPECT_EQ(gLocValid.load(), 1);
    EXPECT_EQ(gAnalogNavDiscretes[kNavDiscreteVorIlsActive].load(), 0);
    EXPECT_EQ(currentPage(), PageId::Pfd) << "no edge action on the first frame after the attach";
    EXPECT_NE(link.channel(5).lastDataTick.load(), 0u);

    // The buses and the discretes follow.
    sim.setCount(2, 1000);
    sim.setInput(0, true);
    ASSERT_TRUE(sendAndWait(sim));
    EXPECT_EQ(gBusVoltage[0].load(), 150000u);
    EXPECT_EQ(gAnalogNavDiscretes[kNavDiscreteVorIlsActive].load(), 1);
    EXPECT_EQ(currentPage(), PageId::Pfd) << "still held: no edge";

    // Released, then pressed: one flip, and holding it flips no more.
    sim.setInput(1, false);
    ASSERT_TRUE(sendAndWait(sim));
    sim.setInput(1, true);
    ASSERT_TRUE(sendAndWait(sim));
    EXPECT_EQ(currentPage(), PageId::Engine);
    ASSERT_TRUE(sendAndWait(sim));
    ASSERT_TRUE(sendAndWait(sim));
    EXPECT_EQ(currentPage(), PageId::Engine) << "the layout changed once";

    // A frame with a bad checksum is counted and changes nothing; noise before a frame is skipped.
    const std::uint32_t errors = gAnalogChecksumErrors.load();
    sim.setBadChecksums(true);
    sim.setCount(2, 500);
    sim.sendFrame();
    ASSERT_TRUE(eventually([&] { return gAnalogChecksumErrors.load() == errors + 1; }));
    EXPECT_EQ(gBusVoltage[0].load(), 150000u);
    sim.setBadChecksums(false);
    sim.setGarbageBytes(5);
    ASSERT_TRUE(sendAndWait(sim));
    EXPECT_EQ(gBusVoltage[0].load(), 75000u);
    EXPECT_EQ(gAnalogChecksumErrors.load(), errors + 1);
}

}  // namespace
