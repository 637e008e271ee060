/*
 * Supplies the text of the weather receiver's status lines: identity, upgrade, radio and data-age
 * items. Most lines take a WeatherStatusView snapshot of the version and radio records. A line
 * falls back to a fixed word such as "Unknown" when its record's tick is zero or older than
 * kWeatherStatusFreshMs. Data-age lines share WeatherDataAgeItem::text: each subclass's read fills
 * a count and the newest product time, taking the store's mutex where it has one, and
 * formatWeatherDataAge builds the text.
 */
#include "setup_pages/weather_status_items.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "host/draw_context.h"
#include "host/format.h"
#include "host/time.h"
#include "traffic_wx/metar_store.h"
#include "traffic_wx/satellite_stores.h"
#include "traffic_wx/tfr_store.h"
#include "traffic_wx/weather.h"
#include "traffic_wx/weather_status.h"
#include "traffic_wx/weather_upload.h"
#include "traffic_wx/winds_aloft_store.h"

#include <mutex>

// A tick of zero means the record never arrived, so it is stale whatever the time.
bool weatherTickFresh(std::uint32_t now, std::uint32_t tick)
{
    return tick != 0 && host::ageMs(now, tick) < kWeatherStatusFreshMs;
}

namespace {

// The records as the lines read them; all empty while no receiver object exists.
struct WeatherStatusView {
    WeatherVersionRecord version;
    WeatherRadioStatus radio;
    // Initialized before the constructor body copies the records, so both freshness checks use one
    // moment close to the copy.
    std::uint32_t now = host::tick();

    // Copies the records once so that a line's checks and its text come from the same snapshot;
    // gWeather is read only once.
    WeatherStatusView()
    {
        if (Weather* w = gWeather) {
            version = w->status.version();
            radio = w->status.radio();
        }
    }
    bool versionFresh() const { return weatherTickFresh(now, version.tick); }
    bool radioFresh() const { return weatherTickFresh(now, radio.tick); }
};

WeatherRadioIdentity weatherIdentityNow()
{
    if (Weather* w = gWeather) return w->status.identity();
    return {};
}

}  // namespace

// ---- identity lines --------------------------------------------------------------------------

std::wstring WeatherConnectionItem::text()
{
    const WeatherStatusView v;
    // Staleness is checked before the state. States 0, 1, 8 and 9 give the processor text, and
    // every other state gives the receiver text.
    if (!v.versionFresh()) return L"FAIL";
    switch (v.radio.state) {
    case 0:
    case 1:
    case 8:
    case 9:
        return L"Processor Detected";
    default:
        return L"Receiver Detected";
    }
}

std::wstring WeatherVersionItem::text()
{
    const WeatherStatusView v;
    if (!v.versionFresh()) return L"No Processor Detected";
    // Version 0 is shown as text rather than as a number.
    if (v.version.version == 0) return L"No Software";
    return host::format(L"%u", v.version.version);
}

std::wstring WeatherSoftwareDateItem::text()
{
    const WeatherStatusView v;
    // A day of 0 means the date is unknown.
    if (!v.versionFresh() || v.version.day == 0) return L"Unknown";
    return host::format(L"%u-%02u-%02u", unsigned{v.version.year}, unsigned{v.version.month},
                        unsigned{v.version.day});
}

std::wstring WeatherTimeItem::text()
{
    std::uint32_t seconds = 0;
    if (!gUtcClock.weatherSourceTime(seconds)) return L"Not Available";
    CalendarTime c;
    secondsToCalendar(seconds, c);
    // CalendarTime counts years from 1900 and months from 0, hence the +1900 and +1.
    return host::format(L"%u-%02u-%02u %02u:%02u:%02u", unsigned(c.yearsSince1900 + 1900), unsigned(c.month + 1),
                        unsigned(c.dayOfMonth), unsigned(c.hours), unsigned(c.minutes), unsigned(c.seconds));
}

// ---- "Software Upgrade" ----------------------------------------------------------------------

void WeatherSoftwareUpgradeItem::start()
{
    if (Weather* w = gWeather) w->startUpload();
}

void WeatherSoftwareUpgradeItem::decrement()
{
    if (Weather* w = gWeather) w->cancelUpload();
}

void WeatherSoftwareUpgradeItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, text());
}

