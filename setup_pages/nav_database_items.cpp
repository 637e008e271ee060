#include "setup_pages/nav_database_items.h"

#include "base/clock/calendar_time.h"
#include "base/clock/utc_clock.h"
#include "base/demo_mode.h"
#include "base/persist/shared_file_buffer.h"
#include "common/upgrade_package.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/format.h"
#include "host/process.h"
#include "host/text.h"
#include "host/time.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "settings/maintenance_settings.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const wchar_t* kNavLoadSource = L"\\Hard Disk\\nav.db";
constexpr const wchar_t* kNavLoadTarget = L"\\FlashFX Disk\\nav.db";
// The copy beside the installed database until it is checked.
constexpr const wchar_t* kNavLoadTemporary = L"\\FlashFX Disk\\nav.db.new";

// The index and map files of the other database format, which a new nav.db makes stale.
constexpr const wchar_t* kNavLoadStaleFiles[] = {
    L"\\FlashFX Disk\\Map.dat",           L"\\FlashFX Disk\\Coord.idx",
    L"\\FlashFX Disk\\ID.idx",            L"\\FlashFX Disk\\CHECKSUM\\Map.dat",
    L"\\FlashFX Disk\\CHECKSUM\\Coord.idx", L"\\FlashFX Disk\\CHECKSUM\\ID.idx",
};

constexpr host::Colour kNavInfoRed = host::rgb(255, 0, 0);

// True when the database's expiration day has wholly passed on a valid clock outside demo playback.
bool navDatabaseExpired(const NavDatabase& db)
{
    if (db.endYear() == 0) return false;
    if (gDemoMode.load(std::memory_order_relaxed) != 0) return false;
    std::uint32_t now = 0;
    if (!gUtcClock.now(now)) return false;
    CalendarTime c;
    c.yearsSince1900 = static_cast<int>(db.endYear()) - 1900;
    c.month = static_cast<int>(db.endMonth()) - 1;
    c.dayOfMonth = static_cast<int>(db.endDay());
    const std::uint32_t end = calendarToSeconds(c) + kSecondsPerDay;
    return now > end;
}

}  // namespace

bool isProviderDatabase(const NavDatabase* database)
{
    if (database == nullptr) return false;
    if ((database->flags() & 2u) != 0) return true;
    const char* title = database->title();
    return title != nullptr && std::strstr(title, "Jeppesen") != nullptr;
}

// ---- NavDatabaseInfoItem ----

std::wstring NavDatabaseInfoItem::valueString(bool* red) const
{
    if (red) *red = false;
    const NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    switch (kind_) {
    case 0: {
        const int status = gNavDatabaseStatus.load(std::memory_order_relaxed);
        return status > 0 ? L"PASS" : status < 0 ? L"FAIL" : L"(running)";
    }
    case 1:
        if (db == nullptr || db->title() == nullptr) return L"Untitled";
        return host::format(L"%.127hs", db->title());
    case 2:
        if (db == nullptr || db->cycle() == 0) return L"Unknown";
        return host::format(L"%04u", db->cycle());
    case 3:
        if (db == nullptr || db->effectiveDateText()[0] == '\0') return L"Unknown";
        return host::format(L"%hs", db->effectiveDateText());
    case 4: {
        if (db == nullptr || db->endDateText() == nullptr || db->endDateText()[0] == '\0') return L"Unknown";
        std::wstring text = host::format(L"%hs", db->endDateText());
        if (navDatabaseExpired(*db)) {
            text += L" EXPIRED";
            if (red) *red = true;
        }
        return text;
    }
    default:
        return {};
    }
}

void NavDatabaseInfoItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    bool red = false;
    const std::wstring text = valueString(&red);
    if (red) dc.setTextColour(kNavInfoRed);
    drawValueText(dc, valueRect, text);
}

bool NavDatabaseInfoItem::isHidden()
{
    const NavDatabase* db = gNavDatabase.load(std::memory_order_acquire);
    if (kind_ == 2) return db == nullptr || db->cycle() == 0;
    if (kind_ == 4) return db == nullptr || db->endYear() == 0;
    return false;
}

// ---- NavDatabaseLoadItem ----

NavDatabaseLoadItem::~NavDatabaseLoadItem()
{
    worker_.requestStop();
    worker_.join();
}

