/*
 * Evaluates the spherical-harmonic geomagnetic model one stage per step() call. The stages are the
 * time-adjusted coefficients, then the geocentric latitude and radius, then one order m per call,
 * and finally the declination. The Legendre recurrence values and the field sums live in members,
 * so each column continues where the last one stopped. update() fills the inputs from the GPS
 * records and runs one stage, so nav.magneticVariation always carries the last finished
 * evaluation. The date helpers take the decimal year from the record, the UTC clock or the model's
 * epoch.
 */
#include "sensors/mag_var_calculator.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "host/time.h"
#include "sensors/air_data.h"
#include "sensors/gps_receivers.h"

#include <cmath>

namespace {

// WGS-84 as the model's literals.
constexpr double kA = 6378.137;
constexpr double kA2 = 40680631.59076899;
constexpr double kB2 = 40408299.984659165;
constexpr double kA2MinusB2 = 272331.60610982776;
constexpr double kE2 = 0.00669437999014133;
constexpr double kOneMinusE2 = 0.9933056200098587;
constexpr double kEPrime2 = 0.006739496742276474;
constexpr double kReferenceRadius = 6371.2;
constexpr double kHalfPi = 1.5707963267948966;

// After the last column, nextColumn() runs finish() and sets the stage back to kTimeAdjustment.
enum Step : std::uint32_t { kTimeAdjustment = 0, kGeocentric = 1, kFirstColumn = 2, kColumn = 3 };

}  // namespace

MagVarCalculator::MagVarCalculator(const GeomagModel& model) : model_(&model) {}

void MagVarCalculator::step()
{
    switch (nextStep_) {
    case kTimeAdjustment:
        adjustForTime();
        nextStep_ = kGeocentric;
        break;
    case kGeocentric:
        toGeocentric();
        nextStep_ = kFirstColumn;
        break;
    case kFirstColumn:
        firstColumn();
        nextStep_ = kColumn;
        break;
    default:
        nextColumn();
        break;
    }
}

void MagVarCalculator::adjustForTime()
{
    // Linear secular change: g(t) = g + gDot·dt with dt in years. For example, year 2012.5 with
    // epoch 2010 gives dt 2.5. h stays 0 for m = 0.
    const double dt = decimalYear - static_cast<double>(model_->epochYear);
    for (std::uint32_t n = 1; n <= GeomagModel::kMaxDegree; ++n) {
        for (std::uint32_t m = 0; m <= n; ++m) {
            gT_[n][m] = model_->gDot[n][m] * dt + model_->g[n][m];
            hT_[n][m] = m == 0 ? 0.0 : model_->hDot[n][m] * dt + model_->h[n][m];
        }
    }
}

void MagVarCalculator::toGeocentric()
{
    referenceRadius_ = kReferenceRadius;
    semiMajor_ = kA;
    semiMinor_ = 6356.752314245;
    flattening_ = 0.0033528106647474805;

    const double phi = latitude;
    const double h = altitude;
    // psi is the geocentric latitude of the surface point and rs the ellipsoid radius there.
    // Adding the height along the geodetic normal (direction phi) gives the point's own geocentric
    // latitude.
    const double psi = std::atan(kOneMinusE2 * std::tan(phi));
    const double sinPsi = std::sin(psi);
    const double rs = std::sqrt(kA2 / (1.0 + kEPrime2 * sinPsi * sinPsi));
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    geocentricLatitude_ = std::atan2(rs * sinPsi + h * sinPhi, rs * std::cos(psi) + h * cosPhi);

    const double nRadius = kA / std::sqrt(1.0 - kE2 * sinPhi * sinPhi);
    // Uses the prime-vertical radius N: p is the distance from the axis, z the height above the
    // equatorial plane, both in km.
    const double p = (nRadius + h) * cosPhi;
    const double z = (nRadius + h - nRadius * kE2) * sinPhi;
    radius_ = std::sqrt(z * z + p * p);
}

