/*
 * Turns a "Reset/Clear Settings" value into a list of data files, deletes them and restarts the
 * unit. filesToReset maps the value to paths on both volumes, the flash disk and the storage card.
 * resetStoredData reads and clears the choice item, deletes each listed path and starts the
 * restart program, all while it holds the shared file buffer's lock.
 */
#include "settings/reset_stored_data.h"

#include "base/persist/shared_file_buffer.h"
#include "host/files.h"
#include "host/process.h"
#include "host/time.h"
#include "settings/choice_item.h"
#include "settings/setup_tree.h"
#include "settings/unit_maintenance_items.h"

namespace {

// Adds the .dat and .bak of one name on both volumes, four paths in all; Logbook gives the flash
// disk's Logbook.dat and .bak, then the storage card's two.
void addPair(std::vector<std::wstring>& files, const wchar_t* name)
{
    for (const wchar_t* volume : {L"\\FlashFX Disk\\", L"\\Storage Card\\"}) {
        files.push_back(std::wstring(volume) + name + L".dat");
        files.push_back(std::wstring(volume) + name + L".bak");
    }
}

}  // namespace

std::vector<std::wstring> filesToReset(int value)
{
    std::vector<std::wstring> files;
    // 1 selects settings and state, 2 plan and waypoints, 4 the logbook and 5 the checklist; 3
    // combines 1 and 2, 6 takes every group, and any other value gives an empty list.
    if (value == 1 || value == 3 || value == 6) {
        files.insert(files.end(), {L"\\FlashFX Disk\\Settings.dat", L"\\FlashFX Disk\\Settings.bak",
                                   L"\\FlashFX Disk\\State.dat", L"\\FlashFX Disk\\State.bak",
                                   L"\\Storage Card\\Settings.dat", L"\\Storage Card\\Settings.bak",
                                   L"\\Storage Card\\State.dat", L"\\Storage Card\\State.bak"});
    }
    if (value == 2 || value == 3 || value == 6) {
        files.insert(files.end(), {L"\\FlashFX Disk\\Plan.dat", L"\\FlashFX Disk\\Plan.bak",
                                   L"\\FlashFX Disk\\WP.dat", L"\\FlashFX Disk\\WP.bak"});
        files.insert(files.end(), {L"\\Storage Card\\Plan.dat", L"\\Storage Card\\Plan.bak",
                                   L"\\Storage Card\\WP.dat", L"\\Storage Card\\WP.bak"});
    }
    if (value == 4 || value == 6)
        addPair(files, L"Logbook");
    if (value == 5 || value == 6)
        files.insert(files.end(), {L"\\FlashFX Disk\\CHECKLIST.TXT", L"\\Storage Card\\CHECKLIST.TXT"});
    return files;
}

void resetStoredData()
{
    // No settings, state, plan or logbook save runs from here until the unit restarts.
    gSharedFileBuffer.lock();
    int value = 0;
    // With no item the value stays 0, so no file is deleted, but the unit still restarts.
    if (ChoiceItem* item = gResetClearSettingsItem) {
        value = item->value();
        item->setValue(0);
    }
    for (const std::wstring& file : filesToReset(value))
        host::deleteFile(file);  // a missing file is no failure here
    // The lock stays held through both waits, so no save can begin while the restart program
    // starts.
    host::sleep(5000);
    host::Process::start(L"\\WINDOWS\\RESTART.EXE");
    host::sleep(5000);
    gSharedFileBuffer.unlock();
}
