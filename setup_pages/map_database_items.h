#pragma once
// The terrain and map database lines of "Database Maintenance":
//  - TerrainCopyItem ("Copy Terrain Database"): checks a terrain file on the USB drive and puts it
//    on the memory card;
//  - MapDatabaseInfoItem: a map database's load state, or the title of the terrain file (its
//    region, by size) or of a map database;
//  - MapDatabaseLoadItem: the pilot picks a database file on the USB drive, the item checks it and
//    copies it into place for the next start.
//
// Both copies go to a temporary file beside the target and replace the target only once complete,
// so a failed copy leaves the database in place (and the terrain loaded) as it was. A copy loop
// ends on a failed or empty read.

#include "base/file_browser.h"
#include "host/file.h"
#include "setup_pages/action_item.h"
#include "setup_pages/ahrs_item_support.h"
#include "setup_pages/setup_worker.h"

#include <atomic>
#include <cstdint>
#include <string>

// The region a terrain file of this size covers, "Unknown" for any other size.
const wchar_t* terrainRegionBySize(std::uint64_t size);
// The sizes of the sample units' terrain files (terrain-build --sample-size pads its relief to
// them), which the unit titles "Sample: invented relief" and "Sample: ETOPO5 relief, coarse".
inline constexpr std::uint64_t kSampleTerrainFileSize = 2000000;
inline constexpr std::uint64_t kSampleEtopoTerrainFileSize = 2100000;

// The copy loop of both copies: the rest of source into a new (or emptied) file at target, in
// blocks of TerrainCopyItem::kBlockSize. False on a failed or short write, a stop asked of the
// worker, or fewer than `size` bytes read: a failed read or one of 0 bytes ends the copy at once.
// percent follows the copy.
bool copyIntoNewFile(host::File& source, std::uint64_t size, const wchar_t* target, std::atomic<float>& percent,
                     SetupWorker& worker);

class TerrainCopyItem final : public ActionItem {
public:
    explicit TerrainCopyItem(const wchar_t* label) : ActionItem(label) {}
    ~TerrainCopyItem() override;

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    void start() override;
    std::wstring valueString() const;
    float percent() const { return percent_.load(std::memory_order_relaxed); }

    bool workerRunning() const { return worker_.running(); }
    void join() { worker_.join(); }

    static constexpr int kRegionFirst = 4687;
    static constexpr int kRegionLast = 4691;
    static constexpr std::uint32_t kBlockSize = 0x40000;

private:
    void run(SetupWorker& worker);

    std::atomic<float> percent_{0.0f};
    SetupWorker worker_;  // last
};

// database: 0 or 1 the terrain file, 4 states, 5 water, 6 roads, 7 railroads, 8 places.
// field: 0 status, 1 title.
class MapDatabaseInfoItem final : public ReadOnlyItem {
public:
    MapDatabaseInfoItem(const wchar_t* label, int database, int field)
        : ReadOnlyItem(label), database_(database), field_(field)
    {
    }
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    int database() const { return database_; }
    int field() const { return field_; }

    // The text the line shows now (a title is worked out again at most once a second).
    std::wstring valueString();

private:
    std::wstring workOutTitle() const;

    int database_;
    int field_;
    std::wstring title_;
    bool titleKnown_ = false;
    std::uint32_t titleTick_ = 0;
};

// kind: 4 states, 5 water, 6 roads, 7 railroads, 8 places, 9 the user airport database.
class MapDatabaseLoadItem final : public ActionItem, public FileBrowserClient {
public:
    MapDatabaseLoadItem(const wchar_t* label, int kind) : ActionItem(label), kind_(kind), choice_(this, kTitle) {}
    ~MapDatabaseLoadItem() override;

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isHidden() override;
    // Turning the knob does nothing: the pilot picks the file first.
    void increment() override {}
    // Opens the file browser (not while a copy runs).
    void start() override;
    bool busy() const override { return state() == 5; }

    bool acceptFile(const std::wstring& fullPath, std::wstring& description) override;
    void fileChosen(const std::wstring& fullPath) override;

    int kind() const { return kind_; }
    float percent() const { return percent_.load(std::memory_order_relaxed); }
    std::wstring valueString() const;
    // "\Storage Card\states.db" ... "\FlashFX Disk\userdb.xml"; null for another kind.
    static const wchar_t* targetPath(int kind);
    FileBrowser* browser() const { return choice_.browser(); }

    bool workerRunning() const { return worker_.running(); }
    void join() { worker_.join(); }

    static constexpr const char* kTitle = "SELECT DATABASE FILE";
    static constexpr int kRegionFirst = 4709;
    static constexpr int kRegionLast = 4713;

private:
    // The header check of kinds 4 to 8: 0 good (title in *title), 3 unsupported version, -1 no
    // object, else unreadable.
    int checkHeader(host::File& file, std::wstring* title) const;
    void copy(SetupWorker& worker);

    int kind_;
    UsbFileChoice choice_;
    host::File source_;  // the chosen file, handed to the copy thread
    std::atomic<float> percent_{0.0f};
    SetupWorker worker_;  // last
};
