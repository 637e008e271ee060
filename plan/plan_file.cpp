/*
 * Reads and writes the flight-plan store as a line-based text file inside a checked file set. The
 * file holds a version line, then a mode line (version 2 and up), then blocks each closed by a "."
 * line: block -1 for direct-to (origin, history, target), block 0 for the active plan (with an
 * origin line in version 3 and an "ACTIVE" line after the active waypoint), then the saved plans,
 * each optionally headed by a quoted name line; "CHECK…" trailer lines end it. Reading verifies
 * the file, empties the store and builds each block in a BlockChain that installBlock hands to the
 * store. Writing takes gPlanFileMutex, then gPlanMutex only around the store part, inside a
 * guarded region.
 */
#include "plan/plan_file.h"

#include "base/demo_mode.h"
#include "base/persist/checked_file_set.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/numbers.h"
#include "navdb/ident_lookup.h"
#include "navdb/nav_record.h"
#include "plan/plan_store.h"
#include "settings/checked_store_file.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

namespace {

// Files of versions 1 to this are read; this version is always written.
constexpr int kPlanFileVersion = 3;
constexpr int kWriteRegionFirst = 2850;
constexpr int kWriteRegionLast = 2918;
// At most this many direct-to history waypoints are written, the newest ones.
constexpr int kHistoryWritten = 25;
// A database record of the same identifier within this distance in nautical miles replaces the
// file's own data for a waypoint.
constexpr float kFileMatchNm = 1.0f;

bool startsWith(const char* line, std::string_view prefix)
{
    // Compares only the prefix's length, so true whenever line begins with prefix.
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// Cuts the line at its first CR or LF.
void cutLineEnd(char* line) { line[std::strcspn(line, "\r\n")] = '\0'; }

bool positionInRange(double lat, double lon)
{
    // Rejects NaN and infinity as well as values out of range.
    return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90.0 && std::fabs(lon) <= 180.0;
}

// A waypoint line split into its fields; false when it has no identifier, fewer than four tabs or a
// position that is no position.
struct WaypointLine {
    char ident[6] = {};
    float lat = 0.0f;
    float lon = 0.0f;
    char description[64] = {};
};

enum class LineParse { Waypoint, Skipped, EmptyIdent };

// Fields are identifier, a number that is not read, latitude, longitude and description, split at
// the first four tabs; "ABC\t-1\t40.5\t-73.2\tX" gives ident ABC at 40.5/-73.2. The identifier is
// cut to five characters and the description to 63, both buffers being zeroed first so they stay
// terminated.
LineParse parseWaypointLine(char* line, WaypointLine& out)
{
    cutLineEnd(line);
    const char* tabs[4] = {};
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        p = std::strchr(p, '\t');
        if (!p) return LineParse::Skipped;
        tabs[i] = p++;
    }
    const std::size_t identLength = static_cast<std::size_t>(tabs[0] - line);
    if (identLength == 0) return LineParse::EmptyIdent;
    std::memcpy(out.ident, line, identLength < 5 ? identLength : 5);
    const double lat = host::parseDouble(std::string_view(tabs[1] + 1, static_cast<std::size_t>(tabs[2] - tabs[1] - 1))).value;
    const double lon = host::parseDouble(std::string_view(tabs[2] + 1, static_cast<std::size_t>(tabs[3] - tabs[2] - 1))).value;
    if (!positionInRange(lat, lon)) return LineParse::Skipped;
    out.lat = static_cast<float>(lat);
    out.lon = static_cast<float>(lon);
    std::strncpy(out.description, tabs[3] + 1, sizeof out.description - 1);
    return LineParse::Waypoint;
}

// A node for a waypoint line: the database record of that identifier within 1.0 nm fills it; else it
// keeps the line's identifier, position and description. Null when it cannot be allocated.
PlanWaypoint* nodeFromLine(const WaypointLine& line)
{
    // Allocation failure returns null rather than throwing; the reader then drops that line.
    auto* node = new (std::nothrow) PlanWaypoint;
    if (!node) return nullptr;
    NavRecord* record = nullptr;
    if (findNearestRecordByIdent(record, line.ident, line.lat, line.lon, kFileMatchNm) && record) {
        node->setNavRecord(record);
        record->release();
        node->fillFromRecord();
    }
    // Also covers a found record that did not leave the node valid: the line's own data is used
    // with kind 0.
    if (!node->valid) {
        node->setNavRecord(nullptr);
        node->setIdent(line.ident);
        node->lat = line.lat;
        node->lon = line.lon;
        node->setDescription(line.description);
        node->kind = 0;
        node->valid = 1;
    }
    return node;
}

// The chain of the block being read.
struct BlockChain {
    PlanWaypoint* head = nullptr;
    PlanWaypoint* tail = nullptr;
    int count = 0;
    // Block -1: its last waypoint line had no identifier (the target that was not valid).
    bool targetMissing = false;

