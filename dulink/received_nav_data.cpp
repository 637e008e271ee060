/*
 * Decides whether relayed navigation values are fresh and which frequencies are localizers.
 */
#include "dulink/received_nav_data.h"

bool isNavValueFresh(host::Tick now, host::Tick stamp)
{
    return host::isWithin(now, stamp, 2000);
}

bool isLocalizerFrequency(int kHz)
{
    if (kHz < 108000 || kHz >= 112000) return false;
    return ((kHz / 100) % 2) == 1;
}
