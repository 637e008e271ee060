#include "pfd/pfd_utilities.h"

#include "base/frame_flags.h"
#include "sensors/ahrs_data.h"
#include "sensors/air_data_values.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/weather.h"

bool isDatalinkWeatherAvailable()
{
    if (gWeather && gWeather->hasReader()) return true;
    return gAdsb && (gAdsb->hasInputPort() || gAdsb->holdsRelayedData());
}

bool isDatalinkMetarAvailable()
{
    if (gWeather && gWeather->hasReader() && gMetarStore.hasReports()) return true;
    return gAdsb && (gAdsb->hasInputPort() || gAdsb->holdsRelayedData()) && gAdsb->hasMetarReports();
}

bool getBaroAltitude(int& altitudeFeet)
{
    if (!gAhrsCurrent.load(std::memory_order_relaxed)) return false;
    if (!gAhrsData.snapshot().altitudeValid) return false;
    altitudeFeet = gBaroAltitude.load(std::memory_order_relaxed);
    return true;
}

int roundToNearestTen(int value)
{
    const int r = value % 10;
    if (r == 0) return value;
    if (r >= 5) return value - r + 10;
    if (r <= -6) return value - r - 10;
    return value - r;
}

int roundUpToHundred(int value)
{
    const int r = value % 100;
    const int t = value - r;
    return r > 0 ? t + 100 : t;
}

int roundDownToHundred(int value)
{
    const int r = value % 100;
    const int t = value - r;
    return r < 0 ? t - 100 : t;
}
