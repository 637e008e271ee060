// test-label: threads
// The WX-500 (code 40) bound through the router's table on a pseudo-terminal, with the simulated
// detector on the terminal's other side: its status, version and heading requests arrive; the
// heading, mode and data page commands reach it with good checksums and come back in what it
// reports; its storm cell's strikes reach the store; its faults reach the fault alarm; and the
// messages it spoils on demand lose nothing else.
#include "support/pty_sim_link.h"

#include "app/paint_frame.h"
#include "engine/device_alarms.h"
#include "io/internal_serial_port.h"
#include "io/serial_driver_table.h"
#include "menus/status_window.h"
#include "settings/maintenance_settings.h"
#include "sim/wx500_sim.h"
#include "traffic_wx/wx500.h"

#include "host/options.h"
#include "host/serial.h"
#include "host/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Waits (at most 10 s, polling) for a condition.
template <class Pred>
bool wxE2eWait(Pred pred)
{
    for (int i = 0; i < 500; ++i) {
        if (pred()) return true;
        host::sleep(20);
    }
    return pred();
}

bool wxE2eLogged(const sim::Wx500Sim& detector, const std::string& text)
{
    for (const sim::Wx500SimCommand& c : detector.commands())
        if (c.text == text && c.checksumOk) return true;
    return false;
}

TEST(Wx500EndToEnd, SimulatedDetectorOnAPseudoTerminal)
{
    const host::HostOptions saved = host::options();
    host::HostOptions o = saved;
    std::string root = (std::filesystem::temp_directory_path() / "wx500_e2e_XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    std::filesystem::create_directories(root + "/host");
    o.unitRoot = root;
    o.com[0] = "pty";
    host::setOptions(o);
    const int savedSendHeading = gSendHeading.load();
    gSendHeading = 2;  // "Auto": the detector reports a serial heading source
    {
        // The port outlives the driver, whose detach stops the threads.
        InternalSerialPort port(L"COM1:");
        WX500 wx;
        WX500* const savedWx = gWX500;
        gWX500 = &wx;
        const SerialDriverRow* row = findSerialDriverRow(40);
        ASSERT_TRUE(row && row->attachInput && row->attachOutput);
        row->attachInput(40, &port);
        row->attachOutput(40, &port);
        ASSERT_TRUE(wx.hasReader());
        ASSERT_TRUE(wx.hasWriter());
        EXPECT_EQ(port.dataTimeoutMs.load(), 7000u);

        std::ifstream in(root + "/host/COM1.pty");
        std::string path;
        std::getline(in, path);
        auto link = std::make_unique<testsupport::PtySimLink>(path);
        ASSERT_TRUE(link->opened()) << path;
        sim::Wx500SimConfig c;
        c.periodMs = 100;
        c.startSeconds = 600.0;
        c.requestHeading = true;
        sim::Wx500Sim detector(std::move(link), c);

        // Status, version, and the heading requests answered with "II1".
        ASSERT_TRUE(wxE2eWait([&] { return wx.modeLetter() == 'A' && wx.versionLength() == 6; }));
        char version[kWx500VersionBytes];
        wx.copyVersionText(version);
        EXPECT_STREQ(version, "B2.10a");
        EXPECT_EQ(wx.modelLetter(), 'B') << "the version's first field: the 400 model, in weather mode";
        EXPECT_STREQ(wx.headingSourceText(), "Serial");
        EXPECT_TRUE(wxE2eWait([&] { return wxE2eLogged(detector, "II1"); }));

        // The heading goes out ("Auto" with a serial source) and comes back valid. It is sent again
        // at every poll, as the flight data does at every attitude packet: a heading request from
        // a message still on the line puts the detector's own heading up as the one to send, and
        // may do so between a single send and the writer's turn.
        ASSERT_TRUE(wxE2eWait([&] {
            wx.sendHeading(1234);
            return wx.hasValidHeading() && wx.detectorHeading() == 1234;
        }));
        EXPECT_TRUE(wxE2eLogged(detector, "H1234"));

        // The storm cell's strikes reach the store.
        EXPECT_TRUE(wxE2eWait([&] {
            std::lock_guard<host::Mutex> hold(wx.strikeMutex);
            return !wx.aheadRing.empty() || !wx.behindRing.empty();
        }));
        EXPECT_GT(detector.strikesSent(), 0u);

        // A mode change is sent and reported back.
        wx.setMode('C');
        ASSERT_TRUE(wxE2eWait([&] { return wx.modeLetter() == 'C'; }));
        EXPECT_TRUE(wxE2eLogged(detector, "WS"));

        // A data page on request.
        wx.requestDataPage('V');
        ASSERT_TRUE(wxE2eWait([&] { return wx.systemDataTick() != 0; }));
        {
            std::lock_guard<host::Mutex> hold(wx.systemDataMutex());
            EXPECT_EQ(std::string(wx.systemDataCopy(), 24), "Main Software 2.10      ");
        }

        // Spoilt messages: each loses its own message and nothing else.
        detector.injectFault(sim::Wx500SimFault::BadChecksum);
        detector.injectFault(sim::Wx500SimFault::StxInside);
        detector.injectFault(sim::Wx500SimFault::EmptyLGroup);
        wx.setMode('A');
        EXPECT_TRUE(wxE2eWait([&] { return wx.modeLetter() == 'A'; }));
        detector.injectFault(sim::Wx500SimFault::EmptyLGroup);
        const std::uint32_t sent = detector.messagesSent();
        wx.setMode('B');
        EXPECT_TRUE(wxE2eWait([&] { return wx.modeLetter() == 'B' && detector.messagesSent() > sent + 2; }));

        // A fatal fault reaches STATUS and the fault alarm.
        Wx500FaultAlarm alarm(1, 0);
        EXPECT_FALSE(alarm.condition());
        detector.setFaults({1}, 'F');
        ASSERT_TRUE(wxE2eWait([&] { return wx.faultCount() == 1 && wx.faultClass() == 'F'; }));
        EXPECT_EQ(wx.faultCode(0), 1);
        EXPECT_TRUE(alarm.condition());
        EXPECT_STREQ(alarm.title(), L"WX-500 STORMSCOPE FATAL FAULT");
        refreshStatusMessages();
        const std::vector<std::wstring> lines = statusMessages();
        auto shown = [&](const std::wstring& line) {
            for (const std::wstring& l : lines)
                if (l == line) return true;
            return false;
        };
        EXPECT_TRUE(shown(L"WX-500 reports 1 fault(s)"));
        EXPECT_TRUE(shown(L"WX-500 Fault: 01 (Main Processor Bus error)"));
        EXPECT_TRUE(shown(L"FAULT CODE 01 IS FATAL"));
        clearStatusMessages();
        detector.setFaults({}, 'P');
        EXPECT_TRUE(wxE2eWait([&] { return wx.faultCount() == 0 && wx.faultClass() == 'P'; }));
        EXPECT_FALSE(alarm.condition());

        // Every command the display sent had a good checksum.
        for (const sim::Wx500SimCommand& command : detector.commands()) EXPECT_TRUE(command.checksumOk) << command.text;

        row->detachInput(40);
        row->detachOutput(40);
        EXPECT_FALSE(wx.hasReader());
        EXPECT_FALSE(wx.hasWriter());
        gWX500 = savedWx;
    }
    gSendHeading = savedSendHeading;
    host::setOptions(saved);
    std::filesystem::remove_all(root);
}

}  // namespace
