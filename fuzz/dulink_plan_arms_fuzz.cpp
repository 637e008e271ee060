// The display link's receive arms for flight plans (0x0A), user waypoints (0x0D), edits (0x0E),
// engine data (0x0F), the detector's traffic (0x12) and GTX 330 traffic (0x14), through
// DULink::handleMessage, over runs of arbitrary
// messages from units 1 to 3 to unit 4, with the plan store loaded and plan sharing on; every
// few messages the UI thread's applyReceivedPlans installs what waits. A received set saves the
// plans on a thread of its own (savePlansInBackground); the input waits for every save it started
// to end.
//
// Input: a run of messages, each [selector, length high, length low, bytes...]: the selector's
// low three bits pick the type, the next two the source unit; the length is cut to the input and to
// 1500 bytes. Checked: the installed plans hold terminated identifiers and descriptions, no chain
// is longer than the items a message run can carry, the user waypoint table holds terminated
// identifiers, a detector copy never shows an alert level above 2, and a GTX 330 copy never holds
// more than 32 targets; when the input is done no save it started is still running.
// fuzz-max-len: 8192

#include "fuzz_support.h"

#include "dulink/du_link.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "settings/ahrs_settings.h"
#include "settings/port_settings.h"

#include "host/time.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint8_t kPlanArmTypes[8] = {0x0A, 0x0D, 0x0E, 0x12, 0x0F, 0x14, 0x0A, 0x0D};

void checkPlanStore(std::size_t maxNodes)
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    auto chainOk = [&](const PlanWaypoint* w) {
        std::size_t n = 0;
        for (; w; w = w->next, ++n) {
            FUZZ_CHECK(n <= maxNodes);
            FUZZ_CHECK(std::memchr(w->ident, 0, sizeof w->ident) != nullptr);
            FUZZ_CHECK(std::memchr(w->description, 0, sizeof w->description) != nullptr);
        }
    };
    chainOk(gActivePlanHead);
    chainOk(gDirectToHistory ? gDirectToHistory : nullptr);
    for (const SavedPlan& p : gSavedPlans) {
        chainOk(p.head);
        FUZZ_CHECK(std::memchr(p.name, 0, sizeof p.name) != nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static host::ManualClock clock(90000);
    const fuzz::InputThreads saves;
    gPlansLoaded.store(1);
    gShareInternalFlightPlan.store(1);
    gInterDisplayLinkId.store(4);
    DULink link;
    gInterDisplayLinkId.store(0);

    std::size_t at = 0;
    std::size_t total = 0;
    std::vector<std::uint8_t> message;
    int turn = 0;
    while (at + 3 <= size) {
        const std::uint8_t selector = data[at];
        std::size_t length = static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min({length, size - at, kLinkMaxMessage - kLinkHeaderSize});
        message.assign({static_cast<std::uint8_t>(1 + ((selector >> 3) & 3) % 3), 0xFF, 10, kPlanArmTypes[selector & 7]});
        message.insert(message.end(), data + at, data + at + length);
        at += length;
        total += message.size();
        clock.advance(50);
        link.handleMessage(message.data(), message.size());
        const LinkZaonCopy zaon = link.deviceCopies().zaon();
        for (const LinkZaonTarget& t : zaon.targets) FUZZ_CHECK(t.alert <= 2);
        FUZZ_CHECK(link.deviceCopies().gtx330().count <= kLinkGtxTargets);
        if (++turn % 4 == 0) link.applyReceivedPlans();
    }
    link.applyReceivedPlans();
    // A waypoint item is at least 22 bytes; the pseudo-waypoints add one per slot.
    checkPlanStore(total / 22 + 2);
    {
        std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
        for (const auto& w : gUserWaypoints.entries) {
            FUZZ_CHECK(std::memchr(w->ident, 0, sizeof w->ident) != nullptr);
            FUZZ_CHECK(std::memchr(w->referenceIdent, 0, sizeof w->referenceIdent) != nullptr);
        }
    }
    {
        std::lock_guard<host::Mutex> lock(gPlanMutex);
        emptyPlanStore();
        clearDirectToTarget();
    }
    clearUserWaypoints();
    saves.waitForEnd();
    FUZZ_CHECK(runningPlanSaves() == 0);
    return 0;
}
