// test-label: threads
// unity: alone (it builds the set-up tree in this process to count the page's rows)
// The AHRS packet log end to end: riduzeru runs headless on a unit root prepared from the sample
// (simulated AHRS on COM1, with its "Hard Disk" folder as the USB drive). The input script opens
// "Display Unit Maintenance" from the settings menu, switches "Collect recent AHRS data" on, waits,
// saves internally (YES) and copies to USB (YES). "\Hard Disk\AHRS.LOG", read with this file's own
// decoder, is whole records of both directions with good checksums; the flash copies are gone and
// no fault was recorded.
#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/setup_item.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"
#include "support/sample_unit_test.h"
#include "support/setup_rows.h"

#include "host/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ahrsLogE2eRead(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a raw AHRS log holds: records of a direction byte (0 received, 1 sent) and one packet as
// on the wire (0x7F 0xFF, type, data, NOT of the 8-bit sum of type and data; an attitude packet
// of a unit at version 0.64 or later carries four more bytes and a second checksum).
struct AhrsLogE2eSummary {
    int received = 0;
    int sent = 0;
    int badChecksums = 0;
    int statePackets = 0;       // sent, type 253
    int attitudePackets = 0;    // received, type 254
    std::size_t parsedBytes = 0;  // where the records stopped parsing
    bool cutOff = false;          // they stopped at a known record cut off by the end
};

std::uint8_t ahrsLogE2eSum(const std::string& b, std::size_t from, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + std::uint8_t(b[from + i]));
    return sum;
}

bool ahrsLogE2eRecordStartsAt(const std::string& b, std::size_t at)
{
    if (at == b.size()) return true;
    return b.size() - at >= 3 && (b[at] == 0 || b[at] == 1) && std::uint8_t(b[at + 1]) == 0x7F &&
           std::uint8_t(b[at + 2]) == 0xFF;
}

// The checked length (type and data) of a packet of this type and direction; 0 when unknown.
std::size_t ahrsLogE2eCheckedLength(bool sent, const std::string& b, std::size_t packet)
{
    const std::uint8_t type = std::uint8_t(b[packet + 2]);
    if (sent) {
        switch (type) {
        case 250: case 251: return 4;
        case 252: return 22;
        case 253: return 8;
        default: return 0;
        }
    }
    switch (type) {
    case 254: return 20;
    case 253: return 18;
    case 252: return 22;
    case 251: return 37;
    case 246: return 12;
    case 250: return b.size() - packet > 5 && std::uint8_t(b[packet + 5]) <= 30 ? 4 + std::uint8_t(b[packet + 5]) : 0;
    default: return 0;
    }
}

AhrsLogE2eSummary ahrsLogE2eDecode(const std::string& b)
{
    AhrsLogE2eSummary s;
    std::optional<bool> extension;  // from the unit's status packets once one was seen
    std::size_t at = 0;
    while (at < b.size()) {
        if (b.size() - at < 3) {
            s.cutOff = b[at] == 0 || b[at] == 1;
            break;
        }
        if (!ahrsLogE2eRecordStartsAt(b, at)) break;
        const bool sent = b[at] == 1;
        const std::size_t packet = at + 1;
        if (b.size() - packet < 3) {
            s.cutOff = true;
            break;
        }
        const std::size_t n = ahrsLogE2eCheckedLength(sent, b, packet);
        if (n == 0) break;
        if (b.size() - packet < 3 + n) {
            s.cutOff = true;
            break;
        }
        std::size_t length = 3 + n;
        if (ahrsLogE2eSum(b, packet + 2, n) != std::uint8_t(~std::uint8_t(b[packet + 2 + n]))) ++s.badChecksums;
        const std::uint8_t type = std::uint8_t(b[packet + 2]);
        if (!sent && type == 253) {
            const int major = std::uint8_t(b[packet + 14]), minor = std::uint8_t(b[packet + 15]);
            extension = major != 0 || minor >= 64;
        }
        if (!sent && type == 254) {
            // Before the first status packet the extension is known by its own checksum and the
            // record that follows it.
            const bool room = b.size() - packet >= length + 5;
            const bool extensionChecks =
                room && static_cast<std::uint8_t>(ahrsLogE2eSum(b, packet + 2, n) + ahrsLogE2eSum(b, packet + 3 + n, 4)) ==
                            std::uint8_t(~std::uint8_t(b[packet + 3 + n + 4]));
            const bool withExtension =
                extension.value_or(room && extensionChecks && ahrsLogE2eRecordStartsAt(b, packet + length + 5));
            if (withExtension) {
                if (!room) {
                    s.cutOff = true;
                    break;
                }
                if (!extensionChecks) ++s.badChecksums;
                length += 5;
            }
            ++s.attitudePackets;
        }
        if (sent && type == 253) ++s.statePackets;
        ++(sent ? s.sent : s.received);
        at = packet + length;
    }
    s.parsedBytes = at;
    return s;
}

