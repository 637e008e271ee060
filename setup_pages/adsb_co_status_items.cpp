#include "setup_pages/adsb_co_status_items.h"

#include "dulink/du_link.h"
#include "host/format.h"
#include "host/time.h"
#include "io/co_guardian_link.h"
#include "settings/general_setup_settings.h"
#include "traffic_wx/adsb.h"
#include "traffic_wx/nexrad_store.h"
#include "traffic_wx/notam_store.h"

// Only 0 is treated as sensor 1; any other value is clamped to sensor 2 by the readers below.
std::atomic<int> gCoSensorIndex{0};

namespace {

// Each word is loaded on its own, so sums and groups of counters on one line may mix values from
// different moments.
std::uint32_t adsbWord(const std::atomic<std::uint32_t>& w) { return w.load(std::memory_order_relaxed); }

bool adsbHeartbeatFresh(const ADSB& a)
{
    const host::Tick last = a.lastHeartbeat.load(std::memory_order_relaxed);
    // A tick of 0 means no heartbeat has arrived yet; otherwise the heartbeat must be younger than
    // kHeartbeatFreshMs (10000 ms).
    return last != 0 && host::ageMs(host::tick(), last) < AdsbStatusItem::kHeartbeatFreshMs;
}

}  // namespace

// ---- ADS-B -----------------------------------------------------------------------------------

std::wstring adsbHeartbeatStatusText(std::uint32_t status)
{
    // Checks run in priority order, so a word with both 0x40 and 0x08 set reads "Maintenance
    // required". A word without 0x100 never reaches "OK" or "Acquiring GPS".
    if (status & 0x40) return L"Maintenance required";
    if (status & 0x08) return L"Battery voltage low";
    if (!(status & 0x100)) return L"Time not available";
    if (status & 0x80) return L"OK";
    if (status & 0x01) return L"Acquiring GPS";
    return L"Not ready";
}

std::wstring AdsbStatusItem::text()
{
    const ADSB* a = gAdsb;
    if (a == nullptr) return L"";
    switch (index_) {
    case 0:
        return adsbHeartbeatStatusText(adsbWord(a->heartbeatStatus));
    case 1: {
        const std::int32_t t = a->heartbeatTime.load(std::memory_order_relaxed);
        // A negative time means none is known, so the line is blank.
        if (t < 0) return L"";
        const auto s = static_cast<std::uint32_t>(t);
        // The value is taken as seconds of the day; for example, 45296 gives 45296/3600 = 12, 754
        // % 60 = 34 and 45296 % 60 = 56, so "12:34:56 UTC".
        return host::format(L"%02u:%02u:%02u UTC", s / 3600u, s / 60u % 60u, s % 60u);
    }
    case 2:
        return host::format(L"%u", adsbWord(gGdl90FramesOk));
    case 3:
        return host::format(L"F %u CRC %u", adsbWord(gGdl90FramingErrors), adsbWord(gGdl90CrcErrors));
    case 4:
        return host::format(L"HB %u B+L %u Up %u", adsbWord(a->heartbeatCount), adsbWord(a->reportTotal),
                            adsbWord(a->uplinkTotal));
    case 5:
        return host::format(L"%u", adsbWord(gNexradBlockCount));
    case 6:
        return host::format(L"%u", static_cast<unsigned>(a->metarCount()));
    case 7:
        return host::format(L"%u", static_cast<unsigned>(a->tafCount()));
    case 8:
        return host::format(L"TA %u B+L %u Up %u ES %u", adsbWord(a->trafficReportCount),
                            adsbWord(a->basicReportCount) + adsbWord(a->longReportCount), adsbWord(a->uplinkCount),
                            adsbWord(a->raw1090Count));
    case 9:
        return host::format(L"Own %u Other %u", adsbWord(a->ownshipCount), adsbWord(a->reportCount));
    case 15:
        return host::format(L"%u", static_cast<unsigned>(countNotams()));
    default:
        return L"";
    }
}

bool AdsbStatusItem::isEnabled()
{
    // Only the status and time lines depend on the heartbeat; every other line stays enabled.
    if (index_ != 0 && index_ != 1) return true;
    const ADSB* a = gAdsb;
    if (a == nullptr || !adsbHeartbeatFresh(*a)) return false;
    // The time line also needs bit 0x100, the same bit whose absence makes the status read "Time
    // not available".
    return index_ == 0 || (adsbWord(a->heartbeatStatus) & 0x100) != 0;
}

// ---- CO Guardian -----------------------------------------------------------------------------

