#pragma once
// One GPS receiver's magnetic-variation evaluator: one evaluation of the geomagnetic model spread
// over 17 calls of step(), so that no position message costs more than one column of the series
// (at most 14 terms). Driven by the one thread that delivers its receiver's positions; no lock.
//
// The calls: the time adjustment, the geocentric step, the first column (order 0), 13 columns
// (orders 1-13) and the finishing call, which computes the declination and, when it is finite,
// makes the variation its negative. Each call reads the inputs as they stand.

#include "sensors/geomag_model.h"

#include <cstdint>

struct CalendarTime;
struct GpsNavRecord;
struct GpsFixRecord;

class MagVarCalculator {
public:
    explicit MagVarCalculator(const GeomagModel& model);

    // Runs the next step of the evaluation.
    void step();
    // Sets the inputs from the records, the clock and the barometric altitude, runs one step and
    // writes the variation (degrees, positive west) into nav.magneticVariation.
    void update(GpsNavRecord& nav, const GpsFixRecord& fix);

    // Inputs, read by the steps that need them.
    double decimalYear = 2007.0;
    double latitude = 0.0;   // geodetic, radians
    double longitude = 0.0;  // radians, east positive
    double altitude = 0.0;   // km

    // The last finished result: radians, positive west (0 until the first evaluation ends).
    float variation() const { return variation_; }
    // The declination the last finishing call computed (radians, positive east; may be non-finite).
    double lastDeclination() const { return declination_; }
    // The model's epoch year (the date rule's last fallback).
    std::uint32_t epochYear() const { return model_->epochYear; }
    // 0 time adjustment, 1 geocentric, 2 first column, 3 a further column or the finish.
    std::uint32_t nextStep() const { return nextStep_; }

private:
    void adjustForTime();
    void toGeocentric();
    void firstColumn();
    void nextColumn();
    void runColumn();
    void finish();

    const GeomagModel* model_;
    std::uint32_t nextStep_ = 0;
    double gT_[kIgrfTableSize][kIgrfTableSize] = {};
    double hT_[kIgrfTableSize][kIgrfTableSize] = {};
    double referenceRadius_ = 0.0;
    double semiMajor_ = 0.0;
    double semiMinor_ = 0.0;
    double flattening_ = 0.0;
    double geocentricLatitude_ = 0.0;
    double radius_ = 0.0;  // km
    std::uint32_t n_ = 0;
    std::uint32_t m_ = 0;
    double theta_ = 0.0;
    double sinTheta_ = 0.0;
    double cosTheta_ = 0.0;
    double radial_ = 0.0;  // Br
    double north_ = 0.0;   // Bn
    double east_ = 0.0;    // Be
    double p_ = 0.0, pPrev_ = 0.0, pPrev2_ = 0.0, pmm_ = 0.0;
    double dp_ = 0.0, dpPrev_ = 0.0, dpPrev2_ = 0.0, dpmm_ = 0.0;
    double k_ = 0.0, radiusRatioPower_ = 0.0, cosMLon_ = 0.0, sinMLon_ = 0.0, schmidtP_ = 0.0;
    double declination_ = 0.0;
    float variation_ = 0.0f;
};

// The decimal year of a calendar time: year + (t - t0) / (t1 - t0) with t0 and t1 the starts of
// this and the next year, the fraction and the sum in single precision.
double decimalYearOf(const CalendarTime& time);
// The date rule of update(): the nav record's date when usable (day not 0, two-digit year 10-69),
// else the UTC clock when valid, else 1 January of the model's epoch year.
double decimalYearForUpdate(const GpsNavRecord& nav, std::uint32_t epochYear);
// The same rule for a date with its full year (month 1-12): used when the year lies in 2010-2069
// and the day is not 0.
double decimalYearForDate(int year, int month, int day, int hour, int minute, int second, std::uint32_t epochYear);
