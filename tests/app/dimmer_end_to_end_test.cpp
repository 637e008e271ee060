// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The external dimmer table sorted when the pilot leaves its page: riduzeru runs headless on a
// temporary unit root whose settings file holds dimmer points 1 to 3 at 9.00, 12.00 and 5.00 V.
// The input script opens General Setup, "External Dimmer Scale", leaves it with MAIN and presses
// SAVE: the saved file holds the points in ascending order with their brightnesses moved along,
// and no fault was recorded.
#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/settings_store.h"
#include "settings/setup_item.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"

#include "host/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readDimmerFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool holdsLine(const std::string& text, const std::string& line)
{
    return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

// The settings file of a unit whose dimmer points 1 to 3 are at 9.00, 12.00 and 5.00 V (10, 20 and
// 30 %), written by the unit's own store; and the number of visible General Setup rows after
// "External Dimmer Scale".
int prepareUnit(const fs::path& root)
{
    host::HostOptions o;
    o.unitRoot = root.string();
    host::setOptions(o);
    EXPECT_FALSE(initSetup(0, 0, 399, 239)) << "no settings file yet";
    for (const auto& [key, text] : std::vector<std::pair<SettingKey, const char*>>{
             {748, "900"}, {749, "1200"}, {750, "500"}, {758, "10"}, {759, "20"}, {760, "30"}})
        gSettingsStore->applyValue(key, text);
    gSettingsStore->markDirty();
    gSettingsStore->save(false);

    int after = -1;
    SetupPage* general = gSettingsMenu->page(gSettingsMenu->listedPages().at(0));
    std::unique_ptr<ItemIterator> rows = general->items()->iterate(true);
    for (SetupItem* item = rows->startAt(0); item != nullptr; item = rows->next()) {
        const wchar_t* label = item->label();
        if (after >= 0)
            ++after;
        else if (label != nullptr && std::wstring(label) == L"External Dimmer Scale")
            after = 0;
    }
    shutdownSetup();
    return after;
}

}  // namespace

TEST(DimmerEndToEnd, LeavingTheDimmerPageSortsThePointsAndSaveWritesThem)
{
    const fs::path root = fs::temp_directory_path() / ("rz-e2e-dimmer-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "fs" / "FlashFX Disk");
    fs::create_directories(root / "fs" / "Storage Card");
    fs::create_directories(root / "host");
    const int after = prepareUnit(root);
    ASSERT_GE(after, 0) << "General Setup lists \"External Dimmer Scale\"";

    // Power-up to the settings menu as in the other end-to-end runs, knob 1 back to "General
    // Setup" and pushed; on the page the cursor runs to the last row and back to "External Dimmer
    // Scale"; the knob's push opens it; MAIN (third key) leaves it; SAVE (first key).
    const std::string script = "at 3000 tap F1\n"
                               "at 9000 tap F1\n"
                               "at 17000 tap F1\n"
                               "at 17700 tap F5\n"
                               "at 18400 tap F5\n"
                               "at 19100 tap F3\n"
                               "at 20500 turn knob1 -5\n"
                               "at 21200 tap knob1\n"
                               "at 22000 turn knob1 +400\n"
                               "at 23000 turn knob1 -" +
                               std::to_string(after) +
                               "\n"
                               "at 23700 tap knob1\n"
                               "at 24400 tap F3\n"
                               "at 25100 tap F1\n"
                               "at 26000 close\n";
    const fs::path input = root / "host" / "input.txt";
    std::ofstream(input) << script;
    const std::string command = std::string("ASAN_OPTIONS=allow_user_segv_handler=1 ") + RZ_BINARY_DIR +
                                "/riduzeru --host-root='" + root.string() +
                                "' --host-display=headless --host-fps=30 --host-run-ms=120000 "
                                "--host-store-free=0 --host-com1=none --host-com2=sim:coprocessor "
                                "--host-com3=none --host-input='" +
                                input.string() + "' > '" + (root / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << readDimmerFile(root / "out.txt");
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    // The run's save went to the older file of the pair, Settings.dat.
    const std::string saved = readDimmerFile(root / "fs" / "FlashFX Disk" / "Settings.dat");
    ASSERT_FALSE(saved.empty()) << "nothing saved\n" << readDimmerFile(root / "out.txt");
    for (const char* line : {"748=500", "749=900", "750=1200", "751=-1", "758=30", "759=10", "760=20"})
        EXPECT_TRUE(holdsLine(saved, line)) << line << "\n" << saved;
    if (!::testing::Test::HasFailure())
        fs::remove_all(root);
}
