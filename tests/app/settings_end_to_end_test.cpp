// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// A setting changed by a pilot end to end: riduzeru runs headless on a temporary unit root
// without Settings.dat, the simulated co-processor carries an input script's keys. ACCEPT on the
// Status page, SET MENU from the flight display's keys, "Moving Map" on the settings menu, "Up
// reference" stepped from Track (1) to Heading (0), SAVE: the settings file holds every
// registered key in registration order, 157=0 among them. A second run on the same root steps
// "Airport Symbol Size" and saves again: the file it writes (Settings.dat, the older of the pair
// by then) still holds 157=0, so the value was read back at the restart.
#include "settings/settings_store.h"
#include "settings/setup_tree.h"

#include "host/options.h"
#include "support/sample_unit_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>


namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "key=value" lines of a settings file, between its UPDATE line and its trailer.
std::vector<std::string> settingLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("CHECK", 0) == 0) break;
        if (line.rfind("UPDATE=", 0) == 0) continue;
        lines.push_back(line);
    }
    return lines;
}

// The UPDATE counter of a settings file (0 when it has none).
unsigned long updateOf(const std::string& text)
{
    return text.rfind("UPDATE=", 0) == 0 ? std::strtoul(text.c_str() + 7, nullptr, 10) : 0;
}

// What a fresh unit's tree saves with one value changed, built in this process on a root of its own.
std::vector<std::string> freshSave(const fs::path& root, const std::vector<std::pair<SettingKey, const char*>>& values)
{
    fs::remove_all(root);
    fs::create_directories(root / "fs" / "FlashFX Disk");
    host::HostOptions o;
    o.unitRoot = root.string();
    host::setOptions(o);
    EXPECT_FALSE(initSetup(0, 0, 399, 239)) << "no settings file to load";
    for (const auto& [key, text] : values) gSettingsStore->applyValue(key, text);
    gSettingsStore->markDirty();
    gSettingsStore->save(false);
    shutdownSetup();
    const std::string text = readFile(root / "fs" / "FlashFX Disk" / "Settings.bak");
    fs::remove_all(root);
    return settingLines(text);
}

// The script's way from power-up to the "Moving Map" set-up page, as a person would press it: to
// the settings menu, knob 1 turned back to the first title and two on, and pushed.
const std::string kToMovingMapPage = testsupport::kToSettingsMenuScript +
                                     "at 3500 turn knob1 -5\n"
                                     "at 4200 turn knob1 +2\n"
                                     "at 5000 tap knob1\n";

class SettingsEndToEndTest : public testsupport::BareUnitTest {
protected:
    std::string flash(const char* name) const { return readFile(root / "fs" / "FlashFX Disk" / name); }
};

TEST_F(SettingsEndToEndTest, UpReferenceChangedOnTheMovingMapPageIsSavedAndSurvivesARestart)
{
    ASSERT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "Settings.dat"));
    // On the page the cursor stands on "Up reference": knob 1 pushed engages CHANGE, turned back
    // (the choice stops at its first value, Heading), pushed again; SAVE.
    ASSERT_EQ(run(kToMovingMapPage + "at 6500 tap knob1\n"
                                                  "at 7200 turn knob1 -3\n"
                                                  "at 7900 tap knob1\n"
                                                  "at 9000 tap F1\n"
                                                  "at 16000 close\n"),
              0)
        << readFile(root / "out.txt");
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    // A first save goes to the older file of the pair, Settings.bak; Settings.dat is not there yet.
    const std::string first = flash("Settings.bak");
    ASSERT_FALSE(first.empty()) << "nothing saved\n" << readFile(root / "out.txt");
    EXPECT_EQ(updateOf(first), 1u);
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "Settings.dat"));
    const std::vector<std::string> saved = settingLines(first);
    EXPECT_NE(std::find(saved.begin(), saved.end(), "157=0"), saved.end());
    EXPECT_EQ(saved, freshSave(root / "expected", {{157, "0"}}))
        << "every registered key in registration order, each at its default but 157";

    // The second run: the cursor one row down on "Airport Symbol Size", stepped from Small (6) to
    // Large (8), SAVE.
    ASSERT_EQ(run(kToMovingMapPage + "at 6500 turn knob1 +1\n"
                                                  "at 7200 tap knob1\n"
                                                  "at 7900 turn knob1 +3\n"
                                                  "at 8600 tap knob1\n"
                                                  "at 9600 tap F1\n"
                                                  "at 16000 close\n"),
              0)
        << readFile(root / "out.txt");
    const std::string second = flash("Settings.dat");
    ASSERT_FALSE(second.empty()) << "nothing saved at the second run\n" << readFile(root / "out.txt");
    EXPECT_EQ(updateOf(second), 2u);
    const std::vector<std::string> reloaded = settingLines(second);
    EXPECT_NE(std::find(reloaded.begin(), reloaded.end(), "157=0"), reloaded.end());
    EXPECT_EQ(reloaded, freshSave(root / "expected", {{157, "0"}, {256, "8"}}))
        << "157 loaded at the restart and saved again";
    EXPECT_EQ(flash("Settings.bak"), first) << "the older file of the pair is written, the other kept";
}

}  // namespace
