/*
 * Saves and loads the user waypoint table as a checked text file: a version line, one
 * tab-separated record per waypoint, then CHECKTYPE, UPDATE, CHECKSIZE and CHECKSUM lines. Both
 * directions take gPlanFileMutex first and the table's mutex second. Reading verifies the whole
 * file before parsing anything, rewinds, requires version 1, then replaces the table with every
 * record line that parses until the first line starting with CHECK.
 */
#include "plan/user_waypoint_file.h"

#include "base/demo_mode.h"
#include "base/persist/checked_file_set.h"
#include "host/numbers.h"
#include "plan/plan_store.h"
#include "plan/user_waypoints.h"
#include "settings/checked_store_file.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

namespace {

// Written as the first line; a file with any other version is not read.
constexpr int kUserWaypointFileVersion = 1;
// Bits of the fifth field; the magnetic bit is written only together with the reference bit.
constexpr unsigned kFlagReference = 1;
constexpr unsigned kFlagMagnetic = 2;

// The text of field i of a tab-separated line (without CR or LF), or nothing when the line has
// fewer fields.
bool field(std::string_view line, int i, std::string_view& out)
{
    // Example: line "AB\t12.5\t3", i = 1: the first tab is at 2, so start = 3; the next tab is at
    // 7, giving "12.5". The last field runs to the line's end, and an empty field between two tabs
    // still counts.
    std::size_t start = 0;
    for (int n = 0; n < i; ++n) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) return false;
        start = tab + 1;
    }
    const std::size_t end = line.find('\t', start);
    out = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return true;
}

void copyIdent(char (&to)[8], std::string_view text)
{
    // At most 5 characters are kept ("ABCDEFG" becomes "ABCDE"), so the terminator lands at index
    // 5 or lower, inside the 8 bytes.
    const std::size_t n = text.size() < 5 ? text.size() : 5;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// A record line: identifier, latitude, longitude, elevation and, when present, flags, reference,
// range and bearing. Null for a line without an identifier, with fewer than three tabs or with a
// position that is no position (and when no record can be allocated).
std::unique_ptr<UserWaypoint> parseRecordLine(std::string_view line)
{
    std::string_view f;
    // Field 3 exists only with at least three tabs; testing it first means a short line allocates
    // nothing.
    if (!field(line, 3, f)) return nullptr;
    field(line, 0, f);
    if (f.empty()) return nullptr;
    std::unique_ptr<UserWaypoint> w(new (std::nothrow) UserWaypoint);
    if (!w) return nullptr;
    copyIdent(w->ident, f);
    field(line, 1, f);
    const double lat = host::parseDouble(f).value;
    field(line, 2, f);
    const double lon = host::parseDouble(f).value;
    // On rejection the unique_ptr frees the record just allocated.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) return nullptr;
    w->latitude = static_cast<float>(lat);
    w->longitude = static_cast<float>(lon);
    field(line, 3, f);
    w->elevation = host::parseInt32(f).value;
    // Fields 4 to 7 are optional; missing ones leave the record's values as constructed.
    if (field(line, 4, f)) {
        const std::uint32_t flags = host::parseUInt32(f).value;
        w->hasReference = (flags & kFlagReference) ? 1 : 0;
        w->magneticBearing = (flags & kFlagMagnetic) ? 1 : 0;
    }
    if (field(line, 5, f)) copyIdent(w->referenceIdent, f);
    if (field(line, 6, f)) w->range = host::parseInt32(f).value;
    if (field(line, 7, f)) w->bearing = host::parseInt32(f).value;
    return w;
}

}  // namespace

int verifyUserWaypointFile(CheckedFileSet& files, std::uint32_t* update)
{
    return CheckedStoreFile::verifyFile(files, "UWP", update) ? 1 : 0;
}

PlanningFileWrite writeUserWaypointFile(CheckedFileSet* files)
{
    // Skipped before any lock when there is no file set or plans are not loaded; demo mode is
    // tested under the file lock.
    if (!files || !gPlansLoaded.load(std::memory_order_acquire)) return PlanningFileWrite::skipped;
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    if (gDemoMode.load(std::memory_order_relaxed)) return PlanningFileWrite::skipped;
    if (!files->beginWrite()) {
        files->close();
        return PlanningFileWrite::failed;
    }
    bool ok = files->printf("%u\n", static_cast<unsigned>(kUserWaypointFileVersion));
    {
        std::lock_guard<host::Mutex> tableLock(gUserWaypoints.mutex);
        for (const std::unique_ptr<UserWaypoint>& w : gUserWaypoints.entries) {
            if (!ok) break;
            // Without a reference, the flags are 0 and an empty reference with range and bearing 0
            // are written.
            const unsigned flags = w->hasReference ? (kFlagReference | (w->magneticBearing ? kFlagMagnetic : 0)) : 0;
            ok = files->printf("%s\t%f\t%f\t%d\t%u\t%s\t%u\t%u\n", w->ident, static_cast<double>(w->latitude),
                               static_cast<double>(w->longitude), static_cast<int>(w->elevation), flags,
                               w->hasReference ? w->referenceIdent : "",
                               w->hasReference ? static_cast<unsigned>(w->range) : 0u,
                               w->hasReference ? static_cast<unsigned>(w->bearing) : 0u);
        }
    }
    // Each trailer line is printed only if every earlier print succeeded.
    ok = ok && files->printf("CHECKTYPE=UWP\n");
    ok = ok && files->printf("UPDATE=%u\n", files->newUpdate());
    ok = ok && files->printf("CHECKSIZE=%u\n", files->byteCount());
    ok = ok && files->printf("CHECKSUM=%u\n", files->byteSum());
    // close runs even after a failure, so the file set is always closed; its result is folded into
    // ok.
    ok = files->close() && ok;
    return ok ? PlanningFileWrite::written : PlanningFileWrite::failed;
}

int readUserWaypointFile(CheckedFileSet* files, int copy)
{
    if (!files) return 0;
    std::lock_guard<host::Mutex> fileLock(gPlanFileMutex);
    if (!files->openRead(copy)) return 0;
    // Any failure here or in the version check leaves the table untouched.
    if (!verifyUserWaypointFile(*files, nullptr)) {
        files->close();
        return 0;
    }
    // Verification read through the file, so reading starts again from the first line.
    files->rewind();
    char line[CheckedStoreFile::kLineSize];
    const bool haveVersion = files->readLine(line, sizeof line);
    const host::Parsed<std::int32_t> version = host::parseInt32(line);
    if (!haveVersion || !version.found() || version.value != kUserWaypointFileVersion) {
        files->close();
        return 0;
    }
    std::lock_guard<host::Mutex> tableLock(gUserWaypoints.mutex);
    // The file replaces the table's contents rather than merging into them.
    gUserWaypoints.entries.clear();
    while (files->readLine(line, sizeof line)) {
        if (std::strncmp(line, "CHECK", 5) == 0) break;
        // CR and LF are cut so the last field parses without them.
        std::string_view text(line, std::strcspn(line, "\r\n"));
        if (std::unique_ptr<UserWaypoint> w = parseRecordLine(text))
            insertUserWaypoint(std::move(w));  // a record the table cannot take is dropped; reading goes on
    }
    files->close();
    // 1 even when no record line parsed, leaving the table empty.
    return 1;
}
