#include "engine/checklists.h"

#include "app/menus/main_menu.h"
#include "base/page_id.h"
#include "base/persist/damaged_files.h"
#include "base/test_hooks.h"
#include "base/watchdog/fault_capture.h"
#include "engine/engine_menu_actions.h"
#include "host/event.h"
#include "host/files.h"
#include "host/memory_order.h"
#include "host/thread.h"
#include "menus/menu_engine.h"
#include "menus/page_keys.h"

#include <mutex>

ChecklistPageState gChecklists;

namespace {

constexpr const char* kImportThreadName = "ChecklistImport";
constexpr const char* kExportThreadName = "ChecklistExport";
// The transfer threads' guarded regions (their fault records' ranges).
constexpr int kImportRegionFirst = 1734;
constexpr int kImportRegionLast = 1769;
constexpr int kExportRegionFirst = 1776;
constexpr int kExportRegionLast = 1806;
constexpr std::uint32_t kDrivePollMs = 1000;
// The flash file's new contents go here first.
constexpr const wchar_t* kChecklistFlashTemporary = L"\\FlashFX Disk\\CHECKLIST.NEW";

enum UsbStatus : int {
    kUsbNone = 0,
    kUsbWaitImport = 1,
    kUsbReading = 2,
    kUsbMissing = 3,
    kUsbThreadFailed = 4,
    kUsbWaitExport = 5,
    kUsbWriting = 6,
    kUsbWriteFailed = 7,
    kUsbDamaged = 8,
};

using ChecklistLock = std::lock_guard<host::Mutex>;

// The one transfer thread, its wake-up and the shut-down's stop word. The thread handle is used
// by the key panel's thread and the shut-down only.
host::Thread gTransferThread;
std::mutex gTransferThreadMutex;
host::Event gTransferWake(host::EventReset::Manual);
std::atomic<bool> gTransferStop{false};

int rowCount()
{
    switch (gChecklists.mode.load(kRelaxed)) {
    case 0: return gChecklists.current ? gChecklists.current->itemCount() : 0;
    case 1: return gChecklists.count;
    default: return gChecklists.importCount;
    }
}

void resetRows()
{
    gChecklists.cursor.store(0, kRelaxed);
    gChecklists.firstRow.store(0, kRelaxed);
}

void takeImportedChain(ChecklistChain& out)
{
    out = {gChecklists.importHead, gChecklists.importTail, gChecklists.importCount};
    gChecklists.importHead = nullptr;
    gChecklists.importTail = nullptr;
    gChecklists.importCount = 0;
}

void freeImportedChain()
{
    ChecklistChain old;
    {
        ChecklistLock lock(gChecklists.mutex);
        takeImportedChain(old);
    }
    freeChecklistChain(old.head);
}

// The file bytes of the installed chain (the drive or flash is written without the mutex held).
std::string installedChecklistText()
{
    ChecklistLock lock(gChecklists.mutex);
    return writeChecklistText(gChecklists.head);
}

// Waits for the drive while the page, mode 1 and the status stay as they were; true when it was
// found with all three unchanged.
bool waitForDrive(int status)
{
    auto unchanged = [status] {
        return !gTransferStop.load(std::memory_order_acquire) && currentPage() == PageId::Checklists &&
               gChecklists.mode.load(kRelaxed) == 1 && gChecklists.usbStatus.load(kRelaxed) == status;
    };
    while (unchanged()) {
        if (host::volumePresent(host::Volume::usb)) return unchanged();
        gTransferWake.wait(kDrivePollMs);
    }
    int expected = status;
    gChecklists.usbStatus.compare_exchange_strong(expected, kUsbNone, kRelaxed);
    return false;
}

// Back to the selection keys, unless the pilot has left the transfer's "CANCEL" keys meanwhile
// (cancelled, or left the page): a thread never puts keys over another page's.
void backToSelectionIfStillWaiting()
{
    std::lock_guard menu(gMenuEngine.mutex);
    if (isChecklistTransferMenu()) showChecklistSelection();
}

void importBody()
{
    if (!waitForDrive(kUsbWaitImport)) return;
    gChecklists.usbStatus.store(kUsbReading, kRelaxed);
    ChecklistChain read;
    bool damaged = false;
    if (!readChecklistFile(kChecklistUsbFile, read, &damaged)) {
        gChecklists.usbStatus.store(kUsbMissing, kRelaxed);
        backToSelectionIfStillWaiting();
        return;
    }
    // Not a checklist file: nothing of it is offered, and the page says so.
    if (damaged) {
        freeChecklistChain(read.head);
        gChecklists.usbStatus.store(kUsbDamaged, kRelaxed);
        backToSelectionIfStillWaiting();
        return;
    }
    ChecklistChain old;
    {
        ChecklistLock lock(gChecklists.mutex);
        takeImportedChain(old);
        gChecklists.importHead = read.head;
        gChecklists.importTail = read.tail;
        gChecklists.importCount = read.count;
    }
    freeChecklistChain(old.head);
    if (read.count > 0) {
        std::lock_guard menu(gMenuEngine.mutex);
        if (isChecklistTransferMenu()) {
            resetRows();
            gChecklists.mode.store(2, kRelaxed);
            showChecklistImportPrompt();
        }
    }
    gChecklists.usbStatus.store(kUsbNone, kRelaxed);
}

void exportBody()
{
    if (!waitForDrive(kUsbWaitExport)) return;
    gChecklists.usbStatus.store(kUsbWriting, kRelaxed);
    host::deleteFile(kChecklistUsbBackup);
    host::moveFile(kChecklistUsbFile, kChecklistUsbBackup);
    if (!writeChecklistBytes(kChecklistUsbFile, installedChecklistText())) {
        gChecklists.usbStatus.store(kUsbWriteFailed, kRelaxed);
        backToSelectionIfStillWaiting();
        return;
    }
    backToSelectionIfStillWaiting();
    gChecklists.usbStatus.store(kUsbNone, kRelaxed);
}

// Starts a transfer thread after the last one has ended (joined first by the caller, before it
// takes the menu engine's mutex); false when it could not be made.
bool startTransfer(const char* name, void (*body)(), int first, int last)
{
    joinChecklistTransfer();
    std::lock_guard lock(gTransferThreadMutex);
    gTransferStop.store(false, std::memory_order_release);
    gTransferWake.reset();
    if (!threadStartAllowed(name)) return false;
    return gTransferThread.start(name, [body, first, last] { runGuardedRegion(first, last, body); });
}

void cursorUp()
{
    const int cursor = gChecklists.cursor.load(kRelaxed);
    if (cursor <= 0) return;
    gChecklists.cursor.store(cursor - 1, kRelaxed);
    if (gChecklists.firstRow.load(kRelaxed) > cursor - 1) gChecklists.firstRow.store(cursor - 1, kRelaxed);
}

void cursorDown()
{
    ChecklistLock lock(gChecklists.mutex);
    const int cursor = gChecklists.cursor.load(kRelaxed);
    if (cursor + 1 >= rowCount()) return;
    gChecklists.cursor.store(cursor + 1, kRelaxed);
    if (cursor + 1 > gChecklists.firstRow.load(kRelaxed) + kChecklistRows - 1)
        gChecklists.firstRow.store(cursor + 1 - (kChecklistRows - 1), kRelaxed);
}

}  // namespace