    // Keeps the chain doubly linked; appending clears targetMissing, so only an empty-identifier
    // line that comes last in the block leaves it set.
    void append(PlanWaypoint* node)
    {
        node->previous = tail;
        node->next = nullptr;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        targetMissing = false;
    }
};

void setOriginFrom(PlanOrigin& origin, float lat, float lon)
{
    origin.lat = lat;
    origin.lon = lon;
    // 0.0/0.0 counts as no origin, matching writeOriginLine's zeros for an origin that is not
    // valid.
    origin.valid = (lat != 0.0f || lon != 0.0f) ? 1 : 0;
}

// Block -1: [origin, history oldest first, target]. A block ended by a line without an identifier
// (the writer's line for a target that was not valid) has no target: its nodes are the origin and
// the history.
void installDirectToBlock(BlockChain& block)
{
    clearDirectToTarget();
    gDirectToOrigin.valid = 0;
    // Normal block of three or more: head is the origin, tail the target, the nodes between are
    // the history with target->previous the newest. With a missing target the tail itself is the
    // newest history.
    PlanWaypoint* target = block.targetMissing ? nullptr : block.tail;
    PlanWaypoint* history = block.targetMissing ? block.tail : (target ? target->previous : nullptr);
    PlanWaypoint* origin = nullptr;
    // One node with a target is the target alone, no origin; one node with a missing target is the
    // origin alone.
    if (block.targetMissing ? block.count >= 1 : block.count >= 2) origin = block.head;

    if (target) {
        // The target is copied into the fixed gDirectToWaypoint and its chain node deleted.
        gDirectToWaypoint.assign(*target);
        gDirectToWaypoint.previous = nullptr;
        gDirectToWaypoint.next = nullptr;
        delete target;
    }
    if (history) history->next = nullptr;
    if (origin) {
        setOriginFrom(gDirectToOrigin, origin->lat, origin->lon);
        // With only the origin read, the history pointer points at the origin, which is about to
        // be deleted, so it is cleared.
        if (history == origin) history = nullptr;
        if (origin->next) origin->next->previous = nullptr;
        delete origin;
    }
    // gDirectToHistory points at the newest entry; writeStore walks previous from there.
    gDirectToHistory = history;
    block = BlockChain{};
}

// Installs the block just read into the store.
void installBlock(int number, BlockChain& block)
{
    if (number == -1) {
        installDirectToBlock(block);
        return;
    }
    if (number == 0) {
        gActivePlanHead = block.head;
        gActivePlanTail = block.tail;
    } else if (number >= 1 && number <= kSavedPlanCount) {
        gSavedPlans[number - 1].head = block.head;
    } else {
        freePlanChain(block.head);
    }
    // Reset so the next block starts empty.
    block = BlockChain{};
}

bool writeWaypointLine(CheckedFileSet& files, const PlanWaypoint& node)
{
    // The unused number field is always -1; positions print with six decimals.
    return files.printf("%s\t%d\t%f\t%f\t%s\n", node.ident, -1, static_cast<double>(node.lat),
                        static_cast<double>(node.lon), node.description);
}

bool writeOriginLine(CheckedFileSet& files, const PlanOrigin& origin)
{
    const double lat = origin.valid ? origin.lat : 0.0;
    const double lon = origin.valid ? origin.lon : 0.0;
    // Origin lines carry ident "000"; an origin that is not valid is written as 0.0/0.0.
    return files.printf("%s\t%d\t%f\t%f\t%s\n", "000", -1, lat, lon, "");
}

bool writeChain(CheckedFileSet& files, const PlanWaypoint* head, const PlanWaypoint* active)
{
    bool ok = true;
    for (const PlanWaypoint* node = head; node && ok; node = node->next) {
        // Nodes that are not valid are not written; ACTIVE follows the active node so the reader
        // marks the chain's tail at that point.
        if (!node->valid) continue;
        ok = writeWaypointLine(files, *node);
        if (ok && node == active) ok = files.printf("ACTIVE\n");
    }
    return ok;
}

// Mode line and blocks -1 to 25; the caller holds gPlanMutex.
bool writeStore(CheckedFileSet& files)
{
    const char* mode = gPlanMode == kPlanModePlan ? "PLAN" : gPlanMode == kPlanModeDirect ? "DIRECT" : "INACTIVE";
    bool ok = files.printf("%s\n", mode);

    ok = ok && writeOriginLine(files, gDirectToOrigin);
    const PlanWaypoint* oldest = gDirectToHistory;
    // Walks back at most 24 steps from the newest entry so the loop below writes at most 25,
    // oldest first, stopping at the newest.
    for (int steps = 0; oldest && oldest->previous && steps < kHistoryWritten - 1; ++steps) oldest = oldest->previous;
    for (const PlanWaypoint* node = gDirectToHistory ? oldest : nullptr; node && ok; node = node->next) {
        if (node->valid) ok = writeWaypointLine(files, *node);
        if (node == gDirectToHistory) break;
    }
    // The target line is written even when not valid; an empty identifier then makes the reader
    // treat the block as having no target.
    ok = ok && writeWaypointLine(files, gDirectToWaypoint);
    ok = ok && files.printf(".\n");

    ok = ok && writeOriginLine(files, gActivePlanOrigin);
    ok = ok && writeChain(files, gActivePlanHead, gActivePlanWaypoint);
    ok = ok && files.printf(".\n");

    for (const SavedPlan& plan : gSavedPlans) {
        // A quoted line before a saved chain carries its name; unnamed plans get none.
        if (ok && plan.name[0] != '\0') ok = files.printf("\"%s\n", plan.name);
        ok = ok && writeChain(files, plan.head, nullptr);
        ok = ok && files.printf(".\n");
    }
    return ok;
}

}  // namespace

