// The servo lines of the STATUS window.

#include "pfd/servo_link.h"

#include "menus/status_window.h"
#include "settings/autopilot_servo_settings.h"

#include "host/format.h"

// Maps a disengage reason code to the words shown after "Disengaged by". Any code not listed here
// gives "Unknown".
const wchar_t* servoDisengageReasonText(int reason)
{
    switch (reason) {
    case kDisengageMenu: return L"Menu";
    case kDisengageToggleButton: return L"Engage Toggle Button";
    case kDisengageButton: return L"Disengage Button";
    case kDisengageHardwareFault: return L"Hardware Fault";
    case kDisengageReportingNotEngaged: return L"Reporting Not Engaged";
    case kDisengageSerialTimeout: return L"Serial Timeout";
    case kDisengageBootload: return L"Bootload";
    default: return L"Unknown";
    }
}

namespace {

// Adds a STATUS line for each condition that holds for this servo. The checks are independent, so
// one servo can add several lines at once.
void addOneServoStatus(const ServoLink& link, int servo, const wchar_t* name)
{
    if (!link.heardRecently(servo)) addStatusMessage(host::format(L"No %s Servo Communication", name));
    // Only a count of exactly 3 adds this line; counts above or below 3 add nothing.
    if (link.needsSoftwareCount(servo) == 3) addStatusMessage(host::format(L"%s Servo Needs Software", name));
    if (gServoDirection[servo].load(std::memory_order_relaxed) == 0)
        addStatusMessage(host::format(L"%s Servo Direction Not Set", name));
    const std::uint32_t faults = link.commFaults(servo);
    const std::uint32_t checksums = link.checksumErrors(servo);
    if (faults != 0 || checksums != 0)
        addStatusMessage(host::format(L"%s Servo Comm Faults: %u, %u", name, faults, checksums));
    if (link.hardwareFaultLatched(servo))
        addStatusMessage(host::format(L"%s Servo Hardware Fault - Unable to Disengage", name));
    // The engaged line and the reason line exclude each other. A reason is shown only while the
    // servo is disengaged and the reason is not kDisengageNone.
    if (link.isEngaged(servo)) {
        addStatusMessage(host::format(L"%s Servo Engaged", name));
    } else if (const int reason = link.disengageReason(servo); reason != kDisengageNone) {
        addStatusMessage(host::format(L"%s Servo Disengaged by %s", name, servoDisengageReasonText(reason)));
    }
    const int limit = link.adaptiveTorqueLimit(servo);
    // The line appears only when the adaptive limit is below the configured setting. For example,
    // a limit of 40 against a setting of 60 shows "Torque limited to 40".
    if (limit < servoTorqueSetting(servo))
        addStatusMessage(host::format(L"%s Servo Torque limited to %u", name, static_cast<unsigned>(limit)));
}

}  // namespace

void addServoStatusMessages()
{
    const ServoLink* link = gServoLink.load(std::memory_order_acquire);
    // Without a published link, no servo lines are added at all.
    if (!link) return;
    // Roll lines always come before Pitch lines.
    addOneServoStatus(*link, kServoRoll, L"Roll");
    addOneServoStatus(*link, kServoPitch, L"Pitch");
}
