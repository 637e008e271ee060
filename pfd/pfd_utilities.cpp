/*
 * Reports whether datalink weather or METAR reports can come from the satellite receiver or the
 * ADS-B receiver, and rounds integers to multiples of 100.
 */
#include "pfd/pfd_utilities.h"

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

int roundUpToHundred(int value)
{
    // % keeps the sign of value: 150 gives r 50 and t 100, so 200; -150 gives r -50 and t -100, so
    // -100.
    const int r = value % 100;
    const int t = value - r;
    return r > 0 ? t + 100 : t;
}

int roundDownToHundred(int value)
{
    // -150 gives r -50 and t -100, so -200.
    const int r = value % 100;
    const int t = value - r;
    return r < 0 ? t - 100 : t;
}
