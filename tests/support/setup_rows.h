#pragma once
// The rows of the set-up tree as the pilot's cursor counts them, for input scripts that turn knob 1
// to a row: call while the tree is built (initSetup).

#include "settings/item_list.h"
#include "settings/settings_menu.h"
#include "settings/setup_item.h"
#include "settings/setup_page.h"
#include "settings/setup_tree.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The labels of the page's rows the cursor stops on, in order ("" for a row without a label).
inline std::vector<std::wstring> cursorRows(SetupPage& page)
{
    std::vector<std::wstring> labels;
    std::unique_ptr<ItemIterator> rows = page.items()->iterate(true);
    for (SetupItem* item = rows->startAt(0); item != nullptr; item = rows->next())
        labels.emplace_back(item->label() != nullptr ? item->label() : L"");
    return labels;
}

// The row of the first label in rows, -1 when there is none.
inline int rowOf(const std::vector<std::wstring>& rows, const std::wstring& label)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == label) return static_cast<int>(i);
    return -1;
}

// The settings menu's row of the page with that title, -1 when it is not listed.
inline int settingsMenuRow(const std::wstring& title)
{
    const std::vector<int> listed = gSettingsMenu->listedPages();
    int found = -1;
    for (std::size_t row = 0; row < listed.size(); ++row)
        if (title == gSettingsMenu->title(listed[row])) found = static_cast<int>(row);
    return found;
}

// The page at a row of the settings menu.
inline SetupPage& settingsMenuPage(int row)
{
    return *gSettingsMenu->page(gSettingsMenu->listedPages().at(static_cast<std::size_t>(row)));
}

}  // namespace testsupport