void MagVarCalculator::firstColumn()
{
    // theta is the geocentric colatitude. P(0,0) = 1 seeds both the column recurrence and the
    // sectoral chain P(m,m).
    theta_ = kHalfPi - geocentricLatitude_;
    sinTheta_ = std::sin(theta_);
    cosTheta_ = std::cos(theta_);
    pPrev_ = 1.0;
    pmm_ = 1.0;
    dpPrev_ = 0.0;
    dpmm_ = 0.0;
    pPrev2_ = 0.0;
    dpPrev2_ = 0.0;
    radial_ = 0.0;
    north_ = 0.0;
    east_ = 0.0;
    m_ = 0;
    runColumn();
}

void MagVarCalculator::nextColumn()
{
    ++m_;
    if (m_ <= GeomagModel::kMaxDegree) {
        runColumn();
        return;
    }
    finish();
    nextStep_ = kTimeAdjustment;
}

void MagVarCalculator::runColumn()
{
    const std::uint32_t m = m_;
    // Order 0 starts at degree 1; the n = 0 term is not summed.
    for (n_ = m == 0 ? 1 : m; n_ <= GeomagModel::kMaxDegree; ++n_) {
        const std::uint32_t n = n_;
        if (n == m) {
            // Sectoral term from the previous column's P(m-1, m-1).
            const double p = sinTheta_ * pmm_;
            const double dp = sinTheta_ * dpmm_ + cosTheta_ * pmm_;
            pmm_ = p;
            dpmm_ = dp;
            p_ = p;
            dp_ = dp;
            pPrev2_ = 0.0;
            dpPrev2_ = 0.0;
        } else if (n == 1 && m == 0) {
            // P(1,0) = cosθ·P(0,0), with pPrev_ still 1 from firstColumn.
            p_ = cosTheta_ * pPrev_;
            dp_ = cosTheta_ * dpPrev_ - sinTheta_ * pPrev_;
        } else {
            // k = ((n-1)²-m²)/((2n-1)(2n-3)); for example, n=2 with m=0 gives 1/3. This branch has
            // n ≥ m+1, so the unsigned numerator cannot go negative.
            const std::uint32_t numerator = (n - 1) * (n - 1) - m * m;
            const std::uint32_t denominator = (2 * n - 3) * (2 * n - 1);
            k_ = static_cast<double>(numerator) / static_cast<double>(denominator);
            p_ = cosTheta_ * pPrev_ - k_ * pPrev2_;
            dp_ = cosTheta_ * dpPrev_ - sinTheta_ * pPrev_ - k_ * dpPrev2_;
        }

        radiusRatioPower_ = std::pow(kReferenceRadius / radius_, static_cast<double>(n + 2));
        cosMLon_ = std::cos(static_cast<double>(m) * longitude);
        sinMLon_ = std::sin(static_cast<double>(m) * longitude);
        // schmidt scales the unnormalised P into Schmidt semi-normalised form.
        const double s = model_->schmidt[n][m];
        schmidtP_ = s * p_;
        const double gT = gT_[n][m];
        const double hT = hT_[n][m];
        // Br carries the factor n+1, Bn uses dP/dθ, and Be carries m and is divided by sinθ in
        // finish().
        radial_ += static_cast<double>(n + 1) * (gT * cosMLon_ + hT * sinMLon_) * schmidtP_ * radiusRatioPower_;
        north_ += (gT * cosMLon_ + hT * sinMLon_) * s * radiusRatioPower_ * dp_;
        east_ += (hT * cosMLon_ - gT * sinMLon_) * static_cast<double>(m) * schmidtP_ * radiusRatioPower_;

        pPrev2_ = pPrev_;
        dpPrev2_ = dpPrev_;
        pPrev_ = p_;
        dpPrev_ = dp_;
    }
}

