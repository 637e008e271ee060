/*
 * Runs three setup lines: a terrain copy from the USB drive to the storage card, a read-only line
 * showing a terrain or map database's status or title, and a map database loader driven by a file
 * browser. Each of the two action items runs its copy on a SetupWorker thread. The thread
 * publishes a numbered state and an atomic percent, and valueString turns those into the text the
 * page draws. Both copies pass through copyIntoNewFile into a ".new" file that replaces the target
 * only after the whole copy succeeds. The destructors stop and join the worker before the item's
 * members go.
 */
#include "setup_pages/map_database_items.h"

#include "app/menus/main_menu.h"
#include "base/page_id.h"
#include "base/storage_volumes.h"
#include "host/draw_context.h"
#include "host/files.h"
#include "host/format.h"
#include "host/text.h"
#include "host/time.h"
#include "map/terrain_overlay.h"
#include "navdb/database_manager.h"
#include "navdb/nav_database.h"
#include "navdb/states_database.h"
#include "navdb/terrain_database.h"
#include "navdb/user_airport_db.h"

#include <cwctype>
#include <memory>
#include <new>

namespace {

constexpr const wchar_t* kTerrainTarget = L"\\Storage Card\\Terrain.dat";
// The copy on the card until it is complete.
constexpr const wchar_t* kTerrainTemporary = L"\\Storage Card\\Terrain.dat.new";
// Searched in this order; the first path that exists is used.
constexpr const wchar_t* kTerrainSources[] = {L"\\Hard Disk\\Terrain.dat", L"\\Hard Disk\\Terrain.dat.dat",
                                              L"\\Hard Disk\\Terrain.dat.zip"};

struct TerrainRegionSize {
    std::uint64_t size;
    const wchar_t* region;
};
// Matched by exact byte count, so a file one byte off any listed size shows "Unknown".
constexpr TerrainRegionSize kTerrainRegions[] = {
    {4959478, L"48 Contiguous United States"}, {5315812, L"South Africa"},
    {5529767, L"Central and South America"},   {6219484, L"World Southwest"},
    {7434368, L"World Southeast"},             {7734198, L"Europe"},
    {15988580, L"World Northwest"},            {24315565, L"North 90W to 90E"},
    {33787541, L"World Northeast"},           {kSampleTerrainFileSize, L"Sample: invented relief"},
    {kSampleEtopoTerrainFileSize, L"Sample: ETOPO5 relief, coarse"},
};

}  // namespace

// Copies from the source's current position, so callers seek to 0 first. Percent is copied * 100 /
// size: with size 1,000,000 and a first block of 262,144 bytes (kBlockSize), it reads 26.2. With
// size 0 the loop never runs, no division happens, and the result depends only on the close.
bool copyIntoNewFile(host::File& source, std::uint64_t size, const wchar_t* target, std::atomic<float>& percent,
                     SetupWorker& worker)
{
    // The buffer is allocated before the target is created, so a failed allocation leaves no file
    // behind.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[TerrainCopyItem::kBlockSize]);
    if (!buffer) return false;
    // createAlways empties a leftover temporary file from an earlier failed run.
    host::File out = host::File::open(target, host::Access::write, host::Share::none, host::Disposition::createAlways);
    if (!out) return false;
    std::uint64_t copied = 0;
    bool ok = true;
    while (copied < size) {
        if (worker.stopRequested()) {
            ok = false;
            break;
        }
        const host::IoResult r = source.read(buffer.get(), TerrainCopyItem::kBlockSize);
        // A failed or empty read ends the loop with ok still true; the copied >= size test below
        // turns such a short source into a failure.
        if (!r || r.bytes == 0) break;
        const host::IoResult w = out.write(buffer.get(), r.bytes);
        if (!w || w.bytes != r.bytes) {
            ok = false;
            break;
        }
        copied += r.bytes;
        percent.store(static_cast<float>(static_cast<double>(copied) * 100.0 / static_cast<double>(size)),
                      std::memory_order_relaxed);
    }
    // A failed close also fails the copy, even when every write succeeded.
    if (!out.close()) ok = false;
    return ok && copied >= size;
}

namespace {

bool mapDbNameEndsInDb(const std::wstring& path)
{
    // Names shorter than three characters cannot end in ".db". Only the d and b are lower-cased,
    // so "ROADS.DB" passes.
    if (path.size() < 3) return false;
    const std::wstring tail = path.substr(path.size() - 3);
    return tail[0] == L'.' && std::towlower(tail[1]) == L'd' && std::towlower(tail[2]) == L'b';
}

}  // namespace

