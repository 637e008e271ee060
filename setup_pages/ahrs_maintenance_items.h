#pragma once
// The lines and sub-pages of the "AHRS Maintenance" page. Not built yet: the status lines show
// their labels only, the actions do nothing, and the orientation and calibration pages are empty
// list pages.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"
#include "settings/submenu_item.h"
#include "setup_pages/label_only_item.h"
#include "setup_pages/ahrs_adjustment_page.h"
#include "setup_pages/magnetometer_setup_page.h"

// Status lines of the AHRS unit the page selects.
class SelectedAhrsItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AhrsCommStatusItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AhrsModeItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AhrsSoftwareVersionItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
// The "AHRS Status" line (the status classes' base takes the name AhrsStatusItem).
class AhrsStatusLineItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class GyroRollItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class GyroPitchItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class GyroHeadingItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class MagnetometerHeadingItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class NormalAccelerationItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AltitudeItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AirspeedItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AoaPressureItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class InternalTemperatureItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
class AhrsYauItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };
// Lines with an index: supply voltage 1 to 3, magnetometer axis X, Y, Z, accelerometer X, Y (0, 1, 2).
class AhrsSupplyVoltageItem : public IndexedLabelOnlyItem { public: using IndexedLabelOnlyItem::IndexedLabelOnlyItem; };
class MagnetometerRawDataItem : public IndexedLabelOnlyItem { public: using IndexedLabelOnlyItem::IndexedLabelOnlyItem; };
class MagnetometerBiasDataItem : public IndexedLabelOnlyItem { public: using IndexedLabelOnlyItem::IndexedLabelOnlyItem; };
class AccelerometerItem : public IndexedLabelOnlyItem { public: using IndexedLabelOnlyItem::IndexedLabelOnlyItem; };
// "Load AHRS-1 Software" / "Load AHRS-2 Software" (unit 0 or 1); an action.
class AhrsSoftwareLoadItem : public IndexedLabelOnlyItem { public: using IndexedLabelOnlyItem::IndexedLabelOnlyItem; };

