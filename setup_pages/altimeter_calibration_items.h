#pragma once
// The lines of the "Altimeter Calibration" page. Their values live only in the AHRS unit (key 0,
// no bound variable, never in Settings.dat): "Calibrate" reads them out of the unit on a worker, and
// the page sends every change back at once.
//
// "Calibrate": Off (no data) -> Initiate (reading) -> On (values shown and editable), or back to
// Off when the unit sends no report within 3000 ms; "ERROR" after a send the unit did not echo,
// until a later send succeeds or the line is turned down. Turning it down stops the unit's reports.

#include "settings/formatted_integer_item.h"
#include "settings/integer_item.h"
#include "settings/read_only_item.h"
#include "setup_pages/setup_worker.h"

#include <atomic>

class AirDataCalibrateItem : public ReadOnlyItem {
public:
    explicit AirDataCalibrateItem(const wchar_t* label) : ReadOnlyItem(label) {}

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Starts the read worker unless the values are in or a read runs.
    void increment() override;
    // Stops the unit's reports and goes back to Off.
    void decrement() override;

    virtual bool hasData() const { return hasData_.load(std::memory_order_relaxed); }
    void setError(bool error) { error_.store(error, std::memory_order_relaxed); }
    bool error() const { return error_.load(std::memory_order_relaxed); }
    bool running() const { return running_.load(std::memory_order_relaxed); }
    const wchar_t* valueTextNow() const;
    const SetupWorker& worker() const { return worker_; }

private:
    std::atomic<bool> running_{false};
    std::atomic<bool> hasData_{false};
    std::atomic<bool> error_{false};
    SetupWorker worker_;  // last
};

// "Bias" and the altitude lines "5000" to "35000": feet -2500..2500; shown only with data.
class AirDataCalPointItem : public IntegerItem {
public:
    explicit AirDataCalPointItem(const wchar_t* label) : IntegerItem(0, label, -2500, 2500, 0, nullptr) {}
    bool isEnabled() override;
};

// "Scale Factor": -128..127, drawn as value x 0.0002 + 1 with "%.4f" (0.9744 to 1.0254).
class AirDataScaleItem : public FormattedIntegerItem {
public:
    explicit AirDataScaleItem(const wchar_t* label)
        : FormattedIntegerItem(0, label, L"%.4f", 0.0002f, -128, 127, 0, nullptr)
    {
    }

    bool isEnabled() override;
    // The factor it stands for.
    double factor() const { return value() * 0.0002 + 1.0; }
    std::wstring displayText() const;
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
};

// "Airspeed Bias": -128..127; hidden below the combined AHRS software 0.27.
class AirspeedBiasItem : public IntegerItem {
public:
    explicit AirspeedBiasItem(const wchar_t* label) : IntegerItem(0, label, -128, 127, 0, nullptr) {}
    bool isEnabled() override;
    bool isHidden() override;
};

// The calibration items, which the calibration page and its worker fill and read (null before
// the tree is built).
extern AirDataCalibrateItem* gAltimeterCalibrateItem;
extern AirDataCalPointItem* gAltimeterBiasItem;
extern AirDataScaleItem* gAltimeterScaleFactorItem;
// The altitude lines "5000" to "35000".
extern AirDataCalPointItem* gAltimeterCorrectionItems[7];
extern AirspeedBiasItem* gAirspeedBiasItem;

// The unit the page works on: 0 AHRS-1, 1 AHRS-2.
extern std::atomic<int> gAltimeterCalAhrs;
// The "AHRS" choice of the page's menu: stop the reports of the unit chosen so far, then choose.
int selectAltimeterCalAhrs1(int = 0);
int selectAltimeterCalAhrs2(int = 0);
int getAltimeterCalAhrs(int = 0);
