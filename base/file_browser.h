#pragma once
// The USB file chooser: the pilot picks a file on the USB drive "\Hard Disk" with the knobs.
//
// A scan thread (no watchdog client) waits for the drive, then lists the current folder: folders
// first, then the files the owner's client accepts, each group by name without regard to case.
// Below the root the list starts with the built-in entry ".." ("Up One Level"). The file browser
// page shows six entries from the first visible one, the selected one framed.
//
// States: 0 idle (no scan thread), 1 listed, 2 waiting for the USB drive, 3 listing requested.
// startScan: 0 -> 2; the drive found -> 3; listed -> 1; opening a folder or "Up One Level" -> 3.
//
// Threads: the scan thread rebuilds the list under the browser's mutex; the page draws it under
// the mutex (UI thread); the knob and key handlers (Panel thread) act only in state 1 and take the
// mutex too, so none of them ever sees a list being rebuilt. The client's fileChosen is called
// with no lock held, so it may stop the scan or delete nothing but its own state.
//
// An owner creates its browser once; each time it opens the page it calls startScan, stores the
// browser in gActiveFileBrowser and shows the page (showFileBrowserPage). It clears
// gActiveFileBrowser before it deletes the browser.

#include "host/event.h"
#include "host/mutex.h"
#include "host/thread.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host { class DrawContext; }

struct FileBrowserEntry {
    std::wstring name;
    bool folder = false;
    std::wstring description;  // empty when the client gave none
};

// The owner's side of a browser.
class FileBrowserClient {
public:
    virtual ~FileBrowserClient() = default;
    // Whether the file at fullPath is listed; it may set description (shown below the list).
    virtual bool acceptFile(const std::wstring& fullPath, std::wstring& description) = 0;
    // The pilot chose this file.
    virtual void fileChosen(const std::wstring& fullPath) = 0;
};

class FileBrowser {
public:
    static constexpr int kIdle = 0;
    static constexpr int kListed = 1;
    static constexpr int kWaitingForDrive = 2;
    static constexpr int kListingRequested = 3;

    // Entries shown at a time.
    static constexpr int kVisibleEntries = 6;
    // The longest path a listing or a choice may make (the path, "\" and a name).
    static constexpr std::size_t kMaxPathChars = 259;

    // title: the owner's 8-bit title (not copied; it must outlive the browser). client may be null.
    FileBrowser(FileBrowserClient* client, const char* title);
    ~FileBrowser();
    FileBrowser(const FileBrowser&) = delete;
    FileBrowser& operator=(const FileBrowser&) = delete;

    // Stops a running scan, goes back to "\Hard Disk" and starts the scan thread (state 2).
    void startScan();
    // Ends the scan thread (state 0).
    void stopScan();

    // Acts on the selected entry: enters a folder, leaves one ("Up One Level"), or hands a file to
    // the client. Only in state 1.
    void openSelected();
    // Move the selection by one within the list; the six-entry window follows it.
    void selectPrevious();
    void selectNext();

    // The scan thread's work: lists the current folder (state 1 after).
    void scanFolder();
    // Folders before files, then names compared without regard to case; ".." stays first.
    static void sortEntries(std::vector<FileBrowserEntry>& entries, std::size_t first);

    // What the page and tests read.
    int state() const { return state_.load(std::memory_order_acquire); }
    int selection() const { return selection_.load(std::memory_order_relaxed); }
    int firstVisible() const { return firstVisible_.load(std::memory_order_relaxed); }
    const char* title() const { return title_; }
    std::wstring path();
    // A copy of the listed entries (taken under the mutex).
    std::vector<FileBrowserEntry> entries();
    // Guards the list while it is rebuilt and drawn.
    host::Mutex& mutex() { return mutex_; }

private:
    friend void drawFileBrowserPage(FileBrowser& browser, host::DrawContext& dc, int left, int top, int right);

    void scanThread();
    void setState(int state);

    const char* title_;
    FileBrowserClient* client_;
    host::Thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<int> state_{kIdle};
    // Wakes the scan thread early (a stop, or a listing asked for).
    host::Event wake_{host::EventReset::Auto};
    host::Mutex mutex_;
    // Under mutex_: the current folder and the list.
    std::wstring path_;
    std::vector<FileBrowserEntry> entries_;
    const FileBrowserEntry upEntry_;
    bool listedUpEntry_ = false;  // the list starts with upEntry_ (below the root)
    std::atomic<int> firstVisible_{0};
    std::atomic<int> selection_{0};
};

// The browser the file browser page shows and its handlers act on (null: none).
extern std::atomic<FileBrowser*> gActiveFileBrowser;

// The page, on the back buffer the frame has cleared to black.
void drawFileBrowserPage(FileBrowser& browser, host::DrawContext& dc, int left, int top, int right);

// Knob 1: code 1 next, 2 previous, 3 open. Knob 2: 1 previous, 2 next, 3 open. "LOAD": open.
// All act on gActiveFileBrowser and return 0.
int onFileBrowserKnob1(int code);
int onFileBrowserKnob2(int code);
int onFileBrowserLoad(int = 0);
