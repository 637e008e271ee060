/*
 * Builds the value text of each device status line from the drivers' current data: the
 * aviation-format GPS1 fields, the SL30/SL40 radio links, and the ARINC module's counters and
 * decoded labels. Each valueTextNow() reads again on every draw and formats through host::format,
 * falling back to zeros or default text when a driver pointer is null, so a missing device still
 * shows a line. isEnabled() and recordFresh() choose the label colour by comparing data ticks with
 * host::tick() against the freshness windows below. Only ArincLoopTestItem changes anything:
 * select() raises a confirm prompt, and start() runs the module's output test on its worker
 * thread.
 */
#include "setup_pages/device_status_lines.h"

#include "app/menus/menu_tables.h"
#include "host/format.h"
#include "host/time.h"
#include "io/arinc.h"
#include "io/arinc_firmware.h"
#include "io/arinc_labels.h"
#include "io/radio_link.h"
#include "sensors/gps_receiver.h"
#include "sensors/gps_receivers.h"
#include "settings/port_settings.h"
#include "settings/setup_confirm.h"

#include <cstdlib>

namespace {

// Freshness windows in milliseconds: GPS1 aviation records here, the ARINC guidance labels (nav
// mode, vertical deviation, roll steering) next, and the ARINC date and time last.
constexpr std::uint32_t kDeviceStatusFreshMs = 5000;
constexpr std::uint32_t kArincGuidanceFreshMs = 2000;
constexpr std::uint32_t kArincTimeFreshMs = 15000;

// A zero stamp means nothing was ever received, so it is stale whatever the age; otherwise the
// value is fresh only while strictly younger than maxAge, e.g. an age of 4999 against 5000 is
// fresh and 5000 is not.
bool deviceTickFresh(host::Tick now, host::Tick stamp, std::uint32_t maxAge)
{
    return stamp != 0 && host::ageMs(now, stamp) < maxAge;
}

// Returns GPS1's aviation navigator fields by value, value-initialized when GPS1 is absent, and
// reports through aviationFormat whether GPS1 uses protocol 1; callers that need only the fields
// pass a flag they ignore.
AviationNavigatorFields gps1Aviation(bool& aviationFormat)
{
    const GpsReceiver* gps = gGpsReceivers[0];
    aviationFormat = gps != nullptr && gps->getProtocol() == 1;
    return gps != nullptr ? gps->copyAviationNavigator() : AviationNavigatorFields{};
}

const wchar_t* onOff(bool on) { return on ? L"On" : L"Off"; }
const wchar_t* yesNo(bool yes) { return yes ? L"Yes" : L"No"; }
const wchar_t* validText(bool valid) { return valid ? L"Valid" : L"Invalid"; }
// Empty while the fresh word is nonzero, otherwise "OLD " with its trailing space, so the prefix
// joins straight onto the Valid or Invalid that follows.
const wchar_t* arincOld(std::uint32_t fresh) { return fresh != 0 ? L"" : L"OLD "; }

// Widens at most max bytes, stopping at the first NUL, each byte mapped to the code point of the
// same value; the bound keeps a buffer filled to the end with no NUL from being read past it.
std::wstring narrowToWide(const char* text, std::size_t max)
{
    std::wstring out;
    for (std::size_t i = 0; i < max && text[i] != '\0'; ++i)
        out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return out;
}

}  // namespace

// ---- aviation GPS ----

bool AviationStatusItem::isEnabled()
{
    // The line is white only when GPS1 reads the aviation format and its own record is fresh;
    // recordFresh is virtual, so CDI and VDI test their deviation ticks instead of the annunciator
    // tick.
    bool aviation = false;
    gps1Aviation(aviation);
    return aviation && recordFresh(host::tick());
}

bool AviationStatusItem::recordFresh(host::Tick now)
{
    bool aviation = false;
    return deviceTickFresh(now, gps1Aviation(aviation).annunciatorTick, kDeviceStatusFreshMs);
}

