#include "traffic_wx/weather.h"

#include "traffic_wx/metar_report.h"

Weather* gWeather = nullptr;
MetarStore gMetarStore;

void MetarStore::release(MetarReport* report)
{
    if (!report) return;
    if (report->refCount <= 1)
        delete report;
    else
        --report->refCount;
}
