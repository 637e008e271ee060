#pragma once
// Declaration tables of the set-up pages and their checker. A table lists each setting as the
// page declares it (key, label, kind, range, step, default, bound variable, option values in
// order); the checker finds the key's item in the built tree with SettingsStore::findItem and
// compares. Call it after initSetup without a Settings.dat, so every item still holds its default.
//
// Each page's test file writes its own rows; pages added later add rows, they do not rewrite
// these.

#include "settings/choice_item.h"
#include "settings/colour_item.h"
#include "settings/float_item.h"
#include "settings/integer_item.h"
#include "settings/item_list.h"
#include "settings/scaled_integer_item.h"
#include "settings/settings_store.h"
#include "settings/setup_item.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

enum class SettingKind {
    Choice,   // ChoiceItem: default and probe are option values
    Integer,  // IntegerItem (formatted and percent items included)
    Float,    // FloatItem
    Scaled,   // ScaledIntegerItem
    Colour,   // ColourItem: default is the colour index, the bound word holds its RGB value
    Text,     // a keyed class whose value is text (names): only its text form is compared
    Keyed,    // any other keyed class: key, label and, when given, the default text
};

struct SettingRow {
    SettingKey key = 0;
    // Null: the label is built at run time and not compared here.
    const wchar_t* label = nullptr;
    SettingKind kind = SettingKind::Integer;
    double min = 0;
    double max = 0;
    // Integer and Float items; 0 on a Float item: not stepped by the knob.
    double step = 1;
    double defaultValue = 0;
    // The bound variable: std::atomic<float> for Float rows, std::atomic<int> otherwise; null
    // when the value lives in the item.
    const void* bound = nullptr;
    // Choice rows: the option values in list order.
    std::vector<int> options = {};
    // Text and Keyed rows: the text form of the default, when checked.
    const char* defaultText = nullptr;
    // The same setting is listed on another page too (two items with one key).
    bool shared = false;
};

