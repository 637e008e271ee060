/*
 * Maps the traffic and weather device codes to attach and detach functions for their serial ports.
 * Each wrapper ignores the code it is given and forwards the port to its global device object;
 * when that object does not exist, the call does nothing. Rows 36 and 41 bind only the input side,
 * so their writer slots are null.
 */
#include "traffic_wx/traffic_wx_serial_drivers.h"

#include "traffic_wx/adsb.h"
#include "traffic_wx/gtx330_link.h"
#include "traffic_wx/zaon_link.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/wx500.h"

namespace {

void attachAdsb(SerialDeviceCode, SerialPort* port)
{
    // The global is copied into a local first, so the null test and the call use the same pointer.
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

void attachZaonReader(SerialDeviceCode, SerialPort* port)
{
    if (ZaonLink* link = gZaonLink) link->attachReader(port);
}
void detachZaonReader(SerialDeviceCode)
{
    if (ZaonLink* link = gZaonLink) link->detachReader();
}
void attachZaonWriter(SerialDeviceCode, SerialPort* port)
{
    if (ZaonLink* link = gZaonLink) link->attachWriter(port);
}
void detachZaonWriter(SerialDeviceCode)
{
    if (ZaonLink* link = gZaonLink) link->detachWriter();
}
void attachWx500Reader(SerialDeviceCode, SerialPort* port)
{
    if (WX500* wx = gWX500) wx->attachReader(port);
}
void detachWx500Reader(SerialDeviceCode)
{
    if (WX500* wx = gWX500) wx->detachReader();
}
void attachWx500Writer(SerialDeviceCode, SerialPort* port)
{
    if (WX500* wx = gWX500) wx->attachWriter(port);
}
void detachWx500Writer(SerialDeviceCode)
{
    if (WX500* wx = gWX500) wx->detachWriter();
}

// Each row holds a device code, then the reader attach and detach functions, then the writer
// attach and detach functions. A null pointer marks a side that has no driver.
constexpr SerialDriverRow kRows[] = {
    {SerialDeviceCode(23), attachWeatherReader, detachWeatherReader, attachWeatherWriter, detachWeatherWriter},
    {SerialDeviceCode(34), attachZaonReader, detachZaonReader, attachZaonWriter, detachZaonWriter},
    {SerialDeviceCode(36), attachGtx330, detachGtx330, nullptr, nullptr},
    {SerialDeviceCode(40), attachWx500Reader, detachWx500Reader, attachWx500Writer, detachWx500Writer},
    {SerialDeviceCode(41), attachAdsb, detachAdsb, nullptr, nullptr},
};

}  // namespace

// Returns the fixed table above. The device objects are looked up on each attach or detach, not
// when the table is read.
SerialDriverRows trafficWxSerialDrivers() { return kRows; }