TEST(AhrsLogE2eDecoder, RecordsOfBothDirectionsWithAndWithoutTheExtension)
{
    auto packet = [](std::uint8_t direction, std::vector<std::uint8_t> checked, bool corrupt = false) {
        std::string r{char(direction), char(0x7F), char(0xFF)};
        std::uint8_t sum = 0;
        for (std::uint8_t c : checked) sum = static_cast<std::uint8_t>(sum + c), r.push_back(char(c));
        r.push_back(char(~sum + (corrupt ? 1 : 0)));
        return r;
    };
    std::vector<std::uint8_t> attitude(20, 0x11);
    attitude[0] = 254;
    std::vector<std::uint8_t> status(18, 0);
    status[0] = 253;
    status[12] = 0;
    status[13] = 70;  // version 0.70: attitude packets carry the extension
    const std::string withExtension = [&] {
        std::string r = packet(0, attitude);
        std::uint8_t sum = 0;
        for (std::uint8_t c : attitude) sum = static_cast<std::uint8_t>(sum + c);
        for (int i = 0; i < 4; ++i) r.push_back(char(0x22)), sum = static_cast<std::uint8_t>(sum + 0x22);
        r.push_back(char(~sum));
        return r;
    }();
    const std::string state = packet(1, {253, 0, 3, 0, 0, 0, 0, 7});
    const std::string read = packet(1, {250, 0x07, 0xC9, 2});
    const std::string reply = packet(0, {250, 0x07, 0xC9, 2, 0x12, 0x34});

    AhrsLogE2eSummary s = ahrsLogE2eDecode(withExtension + state + packet(0, status) + withExtension + read + reply);
    EXPECT_EQ(s.received, 4);
    EXPECT_EQ(s.sent, 2);
    EXPECT_EQ(s.statePackets, 1);
    EXPECT_EQ(s.attitudePackets, 2);
    EXPECT_EQ(s.badChecksums, 0);

    status[13] = 63;  // before 0.64 no extension
    const std::string older = packet(0, status) + packet(0, attitude) + state;
    s = ahrsLogE2eDecode(older);
    EXPECT_EQ(s.parsedBytes, older.size());
    EXPECT_EQ(s.received, 2);

    s = ahrsLogE2eDecode(state + packet(1, {253, 0, 3, 0, 0, 0, 0, 8}, true));
    EXPECT_EQ(s.badChecksums, 1);
    const std::string cut = state + state.substr(0, 6);
    s = ahrsLogE2eDecode(cut);
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(s.parsedBytes, state.size());
    EXPECT_TRUE(s.cutOff);
    s = ahrsLogE2eDecode(state + packet(1, {99, 0, 0}));
    EXPECT_EQ(s.parsedBytes, state.size());
    EXPECT_FALSE(s.cutOff) << "a type of no known length stops the records";
    EXPECT_EQ(ahrsLogE2eDecode(std::string("\x02\x7F\xFF", 3)).parsedBytes, 0u);
}

class AhrsLogEndToEnd : public testsupport::SampleUnitTest {
protected:
    // The settings menu's row of "Display Unit Maintenance" and, on that page, the visible rows
    // above "Collect recent AHRS data", from the set-up tree built here over the unit's settings.
    void countRows(int& menuRow, int& collectRow)
    {
        const fs::path scratch = base / "rows";
        fs::create_directories(scratch / "fs" / "FlashFX Disk");
        for (const char* name : {"Settings.dat", "Settings.bak"})
            if (fs::exists(unit() / "fs" / "FlashFX Disk" / name))
                fs::copy_file(unit() / "fs" / "FlashFX Disk" / name, scratch / "fs" / "FlashFX Disk" / name);
        host::HostOptions o;
        o.unitRoot = scratch.string();
        host::setOptions(o);
        initSetup(0, 0, 399, 239);
        menuRow = testsupport::settingsMenuRow(L"Display Unit Maintenance");
        collectRow = menuRow < 0 ? -1
                                 : testsupport::rowOf(testsupport::cursorRows(testsupport::settingsMenuPage(menuRow)),
                                                      L"Collect recent AHRS data");
        shutdownSetup();
        host::setOptions(host::HostOptions{});
        fs::remove_all(scratch);
    }
};