std::wstring CoGuardianStatusItem::text()
{
    const CoGuardianLink* co = gCoGuardianLink;
    if (co == nullptr) return L"";
    const host::Tick now = host::tick();
    switch (index_) {
    case 0: {
        if (!co->coFresh(now)) return L"No Communication";
        // The state is chosen in the order FAIL, ALARM, PRS, OK, so a failed unit that is also
        // alarming shows FAIL.
        const wchar_t* state = co->coUnitFailed.load(std::memory_order_relaxed) ? L"FAIL"
                               : co->coAlarm.load(std::memory_order_relaxed)    ? L"ALARM"
                               : co->cabinPressureAlarm.load(std::memory_order_relaxed) ? L"PRS"
                                                                                         : L"OK";
        return host::format(L"%s %uppm %dft %d\u00B0C", state, co->coPpm.load(std::memory_order_relaxed),
                            co->cabinAltitudeFt.load(std::memory_order_relaxed),
                            co->temperatureC[0].load(std::memory_order_relaxed));
    }
    case 1:
        return host::format(L"%03u", co->model.load(std::memory_order_relaxed));
    case 2:
        return host::format(L"%06u", co->serialNumber.load(std::memory_order_relaxed));
    case 3:
        return host::format(L"%u.%02u", unsigned{co->versionMajor.load(std::memory_order_relaxed)},
                            unsigned{co->versionMinor.load(std::memory_order_relaxed)});
    default:
        return L"";
    }
}

bool CoGuardianStatusItem::isEnabled()
{
    const CoGuardianLink* co = gCoGuardianLink;
    if (co == nullptr) return false;
    const host::Tick now = host::tick();
    switch (index_) {
    case 1:
    case 2: return co->identityValid(now);
    case 3: return co->versionValid(now);
    default: return true;
    }
}

std::wstring LifeGuardianStatusItem::text()
{
    const CoGuardianLink* co = gCoGuardianLink;
    if (co == nullptr) return L"";
    // Clamps the shared index to 0 or 1 so that it can index the two-entry per-sensor arrays.
    const int s = gCoSensorIndex.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    auto word = [&](const std::atomic<std::uint32_t>* w) { return w[s].load(std::memory_order_relaxed); };
    switch (index_) {
    case 0:
        // Shows the sensor number counting from 1 and a four-digit PID, for example "2, 0042".
        return host::format(L"%u, %04u", unsigned(s + 1), word(co->lgPid));
    case 1:
        // The status is chosen in the order FAIL, ALARM, Reminder, OK.
        if (word(co->lgSystemFailed) || word(co->lgSensorFailed)) return L"FAIL";
        if (word(co->lgAlarm)) return L"ALARM";
        if (word(co->lgReminder)) return L"Reminder";
        return L"OK";
    case 2:
        return word(co->lgFingerDetected) ? L"Yes" : L"No";
    case 3:
        return host::format(L"%u", word(co->lgHeartRate));
    case 4:
        return host::format(L"%u%%", word(co->lgBloodOxygen));
    default:
        return L"";
    }
}

bool LifeGuardianStatusItem::isEnabled()
{
    if (index_ == 0) return true;
    const CoGuardianLink* co = gCoGuardianLink;
    if (co == nullptr) return false;
    const int s = gCoSensorIndex.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    // Sensor 2 stays disabled while gLifeGuardianSensor2 is 0, even if data for it is fresh.
    if (s == 1 && gLifeGuardianSensor2.load(std::memory_order_relaxed) == 0) return false;
    return co->unitFresh(s + 1, host::tick());
}

bool LifeGuardianStatusItem::isHidden()
{
    const CoGuardianLink* co = gCoGuardianLink;
    if (co == nullptr || !co->hasReader()) return true;
    // Both ticks at 0 means neither sensor has ever reported.
    return co->lgTick[0].load(std::memory_order_acquire) == 0 && co->lgTick[1].load(std::memory_order_acquire) == 0;
}

void LifeGuardianStatusItem::increment()
{
    // Stores absolute values rather than stepping, so repeated turns in one direction stay on the
    // same sensor.
    if (index_ == 0) gCoSensorIndex.store(1, std::memory_order_relaxed);
}

void LifeGuardianStatusItem::decrement()
{
    if (index_ == 0) gCoSensorIndex.store(0, std::memory_order_relaxed);
}

void TestResetItem::start()
{
    if (CoGuardianLink* co = gCoGuardianLink) co->requestReset();
    // The other displays are told only when a DU link exists; the reset request itself does not
    // depend on the link.
    if (DULink* link = gDULink.load(std::memory_order_acquire)) link->markCoGuardianDirty(1);
}

bool TestResetItem::isHidden()
{
    const CoGuardianLink* co = gCoGuardianLink;
    return co == nullptr || !co->hasWriter();
}

void TestResetItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    // Shows a prompt in place of a value, because the line is an action.
    drawValueText(dc, valueRect, L"(Change to test/reset)");
}