const wchar_t* terrainRegionBySize(std::uint64_t size)
{
    for (const TerrainRegionSize& r : kTerrainRegions)
        if (r.size == size) return r.region;
    return L"Unknown";
}

// ---- TerrainCopyItem ----

TerrainCopyItem::~TerrainCopyItem()
{
    // The destructor body runs before any member is destroyed, so joining here ensures run() no
    // longer touches percent_ or the state.
    worker_.requestStop();
    worker_.join();
}

std::wstring TerrainCopyItem::valueString() const
{
    const double p = static_cast<double>(percent());
    // Only states 6 and 9 show a percent, with one decimal; any number outside 0 to 12 shows
    // nothing.
    switch (state()) {
    case 0: return L"(Change to start)";
    case 1: return L"No storage card installed.";
    case 2: return L"Starting thread...";
    case 3: return L"Failed to create thread";
    case 4: return L"Waiting for USB device...";
    case 5: return L"No TERRAIN.DAT on USB device.";
    case 6: return host::format(L"Checking terrain... %.1f%%", p);
    case 7: return L"Bad terrain data.";
    case 8: return L"Closing terrain database...";
    case 9: return host::format(L"Copying terrain... %.1f%%", p);
    case 10: return L"Copy failed.";
    case 11: return L"Activating new database...";
    case 12: return L"Complete.";
    default: return {};
    }
}

void TerrainCopyItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int s = state();
    drawValueText(dc, valueRect, valueString());
    // The sleep comes after drawing and only while checking or copying, which slows redraws for
    // the worker.
    if (s == 6 || s == 9) host::sleep(250);  // lets the worker have the processor
}

void TerrainCopyItem::start()
{
    switch (state()) {
    // A run starts only from idle or an end state. States 2, 4, 6, 8, 9 and 11 mean a run is under
    // way, so start returns.
    case 0: case 1: case 3: case 5: case 7: case 10: case 12: break;
    default: return;
    }
    // This also covers a thread that has set its end state but has not yet returned.
    if (worker_.running()) return;
    // The card is checked on the calling thread; state 1 is an end state, so the pilot can try
    // again.
    if (!host::volumePresent(host::Volume::card)) {
        setState(1);
        return;
    }
    percent_.store(0.0f, std::memory_order_relaxed);
    setState(2);
    // State 2 shows until run() sets 4. If the thread cannot start, state 3 is an end state, so
    // start can be retried.
    if (!worker_.start("TerrainCopy", [this](SetupWorker& w) { run(w); }, kRegionFirst, kRegionLast))
        setState(3);
}

void TerrainCopyItem::run(SetupWorker& worker)
{
    setState(4);
    // Polls once a second. A stop request makes pause return false, and run ends with state 4 left
    // showing.
    while (!host::volumePresent(host::Volume::usb))
        if (!worker.pause(1000)) return;
    const wchar_t* sourcePath = nullptr;
    for (const wchar_t* candidate : kTerrainSources) {
        if (host::fileInfo(candidate)) {
            sourcePath = candidate;
            break;
        }
    }
    if (sourcePath == nullptr) {
        setState(5);
        return;
    }

    // The check of the whole file.
    setState(6);
    host::File source = host::File::open(sourcePath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!source) {
        setState(10);
        return;
    }
    {
        // The check writes its percent straight into the line the page shows.
        std::unique_ptr<TerrainDatabase> check(new (std::nothrow) TerrainDatabase(source, &percent_));
        if (!check) {
            setState(10);
            return;
        }
        if (!check->valid()) {
            // bad() separates bad terrain data (7) from other failures such as a failed open or
            // allocation (10).
            setState(check->bad() ? 7 : 10);
            return;
        }
    }

    // The copy goes beside the terrain in use, which stays loaded until the copy is complete.
    const std::uint64_t size = source.size().value_or(0);
    percent_.store(0.0f, std::memory_order_relaxed);
    setState(9);
    // The check has read the file, so the copy seeks back to the start. Any failure deletes the
    // partial temporary file, so the target is never touched.
    if (!source.seek(0, host::SeekFrom::start) ||
        !copyIntoNewFile(source, size, kTerrainTemporary, percent_, worker)) {
        host::deleteFile(kTerrainTemporary);
        setState(10);
        return;
    }
    // The source is closed before the loaded terrain is unloaded.
    source.close();

    setState(8);
    // The terrain is unloaded before the rename. resumeTerrain runs whether or not the rename
    // worked, so either the new or the old file is loaded again.
    unloadTerrain();
    setState(11);
    const bool replaced = host::replaceFile(kTerrainTemporary, kTerrainTarget);
    if (!replaced) host::deleteFile(kTerrainTemporary);
    resumeTerrain();
    setState(replaced ? 12 : 10);
}