void installChecklistChain(const ChecklistChain& chain)
{
    ChecklistChain old;
    ChecklistChain imported;
    {
        ChecklistLock lock(gChecklists.mutex);
        old = {gChecklists.head, gChecklists.tail, gChecklists.count};
        if (old.head == chain.head) old = {};
        gChecklists.head = chain.head;
        gChecklists.tail = chain.tail;
        gChecklists.count = chain.count;
        gChecklists.current = chain.head;
        takeImportedChain(imported);
        if (imported.head == chain.head) imported = {};
    }
    freeChecklistChain(old.head);
    freeChecklistChain(imported.head);
}

void loadChecklists()
{
    ChecklistChain chain;
    bool damaged = false;
    if (!readChecklistFile(kChecklistFlashFile, chain, &damaged) &&
        !readChecklistFile(kChecklistCardFile, chain, &damaged))
        return;
    // What it held is installed as the file says; the pilot learns that the file is damaged.
    if (damaged) noteDamagedFile(L"CHECKLIST.TXT");
    installChecklistChain(chain);
}

void freeChecklists()
{
    joinChecklistTransfer();
    ChecklistChain installed;
    ChecklistChain imported;
    {
        ChecklistLock lock(gChecklists.mutex);
        installed = {gChecklists.head, gChecklists.tail, gChecklists.count};
        gChecklists.head = gChecklists.tail = gChecklists.current = nullptr;
        gChecklists.count = 0;
        takeImportedChain(imported);
    }
    freeChecklistChain(installed.head);
    freeChecklistChain(imported.head);
    gChecklists.mode.store(0, kRelaxed);
    gChecklists.usbStatus.store(kUsbNone, kRelaxed);
    resetRows();
}

