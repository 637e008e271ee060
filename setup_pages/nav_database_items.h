#pragma once
// The navigation database lines of "Database Maintenance": what database the unit holds
// (NavDatabaseInfoItem), loading a new one from the USB drive (NavDatabaseLoadItem) and the
// terrain database's state (TerrainStatusItem).
//
// The load copies "\Hard Disk\nav.db" beside the installed "\FlashFX Disk\nav.db" first, checks
// the copy's size, header and whole body (every block, table and index unpacks whole and passes
// its check), and only then stops the database manager, deletes the index files of the other
// format and puts the copy in place in one step. Every failure before that point deletes the copy
// and leaves the installed database open and in use; a drive's file that fails the whole check
// shows "Unable to read database.". A good load restarts the
// unit under the checked files' buffer lock; when the restart action returns, the item shows
// "Reboot failed." and lets the lock go.

#include "host/file.h"
#include "setup_pages/action_item.h"
#include "setup_pages/setup_worker.h"

#include <atomic>
#include <cstdint>
#include <string>

class NavDatabase;

enum class NavLoadState : int {
    Idle,
    WaitingForUsb,
    Searching,
    Copying,
    RebootPending,
    Rebooting,
    NoUpdate,
    CopyFailed,
    UnreadableDatabase,
    IncompatibleVersion,
    NotProviderData,
    RebootFailed,
};

// True when the database exists and its header flags have bit 1 (2) set or its title contains
// "Jeppesen".
bool isProviderDatabase(const NavDatabase* database);

// Kind 0 integrity check, 1 title, 2 cycle, 3 effective date, 4 expiration date.
class NavDatabaseInfoItem final : public ReadOnlyItem {
public:
    NavDatabaseInfoItem(const wchar_t* label, int kind) : ReadOnlyItem(label), kind_(kind) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isHidden() override;
    int kind() const { return kind_; }

    // The value text and whether it is drawn red (the expiration date once expired).
    std::wstring valueString(bool* red = nullptr) const;

private:
    int kind_;
};

class NavDatabaseLoadItem final : public ActionItem {
public:
    explicit NavDatabaseLoadItem(const wchar_t* label) : ActionItem(label) {}
    ~NavDatabaseLoadItem() override;

    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    // Turning the knob does nothing: the load always asks first.
    void increment() override {}
    void start() override;
    bool busy() const override { return isRunningState(loadState()); }
    bool ignoresSelectWhileBusy() const override { return true; }

    NavLoadState loadState() const { return static_cast<NavLoadState>(state()); }
    float progress() const { return progress_.load(std::memory_order_relaxed); }
    std::wstring valueString() const;
    static bool isRunningState(NavLoadState s);

    // Waits for the worker (tests and shut-down).
    void join() { worker_.join(); }
    bool workerRunning() const { return worker_.running(); }

    // Region numbers of the worker's guarded body.
    static constexpr int kRegionFirst = 5952;
    static constexpr int kRegionLast = 5968;
    static constexpr std::uint32_t kCopyBufferSize = 0x40000;

private:
    void setLoadState(NavLoadState s) { setState(static_cast<int>(s)); }
    void run(SetupWorker& worker);
    // The copy beside the installed database, checked whole; anything but whole deletes the copy.
    enum class CopyResult { whole, copyFailed, damaged };
    CopyResult copyAndCheck(host::File& source, SetupWorker& worker);

    std::atomic<float> progress_{0.0f};
    SetupWorker worker_;  // last: ends before the fields it uses go
};

// Shows gTerrainStatus; hidden while it is 0.
class TerrainStatusItem final : public ReadOnlyItem {
public:
    explicit TerrainStatusItem(const wchar_t* label) : ReadOnlyItem(label) {}
    void drawValue(host::DrawContext& dc, const host::Rect& valueRect) override;
    bool isHidden() override;
    static const wchar_t* statusText(int status);
};