// ---- MapDatabaseInfoItem ----

std::wstring MapDatabaseInfoItem::workOutTitle() const
{
    const char* title = nullptr;
    // Database 0 and 1 both show the region found from the terrain file's size; other databases
    // show their header title.
    if (database_ == 0 || database_ == 1) return terrainRegionBySize(getTerrainFileSize());
    if (database_ == 4) {
        if (const StatesDatabase* db = gMapDatabases.states.load(std::memory_order_acquire)) title = db->title();
    } else if (database_ >= 5 && database_ <= 8) {
        if (const NavDatabase* db = gMapDatabases.feature(database_)) title = db->title();
    }
    // A null database, a null title or an empty title all give "Unknown". The narrow title is
    // widened through %hs.
    if (title == nullptr || title[0] == '\0') return L"Unknown";
    return host::format(L"%hs", title);
}

std::wstring MapDatabaseInfoItem::valueString()
{
    if (field_ == 1) {
        const host::Tick now = host::tick();
        // The title is worked out on the first call and then only when the cached one is at least
        // 1000 ms old; at 100 ms per draw, that is about one draw in ten.
        if (!titleKnown_ || host::ageMs(now, titleTick_) >= 1000) {
            title_ = workOutTitle();
            titleKnown_ = true;
            titleTick_ = now;
        }
        return title_;
    }
    // Only databases 4 to 8 can read "OK". Every other database, including the terrain, always
    // shows the shared gMapDatabaseState text.
    bool open = false;
    if (database_ == 4)
        open = gMapDatabases.states.load(std::memory_order_acquire) != nullptr;
    else if (database_ >= 5 && database_ <= 8)
        open = gMapDatabases.feature(database_) != nullptr;
    if (open) return L"OK";
    switch (gMapDatabaseState.load(std::memory_order_relaxed)) {
    case 0: return L"Disabled";
    case 1: return L"Waiting Turn";
    case 2: return L"Waiting for USB device...";
    case 3: return L"Searching USB device...";
    default: return L"Not Found";
    }
}

void MapDatabaseInfoItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueString());
}

// ---- MapDatabaseLoadItem ----

MapDatabaseLoadItem::~MapDatabaseLoadItem()
{
    worker_.requestStop();
    worker_.join();
}

const wchar_t* MapDatabaseLoadItem::targetPath(int kind)
{
    switch (kind) {
    case 4: return L"\\Storage Card\\states.db";
    case 5: return L"\\Storage Card\\water.db";
    case 6: return L"\\Storage Card\\roads.db";
    case 7: return L"\\Storage Card\\railroad.db";
    case 8: return L"\\Storage Card\\popplace.db";
    case 9: return L"\\FlashFX Disk\\userdb.xml";
    default: return nullptr;
    }
}

// States 6 to 9 and any other number show nothing.
std::wstring MapDatabaseLoadItem::valueString() const
{
    switch (state()) {
    case 0: return L"(Change to start)";
    case 1: return L"Copy failed.";
    case 2: return L"Unable to read database.";
    case 3: return L"Database too large.";
    case 4: return L"Preparing to copy...";
    case 5: return host::format(L"Copying... %.0f%%", static_cast<double>(percent()));
    case 10: return L"Done. Reboot to activate.";
    default: return {};
    }
}

void MapDatabaseLoadItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int s = state();
    // Here the sleep comes before drawing, during both the preparing and copying states.
    if (s == 4 || s == 5) host::sleep(250);
    drawValueText(dc, valueRect, valueString());
}

bool MapDatabaseLoadItem::isHidden()
{
    // Kinds 4 to 8 are copied to the storage card, so those lines hide when no card is present;
    // kind 9 never hides.
    return kind_ >= 4 && kind_ <= 8 && gStorageCardPresent.load(std::memory_order_relaxed) == 0;
}

void MapDatabaseLoadItem::start()
{
    // While copying (state 5) the browser is not opened.
    if (state() == 5) return;
    choice_.open();
}