bool AviationCdiItem::recordFresh(host::Tick now)
{
    bool aviation = false;
    return deviceTickFresh(now, gps1Aviation(aviation).lateral.tick, kDeviceStatusFreshMs);
}

bool AviationVdiItem::recordFresh(host::Tick now)
{
    bool aviation = false;
    return deviceTickFresh(now, gps1Aviation(aviation).vertical.tick, kDeviceStatusFreshMs);
}

std::wstring AviationApproachItem::valueTextNow()
{
    bool aviation = false;
    const AviationNavigatorFields a = gps1Aviation(aviation);
    // Annunciators 0, 1 and 2 are enabled, active and blink; blink wins over active, and a
    // disabled approach still reports them, e.g. 0, 1, 0 gives "Disabled (Active)".
    const bool enabled = a.annunciators[0] != 0;
    const bool active = a.annunciators[1] != 0;
    const bool blink = a.annunciators[2] != 0;
    if (!enabled)
        return blink ? L"Disabled (Blink)" : active ? L"Disabled (Active)" : L"Disabled";
    return blink ? L"Blink" : active ? L"Active" : L"Enabled";
}

std::wstring AviationMessageItem::valueTextNow()
{
    bool aviation = false;
    const AviationNavigatorFields a = gps1Aviation(aviation);
    // Index 4 is the blink bit and takes precedence over the on/off bit at index 3; the hold line
    // uses 7 over 6 the same way.
    return a.annunciators[4] != 0 ? L"Blink" : onOff(a.annunciators[3] != 0);
}

std::wstring AviationParallelTrackItem::valueTextNow()
{
    bool aviation = false;
    return onOff(gps1Aviation(aviation).annunciators[5] != 0);
}

std::wstring AviationHoldItem::valueTextNow()
{
    bool aviation = false;
    const AviationNavigatorFields a = gps1Aviation(aviation);
    return a.annunciators[7] != 0 ? L"Blink" : onOff(a.annunciators[6] != 0);
}

std::wstring AviationFromToItem::valueTextNow()
{
    bool aviation = false;
    // Only codes 0 to 2 have a name; any other value shows Unknown.
    switch (gps1Aviation(aviation).annunciators[8]) {
    case 0: return L"Off";
    case 1: return L"From";
    case 2: return L"To";
    default: return L"Unknown";
    }
}

std::wstring AviationCdiItem::valueTextNow()
{
    bool aviation = false;
    const AviationDeviation d = gps1Aviation(aviation).lateral;
    // Direction codes 0, 1 and 2 give Center, Right and Left; the value is zero-padded to three
    // digits with a degree sign, e.g. valid, direction 1, value 7 gives "Valid Right 007°".
    const wchar_t* direction = d.direction == 0 ? L"Center" : d.direction == 1 ? L"Right" : d.direction == 2 ? L"Left" : L"Unknown";
    return host::format(L"%s %s %03u%c", validText(d.valid != 0), direction, static_cast<unsigned>(d.value), L'\u00B0');
}

std::wstring AviationVdiItem::valueTextNow()
{
    bool aviation = false;
    const AviationDeviation d = gps1Aviation(aviation).vertical;
    const wchar_t* direction = d.direction == 0 ? L"Center" : d.direction == 1 ? L"Up" : d.direction == 2 ? L"Down" : L"Unknown";
    return host::format(L"%s %s %03u%c", validText(d.valid != 0), direction, static_cast<unsigned>(d.value), L'\u00B0');
}

// ---- radios ----

RadioLink* RadioStatusItem::link() const
{
    // An index outside 0 to kRadioCount-1 yields null, which the callers below treat as an absent
    // radio; the pointer is loaded with acquire order.
    return radio_ >= 0 && radio_ < kRadioCount ? gRadioLinks[radio_].load(std::memory_order_acquire) : nullptr;
}

bool RadioStatusItem::isEnabled()
{
    const RadioLink* r = link();
    return r != nullptr && r->hasReader();
}

