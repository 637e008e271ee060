/*
 * Builds an IntegerItem for the given range and default, and hides it whenever gTachometerUnit
 * reads anything but 1.
 */
#include "settings/percent_rpm_item.h"

#include "settings/general_settings.h"

PercentRpmItem::PercentRpmItem(SettingKey key, const wchar_t* label, int min, int max, int defaultValue,
                               std::atomic<int>* bound)
    : IntegerItem(key, label, 1, min, max, defaultValue, bound)
{
}

bool PercentRpmItem::isHidden()
{
    return gTachometerUnit.load(std::memory_order_relaxed) != 1;
}
