/*
 * Runs the USB file chooser. startScan resets the path to the drive root and starts a scan thread.
 * The thread polls for the drive and lists the current folder into entries_ under the mutex,
 * moving the atomic state from 2 to 3 to 1. The knob and LOAD handlers reach the browser through
 * gActiveFileBrowser and change the selection or path only in state 1; a folder move sets state 3
 * and signals wake_ to ask for a new listing. stopScan clears running_, wakes the thread and joins
 * it, and the destructor calls stopScan.
 */
#include "base/file_browser.h"

#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "host/files.h"
#include "host/text.h"

#include <algorithm>
#include <mutex>

std::atomic<FileBrowser*> gActiveFileBrowser{nullptr};

namespace {

constexpr std::wstring_view kUsbRoot = L"\\Hard Disk";
constexpr const char* kScanThreadName = "FileBrowser";
// The scan thread's guarded region (its fault record's range).
constexpr int kRegionFirst = 31900;
constexpr int kRegionLast = 31999;
constexpr std::uint32_t kPollMs = 1000;
// How long the handlers wait for a listing to finish.
constexpr std::uint32_t kListingWaitMs = 2000;

// Holds the browser's mutex when it could be taken within the time-out.
class TimedLock {
public:
    // held_ records whether the timed wait got the mutex, so the destructor releases only a mutex
    // it holds.
    TimedLock(host::Mutex& m, std::uint32_t ms) : m_(m), held_(host::acquired(m.wait(ms))) {}
    ~TimedLock()
    {
        if (held_) m_.release();
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;
    // The handlers test this and give up when the scan thread has kept the mutex past the
    // time-out.
    explicit operator bool() const { return held_; }

private:
    host::Mutex& m_;
    bool held_;
};

bool compareEntryNames(const FileBrowserEntry& a, const FileBrowserEntry& b)
{
    // When the kinds differ, a sorts first only if it is the folder.
    if (a.folder != b.folder) return a.folder;
    return host::compareNoCase(a.name, b.name) < 0;
}

}  // namespace

FileBrowser::FileBrowser(FileBrowserClient* client, const char* title)
    : title_(title), client_(client), upEntry_{L"..", true, L"Up One Level"}
{
}

FileBrowser::~FileBrowser()
{
    stopScan();
}

void FileBrowser::setState(int state)
{
    state_.store(state, std::memory_order_release);
}

void FileBrowser::startScan()
{
    // Any running thread is joined first, so at most one scan thread exists per browser.
    stopScan();
    {
        std::lock_guard lock(mutex_);
        path_ = kUsbRoot;
    }
    running_.store(true, std::memory_order_release);
    // Clears a wake left over from an earlier run, so the new thread's first wait is not cut
    // short.
    wake_.reset();
    // The thread finds state 2 when it starts; it stays 0 when no thread could be made.
    setState(kWaitingForDrive);
    // running_ is set before the start so the new thread's first loop check passes.
    if (!threadStartAllowed(kScanThreadName) || !thread_.start(kScanThreadName, [this] { scanThread(); })) {
        running_.store(false, std::memory_order_release);
        setState(kIdle);
    }
}

void FileBrowser::stopScan()
{
    // running_ is cleared before the wake, so the thread sees it when its wait returns and leaves
    // the loop.
    running_.store(false, std::memory_order_release);
    if (thread_.started()) {
        wake_.set();
        // The join has no time-out: a listing stuck inside the client's acceptFile holds stopScan
        // here.
        thread_.wait(host::kInfinite);
        thread_.close();
    }
    setState(kIdle);
}

void FileBrowser::scanThread()
{
    // The whole loop runs under runGuardedRegion with this thread's range, 31900-31999.
    runGuardedRegion(kRegionFirst, kRegionLast, [this] {
        while (running_.load(std::memory_order_acquire)) {
            switch (state()) {
            case kListed:
                // In state 1 the thread sleeps up to a second, or less if a handler asks for a
                // listing or a stop.
                wake_.wait(kPollMs);
                break;
            case kWaitingForDrive:
                if (host::FileFinder(kUsbRoot).ok()) {
                    // Only a stop may come in between: startScan waits for this thread first.
                    int expected = kWaitingForDrive;
                    // A compare-exchange is used rather than a store, so a stop that set state 0
                    // meanwhile is not overwritten with 3.
                    state_.compare_exchange_strong(expected, kListingRequested, std::memory_order_acq_rel);
                } else {
                    wake_.wait(kPollMs);
                }
                break;
            case kListingRequested:
                scanFolder();
                break;
            default:
                break;
            }
        }
    });
}

void FileBrowser::scanFolder()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    // Below the root the up entry goes first; fixed keeps it out of the sort.
    listedUpEntry_ = path_ != kUsbRoot;
    if (listedUpEntry_) entries_.push_back(upEntry_);
    // Each new listing puts the selection and the window back at the top.
    firstVisible_.store(0, std::memory_order_relaxed);
    selection_.store(0, std::memory_order_relaxed);