std::wstring Sl30ReadyItem::valueTextNow()
{
    const RadioLink* r = link();
    return r != nullptr && r->isReady() ? L"Yes" : L"Not received";
}

std::wstring Sl30CommErrorsItem::valueTextNow()
{
    const RadioLink* r = link();
    return host::format(L"%d", r != nullptr ? static_cast<int>(r->getCommErrorCount()) : 0);
}

std::wstring RadioChecksumCounterItem::valueTextNow()
{
    const RadioLink* r = link();
    // Reads 0 while the radio link is absent, so the counter line never goes blank.
    return host::format(L"%u", r != nullptr ? static_cast<unsigned>(r->badChecksums()) : 0u);
}

namespace {

// Prints the magnitude, then the side from the sign, then validity, e.g. -12 with Right/Left gives
// "12 Left Valid"; zero gives Center.
std::wstring deviationText(int value, bool valid, const wchar_t* positive, const wchar_t* negative)
{
    const wchar_t* side = value > 0 ? positive : value < 0 ? negative : L"Center";
    return host::format(L"%d %s %s", std::abs(value), side, validText(valid));
}

// Flags stay 0 without a radio, so every flag line then reads No or Off.
int radioNavFlags(const RadioLink* r)
{
    int flags = 0;
    if (r != nullptr)
        r->getNavFlags(flags);
    return flags;
}

bool radioNavFresh(const RadioLink* r) { return r != nullptr && r->isNavDataFresh(); }

}  // namespace

std::wstring Sl30CdiItem::valueTextNow()
{
    int cdi = 0;
    const RadioLink* r = link();
    const bool valid = r != nullptr && r->getCdi(cdi);
    return deviationText(cdi, valid, L"Right", L"Left");
}
bool Sl30CdiItem::isEnabled() { return link() != nullptr && link()->isNavValid(); }

std::wstring Sl30VdiItem::valueTextNow()
{
    int vdi = 0;
    const RadioLink* r = link();
    const bool valid = r != nullptr && r->getVdi(vdi);
    return deviationText(vdi, valid, L"Up", L"Down");
}
bool Sl30VdiItem::isEnabled() { return link() != nullptr && link()->hasVdiData(); }

// Nav flag bits: 0x01 back course and 0x02 localizer detected; the From/To line tests 0x04 before
// 0x08, and the two pair lines show 0x20/0x10 and 0x80/0x40.
std::wstring Sl30BackCourseItem::valueTextNow() { return yesNo((radioNavFlags(link()) & 0x01) != 0); }
bool Sl30BackCourseItem::isEnabled() { return radioNavFresh(link()); }

std::wstring Sl30LocalizerDetectItem::valueTextNow() { return yesNo((radioNavFlags(link()) & 0x02) != 0); }
bool Sl30LocalizerDetectItem::isEnabled() { return radioNavFresh(link()); }

std::wstring Sl30FromToItem::valueTextNow()
{
    const int flags = radioNavFlags(link());
    return (flags & 0x04) != 0 ? L"From" : (flags & 0x08) != 0 ? L"To" : L"Off";
}
bool Sl30FromToItem::isEnabled() { return radioNavFresh(link()); }

std::wstring Sl30GsiValidItem::valueTextNow()
{
    const int flags = radioNavFlags(link());
    // The higher bit prints first, e.g. flags 0x20 alone give "Yes/No".
    return host::format(L"%s/%s", yesNo((flags & 0x20) != 0), yesNo((flags & 0x10) != 0));
}
bool Sl30GsiValidItem::isEnabled() { return radioNavFresh(link()); }

std::wstring Sl30NavValidItem::valueTextNow()
{
    const int flags = radioNavFlags(link());
    return host::format(L"%s/%s", yesNo((flags & 0x80) != 0), yesNo((flags & 0x40) != 0));
}
bool Sl30NavValidItem::isEnabled() { return radioNavFresh(link()); }

