/*
 * Implements the three software load lines. The AHRS line's YES publishes the item in
 * gAhrsLoadItem and shows the source menu, and the USB and LAST keys reach the item through that
 * pointer: USB opens the file chooser, whose acceptFile filters and describes files, while LAST
 * checks the last-upgrade file against its checksum. Both routes end in loadAhrsSoftware, which
 * parses the file and hands the records and the item's status and progress atomics to the unit.
 * The ARINC line only shows and starts the loader's own state, and the EFIS line opens the upgrade
 * page.
 */
#include "setup_pages/software_load_items.h"

#include "app/menus/main_menu.h"
#include "app/menus/menu_tables.h"
#include "app/menus/run_time_menus.h"
#include "base/page_id.h"
#include "common/file_checksum.h"
#include "io/arinc.h"
#include "io/arinc_firmware.h"
#include "sensors/ahrs_menu_actions.h"
#include "sensors/ahrs_units.h"
#include "sensors/ahrs_upgrade_file.h"
#include "settings/port_settings.h"

#include "host/file.h"
#include "host/files.h"
#include "host/format.h"
#include "host/last_error.h"
#include "host/text.h"

#include <cwctype>

std::atomic<AhrsSoftwareLoadItem*> gAhrsLoadItem{nullptr};

namespace {

// The letters are case-insensitive but the dot must be literal: "x.DAT" and "x.Dat" pass, ".dat"
// alone passes, "dat" fails, and in "a/b\c.dat" only "c.dat" is tested.
bool softwareLoadEndsWithDat(const std::wstring& path)
{
    // The name alone (after the last separator) must have at least four characters.
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.size() < 4) return false;
    const std::wstring tail = name.substr(name.size() - 4);
    return tail[0] == L'.' && std::towlower(tail[1]) == L'd' && std::towlower(tail[2]) == L'a' &&
           std::towlower(tail[3]) == L't';
}

// A major of 0 drops the major part: major 0, minor 7 gives "7"; major 1, minor 2 gives "1.2".
std::wstring softwareLoadVersionText(const AhrsUpgradeRecord& r)
{
    if (r.versionMajor == 0) return host::format(L"%u", static_cast<unsigned>(r.versionMinor));
    return host::format(L"%u.%u", static_cast<unsigned>(r.versionMajor), static_cast<unsigned>(r.versionMinor));
}

bool isAhrsLoadBusyState(int state)
{
    // Only these six values count as busy; kIdle, the item's own states 256 to 258 and every other
    // value let a new start through.
    return state == 1 || state == 2 || state == 4 || state == 7 || state == 8 || state == 10;
}

}  // namespace

std::wstring describeAhrsUpgradeVersions(AhrsUpgradeRecord* list)
{
    std::wstring text;
    // Records are looked up in the fixed order B, C, M, so B at 1.2 and M at 0.34 with no C give
    // "Version 1.2 / 34".
    for (std::uint8_t letter : {std::uint8_t('B'), std::uint8_t('C'), std::uint8_t('M')}) {
        const AhrsUpgradeRecord* r = findAhrsUpgradeRecord(list, letter);
        if (!r) continue;
        text += text.empty() ? L"Version " : L" / ";
        text += softwareLoadVersionText(*r);
    }
    return text;
}

// ---- AhrsSoftwareLoadItem ----

AhrsSoftwareLoadItem::~AhrsSoftwareLoadItem()
{
    // Clears the global only while it still points at this item, so another item that took the
    // slot keeps it and a source key pressed later finds null.
    AhrsSoftwareLoadItem* self = this;
    gAhrsLoadItem.compare_exchange_strong(self, nullptr);
}

std::wstring AhrsSoftwareLoadItem::valueDisplayText() const
{
    const int s = loadState();
    switch (s) {
    case kIdle: return L"(Change to start)";
    case kFileNotFound: return L"Upgrade file not found.";
    case kFileUnreadable: return L"Unable to read upgrade file.";
    case kAnotherLoadRunning: return L"Another AHRS load is running.";
    // State 8's status text is a format string that takes the progress as a double.
    case 8: return host::format(ahrsUploadStatusText(8), static_cast<double>(progress()));
    default: return ahrsUploadStatusText(s);
    }
}

void AhrsSoftwareLoadItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueDisplayText());
}

bool AhrsSoftwareLoadItem::isHidden()
{
    AhrsUnit* unit = ahrsUnitFor(unit_);
    // Hidden when no unit exists for this index, when the unit has no read port, or when the base
    // rule hides the line.
    return unit == nullptr || !unit->hasReadPort() || SetupItem::isHidden();
}

bool AhrsSoftwareLoadItem::busy() const { return isAhrsLoadBusyState(loadState()); }

void AhrsSoftwareLoadItem::start()
{
    if (busy()) return;
    // Stored before the menu shows so the source keys know which of the AHRS lines asked.
    gAhrsLoadItem.store(this, std::memory_order_release);
    showAhrsLoadSourceMenu();
}

void AhrsSoftwareLoadItem::chooseFile()
{
    fileChoice_.open();
}

