// The WX-500 Status lines and the System Data page against the detector object fed real message
// bytes on the manual clock.
#include "setup_pages/wx500_status_items.h"
#include "setup_pages/wx500_system_data_page.h"

#include "base/gdi_resources.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/picture.h"
#include "host/time.h"
#include "settings/choice_item.h"
#include "settings/item_list.h"
#include "settings/setup_page.h"
#include "support/golden.h"
#include "traffic_wx/wx500.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// STX, the groups, '.', the checksum of the bytes after STX up to the last CR, ETX.
std::string wx500Message(const std::string& groups)
{
    // The checksum is the low byte of the plain sum of every group byte, the trailing CR included,
    // but not the '.', which comes after. For "%IRA@D\r" the bytes sum to 402 (0x192), so the
    // framed message is STX, "%IRA@D\r", ".92", ETX.
    unsigned sum = 0;
    for (unsigned char c : groups) sum += c;
    char tail[8];
    // The tail is '.', two upper-case hex digits and ETX, four characters plus the terminator, so
    // the eight-byte buffer always fits.
    std::snprintf(tail, sizeof tail, ".%02X\x03", sum & 0xFFu);
    return "\x02" + groups + tail;
}

// Each test gets a fresh detector, published through gWX500 so the status items and pages under
// test read this one.
class Wx500StatusPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWX500 = wx.get();
        // Every test starts from a detector that has reported mode 'A'; the assert stops the test
        // early if the message was not accepted.
        status("IRA@D");
        ASSERT_EQ(wx->modeLetter(), 'A');
    }
    // gWX500 is cleared before the fixture destroys wx, so nothing is left pointing at a freed
    // detector.
    void TearDown() override { gWX500 = nullptr; }

    void feed(const std::string& groups)
    {
        // The whole framed message goes to receive in one call.
        const std::string m = wx500Message(groups);
        wx->receive(reinterpret_cast<const std::uint8_t*>(m.data()), m.size());
    }
    // One I group: fault class, mode, status bytes 1 and 2.
    void status(const std::string& body) { feed("%" + body + "\r"); }
    // This drains the pending command message and returns "" when none is queued. Calling it
    // throws away what was waiting, so tests call it once before an action to start from an empty
    // queue.
    std::string commands()
    {
        std::uint8_t out[kWx500CommandMessageMax] = {};
        const std::size_t n = wx->takeCommandMessage(out, sizeof out);
        return std::string(reinterpret_cast<const char*>(out), n);
    }

    // The timers in these tests (the 7-second fallback and silence, the 3-second page request)
    // move only when this clock is advanced.
    host::ManualClock clock;
    std::unique_ptr<WX500> wx = std::make_unique<WX500>();
};

}  // namespace

TEST_F(Wx500StatusPage, StrikeTestIsSentAndRedUntilTheDetectorReportsIt)
{
    Wx500ConfigItem mode(L"Mode Select", 0);
    mode.refresh();
    EXPECT_EQ(mode.value(), 'A');
    // A select result of 0 means the item edits in place rather than opening anything.
    EXPECT_EQ(mode.select(), 0) << "the page edits the line";
    EXPECT_EQ(mode.phase(), Wx500ConfigItem::kEditing);
    mode.increment();
    mode.increment();
    EXPECT_EQ(mode.value(), 'C');
    // This drains whatever is already queued, so the next call holds only what endEdit sent.
    commands();
    mode.endEdit();
    EXPECT_NE(commands().find("WS"), std::string::npos);
    EXPECT_EQ(mode.phase(), Wx500ConfigItem::kWaiting);
    // A report still giving 'A' one second later leaves the item waiting, showing the value it
    // sent.
    clock.advance(1000);
    status("IRA@D");  // still weather mode
    mode.refresh();
    EXPECT_EQ(mode.phase(), Wx500ConfigItem::kWaiting);
    EXPECT_EQ(mode.value(), 'C') << "shows the value sent while it waits";
    status("IRC@D");
    mode.refresh();
    EXPECT_EQ(mode.phase(), Wx500ConfigItem::kShowing);
    EXPECT_EQ(mode.value(), 'C');
}