bool NavDatabaseLoadItem::isRunningState(NavLoadState s)
{
    switch (s) {
    case NavLoadState::WaitingForUsb:
    case NavLoadState::Searching:
    case NavLoadState::Copying:
    case NavLoadState::RebootPending:
    case NavLoadState::Rebooting:
        return true;
    default:
        return false;
    }
}

std::wstring NavDatabaseLoadItem::valueString() const
{
    switch (loadState()) {
    case NavLoadState::Idle: return L"(Change to start)";
    case NavLoadState::WaitingForUsb: return L"Waiting for USB device...";
    case NavLoadState::Searching: return L"Searching for updates...";
    case NavLoadState::Copying: return host::format(L"Copying... %.0f%%", static_cast<double>(progress()));
    case NavLoadState::RebootPending: return L"Rebooting in 5 seconds.";
    case NavLoadState::Rebooting: return L"Rebooting...";
    case NavLoadState::NoUpdate: return L"No update found.";
    case NavLoadState::CopyFailed: return L"Copy failed.";
    case NavLoadState::UnreadableDatabase: return L"Unable to read database.";
    case NavLoadState::IncompatibleVersion: return L"Incompatible version.";
    case NavLoadState::NotProviderData: return L"Not Jeppesen data.";
    case NavLoadState::RebootFailed: return L"Reboot failed.";
    }
    return {};
}

void NavDatabaseLoadItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const NavLoadState s = loadState();
    // Slows the frame so that the copy gets the processor.
    if (s == NavLoadState::Copying || s == NavLoadState::RebootPending || s == NavLoadState::Rebooting)
        host::sleep(250);
    drawValueText(dc, valueRect, valueString());
}

void NavDatabaseLoadItem::start()
{
    // A worker that has set its last state may still be ending: the next start waits for that.
    if (busy() || worker_.running()) return;
    progress_.store(0.0f, std::memory_order_relaxed);
    setLoadState(NavLoadState::WaitingForUsb);
    if (!worker_.start("NavDatabaseLoad", [this](SetupWorker& w) { run(w); }, kRegionFirst, kRegionLast))
        setLoadState(NavLoadState::CopyFailed);
}

namespace {

// True when the file opens as a database and its whole body checks (the file is closed after).
bool wholeDatabaseAt(const wchar_t* path)
{
    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return false;
    std::unique_ptr<NavDatabase> db(new (std::nothrow) NavDatabase);
    if (!db || !db->open(file)) return false;
    const bool whole = db->checkWhole();
    host::File kept = db->takeFileHandle();
    return whole;
}

}  // namespace

NavDatabaseLoadItem::CopyResult NavDatabaseLoadItem::copyAndCheck(host::File& source, SetupWorker& worker)
{
    const CopyResult failed = CopyResult::copyFailed;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    if (!buffer) return failed;
    const std::uint64_t size = source.size().value_or(0);
    std::uint64_t total = 0;
    bool ok = true;
    {
        host::File target = host::File::open(kNavLoadTemporary, host::Access::write, host::Share::none,
                                             host::Disposition::createAlways);
        if (!target) return failed;
        while (total < size) {
            if (worker.stopRequested()) {
                ok = false;
                break;
            }
            const host::IoResult r = source.read(buffer.get(), kCopyBufferSize);
            if (!r || r.bytes == 0) break;
            const host::IoResult w = target.write(buffer.get(), r.bytes);
            if (!w || w.bytes != r.bytes) {
                ok = false;
                break;
            }
            total += r.bytes;
            progress_.store(static_cast<float>(total) / static_cast<float>(size) * 100.0f, std::memory_order_relaxed);
        }
        if (!target.close()) ok = false;
    }
    source.close();
    if (ok && total < size) ok = false;
    if (ok) {
        // The copy must read back as a database before it replaces the installed one.
        host::File copy = host::File::open(kNavLoadTemporary, host::Access::read, host::Share::read,
                                           host::Disposition::openExisting);
        const std::optional<std::uint64_t> copySize = copy ? copy.size() : std::nullopt;
        if (!copySize || *copySize != size) {
            ok = false;
        } else {
            std::unique_ptr<NavDatabase> check(new (std::nothrow) NavDatabase);
            ok = check && check->readHeader(copy) == kNavHeaderOk;
        }
    }
    CopyResult result = ok ? CopyResult::whole : failed;
    // Every block, table and index of the copy must unpack whole and pass its check; a drive's
    // file that fails the same check is damaged, else the copy went wrong.
    if (ok && !wholeDatabaseAt(kNavLoadTemporary))
        result = wholeDatabaseAt(kNavLoadSource) ? failed : CopyResult::damaged;
    if (result != CopyResult::whole) host::deleteFile(kNavLoadTemporary);
    return result;
}

