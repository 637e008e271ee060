#pragma once
// The Checklists page (page 36): one checklist at a time with a cursor on the current item, the
// choice of another checklist, and the exchange of CHECKLIST.TXT with the USB drive "\Hard Disk".
//
// Modes: 0 the items of the current checklist, 1 choosing a checklist ("SELECT CHECKLIST"),
// 2 choosing among imported checklists ("IMPORT CHECKLISTS", waiting for YES or NO).
//
// USB status: 0 none, 1 waiting for the drive (import), 2 reading, 3 file missing, 4 thread
// failed to start, 5 waiting for the drive (export), 6 writing, 7 file failed to be written.
//
// Threads: the UI thread draws, the key panel's thread runs the keys and knob, and one short
// transfer thread at a time ("ChecklistImport" or "ChecklistExport") reads or writes the drive.
// The chains and the current checklist are guarded by gChecklists.mutex; mode, cursor, first row
// and status are atomic words. The menu engine's mutex is never taken while the checklists'
// mutex is held. The shut-down ends a waiting transfer thread and joins it before it frees.
#include "engine/checklist_file.h"

#include "host/mutex.h"

#include <atomic>

namespace host { class DrawContext; }

struct ChecklistPageState {
    host::Mutex mutex;
    std::atomic<int> mode{0};
    // The installed chain and the checklist shown in mode 0 (the chain's head after loading).
    Checklist* head = nullptr;
    Checklist* tail = nullptr;
    int count = 0;
    Checklist* current = nullptr;
    std::atomic<int> firstRow{0};
    std::atomic<int> cursor{0};
    // The chain read from the drive, waiting for the pilot's YES.
    Checklist* importHead = nullptr;
    Checklist* importTail = nullptr;
    int importCount = 0;
    std::atomic<int> usbStatus{0};
};
extern ChecklistPageState gChecklists;

// The checklist files.
inline constexpr const wchar_t* kChecklistFlashFile = L"\\FlashFX Disk\\CHECKLIST.TXT";
inline constexpr const wchar_t* kChecklistCardFile = L"\\Storage Card\\CHECKLIST.TXT";
inline constexpr const wchar_t* kChecklistUsbFile = L"\\Hard Disk\\CHECKLIST.TXT";
inline constexpr const wchar_t* kChecklistUsbBackup = L"\\Hard Disk\\CHECKLIST.BAK";
// The page's visible rows.
inline constexpr int kChecklistRows = 8;

// Start-up: reads the flash file, or the card's when that cannot be opened, and installs it.
void loadChecklists();
// Shut-down: ends and joins a transfer thread, then frees both chains.
void freeChecklists();
// The frame draws the page with the whole screen while page 36 is shown.
void drawChecklistPage(host::DrawContext& dc, int left, int top, int right, int bottom);

// "CHECK LIST": mode 0, page 36 with its menu.
int openChecklistPage(int = 0);
// "SELECT LIST" and every way back to the selection keys: cursor and first row 0, mode 1, keys
// "LOAD", "IMPORT", "EXPORT".
int showChecklistSelection(int = 0);
// The import confirmation: "YES" installs the imported chain and writes it to the flash file
// (beside it first, then put in place; a failure keeps the old file and shows status 7); "NO"
// frees it. Both go back to the selection keys.
int confirmChecklistImport(int = 0);
int rejectChecklistImport(int = 0);

// Installs a chain as the program's checklists (the old chain is freed), the head current.
void installChecklistChain(const ChecklistChain& chain);
// Test access: the transfer thread is running (not yet joined).
bool checklistTransferRunning();
// Ends and joins a transfer thread (the shut-down and the start of the next transfer do this).
void joinChecklistTransfer();