TEST_F(Wx500StatusPage, UnconfirmedValueFallsBackAfter7Seconds)
{
    Wx500ConfigItem mode(L"Mode Select", 0);
    mode.select();
    mode.increment();  // Noise Monitor
    mode.endEdit();
    clock.advance(6999);
    mode.refresh();
    EXPECT_EQ(mode.phase(), Wx500ConfigItem::kWaiting);
    // The wait ends at exactly 7000 ms: at 6999 it was still waiting, and after one more
    // millisecond the reported 'A' wins over the unconfirmed 'B'.
    clock.advance(1);
    status("IRA@D");
    mode.refresh();
    EXPECT_EQ(mode.phase(), Wx500ConfigItem::kShowing);
    EXPECT_EQ(mode.value(), 'A') << "what the detector reports";
}

TEST_F(Wx500StatusPage, SilentDetectorGreysTheConfigurationAndHeadingLines)
{
    // Two groups in one message; the heading group "0900" is read as tenths, giving "90.0".
    feed("%IRA@D\r%H0900\r");
    Wx500ConfigItem mode(L"Mode Select", 0), stab(L"Heading Stabilization", 1), mount(L"Antenna Mount", 2);
    Wx500StatusLineItem heading(L"Current Heading", 1), source(L"Heading Source", 2), hstatus(L"Heading Status", 3);
    EXPECT_EQ(heading.text(), L"90.0");
    for (SetupItem* item : std::initializer_list<SetupItem*>{&mode, &stab, &mount, &heading, &source, &hstatus})
        EXPECT_TRUE(item->isEnabled());
    // With 7001 ms and no further message, every configuration and heading line turns grey; the
    // counter in the message names the line that did not.
    clock.advance(7001);
    int line = 0;
    for (SetupItem* item : std::initializer_list<SetupItem*>{&mode, &stab, &mount, &heading, &source, &hstatus})
        EXPECT_FALSE(item->isEnabled()) << "line " << line++;
}

TEST_F(Wx500StatusPage, SystemDataPageRequestsItsPageEvery3Seconds)
{
    Wx500SystemDataPage page(0, 0, 399, 239);
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    commands();
    page.draw(dc);
    EXPECT_NE(commands().find("DV"), std::string::npos);
    // At 2999 ms no new request is sent; the next one goes out at exactly 3000 ms.
    clock.advance(2999);
    page.draw(dc);
    EXPECT_EQ(commands(), "");
    clock.advance(1);
    page.draw(dc);
    EXPECT_NE(commands().find("DV"), std::string::npos);
}

// The WX-500 Status page as the set-up framework draws it: version, weather mode, heading 90.0
// from a serial source, stabilisation on, antenna on top.
TEST_F(Wx500StatusPage, GoldenStatusPage)
{
    // Status byte 1 'Z' (0x5A): serial heading source, top mount; byte 2 'T' (0x54): stabilised,
    // heading valid.
    feed("%IRAZT\r%H0900\r%VB2.10a\r");
    auto items = std::make_unique<ItemList>(true);
    items->add(new Wx500StatusLineItem(L"Software Version", 0));
    items->add(new Wx500ConfigItem(L"Mode Select", 0));
    items->add(new Wx500StatusLineItem(L"Current Heading", 1));
    items->add(new Wx500StatusLineItem(L"Heading Source", 2));
    items->add(new Wx500ConfigItem(L"Heading Stabilization", 1));
    items->add(new Wx500StatusLineItem(L"Heading Status", 3));
    items->add(new Wx500ConfigItem(L"Antenna Mount", 2));
    // release() hands the raw list to SetupPage, so the unique_ptr no longer deletes it.
    SetupPage page(items.release(), 0, 0, 399, 239);
    host::DrawContext dc{host::Picture::makeRgb32(400, 240)};
    createGdiResources(dc);
    // The black fill gives the golden comparison a known background under the page.
    dc.fillArea({0, 0, 400, 240}, host::AreaOp::Black);
    page.draw(dc);
    EXPECT_TRUE(golden::matches(dc.picture()->view(), "setup_pages/wx500-status-page"));
    deleteGdiResources();
}