bool verifyPlanFile(CheckedFileSet& files, std::uint32_t* update)
{
    return CheckedStoreFile::verifyFile(files, "PLAN", update);
}

bool readPlanFile(CheckedFileSet* files, int rank)
{
    if (!files) return false;
    // The file mutex is taken before gPlanMutex, the same order writePlanFile uses.
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    if (!files->openRead(rank)) return false;
    if (!verifyPlanFile(*files, nullptr)) {
        files->close();
        return false;
    }
    // Back to the start after verification so the version line is read first.
    files->rewind();
    char line[CheckedStoreFile::kLineSize];
    const bool haveVersion = files->readLine(line, sizeof line);
    const host::Parsed<std::int32_t> version = host::parseInt32(line);
    if (!haveVersion || !version.found() || version.value < 1 || version.value > kPlanFileVersion) {
        files->close();
        return false;
    }

    std::lock_guard<host::Mutex> planLock(gPlanMutex);
    emptyPlanStore();
    int block = 0;
    // From version 2 a mode line follows and the direct-to block -1 comes first; version 1 starts
    // at block 0. Any mode text other than DIRECT or INACTIVE means plan mode.
    if (version.value >= 2) {
        if (files->readLine(line, sizeof line)) {
            cutLineEnd(line);
            gPlanMode = std::strcmp(line, "DIRECT") == 0     ? kPlanModeDirect
                        : std::strcmp(line, "INACTIVE") == 0 ? kPlanModeInactive
                                                             : kPlanModePlan;
        }
        block = -1;
    }
    // Versions before 3 have no active-plan origin line.
    if (version.value < 3) gActivePlanOrigin.valid = 0;

    bool reachedActivePlan = block >= 0;
    bool originRead = false;
    BlockChain chain;
    // Stops after the last saved block or at the first "CHECK" trailer line.
    while (block <= kSavedPlanCount && files->readLine(line, sizeof line)) {
        if (startsWith(line, "CHECK")) break;
        if (block >= 1 && line[0] == '"') {
            cutLineEnd(line);
            char* name = gSavedPlans[block - 1].name;
            std::strncpy(name, line + 1, kPlanNameLength);
            name[kPlanNameLength] = '\0';
            continue;
        }
        // Only tab-containing lines are waypoint lines; "." and "ACTIVE" have none.
        if (std::strchr(line, '\t')) {
            WaypointLine w;
            const LineParse parsed = parseWaypointLine(line, w);
            if (parsed == LineParse::EmptyIdent && block == -1) chain.targetMissing = true;
            if (parsed != LineParse::Waypoint) continue;
            // In a version-3 file the first waypoint line of block 0 is the active plan's origin,
            // not a waypoint.
            if (version.value == kPlanFileVersion && block == 0 && !originRead) {
                originRead = true;
                setOriginFrom(gActivePlanOrigin, w.lat, w.lon);
                continue;
            }
            if (PlanWaypoint* node = nodeFromLine(w)) chain.append(node);
            continue;
        }
        cutLineEnd(line);
        if (std::strcmp(line, ".") == 0) {
            installBlock(block, chain);
            ++block;
            reachedActivePlan = reachedActivePlan || block >= 0;
        } else if (std::strcmp(line, "ACTIVE") == 0 && block == 0) {
            gActivePlanWaypoint = chain.tail;
        }
    }
    // A block still open at the trailer counts as closed (a direct-to origin at 0.0/0.0 is none).
    if (block <= kSavedPlanCount) installBlock(block, chain);
    files->close();
    // The route is rebuilt only when reading got as far as block 0.
    if (reachedActivePlan) updatePlanRoute();
    return true;
}