std::wstring Sl30ObsItem::valueTextNow()
{
    int obs = 0;
    if (const RadioLink* r = link())
        r->getObs(obs);
    return host::format(L"%d", obs);
}
bool Sl30ObsItem::isEnabled() { return link() != nullptr && link()->hasObsData(); }

std::wstring Sl30ActiveVorRadialItem::valueTextNow()
{
    int active = 0, standby = 0;
    bool activeValid = false, standbyValid = false;
    if (const RadioLink* r = link())
        r->getVorRadials(active, activeValid, standby, standbyValid);
    // Radials arrive in tenths and are split into whole and tenth after dropping the sign, e.g.
    // 1234 prints 123.4 and -1234 prints the same.
    const unsigned a = static_cast<unsigned>(std::abs(active));
    const unsigned s = static_cast<unsigned>(std::abs(standby));
    return host::format(L"%s %u.%u / %s %u.%u", validText(activeValid), a / 10, a % 10, validText(standbyValid), s / 10,
                        s % 10);
}
bool Sl30ActiveVorRadialItem::isEnabled() { return link() != nullptr && link()->hasRadialData(); }

std::wstring Sl30DecodedNavIdItem::valueTextNow()
{
    // The zeroed six-byte buffer stays empty when no identifier is read, and narrowToWide stops
    // after six bytes, so an identifier filling the buffer still prints.
    char ident[6] = {};
    const RadioLink* r = link();
    const bool valid = r != nullptr && r->getDecodedNavId(ident);
    return host::format(L"%s %s", validText(valid), narrowToWide(ident, sizeof ident).c_str());
}
bool Sl30DecodedNavIdItem::isEnabled() { return link() != nullptr && link()->isDecodedNavIdFresh(); }

namespace {

// Converts kHz to MHz text with three decimals, clamping negatives to 0, e.g. 108100 gives
// "108.100".
std::wstring megahertz(int kHz)
{
    const unsigned k = static_cast<unsigned>(kHz < 0 ? 0 : kHz);
    return host::format(L"%u.%03u", k / 1000, k % 1000);
}

}  // namespace

std::wstring Sl30NavReceiverStatusItem::valueTextNow()
{
    int active = 0, standby = 0;
    char mode = 0;
    if (const RadioLink* r = link())
        r->getNavReceiverStatus(active, standby, mode);
    // Only 'M' and 'N' have names; a zero mode left by an absent link shows Unknown.
    const wchar_t* text = mode == 'M' ? L"Monitor" : mode == 'N' ? L"Normal" : L"Unknown";
    return megahertz(active) + L" " + megahertz(standby) + L" " + text;
}
// RadioStatusItem::isEnabled checks the link and its reader first, and && stops there, so link()
// is dereferenced only when non-null.
bool Sl30NavReceiverStatusItem::isEnabled() { return RadioStatusItem::isEnabled() && link()->hasNavReceiverStatus(); }

std::wstring Sl30NavAudioStatusItem::valueTextNow()
{
    char audio = 0;
    if (const RadioLink* r = link())
        r->getNavAudioStatus(audio);
    switch (audio) {
    case '0': return L"Off";
    case 'I': return L"Ident";
    case 'V': return L"Voice";
    default: return L"Unknown";
    }
}
bool Sl30NavAudioStatusItem::isEnabled() { return RadioStatusItem::isEnabled() && link()->hasNavAudioStatus(); }

std::wstring Sl30McVersionItem::valueTextNow()
{
    std::uint32_t v = 0;
    if (const RadioLink* r = link())
        r->getMcVersion(v);
    return host::format(L"%u", static_cast<unsigned>(v));
}
bool Sl30McVersionItem::isEnabled() { return RadioStatusItem::isEnabled() && link()->hasMcVersion(); }

