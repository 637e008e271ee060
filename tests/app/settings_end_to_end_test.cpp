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

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// The script's way from power-up to the "Moving Map" set-up page, as a person would press it.
// ACCEPT twice, 6 s apart: the second either accepts a Status page that came up late or only shows
// the flight display's keys, which hide again after 5 s. Then the keys shown, two pages on (the
// fifth key) and SET MENU (the third of that page); knob 1 turned back to the first title and two
// on, and pushed.
const char* const kToMovingMapPage = "at 3000 tap F1\n"
                                     "at 9000 tap F1\n"
                                     "at 17000 tap F1\n"
                                     "at 17700 tap F5\n"
                                     "at 18400 tap F5\n"
                                     "at 19100 tap F3\n"
                                     "at 20500 turn knob1 -5\n"
                                     "at 21200 turn knob1 +2\n"
                                     "at 22000 tap knob1\n";

class SettingsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("rz-e2e-settings-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "fs" / "FlashFX Disk");
        fs::create_directories(root / "fs" / "Storage Card");
        fs::create_directories(root / "host");
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(root);
    }

    // One run of the program with an input script; its exit code, -1 when it did not exit.
    int run(const std::string& script)
    {
        const fs::path input = root / "host" / "input.txt";
        std::ofstream(input) << script;
        const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                    "/riduzeru --host-root='" + root.string() +
                                    "' --host-display=headless --host-fps=30 --host-run-ms=120000 "
                                    "--host-store-free=0 --host-com1=none --host-com2=sim:coprocessor "
                                    "--host-com3=none --host-input='" +
                                    input.string() + "' > '" + (root / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string flash(const char* name) const { return readFile(root / "fs" / "FlashFX Disk" / name); }

    fs::path root;
};

TEST_F(SettingsEndToEndTest, UpReferenceChangedOnTheMovingMapPageIsSavedAndSurvivesARestart)
{
    ASSERT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "Settings.dat"));
    // On the page the cursor stands on "Up reference": knob 1 pushed engages CHANGE, turned back
    // (the choice stops at its first value, Heading), pushed again; SAVE.
    ASSERT_EQ(run(std::string(kToMovingMapPage) + "at 23500 tap knob1\n"
                                                  "at 24200 turn knob1 -3\n"
                                                  "at 24900 tap knob1\n"
                                                  "at 26000 tap F1\n"
                                                  "at 33000 close\n"),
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
    ASSERT_EQ(run(std::string(kToMovingMapPage) + "at 23500 turn knob1 +1\n"
                                                  "at 24200 tap knob1\n"
                                                  "at 24900 turn knob1 +3\n"
                                                  "at 25600 tap knob1\n"
                                                  "at 26600 tap F1\n"
                                                  "at 33000 close\n"),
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
