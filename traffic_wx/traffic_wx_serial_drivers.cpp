#include "traffic_wx/traffic_wx_serial_drivers.h"

#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/weather.h"

namespace {

void attachAdsb(SerialDeviceCode, SerialPort* port)
{
    if (ADSB* adsb = gAdsb) adsb->attachReader(port);
}
void detachAdsb(SerialDeviceCode)
{
    if (ADSB* adsb = gAdsb) adsb->detachReader();
}
void attachWeatherReader(SerialDeviceCode, SerialPort* port)
{
    if (Weather* weather = gWeather) weather->attachReader(port);
}
void detachWeatherReader(SerialDeviceCode)
{
    if (Weather* weather = gWeather) weather->detachReader();
}
void attachWeatherWriter(SerialDeviceCode, SerialPort* port)
{
    if (Weather* weather = gWeather) weather->attachWriter(port);
}
void detachWeatherWriter(SerialDeviceCode)
{
    if (Weather* weather = gWeather) weather->detachWriter();
}
void attachGtx330(SerialDeviceCode, SerialPort* port)
{
    if (Gtx330Link* link = gGtx330Link) link->attachReader(port);
}
void detachGtx330(SerialDeviceCode)
{
    if (Gtx330Link* link = gGtx330Link) link->detachReader();
}

constexpr SerialDriverRow kRows[] = {
    {SerialDeviceCode(23), attachWeatherReader, detachWeatherReader, attachWeatherWriter, detachWeatherWriter},
    {SerialDeviceCode(36), attachGtx330, detachGtx330, nullptr, nullptr},
    {SerialDeviceCode(41), attachAdsb, detachAdsb, nullptr, nullptr},
};

}  // namespace

SerialDriverRows trafficWxSerialDrivers() { return kRows; }
