/*
 * Defines the shared received-navigation blocks and two value tests.
 */
#include "io/received_nav_data.h"

ReceivedVorIls gArincVorIls;
ReceivedGpsDeviation gArincGpsDeviation;
std::atomic<host::Tick> gArincRollSteeringTick{0};
AnalogNavBlock gAnalogNav;

bool isNavValueFresh(host::Tick now, host::Tick stamp)
{
    return host::isWithin(now, stamp, 2000);
}

bool isLocalizerFrequency(int kHz)
{
    // 108.10 MHz gives 1081, which is odd, so it counts as a localizer; 108.20 gives 1082, which
    // is even, so it does not.
    if (kHz < 108000 || kHz >= 112000) return false;
    return ((kHz / 100) % 2) == 1;
}
