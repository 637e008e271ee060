// test-label: threads
// unity: alone (its helpers share names with other tests of the folder)
// The external dimmer table sorted when the pilot leaves its page: riduzeru runs headless on a
// temporary unit root whose settings file holds dimmer points 1 to 3 at 9.00, 12.00 and 5.00 V.
// The input script opens General Setup, "External Dimmer Scale", leaves it with MAIN and presses
// SAVE: the saved file holds the points in ascending order with their brightnesses moved along,
// and no fault was recorded.
#include "settings/settings_store.h"
#include "settings/setup_tree.h"

#include "host/options.h"
#include "support/sample_unit_test.h"
#include "support/setup_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

    const std::vector<std::wstring> rows = testsupport::cursorRows(testsupport::settingsMenuPage(0));
    const int at = testsupport::rowOf(rows, L"External Dimmer Scale");
    shutdownSetup();
    return at < 0 ? -1 : static_cast<int>(rows.size()) - 1 - at;
}

class DimmerEndToEnd : public testsupport::BareUnitTest {};

}  // namespace

TEST_F(DimmerEndToEnd, LeavingTheDimmerPageSortsThePointsAndSaveWritesThem)
{
    const int after = prepareUnit(root);
    ASSERT_GE(after, 0) << "General Setup lists \"External Dimmer Scale\"";

    // Power-up to the settings menu as in the other end-to-end runs, knob 1 back to "General
    // Setup" and pushed; on the page the cursor runs to the last row and back to "External Dimmer
    // Scale"; the knob's push opens it; MAIN (third key) leaves it; SAVE (first key).
    const std::string script = testsupport::kToSettingsMenuScript +
                               "at 3500 turn knob1 -5\n"
                               "at 4200 tap knob1\n"
                               "at 5000 turn knob1 +400\n"
                               "at 6000 turn knob1 -" +
                               std::to_string(after) +
                               "\n"
                               "at 6700 tap knob1\n"
                               "at 7400 tap F3\n"
                               "at 8100 tap F1\n"
                               "at 9000 close\n";
    ASSERT_EQ(run(script), 0) << readDimmerFile(root / "out.txt");
    EXPECT_FALSE(fs::exists(root / "fs" / "FlashFX Disk" / "FAULT.LOG"));

    // The run's save went to the older file of the pair, Settings.dat.
    const std::string saved = readDimmerFile(root / "fs" / "FlashFX Disk" / "Settings.dat");
    ASSERT_FALSE(saved.empty()) << "nothing saved\n" << readDimmerFile(root / "out.txt");
    for (const char* line : {"748=500", "749=900", "750=1200", "751=-1", "758=30", "759=10", "760=20"})
        EXPECT_TRUE(holdsLine(saved, line)) << line << "\n" << saved;
}