TEST_F(AhrsLogEndToEnd, CollectSaveAndCopyGiveAWholeLogOnTheUsbDrive)
{
    int menuRow = -1, collectRow = -1;
    countRows(menuRow, collectRow);
    ASSERT_GE(menuRow, 0);
    ASSERT_GE(collectRow, 0);
    fs::create_directories(unit() / "fs" / "Hard Disk");

    // The unit, started in flight, leaves the Status page by itself; Exit on the level-mode menu
    // the simulated servos bring up; the keys shown, two pages on and SET MENU (the fourth key of
    // that page with the sample's servos), each key once the screen offers it. Knob 1 to "Display
    // Unit Maintenance", pushed. On the page: down to "Collect recent AHRS data", the push engages
    // CHANGE, one step on, the push lets it go; one row down, and after some seconds of recording
    // "Save recent AHRS data internally" pushed and YES (the first key); one row down, "Copy
    // internal AHRS data to USB" pushed and YES.
    const std::string script = "at 500 wait F1 HDG ALT\n"
                               "at 500 tap F5\n"
                               "at 1200 tap F1\n"
                               "at 1200 wait F2 MAP\n"
                               "at 1900 tap F5\n"
                               "at 1900 wait F4 SAP\n"
                               "at 2600 tap F5\n"
                               "at 2600 wait F4 SET MENU\n"
                               "at 3300 tap F4\n"
                               "at 3300 wait F1 SAVE\n"
                               "at 4700 turn knob1 -20\n"
                               "at 5200 turn knob1 +" + std::to_string(menuRow) + "\n"
                               "at 5700 tap knob1\n"
                               "at 6400 turn knob1 +" + std::to_string(collectRow) + "\n"
                               "at 6900 tap knob1\n"
                               "at 7400 turn knob1 +1\n"
                               "at 7900 tap knob1\n"
                               "at 8400 turn knob1 +1\n"
                               "at 11200 tap knob1\n"
                               "at 11700 tap F1\n"
                               "at 12700 turn knob1 +1\n"
                               "at 13200 tap knob1\n"
                               "at 13700 tap F1\n"
                               "at 15200 snapshot\n"
                               "at 15700 close\n";
    ASSERT_EQ(runScript(script, "--host-run-ms=90000 --host-store-free=0"), 0)
        << ahrsLogE2eRead(base / "out.txt");
    const fs::path flash = unit() / "fs" / "FlashFX Disk";
    const fs::path usb = unit() / "fs" / "Hard Disk";
    EXPECT_FALSE(fs::exists(flash / "FAULT.LOG")) << ahrsLogE2eRead(flash / "FAULT.LOG");

    // Both files moved: the flash holds neither; AHRS-2 has no line, so its log is empty.
    EXPECT_FALSE(fs::exists(flash / "AHRS.LOG"));
    EXPECT_FALSE(fs::exists(flash / "AHRS2.LOG"));
    ASSERT_TRUE(fs::exists(usb / "AHRS.LOG")) << "see " << unit() / "host" / "snapshots";
    ASSERT_TRUE(fs::exists(usb / "AHRS2.LOG"));
    EXPECT_EQ(fs::file_size(usb / "AHRS2.LOG"), 0u);

    // AHRS.LOG starts at a record (nothing was dropped) and runs in whole records to its end, or
    // to a last record cut off; what the unit sent and the state packets the display sent are
    // both there, and every checksum holds.
    const std::string log = ahrsLogE2eRead(usb / "AHRS.LOG");
    const AhrsLogE2eSummary s = ahrsLogE2eDecode(log);
    EXPECT_GT(s.parsedBytes, 0u);
    EXPECT_TRUE(s.parsedBytes == log.size() || s.cutOff)
        << "records stop parsing at byte " << s.parsedBytes << " of " << log.size();
    EXPECT_GE(s.attitudePackets, 10) << "a few seconds of attitude packets";
    EXPECT_GT(s.received, 0);
    EXPECT_GT(s.sent, 0);
    EXPECT_GT(s.statePackets, 0);
    EXPECT_EQ(s.badChecksums, 0);
}

}  // namespace
