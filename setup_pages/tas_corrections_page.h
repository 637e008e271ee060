#pragma once
// The "True Airspeed Corrections" page: up to eight calibration points (an indicated airspeed and
// the correction to add at that speed, both in 0.1 ft/s, keys 551 to 558 and 559 to 566), drawn as
// a table over the flight display, and a two-leg flight-test wizard that measures one point:
// the pilot flies a heading for 30 s, turns to the reciprocal and flies it for 30 s; the averages
// of indicated airspeed, altitude and heading (AHRS) and ground speed (GPS) over each leg give the
// point (the wind cancels over reciprocal legs).
//
// A leg without AHRS or GPS samples, or a first leg whose true airspeed is not above 0, stores
// nothing: the page returns to its table with "Airspeed calibration failed: no data." until the
// next START CAL.
//
// The correction table the AHRS thread interpolates on every attitude packet is published whole
// (sequence counter): rebuildTasCorrectionTable (UI thread) never shows the reader a half-sorted
// table.

#include "settings/formatted_integer_item.h"
#include "settings/item_list.h"
#include "settings/setup_list_page.h"

#include "host/time.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kTasCalPoints = 8;

// The points (0.1 ft/s); a point is empty while its speed is 0 or less.
extern std::atomic<int> gTasCalIas[kTasCalPoints];
extern std::atomic<int> gTasCalCorrection[kTasCalPoints];

// The published correction table: the first gTasCorrectionCount entries hold the non-empty points
// by ascending speed, the empty points follow in point order. Written by rebuildTasCorrectionTable
// only, between two steps of gTasCorrectionSequence (odd while a rebuild runs).
extern std::atomic<std::int32_t> gTasCorrectionSpeeds[kTasCalPoints];
extern std::atomic<std::int32_t> gTasCorrectionValues[kTasCalPoints];
extern std::atomic<std::int32_t> gTasCorrectionCount;
extern std::atomic<std::uint32_t> gTasCorrectionSequence;

// A consistent copy of the table (no heap).
struct TasCorrectionTable {
    std::int32_t speeds[kTasCalPoints] = {};
    std::int32_t values[kTasCalPoints] = {};
    std::int32_t count = 0;
};
void readTasCorrectionTable(TasCorrectionTable& out);

// The speed of a point (0.1 ft/s) in the pilot's speed unit.
float tasCalValueToUser(int tenthsFeetPerSecond);

// "IAS": nothing below 1, else the speed in the pilot's unit, "%.1f", centred.
class TasIasItem final : public FormattedIntegerItem {
public:
    TasIasItem(SettingKey key, std::atomic<int>* bound);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring displayTextNow() const;
};

// "Correction": nothing while its row's speed is below 1, else its own value converted the same way.
class TasCorrectionItem final : public FormattedIntegerItem {
public:
    TasCorrectionItem(SettingKey key, std::atomic<int>* bound, TasIasItem* row);
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    std::wstring displayTextNow() const;

private:
    TasIasItem* row_;
};

// One leg's averages and their sample counts.
struct TasLegAverages {
    float ias = 0.0f;           // ft/s
    std::int32_t altitude = 0;  // feet
    float heading = 0.0f;       // radians
    float groundSpeed = 0.0f;   // knots
    std::int32_t ahrsSamples = 0;
    std::uint32_t gpsSamples = 0;
};

enum class TasCalState : int { Idle = 0, EstablishHeading = 1, FirstLeg = 2, Reverse = 3, SecondLeg = 4 };

class TasCorrectionsPage : public SetupListPage {
public:
    static constexpr std::uint32_t kLegMs = 30000;

    // Registers both point lists with gSettingsStore (when there is one).
    TasCorrectionsPage(int left, int top, int right, int bottom);
    ~TasCorrectionsPage() override;

    void activate() override;
    void deactivate() override;
    void draw(host::DrawContext& dc) override;
    void cursorDown() override;
    void cursorUp() override;
    void incrementCurrent() override;
    void decrementCurrent() override;
    std::optional<std::wstring> statusText() override;

    // The soft keys.
    void onEditKey();
    void onStartKey();
    void onCancelKey();
    void onDeleteConfirmed();
    void refreshTasCalKeys();
    // The wizard's leg timing (the drawing runs it after drawing).
    void runWizard(host::Tick now);
    // The text of a wizard state (empty in Idle).
    std::wstring wizardText(host::Tick now) const;

    TasCalState state() const { return static_cast<TasCalState>(state_.load(std::memory_order_relaxed)); }
    int cellMode() const { return cellMode_.load(std::memory_order_relaxed); }
    int tasCursor() const { return cursor_.load(std::memory_order_relaxed); }
    // The row the keys act on (the cursor's row in either mode).
    int selectedRow() const;
    bool calibrationFailed() const { return failed_.load(std::memory_order_relaxed); }
    // The reciprocal of the first leg's heading, 1 to 360.
    int reciprocalHeading() const;
    TasIasItem* iasItem(int row) const;
    TasCorrectionItem* correctionItem(int row) const;
    ItemList& iasList() { return iasList_; }
    ItemList& correctionList() { return correctionList_; }

protected:
    // The averages since the leg started: getAhrsAverages and getGpsSpeedAverage.
    virtual TasLegAverages readLegAverages();

private:
    struct Leg {
        std::atomic<float> ias{0.0f};       // ft/s
        std::atomic<std::int32_t> altitude{0};
        std::atomic<float> heading{0.0f};   // radians
        std::atomic<float> groundSpeed{0.0f};  // knots
        std::atomic<std::int32_t> ahrsSamples{0};
        std::atomic<std::uint32_t> gpsSamples{0};
    };
    void takeLeg(Leg& leg);
    void finishCalibration();
    void abandonCalibration();
    void startLeg(TasCalState next);

    ItemList iasList_{true};
    ItemList correctionList_{true};
    SetupPage* returnPage_ = nullptr;
    std::atomic<int> cellMode_{0};
    std::atomic<int> cursor_{0};
    std::atomic<int> state_{0};
    std::atomic<host::Tick> legStart_{0};
    std::atomic<bool> failed_{false};
    Leg first_;
    Leg second_;
};