void joinChecklistTransfer()
{
    std::lock_guard lock(gTransferThreadMutex);
    if (!gTransferThread.started()) return;
    gTransferStop.store(true, std::memory_order_release);
    gTransferWake.set();
    gTransferThread.wait(host::kInfinite);
    gTransferThread.close();
}

bool checklistTransferRunning()
{
    std::lock_guard lock(gTransferThreadMutex);
    return gTransferThread.started() && !gTransferThread.finished();
}

int openChecklistPage(int)
{
    gChecklists.mode.store(0, kRelaxed);
    setCurrentPage(PageId::Checklists);
    showPageMenu();
    return 0;
}

int showChecklistSelection(int)
{
    resetRows();
    gChecklists.mode.store(1, kRelaxed);
    showChecklistListMenu();
    return 0;
}

int confirmChecklistImport(int)
{
    ChecklistChain imported;
    {
        ChecklistLock lock(gChecklists.mutex);
        takeImportedChain(imported);
    }
    if (imported.head) {
        installChecklistChain(imported);
        // The flash file is replaced in one step once its new contents are written whole, so a
        // failed write keeps the checklists it held.
        if (!writeChecklistBytes(kChecklistFlashTemporary, installedChecklistText()) || !host::replaceFile(kChecklistFlashTemporary, kChecklistFlashFile)) {
            host::deleteFile(kChecklistFlashTemporary);
            gChecklists.usbStatus.store(kUsbWriteFailed, kRelaxed);
        }
    }
    return showChecklistSelection();
}

int rejectChecklistImport(int)
{
    freeImportedChain();
    return showChecklistSelection();
}

// ---- The menu handlers (engine/engine_menu_actions.h). ----

int openChecklists(int) { return openChecklistPage(); }

int checklistUp(int)
{
    cursorUp();
    return 0;
}

int checklistDown(int)
{
    cursorDown();
    return 0;
}

int checklistSelectList(int) { return showChecklistSelection(); }

int onChecklistCursor(int code)
{
    if (code == 1) cursorUp();
    else if (code == 2) cursorDown();
    return 1;
}

int exitChecklists(int)
{
    if (gChecklists.mode.load(kRelaxed) == 0) return selectMapPage();
    resetRows();
    gChecklists.mode.store(0, kRelaxed);
    showPageMenu();
    return 0;
}

int loadSelectedChecklist(int)
{
    {
        ChecklistLock lock(gChecklists.mutex);
        Checklist* list = gChecklists.head;
        for (int i = gChecklists.cursor.load(kRelaxed); i > 0 && list && list->next; --i) list = list->next;
        if (list) gChecklists.current = list;
        resetRows();
        gChecklists.mode.store(0, kRelaxed);
    }
    showPageMenu();
    return 0;
}

int importChecklists(int)
{
    joinChecklistTransfer();
    // The thread looks for the "CANCEL" keys under the menu engine's mutex: they are up first.
    std::lock_guard menu(gMenuEngine.mutex);
    gChecklists.usbStatus.store(kUsbWaitImport, kRelaxed);
    if (!startTransfer(kImportThreadName, &importBody, kImportRegionFirst, kImportRegionLast)) {
        gChecklists.usbStatus.store(kUsbThreadFailed, kRelaxed);
        return 0;
    }
    showChecklistTransferMenu();
    return 0;
}

int exportChecklists(int)
{
    joinChecklistTransfer();
    std::lock_guard menu(gMenuEngine.mutex);
    gChecklists.usbStatus.store(kUsbWaitExport, kRelaxed);
    if (!startTransfer(kExportThreadName, &exportBody, kExportRegionFirst, kExportRegionLast)) {
        // Back from the prompt, so that the list page shows the status.
        showChecklistSelection();
        gChecklists.usbStatus.store(kUsbThreadFailed, kRelaxed);
        return 0;
    }
    showChecklistTransferMenu();
    return 0;
}

int cancelChecklistTransfer(int)
{
    gChecklists.usbStatus.store(kUsbNone, kRelaxed);
    gTransferWake.set();
    return showChecklistSelection();
}