void MagVarCalculator::finish()
{
    const double phi = latitude;
    const double h = altitude;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double d = std::sqrt(kA2 * cosPhi * cosPhi + kB2 * sinPhi * sinPhi);
    // ca and sa rotate the geocentric north and radial sums into the geodetic frame.
    const double ca = (h + d) / radius_;
    const double sa = kA2MinusB2 * sinPhi * cosPhi / (radius_ * d);
    const double x = ca * north_ - sa * radial_;
    const double y = -east_ / sinTheta_;
    // The half-angle form of atan2(y, x): 2·atan2(y, |(x,y)| + x).
    declination_ = 2.0 * std::atan2(y, std::sqrt(x * x + y * y) + x);
    // A non-finite declination leaves the previous variation in place; the variation is positive
    // west.
    if (std::isfinite(declination_)) variation_ = static_cast<float>(-declination_);
}

double decimalYearOf(const CalendarTime& time)
{
    const std::uint32_t t = calendarToSeconds(time);
    CalendarTime start{};
    start.yearsSince1900 = time.yearsSince1900;
    start.month = 0;
    start.dayOfMonth = 1;
    const std::uint32_t t0 = calendarToSeconds(start);
    start.yearsSince1900 = time.yearsSince1900 + 1;
    const std::uint32_t t1 = calendarToSeconds(start);
    // For example, noon on 2 July of a non-leap year is 182.5 of 365 days, a fraction of 0.5.
    const float fraction = static_cast<float>(t - t0) / static_cast<float>(t1 - t0);
    const float year = static_cast<float>(time.yearsSince1900 + 1900) + fraction;
    return static_cast<double>(year);
}

double decimalYearForDate(int year, int month, int day, int hour, int minute, int second, std::uint32_t epochYear)
{
    CalendarTime time{};
    std::uint32_t seconds = 0;
    // The month is 1-based here and 0-based in CalendarTime.
    if (day != 0 && year >= 2010 && year < 2070) {
        time.seconds = second;
        time.minutes = minute;
        time.hours = hour;
        time.dayOfMonth = day;
        time.month = month - 1;
        time.yearsSince1900 = year - 1900;
        seconds = calendarToSeconds(time);
    } else if (gUtcClock.now(seconds)) {
        // seconds set by the clock
    } else {
        time.yearsSince1900 = static_cast<int>(epochYear) - 1900;
        seconds = calendarToSeconds(time);
    }
    // Every branch ends with seconds; converting back fills time for the clock branch and
    // normalises the others.
    secondsToCalendar(seconds, time);
    return decimalYearOf(time);
}

double decimalYearForUpdate(const GpsNavRecord& nav, std::uint32_t epochYear)
{
    // The record's two digits 10-69 are the years 2010-2069; any other falls outside them.
    return decimalYearForDate(2000 + nav.year, nav.month, nav.day, nav.hour, nav.minute, nav.second, epochYear);
}

void MagVarCalculator::update(GpsNavRecord& nav, const GpsFixRecord& fix)
{
    decimalYear = decimalYearForUpdate(nav, model_->epochYear);
    // Degrees to radians, in single precision.
    latitude = static_cast<double>(nav.latitude * 0.017453292f);
    longitude = static_cast<double>(nav.longitude * 0.017453292f);

    int baroFeet = 0;
    // Antenna altitude applies only when present and the tick test against fix.tick plus 10 s
    // passes; 'M' means metres and any other unit feet. Otherwise barometric feet are used, else 0
    // km.
    if (fix.antennaAltitudePresent != 0 && host::isAhead(host::tick(), fix.tick + 10000)) {
        const float km = fix.altitudeUnit == 'M' ? fix.antennaAltitude * 0.001f
                                                 : fix.antennaAltitude * 0.3048f * 0.001f;
        altitude = static_cast<double>(km);
    } else if (getBaroAltitude(baroFeet)) {
        altitude = baroFeet * 0.3048 * 0.001;
    } else {
        altitude = 0.0;
    }

    step();
    // Radians to degrees.
    nav.magneticVariation = static_cast<float>(static_cast<double>(variation_) * 57.29577951308232);
}
