#include "settings/unit_maintenance_items.h"

ChoiceItem* gResetClearSettingsItem = nullptr;