std::wstring Sl30DspVersionItem::valueTextNow()
{
    std::uint32_t v = 0;
    if (const RadioLink* r = link())
        r->getDspVersion(v);
    return host::format(L"%u", static_cast<unsigned>(v));
}
bool Sl30DspVersionItem::isEnabled() { return RadioStatusItem::isEnabled() && link()->hasDspVersion(); }

std::wstring Sl30CommTransceiverStatusItem::valueTextNow()
{
    int active = 0, standby = 0, test = 0;
    char mode = 0;
    if (const RadioLink* r = link())
        r->getComStatus(active, standby, mode, test);
    const wchar_t* state = L"Unknown";
    // 'N' and 'R' both read Normal; any other code, including the zero left by an absent link,
    // stays Unknown.
    switch (mode) {
    case 'F': state = L"Failure"; break;
    case 'M': state = L"Monitor"; break;
    case 'N': case 'R': state = L"Normal"; break;
    case 'S': state = L"Stuck Mic"; break;
    case 'T': state = L"Transmit Enabled"; break;
    default: break;
    }
    // e.g. active 118000, standby 121500, mode 'N', test 0 gives "118.000 121.500 Normal Auto".
    return megahertz(active) + L" " + megahertz(standby) + L" " + state + L" " + (test != 0 ? L"Test" : L"Auto");
}
bool Sl30CommTransceiverStatusItem::isEnabled() { return RadioStatusItem::isEnabled() && link()->hasComStatus(); }

std::wstring Sl30CommVersionItem::valueTextNow()
{
    std::uint32_t v = 0;
    if (const RadioLink* r = link())
        r->getComVersion(v);
    return host::format(L"%u", static_cast<unsigned>(v));
}
bool Sl30CommVersionItem::isEnabled() { return RadioStatusItem::isEnabled() && link()->hasComVersion(); }

// ---- ARINC module ----

bool ArincStatusItem::isEnabled() { return gArincModulePort.load(std::memory_order_relaxed) != 0; }

std::wstring ArincChecksumCounterItem::valueTextNow()
{
    // Any channel other than 1 reads channel 0's counter, so the index is always 0 or 1.
    const int c = channel_ == 1 ? 1 : 0;
    return host::format(L"%u", static_cast<unsigned>(gArincBadChecksums[c].load(std::memory_order_relaxed)));
}

bool ArincChecksumCounterItem::isHidden()
{
    // Hidden when the base class hides the line or when no module port is configured.
    return ArincChannelStatusItem::isHidden() || gArincModulePort.load(std::memory_order_relaxed) == 0;
}

std::wstring ArincCounterItem::valueTextNow()
{
    const ARINC* arinc = gArinc.load(std::memory_order_acquire);
    return host::format(L"%u", arinc != nullptr ? static_cast<unsigned>(arinc->goodWordCount(channel_)) : 0u);
}