PlanningFileWrite writePlanFile(CheckedFileSet* files)
{
    // Nothing is written until the plans have been loaded, so an empty store never replaces the
    // file; demo mode also skips writing.
    if (!files || !gPlansLoaded.load(std::memory_order_acquire)) return PlanningFileWrite::skipped;
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    if (gDemoMode.load(std::memory_order_relaxed)) return PlanningFileWrite::skipped;
    // Stays failed when a fault cuts the write short (the write is abandoned).
    PlanningFileWrite result = PlanningFileWrite::failed;
    runGuardedRegion(
        kWriteRegionFirst, kWriteRegionLast,
        [files, &result] {
            if (!files->beginWrite()) {
                files->close();
                return;
            }
            // Version first, then the store, then trailer lines giving the type, a new update
            // number, and the byte count and sum written so far.
            bool ok = files->printf("%u\n", static_cast<unsigned>(kPlanFileVersion));
            {
                std::lock_guard<host::Mutex> planLock(gPlanMutex);
                traceCall("writePlanFile");
                ok = ok && writeStore(*files);
            }
            ok = ok && files->printf("CHECKTYPE=PLAN\n");
            ok = ok && files->printf("UPDATE=%u\n", files->newUpdate());
            ok = ok && files->printf("CHECKSIZE=%u\n", files->byteCount());
            ok = ok && files->printf("CHECKSUM=%u\n", files->byteSum());
            // close runs even after an earlier failure, and its own result also counts.
            ok = files->close() && ok;
            if (ok) result = PlanningFileWrite::written;
        },
        [files] { files->abandon(); });
    return result;
}