void NavDatabaseLoadItem::run(SetupWorker& worker)
{
    // 1. The USB drive.
    setLoadState(NavLoadState::WaitingForUsb);
    while (!host::volumePresent(host::Volume::usb))
        if (!worker.pause(1000)) return;

    // 2. The file.
    setLoadState(NavLoadState::Searching);
    host::File source =
        host::File::open(kNavLoadSource, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!source) {
        setLoadState(NavLoadState::NoUpdate);
        return;
    }

    // 3 to 6. Its header, and whose data it is.
    {
        std::unique_ptr<NavDatabase> candidate(new (std::nothrow) NavDatabase);
        if (!candidate) {
            setLoadState(NavLoadState::CopyFailed);
            return;
        }
        const int header = candidate->readHeader(source);
        if (header == kNavHeaderBadVersion) {
            setLoadState(NavLoadState::IncompatibleVersion);
            return;
        }
        if (header != kNavHeaderOk) {
            setLoadState(NavLoadState::UnreadableDatabase);
            return;
        }
        if (isProviderDatabase(gNavDatabase.load(std::memory_order_acquire)) && !isProviderDatabase(candidate.get()) &&
            gForceReload.load(std::memory_order_relaxed) == 0) {
            setLoadState(NavLoadState::NotProviderData);
            return;
        }
    }
    if (!source.seek(0, host::SeekFrom::start)) {
        setLoadState(NavLoadState::UnreadableDatabase);
        return;
    }

    // The copy, while the installed database stays open and in use.
    progress_.store(0.0f, std::memory_order_relaxed);
    setLoadState(NavLoadState::Copying);
    switch (copyAndCheck(source, worker)) {
    case CopyResult::whole: break;
    case CopyResult::damaged: setLoadState(NavLoadState::UnreadableDatabase); return;
    case CopyResult::copyFailed: setLoadState(NavLoadState::CopyFailed); return;
    }

    // Only now the installed database goes: the manager ends and closes it, the stale index files
    // go, and the checked copy takes its place.
    stopDatabaseManager();
    for (const wchar_t* stale : kNavLoadStaleFiles) host::deleteFile(stale);
    // The copy's data on the medium, then its new name, then the folder's entry: a power cut never
    // leaves nav.db naming missing data.
    if (!replaceWithProvenFile(kNavLoadTemporary, kNavLoadTarget)) {
        host::deleteFile(kNavLoadTemporary);
        setLoadState(NavLoadState::CopyFailed);
        return;
    }

    // The restart, with no checked file being written.
    setLoadState(NavLoadState::RebootPending);
    gSharedFileBuffer.lock();
    if (worker.pause(5000)) {
        setLoadState(NavLoadState::Rebooting);
        host::Process::start(L"\\WINDOWS\\RESTART.EXE");
        worker.pause(5000);
    }
    // A worker that gets here was not ended by the restart (or the program shuts down).
    setLoadState(NavLoadState::RebootFailed);
    gSharedFileBuffer.unlock();
}

// ---- TerrainStatusItem ----

const wchar_t* TerrainStatusItem::statusText(int status)
{
    static const wchar_t* const texts[] = {L"Disabled",          L"Reloading...", L"Not ready",
                                           L"Waiting for USB device...", L"No database found",
                                           L"Loading...",        L"OK",           L"Low memory",
                                           L"Bad database",      L"ERROR"};
    if (status < 0 || status > 9) return nullptr;
    return texts[status];
}

void TerrainStatusItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    if (const wchar_t* text = statusText(gTerrainStatus.load(std::memory_order_relaxed)))
        drawValueText(dc, valueRect, text);
}

bool TerrainStatusItem::isHidden() { return gTerrainStatus.load(std::memory_order_relaxed) == 0; }
