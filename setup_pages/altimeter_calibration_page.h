#pragma once
// The "Altimeter Calibration" page: the air-data calibration values of one AHRS unit (its lines in
// setup_pages/altimeter_calibration_items.h), the altitude that unit indicates now and the
// altimeter setting. The cursor stays on "Calibrate" until the values are in; then every change of
// a value is sent to the unit at once.
//
// Sending: the knob handler writes the values into the record under the record's mutex; the send
// worker's command copies them under the same mutex when it gets the port. Changes made while a
// send still waits for the port are folded into that send; a change after it took the values is
// sent by the same worker once that send ends.

#include "sensors/ahrs_units.h"
#include "settings/setup_page.h"
#include "setup_pages/setup_worker.h"

#include <atomic>
#include <string>

class AltimeterCalibrationPage : public SetupPage {
public:
    AltimeterCalibrationPage(ItemList* items, int left, int top, int right, int bottom);

    void activate() override;
    void deactivate() override;
    void cursorDown() override;
    void cursorUp() override;
    void incrementCurrent() override;
    void decrementCurrent() override;
    void draw(host::DrawContext& dc) override;

    // Copies the ten values into the record and has them sent.
    void sendAltimeterCalibration();
    bool busy() const { return busy_.load(std::memory_order_relaxed); }
    const SetupWorker& sendWorker() const { return worker_; }

    // The two texts under the list: "%d ft" (or "--- ft") and the setting.
    static std::wstring altitudeText(bool current, std::int32_t pressureAltitude, float setting);
    static std::wstring settingText(float setting, bool hpa);

private:
    void sendLoop();

    SensorCalibrationRequest record_;
    // The record holds values the worker has not yet handed to a command.
    std::atomic<bool> pending_{false};
    std::atomic<bool> busy_{false};
    SetupWorker worker_;  // last
};