std::wstring WeatherSoftwareUpgradeItem::text()
{
    Weather* w = gWeather;
    if (w == nullptr) return L"(Change to start)";
    const std::uint32_t state = w->upload.state();
    const std::uint8_t code = w->upload.statusCode();
    // A nonzero status code replaces the state text only in the idle, start-requested and
    // waiting-for-status states. While waiting for the mode, sending or cancelling, the state text
    // is shown.
    if (code != 0 && (state == WeatherUpload::kIdle || state == WeatherUpload::kStartRequested ||
                      state == WeatherUpload::kWaitingForStatus)) {
        // The receiver's codes above 7 have no text of their own: show the number.
        if (code > 7) return host::format(L"Status code %u", unsigned{code});
        return host::format(L"%hs", weatherUploadStatusText(code));
    }
    switch (state) {
    case WeatherUpload::kIdle:
        return L"(Change to start)";
    case WeatherUpload::kStartRequested:
    case WeatherUpload::kWaitingForMode:
        return L"Requesting upgrade mode...";
    case WeatherUpload::kSending: {
        const std::uint32_t blocks = w->upload.blockCount();
        // A zero block count gives 0% rather than a division by zero; for example, next block 25
        // of 200 shows 12.5%.
        const double percent = blocks != 0 ? double(w->upload.nextBlock()) * 100.0 / double(blocks) : 0.0;
        return host::format(L"Sending upgrade... %.1f%%", percent);
    }
    case WeatherUpload::kWaitingForStatus:
        return L"Waiting for upgrade status...";
    case WeatherUpload::kCancelling:
        return L"Cancelling upgrade...";
    default:
        return L"";
    }
}

// ---- radio lines -----------------------------------------------------------------------------

std::wstring WeatherRadioStatusItem::text()
{
    const WeatherStatusView v;
    // Only states 1 to 9 are looked up; 0 and values above 9 show Unknown.
    if (!v.radioFresh() || v.radio.state < 1 || v.radio.state > 9) return L"Unknown";
    return host::format(L"%hs", weatherRadioStateText(v.radio.state));
}

std::wstring WeatherLastErrorItem::text()
{
    const WeatherStatusView v;
    // Has no freshness check, so a stale or absent record still shows the text for its lastError
    // value.
    return host::format(L"%hs", weatherRadioErrorText(v.radio.lastError));
}

std::wstring WeatherRadioIdItem::text()
{
    const WeatherStatusView v;
    const WeatherRadioIdentity id = weatherIdentityNow();
    // Requires a fresh version record, a fresh identity and a nonempty id.
    if (!v.versionFresh() || !weatherTickFresh(v.now, id.tick) || id.radioId[0] == '\0') return L"Unknown";
    return host::format(L"%hs", id.radioId);
}

std::wstring weatherServiceLevelName(std::uint16_t level)
{
    static const struct {
        std::uint16_t level;
        const wchar_t* name;
    } kLevels[] = {
        {0x1000, L"Basic"},   {0x1001, L"Inshore"},   {0x1002, L"Aviator Lite"},
        {0x1107, L"Aviator"}, {0x1137, L"Aviator Pro"}, {0x1142, L"Sailor"},
        {0x1182, L"Fisherman"}, {0x11E6, L"Master Mariner"}, {0x11F7, L"Responder"},
    };
    // Searches the fixed table in order; an unlisted level shows its hex value, so 0x1234 gives
    // "Undefined (0x1234)".
    for (const auto& l : kLevels)
        if (l.level == level) return l.name;
    return host::format(L"Undefined (0x%04X)", unsigned{level});
}

std::wstring WeatherServiceLevelItem::text()
{
    const WeatherStatusView v;
    const WeatherRadioIdentity id = weatherIdentityNow();
    // A level without bit 0x1000 shows Unknown instead of going to the table lookup.
    if (!v.versionFresh() || !weatherTickFresh(v.now, id.tick) || (id.serviceLevel & 0x1000) == 0) return L"Unknown";
    return weatherServiceLevelName(id.serviceLevel);
}

