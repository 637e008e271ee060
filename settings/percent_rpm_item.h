#pragma once
// An RPM limit in percent, shown only while the tachometer is set to "Percent RPM".

#include "settings/integer_item.h"

class PercentRpmItem : public IntegerItem {
public:
    PercentRpmItem(SettingKey key, const wchar_t* label, int min, int max, int defaultValue,
                   std::atomic<int>* bound);

    // Hidden exactly while "Tachometer Units" is not 1; no hide predicate is consulted.
    bool isHidden() override;
};
