#pragma once
// The flight-plan import page (state 19 of the flight-plan page): waits for the USB drive, lists
// the files and folders of "\Hard Disk", lets the pilot walk the folders and pick a file, runs the
// importers on it one after the other until one yields positioned waypoints, and makes the result
// the active flight plan (the plan it replaces becomes the last flight plan).
//
// The page runs on the UI thread inside the frame that draws it; the import of a file happens in
// one frame. The keys (any thread) move the cursor and request the next state; the list and the
// path are guarded by gImportMutex, which is never held while the plan store or the menu engine
// is locked (lock order: gImportMutex is taken alone).

#include "host/mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace host { class DrawContext; }
class Route;

enum ImportState : int {
    kImportStart = 0,
    kImportWaitDrive = 1,
    kImportListFolder = 2,
    kImportBrowse = 3,
    kImportOpenEntry = 4,
    kImportAnnounce = 5,
    kImportRun = 6,
    kImportOpenFailed = 7,
    kImportStartFailed = 8,
    kImportNoWaypoints = 9,
};

// One listed directory entry.
struct ImportFileEntry {
    std::wstring name;
    bool isFolder = false;
};

// The entries of the folder shown: folders first, each group by name without regard to case.
struct ImportFileList {
    std::vector<ImportFileEntry> entries;  // room for 32 at first, doubling when full
    int count() const { return static_cast<int>(entries.size()); }
};

inline constexpr int kImportVisibleRows = 6;
// Error messages stay this long before the list comes back.
inline constexpr std::uint32_t kImportMessageMs = 3000;
// A unit path must stay below this many characters (the folder shown, or a file in it).
inline constexpr std::size_t kImportPathLimit = 260;

extern std::atomic<int> gImportState;
extern std::atomic<int> gImportInSubfolder;
extern std::atomic<int> gImportCursor;
extern std::atomic<int> gImportFirstRow;
extern std::atomic<std::uint32_t> gImportMessageTick;
// Guarded by gImportMutex: the folder shown ("\Hard Disk" when the page opens) and its list
// (null when nothing has been listed or the folder was empty).
extern std::wstring gImportPath;
extern ImportFileList* gImportFiles;
extern host::Mutex gImportMutex;

// Resets the browsing state to the root of the USB drive (the page's "Import" opening does this,
// then sets the page state 19 and installs the import keys).
void resetImportPage();

// One frame of the page (called by the flight-plan page's drawing in state 19).
void runImportPage(host::DrawContext& dc, int left, int top, int right, int bottom);

// The import keys: "Up", "Down", "Load", and the knob "SELECT" (code 1 Down, 2 Up). Return 0.
int importUpKey(int = 0);
int importDownKey(int = 0);
int importLoadKey(int = 0);
int onImportSelectKnob(int code);

// Caller holds nothing. Makes the route's positioned waypoints the active flight plan; the old
// active plan becomes the last flight plan. Saves Plan.dat and marks the plan for the other
// displays.
void replaceActivePlanWithRoute(Route& route);