namespace setting_declarations {

inline std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

inline std::string rowName(const SettingRow& row)
{
    return "key " + std::to_string(row.key) + (row.label ? " \"" + narrow(row.label) + "\"" : std::string());
}

inline const std::atomic<int>* intBound(const SettingRow& row)
{
    return static_cast<const std::atomic<int>*>(row.bound);
}

inline const std::atomic<float>* floatBound(const SettingRow& row)
{
    return static_cast<const std::atomic<float>*>(row.bound);
}

// Every registered item carrying the key, in registration and page order.
inline std::vector<SetupItem*> registeredItems(SettingKey key)
{
    std::vector<SetupItem*> found;
    if (gSettingsStore == nullptr)
        return found;
    for (ItemList* list : gSettingsStore->registeredLists())
        for (SetupItem* item : list->items())
            if (item->key() == key)
                found.push_back(item);
    return found;
}

// Sets the item to a value other than its default and back, checking that the change reaches
// the bound variable (so the row names the variable the item really writes).
inline void checkBinding(const SettingRow& row, SetupItem* item)
{
    if (row.bound == nullptr)
        return;
    switch (row.kind) {
    case SettingKind::Integer: {
        auto* it = static_cast<IntegerItem*>(item);
        const int original = it->value();
        const int probe = original != it->maximum() ? it->maximum() : it->minimum();
        it->setValue(probe);
        EXPECT_EQ(intBound(row)->load(), it->value()) << "the item writes its bound variable";
        it->setValue(original);
        EXPECT_EQ(intBound(row)->load(), original);
        break;
    }
    case SettingKind::Choice: {
        auto* it = static_cast<ChoiceItem*>(item);
        const int original = it->value();
        OptionList* list = it->list();
        const int probe = list->valueAt(original != list->valueAt(list->count() - 1) ? list->count() - 1 : 0);
        it->setValue(probe);
        EXPECT_EQ(intBound(row)->load(), probe) << "the item writes its bound variable";
        it->setValue(original);
        EXPECT_EQ(intBound(row)->load(), original);
        break;
    }
    case SettingKind::Float: {
        auto* it = static_cast<FloatItem*>(item);
        const float original = it->value();
        it->setValue(original != it->maximum() ? it->maximum() : it->minimum());
        EXPECT_EQ(floatBound(row)->load(), it->value()) << "the item writes its bound variable";
        it->setValue(original);
        EXPECT_EQ(floatBound(row)->load(), original);
        break;
    }
    case SettingKind::Scaled: {
        auto* it = static_cast<ScaledIntegerItem*>(item);
        const int original = it->value();
        it->setValue(original != it->maximum() ? it->maximum() : it->minimum());
        EXPECT_EQ(intBound(row)->load(), it->value()) << "the item writes its bound variable";
        it->setValue(original);
        EXPECT_EQ(intBound(row)->load(), original);
        break;
    }
    case SettingKind::Colour: {
        auto* it = static_cast<ColourItem*>(item);
        const int original = it->index();
        const int probe = original != 6 ? 6 : 0;
        it->setIndex(probe);
        EXPECT_EQ(static_cast<host::Colour>(intBound(row)->load()), DisplayColourTable[probe].rgb);
        it->setIndex(original);
        break;
    }
    case SettingKind::Text:
    case SettingKind::Keyed:
        break;
    }
}

inline void checkDefault(const SettingRow& row, SetupItem* item)
{
    switch (row.kind) {
    case SettingKind::Integer: {
        auto* it = dynamic_cast<IntegerItem*>(item);
        ASSERT_NE(it, nullptr) << "an integer item";
        EXPECT_EQ(it->minimum(), static_cast<int>(row.min));
        EXPECT_EQ(it->maximum(), static_cast<int>(row.max));
        EXPECT_EQ(it->step(), static_cast<int>(row.step));
        EXPECT_EQ(it->value(), static_cast<int>(row.defaultValue));
        if (row.bound) {
            EXPECT_EQ(intBound(row)->load(), static_cast<int>(row.defaultValue)) << "default in the variable";
        }
        break;
    }
    case SettingKind::Choice: {
        auto* it = dynamic_cast<ChoiceItem*>(item);
        ASSERT_NE(it, nullptr) << "a choice item";
        std::vector<int> values;
        for (int i = 0; i < it->list()->count(); ++i)
            values.push_back(it->list()->valueAt(i));
        EXPECT_EQ(values, row.options) << "option values in list order";
        EXPECT_EQ(it->value(), static_cast<int>(row.defaultValue));
        if (row.bound) {
            EXPECT_EQ(intBound(row)->load(), static_cast<int>(row.defaultValue)) << "default in the variable";
        }
        break;
    }
    case SettingKind::Float: {
        auto* it = dynamic_cast<FloatItem*>(item);
        ASSERT_NE(it, nullptr) << "a float item";
        EXPECT_FLOAT_EQ(it->minimum(), static_cast<float>(row.min));
        EXPECT_FLOAT_EQ(it->maximum(), static_cast<float>(row.max));
        EXPECT_FLOAT_EQ(it->step(), static_cast<float>(row.step));
        EXPECT_FLOAT_EQ(it->value(), static_cast<float>(row.defaultValue));
        if (row.bound) {
            EXPECT_FLOAT_EQ(floatBound(row)->load(), static_cast<float>(row.defaultValue)) << "default in the variable";
        }
        break;
    }
    case SettingKind::Scaled: {
        auto* it = dynamic_cast<ScaledIntegerItem*>(item);
        ASSERT_NE(it, nullptr) << "a scaled integer item";
        EXPECT_EQ(it->minimum(), static_cast<int>(row.min));
        EXPECT_EQ(it->maximum(), static_cast<int>(row.max));
        EXPECT_EQ(it->value(), static_cast<int>(row.defaultValue));
        if (row.bound) {
            EXPECT_EQ(intBound(row)->load(), static_cast<int>(row.defaultValue)) << "default in the variable";
        }
        break;
    }
    case SettingKind::Colour: {
        auto* it = dynamic_cast<ColourItem*>(item);
        ASSERT_NE(it, nullptr) << "a colour item";
        EXPECT_EQ(it->index(), static_cast<int>(row.defaultValue));
        if (row.bound) {
            EXPECT_EQ(static_cast<host::Colour>(intBound(row)->load()),
                      DisplayColourTable[static_cast<std::size_t>(row.defaultValue)].rgb);
        }
        break;
    }
    case SettingKind::Text:
    case SettingKind::Keyed:
        if (row.defaultText != nullptr) {
            EXPECT_EQ(item->valueText(), row.defaultText);
        }
        break;
    }
}

}  // namespace setting_declarations

// Checks one row against the registered item of its key.
inline void checkSettingRow(const SettingRow& row)
{
    using namespace setting_declarations;
    SCOPED_TRACE(rowName(row));
    ASSERT_NE(gSettingsStore, nullptr);
    SetupItem* item = gSettingsStore->findItem(row.key);
    ASSERT_NE(item, nullptr) << "a registered item has the key";
    if (!row.shared) {
        EXPECT_EQ(registeredItems(row.key).size(), 1u) << "the key is used once";
    }
    if (row.label != nullptr) {
        EXPECT_STREQ(item->label(), row.label);
    }
    checkDefault(row, item);
    if (!::testing::Test::HasFatalFailure())
        checkBinding(row, item);
}

inline void checkSettingRows(const std::vector<SettingRow>& rows)
{
    for (const SettingRow& row : rows)
        checkSettingRow(row);
}

// The keys of a page's keyed items, in page order (hidden items included).
inline std::vector<SettingKey> keyedItemKeys(const ItemList* list)
{
    std::vector<SettingKey> keys;
    if (list != nullptr)
        for (SetupItem* item : list->items())
            if (item->key() != 0)
                keys.push_back(item->key());
    return keys;
}

inline std::vector<SettingKey> rowKeys(const std::vector<SettingRow>& rows)
{
    std::vector<SettingKey> keys;
    for (const SettingRow& row : rows)
        keys.push_back(row.key);
    return keys;
}