void AhrsSoftwareLoadItem::loadLast()
{
    // The file the last display upgrade installed is sent only once it matches its checksum file.
    if (!host::fileInfo(kAhrsLastUpgradePath)) {
        // Each early exit returns to the set-up page and its menu, as loadAhrsSoftware does, so
        // the source prompt goes away before the state shows.
        setCurrentPage(PageId::SetupPage);
        showPageMenu();
        status_.store(kFileNotFound, std::memory_order_release);
        return;
    }
    const FileChecksum checksum(kAhrsLastUpgradePath);
    if (!checksum.isValid() || !checksum.matchesChecksumFile(kAhrsLastUpgradeChecksumPath)) {
        setCurrentPage(PageId::SetupPage);
        showPageMenu();
        status_.store(kFileUnreadable, std::memory_order_release);
        return;
    }
    // A file that vanished after the checks above also reports kFileNotFound.
    loadAhrsSoftware(kAhrsLastUpgradePath, kFileNotFound);
}

bool AhrsSoftwareLoadItem::acceptFile(const std::wstring& fullPath, std::wstring& description)
{
    // The name test runs first, so only ".dat" files are opened, and those only through the header
    // reader.
    if (!softwareLoadEndsWithDat(fullPath)) return false;
    host::File file = host::File::open(fullPath, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) return false;
    AhrsUpgradeRecord* list = nullptr;
    if (!readAhrsUpgradeFileHeaders(&list, file)) {
        // The list is freed on failure as well as on success.
        freeAhrsUpgradeRecords(list);
        return false;
    }
    std::wstring text = describeAhrsUpgradeVersions(list);
    freeAhrsUpgradeRecords(list);
    // A file whose headers parse but hold no B, C or M record is not offered.
    if (text.empty()) return false;
    description = std::move(text);
    return true;
}

void AhrsSoftwareLoadItem::fileChosen(const std::wstring& fullPath)
{
    // A chosen file that is missing by now reports kFileUnreadable, unlike LAST, where missing
    // gives kFileNotFound.
    loadAhrsSoftware(fullPath, kFileUnreadable);
}

void AhrsSoftwareLoadItem::loadAhrsSoftware(const std::wstring& path, int missingGives)
{
    setCurrentPage(PageId::SetupPage);
    showPageMenu();
    AhrsUnit* unit = ahrsUnitFor(unit_);
    if (unit == nullptr) {
        status_.store(kFileUnreadable, std::memory_order_release);
        return;
    }
    // kPreparing is a busy state, so a second YES is ignored while the file is opened and read.
    status_.store(kPreparing, std::memory_order_release);
    progress_.store(0.0f, std::memory_order_relaxed);
    host::File file = host::File::open(path, host::Access::read, host::Share::read, host::Disposition::openExisting);
    if (!file) {
        const std::uint32_t e = host::lastError();
        // Only file-not-found and path-not-found map to missingGives; any other open error gives
        // kFileUnreadable.
        const bool missing = e == host::err::fileNotFound || e == host::err::pathNotFound;
        status_.store(missing ? missingGives : kFileUnreadable, std::memory_order_release);
        return;
    }
    AhrsUpgradeRecord* list = nullptr;
    if (!readAhrsUpgradeFile(&list, file)) {
        freeAhrsUpgradeRecords(list);
        status_.store(kFileUnreadable, std::memory_order_release);
        return;
    }
    // The unit takes one upload at a time; the key thread never waits for another one to end.
    if (unit->isSoftwareUpgradePending()) {
        freeAhrsUpgradeRecords(list);
        status_.store(kAnotherLoadRunning, std::memory_order_release);
        return;
    }
    // list is not freed after this call, while every earlier exit frees it; the unit gets the
    // addresses of status_ and progress_, which the line reads when it draws.
    unit->startSoftwareUpgrade(list, &status_, &progress_);
}

// The source keys of "Load from USB or last EFIS update?".
int loadAhrsSoftwareFromUsb(int)
{
    // Does nothing when no AHRS line is asking for a source; returns 0 either way.
    if (AhrsSoftwareLoadItem* item = gAhrsLoadItem.load(std::memory_order_acquire)) item->chooseFile();
    return 0;
}

int loadAhrsSoftwareFromLast(int)
{
    if (AhrsSoftwareLoadItem* item = gAhrsLoadItem.load(std::memory_order_acquire)) item->loadLast();
    return 0;
}

// ---- ArincSoftwareLoadItem ----

bool isArincLoadBusyState(int state)
{
    // Six loader states count as under way; any other value lets start() call the loader.
    return state == 1 || state == 3 || state == 10 || state == 11 || state == 13 || state == 14;
}

std::wstring ArincSoftwareLoadItem::valueDisplayText() const
{
    char text[128];
    formatArincFirmwareState(text, sizeof text);
    // The last byte is forced to zero so widen gets a terminated string even if the formatter
    // filled all 128 bytes.
    text[sizeof text - 1] = '\0';
    return host::widen(text);
}

void ArincSoftwareLoadItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueDisplayText());
}

// Hidden while the ARINC module port setting is 0, or when the base rule hides the line.
bool ArincSoftwareLoadItem::isHidden() { return gArincModulePort.load(std::memory_order_relaxed) == 0 || SetupItem::isHidden(); }

bool ArincSoftwareLoadItem::busy() const
{
    return isArincLoadBusyState(gArincFirmwareState.load(std::memory_order_acquire));
}

void ArincSoftwareLoadItem::start()
{
    if (busy()) return;
    // The loader's own worker does the 5 s wait for the module; the key thread goes on at once.
    startArincLoad();
}

// ---- EfisSoftwareLoadItem ----

void EfisSoftwareLoadItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, L"(Change to start)");
}

void EfisSoftwareLoadItem::start() { showUpgradePageMenu(); }