std::wstring ArincDataItem::valueTextNow()
{
    std::uint8_t b[4] = {};
    if (const ARINC* arinc = gArinc.load(std::memory_order_acquire))
        arinc->lastWordBytes(channel_, b);
    // Four bytes in hex, all 00 while no ARINC driver is published.
    return host::format(L"%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
}

std::wstring VorIlsFrequencyItem::valueTextNow()
{
    const ArincData& d = gArincData;
    // The kHz value times 0.001 prints as MHz with two decimals, e.g. 110300 gives 110.30; a stale
    // value reads "OLD Valid VOR 110.30".
    return host::format(L"%s%s %s %.2f", arincOld(d.navFrequencyFresh.load(std::memory_order_relaxed)),
                        validText(d.navFrequencyValid.load(std::memory_order_relaxed) != 0),
                        d.navFrequencyIsIls.load(std::memory_order_relaxed) != 0 ? L"ILS" : L"VOR",
                        d.navFrequencyKhz.load(std::memory_order_relaxed) * 0.001);
}

namespace {

std::wstring arincDeviationText(std::uint32_t fresh, std::uint32_t valid, std::int32_t hundredths, const wchar_t* positive,
                                const wchar_t* negative)
{
    const wchar_t* side = hundredths > 0 ? positive : hundredths < 0 ? negative : L"Center";
    // Hundredths times 0.01 with the sign moved into the side word, e.g. -150 with Right/Left
    // gives "Valid 1.50 Left".
    return host::format(L"%s%s %.2f %s", arincOld(fresh), validText(valid != 0), std::abs(hundredths) * 0.01, side);
}

}  // namespace

std::wstring ArincLocalizerItem::valueTextNow()
{
    const ArincData& d = gArincData;
    return arincDeviationText(d.locFresh.load(std::memory_order_relaxed), d.locValid.load(std::memory_order_relaxed),
                              d.locDeviation.load(std::memory_order_relaxed), L"Right", L"Left");
}

std::wstring ArincGlideslopeItem::valueTextNow()
{
    const ArincData& d = gArincData;
    return arincDeviationText(d.gsFresh.load(std::memory_order_relaxed), d.gsValid.load(std::memory_order_relaxed),
                              d.gsDeviation.load(std::memory_order_relaxed), L"Up", L"Down");
}

std::wstring VorOmnibearingItem::valueTextNow()
{
    const ArincData& d = gArincData;
    // %06.2f pads the bearing to six characters, e.g. 5.5 prints "005.50°".
    return host::format(L"%s%s %06.2f%c", arincOld(d.vorBearingFresh.load(std::memory_order_relaxed)),
                        validText(d.vorBearingValid.load(std::memory_order_relaxed) != 0),
                        static_cast<double>(d.vorBearing.load(std::memory_order_relaxed)), L'\u00B0');
}

std::wstring DmeFrequencyItem::valueTextNow()
{
    const ArincData& d = gArincData;
    // Kind 1 is ILS, 2 MLS and any other value VOR; " Multi" is appended only while
    // dmeMultiChannel is set.
    const int kind = d.dmeKind.load(std::memory_order_relaxed);
    return host::format(L"%s%s %s %.2f%s", arincOld(d.dmeFrequencyFresh.load(std::memory_order_relaxed)),
                        validText(d.dmeFrequencyValid.load(std::memory_order_relaxed) != 0),
                        kind == 1 ? L"ILS" : kind == 2 ? L"MLS" : L"VOR",
                        d.dmeFrequencyKhz.load(std::memory_order_relaxed) * 0.001,
                        d.dmeMultiChannel.load(std::memory_order_relaxed) != 0 ? L" Multi" : L"");
}

std::wstring DmeDistanceItem::valueTextNow()
{
    const ArincData& d = gArincData;
    return host::format(L"%s%s %.3f", arincOld(d.dmeDistanceFresh.load(std::memory_order_relaxed)),
                        validText(d.dmeDistanceValid.load(std::memory_order_relaxed) != 0),
                        static_cast<double>(d.dmeDistance.load(std::memory_order_relaxed)));
}

std::wstring NavModeItem::valueTextNow()
{
    const ArincData& d = gArincData;
    const host::Tick now = host::tick();
    // A nav-mode label under 2 s old is decoded directly; otherwise bit value 1 of gpsLabelMask
    // tells whether any GPS data arrived.
    if (deviceTickFresh(now, d.gpsNavModeTick.load(std::memory_order_relaxed), kArincGuidanceFreshMs)) {
        switch (d.gpsNavMode.load(std::memory_order_relaxed)) {
        case 0: return L"Not provided";
        case 1: return L"GPS";
        case 2: return L"VOR/ILS/RNAV";
        default: return L"Invalid";
        }
    }
    return (d.gpsLabelMask.load(std::memory_order_relaxed) & 1u) == 0 ? L"No GPS data" : L"Not provided";
}

std::wstring GpsvItem::valueTextNow()
{
    const ArincData& d = gArincData;
    const std::uint32_t status = d.gpsLabelMask.load(std::memory_order_relaxed);
    // Order matters: a fresh vertical-deviation tick wins over the standby bit (value 2), which
    // wins over the GPS-present bit (value 1).
    if (deviceTickFresh(host::tick(), d.verticalDeviationTick.load(std::memory_order_relaxed), kArincGuidanceFreshMs))
        return L"Vertical data active";
    if ((status & 2u) != 0)
        return L"Vertical data standby";
    if ((status & 1u) == 0)
        return L"No GPS data";
    return L"GPS without vertical data";
}

std::wstring GnavItem::valueTextNow()
{
    const ArincData& d = gArincData;
    const std::uint32_t status = d.gpsLabelMask.load(std::memory_order_relaxed);
    // Unlike GpsvItem, missing GPS data is checked first, so with bit value 1 clear a fresh
    // roll-steering tick still shows "No GPS data".
    if ((status & 1u) == 0)
        return L"No GPS data";
    if (deviceTickFresh(host::tick(), d.rollSteeringTick.load(std::memory_order_relaxed), kArincGuidanceFreshMs))
        return L"Roll command active";
    if ((status & 4u) == 0)
        return L"GPS without roll command";
    return L"Roll command standby";
}

std::wstring TimeAndDateItem::valueTextNow()
{
    const ArincData& d = gArincData;
    const host::Tick now = host::tick();
    const host::Tick dateTick = d.dateTick.load(std::memory_order_relaxed);
    const host::Tick timeTick = d.timeTick.load(std::memory_order_relaxed);
    // Both the date and the time labels must be under 15 s old; if either is stale the line shows
    // "No data" instead of mixing an old part with a new one.
    if (!deviceTickFresh(now, dateTick, kArincTimeFreshMs) || !deviceTickFresh(now, timeTick, kArincTimeFreshMs))
        return L"No data";
    return host::format(L"%u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(d.dateYear.load(std::memory_order_relaxed)),
                        static_cast<unsigned>(d.dateMonth.load(std::memory_order_relaxed)),
                        static_cast<unsigned>(d.dateDay.load(std::memory_order_relaxed)),
                        static_cast<unsigned>(d.timeHours.load(std::memory_order_relaxed)),
                        static_cast<unsigned>(d.timeMinutes.load(std::memory_order_relaxed)),
                        static_cast<unsigned>(d.timeSeconds.load(std::memory_order_relaxed)));
}

int ArincLoopTestItem::select()
{
    // While a test runs, selecting returns 1 without asking again.
    if (worker_.running())
        return 1;
    // The item is stored with release order before the prompt is shown, so whatever answers the
    // prompt can find this item.
    gPendingConfirmItem.store(this, std::memory_order_release);
    showConfirmPrompt();
    return 1;
}

bool ArincLoopTestItem::start()
{
    // Refuses a second run while one is active, and refuses when no module port is configured.
    if (worker_.running() || gArincModulePort.load(std::memory_order_relaxed) == 0)
        return false;
    // The pauses between words go through the worker, so that leaving (the item going away) ends
    // the test at once instead of waiting out its 7.75 s.
    return worker_.start("ArincLoopTest", [](SetupWorker& worker) {
        // The driver is loaded on the worker thread; when it is absent the worker ends at once
        // without running the test.
        if (ARINC* arinc = gArinc.load(std::memory_order_acquire))
            arinc->runOutputTest([&worker](std::uint32_t ms) { return worker.pause(ms); });
    }, 1, 3);
}

std::wstring ArincLoopTestItem::valueTextNow()
{
    // Read afresh on each draw: words sent, then matches received back on channel 1 and channel 2.
    return host::format(L"T:%d Ch1:%d Ch2:%d", static_cast<int>(gArincLoopTestSent.load(std::memory_order_relaxed)),
                        static_cast<int>(gArincLoopTestMatches[0].load(std::memory_order_relaxed)),
                        static_cast<int>(gArincLoopTestMatches[1].load(std::memory_order_relaxed)));
}