    const std::size_t fixed = entries_.size();
    const std::wstring pattern = path_ + L"\\*";
    // A pattern too long for the host lists nothing, leaving an empty list or just "..".
    if (pattern.size() < host::kMaxPath) {
        host::FileFinder finder(pattern);
        while (finder.ok()) {
            std::optional<host::FileInfo> found = finder.next();
            if (!found) break;
            FileBrowserEntry entry{std::move(found->name), found->directory, {}};
            // With a null client every file is listed unchecked; folders never go to the client.
            if (!entry.folder && client_) {
                // A file whose full path would reach kMaxPathChars is dropped before the client
                // sees it. Folders are listed at any length, but openSelected refuses to enter a
                // folder that is too long.
                if (path_.size() + entry.name.size() >= kMaxPathChars) continue;
                if (!client_->acceptFile(path_ + L"\\" + entry.name, entry.description)) continue;
            }
            entries_.push_back(std::move(entry));
        }
    }
    sortEntries(entries_, fixed);
    // State 1 is set while the mutex is still held, so a handler that gets the mutex next finds
    // the full list.
    setState(kListed);
}

void FileBrowser::sortEntries(std::vector<FileBrowserEntry>& entries, std::size_t first)
{
    // There is nothing to sort when only the fixed entries exist, or when first lies past the end.
    if (first >= entries.size()) return;
    std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(), compareEntryNames);
}

std::wstring FileBrowser::path()
{
    std::lock_guard lock(mutex_);
    return path_;
}

std::vector<FileBrowserEntry> FileBrowser::entries()
{
    std::lock_guard lock(mutex_);
    return entries_;
}

void FileBrowser::openSelected()
{
    std::wstring chosen;
    {
        TimedLock lock(mutex_, kListingWaitMs);
        // The method gives up when the mutex is not had within 2 s or no list is shown.
        if (!lock || state() != kListed) return;
        const int index = selection();
        if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
        const FileBrowserEntry& entry = entries_[static_cast<std::size_t>(index)];
        // Going up cuts the last "\name", e.g. "\Hard Disk\Logs" becomes "\Hard Disk". At the root
        // there is no up entry.
        if (index == 0 && listedUpEntry_) {
            const std::size_t cut = path_.rfind(L'\\');
            if (cut != std::wstring::npos) path_.resize(cut);
        } else if (entry.folder) {
            if (path_.size() + entry.name.size() >= kMaxPathChars) return;
            path_ += L'\\';
            path_ += entry.name;
        } else {
            if (!client_ || path_.size() + entry.name.size() >= kMaxPathChars) return;
            chosen = path_ + L"\\" + entry.name;
        }
        // A folder move leaves chosen empty; it asks the scan thread for a new listing and skips
        // the client.
        if (chosen.empty()) {
            setState(kListingRequested);
            wake_.set();
            return;
        }
    }
    // This is reached only through the file branch, whose check ensures client_ is not null.
    client_->fileChosen(chosen);
}

void FileBrowser::selectPrevious()
{
    TimedLock lock(mutex_, kListingWaitMs);
    if (!lock || state() != kListed) return;
    const int s = selection();
    if (s <= 0) return;
    selection_.store(s - 1, std::memory_order_relaxed);
    // The window scrolls up when the selection leaves its top row.
    if (s - 1 < firstVisible()) firstVisible_.store(s - 1, std::memory_order_relaxed);
}

void FileBrowser::selectNext()
{
    TimedLock lock(mutex_, kListingWaitMs);
    if (!lock || state() != kListed) return;
    const int s = selection();
    if (s < 0 || static_cast<std::size_t>(s) + 1 >= entries_.size()) return;
    selection_.store(s + 1, std::memory_order_relaxed);
    // The selection is kept on the window's last row. E.g. with first 0, moving to 6 sets first to
    // 1, so rows 1-6 show.
    if (s + 1 > firstVisible() + kVisibleEntries - 1)
        firstVisible_.store(s + 1 - (kVisibleEntries - 1), std::memory_order_relaxed);
}

namespace {

template <class Action>
int onActive(Action action)
{
    // With no active browser the key does nothing; every handler returns 0.
    if (FileBrowser* browser = gActiveFileBrowser.load(std::memory_order_acquire)) action(*browser);
    return 0;
}

}  // namespace

int onFileBrowserKnob1(int code)
{
    return onActive([code](FileBrowser& b) {
        if (code == 1) b.selectNext();
        else if (code == 2) b.selectPrevious();
        else if (code == 3) b.openSelected();
    });
}

int onFileBrowserKnob2(int code)
{
    return onActive([code](FileBrowser& b) {
        if (code == 1) b.selectPrevious();
        else if (code == 2) b.selectNext();
        else if (code == 3) b.openSelected();
    });
}

int onFileBrowserLoad(int)
{
    return onActive([](FileBrowser& b) { b.openSelected(); });
}
