// Plan.dat and WP.dat reading: the input is Plan.dat, or Plan.dat, the marker "\0WP\0" and WP.dat,
// written into a temporary unit root and read as at start-up (no database).
// Checked: the store's chains are well linked (previous and next agree, the active waypoint and
// the arrival target are nodes of the active plan or none), texts are terminated and within their
// sizes, positions are positions; the user waypoint table holds unique, non-empty identifiers of
// at most 5 characters. And what was read, once written and read back, reads back the same again.
// fuzz-max-len: 16384

#include "fuzz_support.h"

#include "base/storage_volumes.h"
#include "plan/flight_plan_files.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

void checkNode(const PlanWaypoint& n)
{
    FUZZ_CHECK(std::memchr(n.ident, '\0', sizeof n.ident) != nullptr);
    FUZZ_CHECK(std::memchr(n.description, '\0', sizeof n.description) != nullptr);
    FUZZ_CHECK(std::isfinite(n.lat) && std::fabs(n.lat) <= 90.0f);
    FUZZ_CHECK(std::isfinite(n.lon) && std::fabs(n.lon) <= 180.0f);
}

// Checks the chain from head (forward links and back links agree) and returns its text.
std::string chainText(const PlanWaypoint* head, const PlanWaypoint* tail = nullptr)
{
    std::string s;
    const PlanWaypoint* previous = nullptr;
    int n = 0;
    for (const PlanWaypoint* node = head; node; node = node->next) {
        FUZZ_CHECK(++n < 100000);
        FUZZ_CHECK(node->previous == previous);
        checkNode(*node);
        char buf[200];
        std::snprintf(buf, sizeof buf, "[%s|%s|%a|%a|%d|%d]", node->ident, node->description, node->lat, node->lon,
                      node->kind, node->valid);
        s += buf;
        previous = node;
    }
    if (tail || head) FUZZ_CHECK(previous == tail || tail == nullptr);
    return s;
}

bool inChain(const PlanWaypoint* head, const PlanWaypoint* node)
{
    for (; head; head = head->next)
        if (head == node) return true;
    return false;
}

std::string storeText()
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    FUZZ_CHECK(gPlanMode >= 0 && gPlanMode <= 2);
    std::string s = std::to_string(gPlanMode);
    char buf[200];
    std::snprintf(buf, sizeof buf, " %d %a %a %d %a %a ", gDirectToOrigin.valid, gDirectToOrigin.lat, gDirectToOrigin.lon,
                  gActivePlanOrigin.valid, gActivePlanOrigin.lat, gActivePlanOrigin.lon);
    s += buf;
    FUZZ_CHECK(gDirectToWaypoint.previous == nullptr && gDirectToWaypoint.next == nullptr);
    if (gDirectToWaypoint.valid) s += chainText(&gDirectToWaypoint);
    FUZZ_CHECK(!gDirectToHistory || gDirectToHistory->next == nullptr);
    const PlanWaypoint* oldest = gDirectToHistory;
    while (oldest && oldest->previous) oldest = oldest->previous;
    s += "|h" + chainText(oldest, gDirectToHistory);
    s += "|p" + chainText(gActivePlanHead, gActivePlanTail);
    FUZZ_CHECK(!gActivePlanWaypoint || inChain(gActivePlanHead, gActivePlanWaypoint));
    FUZZ_CHECK(!gArrivalTarget || inChain(gActivePlanHead, gArrivalTarget));
    if (gActivePlanWaypoint) s += "|a" + std::string(gActivePlanWaypoint->ident);
    for (const SavedPlan& plan : gSavedPlans) {
        FUZZ_CHECK(std::memchr(plan.name, '\0', sizeof plan.name) != nullptr);
        s += "|s" + std::string(plan.name) + ":" + chainText(plan.head);
    }
    return s;
}

std::string tableText()
{
    std::lock_guard<host::Mutex> lock(gUserWaypoints.mutex);
    std::string s;
    for (int i = 0; i < gUserWaypoints.count(); ++i) {
        const UserWaypoint& w = *gUserWaypoints.entries[static_cast<std::size_t>(i)];
        const std::size_t length = strnlen(w.ident, sizeof w.ident);
        FUZZ_CHECK(length >= 1 && length <= 5);
        FUZZ_CHECK(strnlen(w.referenceIdent, sizeof w.referenceIdent) <= 5);
        for (int j = 0; j < i; ++j) FUZZ_CHECK(std::strcmp(gUserWaypoints.entries[static_cast<std::size_t>(j)]->ident, w.ident) != 0);
        char buf[200];
        std::snprintf(buf, sizeof buf, "[%s|%a|%a|%d|%d|%d|%s|%d|%d]", w.ident, w.latitude, w.longitude, w.elevation,
                      w.hasReference, w.magneticBearing, w.referenceIdent, w.range, w.bearing);
        s += buf;
    }
    return s;
}

void clearStore()
{
    std::lock_guard<host::Mutex> lock(gPlanMutex);
    emptyPlanStore();
    clearDirectToTarget();
    gDirectToOrigin = PlanOrigin{};
    gActivePlanOrigin = PlanOrigin{};
    gPlanMode = kPlanModePlan;
}

// Writes both files and reads them back into an emptied store and table.
void writeAndRead()
{
    savePlans();
    saveUserWaypoints();
    clearStore();
    clearUserWaypoints();
    closeFlightPlanFiles();
    initFlightPlanFiles();
    loadUserWaypoints();
    loadFlightPlans();
}

}  // namespace

constexpr std::initializer_list<const char*> kFiles = {"Plan.dat", "Plan.bak", "WP.dat", "WP.bak"};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool started = false;
    if (!started) {
        fuzz::unitRoot();
        gStorageCardPresent = 0;
        fuzz::forgetDamagedFiles(kFiles);
        started = true;
    }
    static const std::uint8_t kMarker[] = {0, 'W', 'P', 0};
    const std::uint8_t* end = data + size;
    const std::uint8_t* split = std::search(data, end, kMarker, kMarker + sizeof kMarker);
    fuzz::removeFlashFile("Plan.bak");
    fuzz::removeFlashFile("WP.bak");
    fuzz::putFlashFile("Plan.dat", {data, static_cast<std::size_t>(split - data)});
    if (split != end)
        fuzz::putFlashFile("WP.dat", {split + sizeof kMarker, static_cast<std::size_t>(end - split - sizeof kMarker)});
    else
        fuzz::removeFlashFile("WP.dat");

    clearStore();
    clearUserWaypoints();
    closeFlightPlanFiles();
    initFlightPlanFiles();
    loadUserWaypoints();
    loadFlightPlans();
    storeText();
    tableText();

    writeAndRead();
    const std::string store = storeText();
    const std::string table = tableText();
    writeAndRead();
    FUZZ_CHECK(storeText() == store);
    FUZZ_CHECK(tableText() == table);
    // The next input starts from nothing; emptied here, the input frees what it allocated and the
    // fuzzer has no cause to look for a leak.
    clearStore();
    clearUserWaypoints();
    fuzz::forgetDamagedFiles(kFiles);
    return 0;
}