std::wstring WeatherTunerStatusItem::text()
{
    const WeatherStatusView v;
    if (!v.versionFresh() || !v.radioFresh()) return L"Unknown";
    static const wchar_t* const kSignal[4] = {L", No Signal", L", Weak", L", Marginal", L", Good"};
    std::wstring s = v.radio.antennaConnected ? L"Ant.OK" : L"No Ant";
    // Only the low two bits choose the signal word, so every level maps to one of the four
    // entries.
    s += kSignal[v.radio.signalLevel & 3];
    // Lock is shown only with a nonzero signal level, even when the lock flag is set.
    s += (v.radio.signalLevel != 0 && v.radio.lock) ? L", Lock" : L", No Lock";
    return s;
}

std::wstring WeatherSignalStatusItem::text()
{
    const WeatherStatusView v;
    if (!v.versionFresh() || !v.radioFresh()) return L"Unknown";
    // The counters are shown in the order 1, 2, 0: both satellite counts first and the terrestrial
    // count last.
    return host::format(L"Sat1 %u Sat2 %u Terr %u", unsigned{v.radio.counters[1]}, unsigned{v.radio.counters[2]},
                        unsigned{v.radio.counters[0]});
}

std::wstring WeatherRadioFirmwareItem::text()
{
    const WeatherStatusView v;
    const WeatherRadioIdentity id = weatherIdentityNow();
    if (!v.versionFresh() || !weatherTickFresh(v.now, id.tick)) return L"Unknown";
    WeatherRadioFirmware fw;
    if (Weather* w = gWeather) fw = w->status.firmware();
    if (fw.text[0] == '\0') return L"Unknown";
    return host::format(L"%hs", fw.text);
}

std::wstring WeatherWdpCountersItem::text()
{
    const WeatherStatusView v;
    // Shows counters 3 and 4 without a freshness check.
    return host::format(L"In %u Bad CRC %u", unsigned{v.radio.counters[3]}, unsigned{v.radio.counters[4]});
}

// ---- data ages -------------------------------------------------------------------------------

std::wstring formatWeatherDataAge(std::uint32_t count, std::uint32_t newestTime, bool haveNow, std::uint32_t now)
{
    std::wstring s = host::format(L"%u", count);
    // The age is appended only when the clock has a time and a product time exists.
    if (haveNow && newestTime != 0) {
        // A product time at or after now shows 0 minutes, and minutes are truncated, so 150 s
        // gives 2.
        const unsigned long minutes = now > newestTime ? (now - newestTime) / 60u : 0u;
        s += host::format(L" (%lu min old)", minutes);
    }
    return s;
}

std::wstring WeatherDataAgeItem::text()
{
    std::uint32_t count = 0, newestTime = 0;
    read(count, newestTime);
    std::uint32_t now = 0;
    const bool haveNow = gUtcClock.now(now);
    return formatWeatherDataAge(count, newestTime, haveNow, now);
}

void WeatherRadarsItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    count = static_cast<std::uint32_t>(gWeatherFrameStore.frameCount());
    // The frame from first is released after its time is read. With no frames, newestTime keeps
    // the caller's 0.
    if (RadarFrame* frame = gWeatherFrameStore.first()) {
        newestTime = frame->time;
        gWeatherFrameStore.release(frame);
    }
}

void WeatherLightningItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    // The count and the newest set are read under the store's mutex so that they come from the
    // same state.
    std::lock_guard lock(gLightningStore.mutex);
    count = static_cast<std::uint32_t>(gLightningStore.setCount());
    if (const StrikeSet* s = gLightningStore.newest()) newestTime = s->time;
}

void WeatherMetarItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    count = static_cast<std::uint32_t>(gMetarStore.count());
    newestTime = gMetarStore.productTime();
}

void WeatherTafItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    count = static_cast<std::uint32_t>(gTafStore.count());
    newestTime = gTafStore.productTime();
}

void WeatherAirmetItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    std::lock_guard lock(gAirmetStore.mutex);
    count = static_cast<std::uint32_t>(gAirmetStore.current().size());
    newestTime = gAirmetStore.currentVersion();
}

void WeatherWindsItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    count = gWindsAloftStore.count();
    // The newest time is read only when the store holds entries.
    newestTime = count != 0 ? gWindsAloftStore.newestTime() : 0;
}

void WeatherTfrItem::read(std::uint32_t& count, std::uint32_t& newestTime)
{
    {
        std::lock_guard lock(gTfrStore.mutex);
        count = gTfrStore.count();
    }
    // setTime is read after the lock is released, so the count and the time are not taken under
    // one lock.
    newestTime = gTfrStore.setTime();
}
