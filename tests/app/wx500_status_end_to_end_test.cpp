// test-label: threads
// unity: alone (it builds the set-up tree in the test process, as the dimmer run does)
// The WX-500 Status page end to end: riduzeru runs headless on a unit root prepared from the
// traffic sample (sample-traffic-wx/), whose Serial Port 6 (code 40) carries the simulated WX-500
// behind the co-processor. The input script accepts the power-up page, opens SET MENU, "Display
// Unit Maintenance" and its "WX-500 Status" page, and sets "Mode Select" to "Strike Test" with the
// CHANGE knob. The simulator logs the "WS" command with a good checksum and reports mode 'C'; three
// seconds after the change (well inside the page's 7000 ms wait) the line shows "Strike Test" in
// its normal colour, confirmed, neither yellow (edited) nor red (waiting); no FAULT.LOG is written.
#include "base/back_buffer.h"
#include "base/gdi_resources.h"
#include "host/options.h"
#include "host/png.h"
#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/setup_item.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "support/sample_unit_test.h"
#include "support/text_in_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string wx500E2eRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> wx500E2eLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The row of "WX-500 Status" on "Display Unit Maintenance" as the pilot's cursor counts it: the
// rows before it that the unit shows (the WX-500 row itself shows once the detector is bound).
int wx500StatusRow(const fs::path& unit)
{
    host::HostOptions o;
    o.unitRoot = unit.string();
    host::setOptions(o);
    initSetup(0, 0, 399, 239);
    int row = -1, visible = 0;
    for (SetupItem* item : gUnitMaintenancePage->items()->items()) {
        const wchar_t* label = item->label();
        if (label != nullptr && std::wstring(label) == L"WX-500 Status") {
            row = visible;
            break;
        }
        if (!item->isHidden()) ++visible;
    }
    shutdownSetup();
    return row;
}

// Every colour in which a snapshot shows a text in the set-up pages' font.
std::set<std::uint32_t> wx500E2eTextColours(const host::Image& image, std::wstring_view text)
{
    std::set<std::uint32_t> colours;
    EXPECT_TRUE(createBackBuffer(nullptr, 400, 240));
    createGdiResources(*gBackBuffer.dc);
    const testsupport::TextMask mask = testsupport::textMask(text, gGdi.fonts[0]);
    deleteGdiResources();
    destroyBackBuffer();
    if (mask.on.empty()) return colours;
    std::vector<char> inGlyph(static_cast<std::size_t>(mask.width * mask.height), 0);
    for (const auto& [x, y] : mask.on) inGlyph[static_cast<std::size_t>(y * mask.width + x)] = 1;
    for (int top = 0; top + mask.height <= image.height; ++top) {
        for (int left = 0; left + mask.width <= image.width; ++left) {
            const std::uint32_t colour = image.at(left + mask.on[0].first, top + mask.on[0].second) & 0xFFFFFF;
            bool match = true;
            for (int y = 0; y < mask.height && match; ++y)
                for (int x = 0; x < mask.width && match; ++x)
                    match = ((image.at(left + x, top + y) & 0xFFFFFF) == colour) ==
                            (inGlyph[static_cast<std::size_t>(y * mask.width + x)] != 0);
            if (match) colours.insert(colour);
        }
    }
    return colours;
}

// A failed run keeps its folder (snapshots, out.txt, the simulator's log) for a look.
class Wx500StatusEndToEndTest : public testsupport::SampleUnitTest {
protected:
    Wx500StatusEndToEndTest() : SampleUnitTest("sample-traffic-wx") {}
    int run(const std::string& script) const { return runScript(script, "--host-run-ms=60000 --host-store-free=0"); }
};

TEST_F(Wx500StatusEndToEndTest, StrikeTestFromTheStatusPageIsSentAndConfirmed)
{
    const int row = wx500StatusRow(unit());
    ASSERT_GT(row, 0) << "\"Display Unit Maintenance\" lists \"WX-500 Status\"";

    // ACCEPT once the co-processor is bound (the soft keys stay shown), Next twice and SET MENU,
    // each once the screen offers it; knob 1 to the top of the menu and down to "Display Unit
    // Maintenance" (the sixth page), pushed; down to "WX-500 Status", pushed. On the page one row
    // down to "Mode Select"; its push starts the edit, two detents go from "Weather" to "Strike
    // Test" and the next push sends it.
    const std::string script = "at 5000 wait F1 ACCEPT\n"
                               "at 5000 tap F1\n"
                               "at 5000 wait F2 MAP\n"
                               "at 5500 tap F5\n"
                               "at 5500 wait F4 SET DA\n"
                               "at 6000 tap F5\n"
                               "at 6000 wait F3 SET MENU\n"
                               "at 6500 tap F3\n"
                               "at 6500 wait F1 SAVE\n"
                               "at 7200 turn knob1 -20\n"
                               "at 7500 turn knob1 +5\n"
                               "at 7800 tap knob1\n"
                               "at 8300 turn knob1 +" +
                               std::to_string(row) +
                               "\n"
                               "at 8600 tap knob1\n"
                               "at 9100 turn knob1 +1\n"
                               "at 9400 tap knob1\n"
                               "at 9700 turn knob1 +1\n"
                               "at 10000 turn knob1 +1\n"
                               "at 10300 tap knob1\n"
                               "at 13300 snapshot\n"
                               "at 13400 close\n";
    ASSERT_EQ(run(script), 0) << wx500E2eRead(base / "out.txt");
    const fs::path flash = unit() / "fs" / "FlashFX Disk";
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG")) << wx500E2eRead(flash / "FAULT.LOG");

    // The simulator's log: "WS" with a good checksum, no command with a bad one, and strike test
    // reported at the end.
    const std::vector<std::string> log = wx500E2eLines(wx500E2eRead(unit() / "host" / "wx500-commands.log"));
    ASSERT_FALSE(log.empty()) << "the simulated WX-500 wrote no log";
    EXPECT_NE(std::find(log.begin(), log.end(), "WS ok"), log.end());
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.size() > 4 && line.ends_with(" bad"); }),
              0);
    EXPECT_EQ(log.back(), "mode C");

    const std::vector<fs::path> shots = snapshots();
    ASSERT_EQ(shots.size(), 1u);
    host::Image image;
    std::string error;
    ASSERT_TRUE(host::readPng(shots[0].string(), image, error)) << error;
    ASSERT_EQ(image.width, 400);
    EXPECT_EQ(wx500E2eTextColours(image, L"Mode Select"), std::set<std::uint32_t>{0xFFFFFF}) << shots[0];
    EXPECT_EQ(wx500E2eTextColours(image, L"Strike Test"), std::set<std::uint32_t>{0xFFFFFF}) << shots[0];
}

}  // namespace
