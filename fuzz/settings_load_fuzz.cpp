// Settings.dat loading: the input is written as the pair Settings.dat / Settings.bak of a
// temporary unit root and loaded by a settings store over the real set-up tree's item lists
// (every item parser), as at start-up. The input is Settings.dat, or Settings.dat, the marker
// "\0BAK\0" and Settings.bak.
// Checked: when nothing loads (no file with a good trailer) every setting keeps its value; and a
// value the store writes reads back as itself (each item formats, parses its own text and
// formats the same again), which also puts every setting back between inputs.
// fuzz-max-len: 16384

#include "fuzz_support.h"

#include "base/storage_volumes.h"
#include "settings/item_list.h"
#include "settings/settings_store.h"
#include "settings/setup_build_context.h"
#include "settings/setup_item.h"
#include "settings/setup_menu_state.h"
#include "settings/setup_tree.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The lists the tree registers with its store, in line order.
constexpr int kRegisteredWords[] = {4, 5, 6, 7, 31, 8, 9, 10, 11, 12, 13, 15, 16, 19, 27, 29, 30};

std::vector<SetupItem*> settingItems()
{
    std::vector<SetupItem*> items;
    for (int word : kRegisteredWords)
        for (SetupItem* item : gSetupBuildContext->list(word)->items())
            if (item->key() != 0) items.push_back(item);
    return items;
}

std::string formatted(SetupItem* item)
{
    char text[kValueTextSize] = {};
    const int n = item->formatValue(text, sizeof text);
    FUZZ_CHECK(n < static_cast<int>(sizeof text));
    FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr);
    return n > 0 ? std::string(text) : std::string();
}

std::vector<std::string> formattedAll(const std::vector<SetupItem*>& items)
{
    std::vector<std::string> values;
    values.reserve(items.size());
    for (SetupItem* item : items) values.push_back(formatted(item));
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::vector<SetupItem*> items;
    static std::vector<std::string> defaults;
    if (items.empty()) {
        fuzz::unitRoot();
        gStorageCardPresent = 0;
        initSetup(0, 0, 399, 239);
        items = settingItems();
        defaults = formattedAll(items);
        // Each default reads back as itself.
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i]->parseValue(defaults[i].c_str());
            FUZZ_CHECK(formatted(items[i]) == defaults[i]);
        }
        fuzz::forgetDamagedFiles({"Settings.dat", "Settings.bak"});
    }

    static const std::uint8_t kMarker[] = {0, 'B', 'A', 'K', 0};
    const std::uint8_t* end = data + size;
    const std::uint8_t* split = std::search(data, end, kMarker, kMarker + sizeof kMarker);
    fuzz::putFlashFile("Settings.dat", {data, static_cast<std::size_t>(split - data)});
    if (split != end) {
        fuzz::putFlashFile("Settings.bak", {split + sizeof kMarker, static_cast<std::size_t>(end - split - sizeof kMarker)});
    } else {
        fuzz::removeFlashFile("Settings.bak");
    }

    bool loaded = false;
    {
        SettingsStore store(L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak");
        for (int word : kRegisteredWords) store.addItemList(gSetupBuildContext->list(word));
        loaded = store.load();
    }
    const std::vector<std::string> values = formattedAll(items);
    if (!loaded) FUZZ_CHECK(values == defaults);

    // Whatever loaded reads back as itself; then the defaults go back for the next input.
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->parseValue(values[i].c_str());
        FUZZ_CHECK(formatted(items[i]) == values[i]);
        items[i]->parseValue(defaults[i].c_str());
    }
    // No damaged-file notice or kept copy is left for the next input (nor to look like a leak).
    fuzz::forgetDamagedFiles({"Settings.dat", "Settings.bak"});
    return 0;
}
