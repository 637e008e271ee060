/*
 * Builds the one-line GPS Status text and, from the knob, opens the GPS status page. Each listed
 * receiver is reported as OK, FLAGGED or FAIL from a copy of its latest navigation record, and the
 * list ends with "(page)".
 */
#include "setup_pages/gps_status_item.h"

#include "app/menus/main_menu.h"
#include "base/page_id.h"
#include "host/memory_order.h"
#include "sensors/gps_receivers.h"
#include "settings/port_settings.h"

namespace {

// A record older than this many milliseconds makes its receiver read FAIL, whatever its valid flag
// says.
constexpr std::uint32_t kGpsStatusFreshMs = 10000;

// "GPS1:OK ", "GPS1:FLAGGED " or "GPS1:FAIL ".
std::wstring gpsStatusPart(const wchar_t* name, const GpsNavRecord* record, host::Tick now)
{
    // Both the age check and the valid check use this one copy.
    const GpsNavRecord nav = copyGpsNav(record);
    std::wstring text = name;
    if (host::isWithin(now, nav.tick, kGpsStatusFreshMs))
        text += nav.valid ? L"OK" : L"FLAGGED";
    else
        text += L"FAIL";
    return text + L" ";
}

bool gpsListed(int receiver, int assignment)
{
    const GpsReceiver* gps = gGpsReceivers[receiver];
    // A receiver without a read port is still listed when the ADS-B assignment equals its
    // one-based number; for example, assignment 2 lists GPS2.
    return (gps != nullptr && gps->hasReadPort()) || assignment == receiver + 1;
}

}  // namespace

std::wstring GpsStatusItem::statusLine(host::Tick now)
{
    const int assignment = gAdsbGpsAssignment.load(kRelaxed);
    std::wstring line;
    if (gpsListed(0, assignment))
        line += gpsStatusPart(L"GPS1:", &gGps1Nav, now);
    if (gpsListed(1, assignment))
        line += gpsStatusPart(L"GPS2:", &gGps2Nav, now);
    // With neither receiver listed, the line is just "(page)".
    return line + L"(page)";
}

void GpsStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, statusLine(host::tick()));
}

void GpsStatusItem::increment()
{
    setCurrentPage(PageId::GpsStatus);
    showPageMenu();
}

int GpsStatusItem::select()
{
    // Selecting the item acts like turning the knob up.
    increment();
    return 1;
}