// Each branch allocates its reader with nothrow and returns -1 if that fails. *title is set only
// for result 0 and a non-null pointer; a missing title text gives "(title missing)". NavDatabase
// gets the magic value for this kind before reading, so a header of another kind is rejected.
int MapDatabaseLoadItem::checkHeader(host::File& file, std::wstring* title) const
{
    const char* text = nullptr;
    int result = 0;
    if (kind_ == 4) {
        std::unique_ptr<StatesDatabase> db(new (std::nothrow) StatesDatabase);
        if (!db) return -1;
        result = db->readHeader(file);
        text = db->title();
        if (result == 0 && title) *title = text ? host::format(L"%hs", text) : std::wstring(L"(title missing)");
    } else {
        std::unique_ptr<NavDatabase> db(new (std::nothrow) NavDatabase);
        if (!db) return -1;
        db->setMagic(mapDatabaseMagic(kind_));
        result = db->readHeader(file);
        text = db->title();
        if (result == 0 && title) *title = text ? host::format(L"%hs", text) : std::wstring(L"(title missing)");
    }
    return result;
}

bool MapDatabaseLoadItem::acceptFile(const std::wstring& fullPath, std::wstring& description)
{
    // Kind 9 lists every file and leaves all checking to fileChosen.
    if (kind_ == 9) return true;
    if (kind_ < 4 || kind_ > 8) return false;
    // The cheap name test runs before the file is opened.
    if (!mapDbNameEndsInDb(fullPath)) return false;
    host::File file = host::File::open(fullPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return false;
    std::wstring title;
    const int result = checkHeader(file, &title);
    if (result == 0) {
        description = title;
        return true;
    }
    // An incompatible version is still listed, labelled as such; if chosen, fileChosen sets state
    // 2 for it.
    if (result == 3) {
        description = L"Incompatible version";
        return true;
    }
    return false;
}

void MapDatabaseLoadItem::fileChosen(const std::wstring& fullPath)
{
    gCurrentPage.store(PageId::SetupPage, std::memory_order_relaxed);
    showPageMenu();
    // Any earlier copy thread is joined before source_ and worker_ are reused.
    worker_.join();
    // State 4 means "so far good"; each failed check sets another state, which the test below
    // catches.
    setState(4);
    source_ = host::File::open(fullPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!source_) {
        setState(1);
        return;
    }
    if (kind_ == 9) {
        const std::uint64_t size = source_.size().value_or(0);
        // An unknown size reads as 0 and passes this limit.
        if (size > kUserDbMaxFileBytes)
            setState(3);
        else if (!checkUserAirportDatabase(source_))
            setState(2);
    } else {
        // No reader object (-1) shows "Copy failed."; any other nonzero header result shows
        // "Unable to read database."
        const int result = checkHeader(source_, nullptr);
        if (result < 0)
            setState(1);
        else if (result != 0)
            setState(2);
    }
    if (state() != 4) {
        source_.close();
        return;
    }
    // The header check read the file, so the copy thread must start at byte 0.
    if (!source_.seek(0, host::SeekFrom::start)) {
        source_.close();
        setState(1);
        return;
    }
    percent_.store(0.0f, std::memory_order_relaxed);
    // On success source_ belongs to the copy thread, which closes it; only a failed start closes
    // it here.
    if (!worker_.start("MapDatabaseCopy", [this](SetupWorker& w) { copy(w); }, kRegionFirst, kRegionLast)) {
        source_.close();
        setState(1);
    }
}

void MapDatabaseLoadItem::copy(SetupWorker& worker)
{
    const wchar_t* target = targetPath(kind_);
    // For kind 6 this gives "\Storage Card\roads.db.new".
    const std::wstring temporary = std::wstring(target) + L".new";
    setState(5);
    const std::uint64_t size = source_.size().value_or(0);
    const bool complete = copyIntoNewFile(source_, size, temporary.c_str(), percent_, worker);
    // The source is closed whatever the copy result.
    source_.close();
    if (!complete) {
        host::deleteFile(temporary);
        setState(1);
        return;
    }
    // Only a complete copy takes the file away from the database in use and replaces it.
    if (kind_ == 4) {
        // The loaded database's file handle is taken and closed so the target is not held open
        // when it is replaced; on a failed copy the database is left as it was.
        if (StatesDatabase* db = gMapDatabases.states.load(std::memory_order_acquire)) db->takeFileHandle().close();
    } else if (kind_ >= 5 && kind_ <= 8) {
        if (NavDatabase* db = gMapDatabases.feature(kind_)) db->takeFileHandle().close();
    }
    if (!host::replaceFile(temporary, target)) {
        host::deleteFile(temporary);
        setState(1);
        return;
    }
    // The new file is only in place; state 10 tells the pilot a reboot activates it.
    setState(10);
}
