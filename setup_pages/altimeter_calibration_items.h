#pragma once
// The lines of the "Altimeter Calibration" page. Their values live in the items (key 0, no bound
// variable): the calibration page fills them from the AHRS and sends them back. Not built yet: the
// values are plain integers, and "Calibrate" does nothing.

#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "setup_pages/label_only_item.h"

// "Calibrate": the calibration page's action.
class AirDataCalibrateItem : public LabelOnlyItem { public: using LabelOnlyItem::LabelOnlyItem; };

// "Bias" and the altitude lines "5000" to "35000": feet -2500..2500, default 0.
class AirDataCalPointItem : public IntegerItem {
public:
    explicit AirDataCalPointItem(const wchar_t* label) : IntegerItem(0, label, -2500, 2500, 0, nullptr) {}
};

// "Scale Factor": -128..127, drawn as value x 0.0002 + 1 with "%.4f".
class AirDataScaleItem : public IntegerItem {
public:
    explicit AirDataScaleItem(const wchar_t* label) : IntegerItem(0, label, -128, 127, 0, nullptr) {}

    // The factor it stands for.
    double factor() const { return value() * 0.0002 + 1.0; }
    std::wstring displayText() const;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};

// "Airspeed Bias": -128..127, default 0.
class AirspeedBiasItem : public IntegerItem {
public:
    explicit AirspeedBiasItem(const wchar_t* label) : IntegerItem(0, label, -128, 127, 0, nullptr) {}
};

// The calibration items, which the calibration page and its worker fill and read (null before
// the tree is built).
extern AirDataCalibrateItem* gAltimeterCalibrateItem;
extern AirDataCalPointItem* gAltimeterBiasItem;
extern AirDataScaleItem* gAltimeterScaleFactorItem;
// The altitude lines "5000" to "35000".
extern AirDataCalPointItem* gAltimeterCorrectionItems[7];
extern AirspeedBiasItem* gAirspeedBiasItem;
