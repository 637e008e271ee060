// The checklist list menu, the import and export prompts and the transfer menu, with the
// operations that install them.
#include "engine/checklists.h"
#include "engine/engine_menu_actions.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"

#include <mutex>

namespace {

using namespace menu_tables;

// ---- Checklists. ----
// "IMPORT" starts the import at once ("CANCEL" while it runs); the import prompt comes after a
// successful read. "EXPORT" asks first.
MenuItem gChecklistListMenu[] = {
    button(L"LOAD", &loadSelectedChecklist),
    button(L"IMPORT", &importChecklists),
    button(L"EXPORT", &showChecklistExportPrompt),
    end(),
};
// Both knob-2 codes go to onChecklistCursor, which moves the cursor up for code 1 and down for
// code 2, and returns 1 for any code.
MenuItem gChecklistListKnobs[] = {
    knob(kMenuKnob2Default, L"CURSOR", &onChecklistCursor),
    knob(kMenuKnob2Function, L"CURSOR", &onChecklistCursor),
    end(),
};
// Exit from the list returns to the items page (mode 0) with the cursor reset; exitChecklists goes
// to the map page only when already in mode 0.
MenuItem gChecklistListExit = button(L"Exit", &exitChecklists);
// YES installs the imported chain and rewrites the flash file, NO frees it, and both end on the
// selection list.
MenuItem gChecklistImportPrompt[] = {
    button(L"YES", &confirmChecklistImport),
    button(L"NO", &rejectChecklistImport),
    end(),
};
MenuItem gChecklistExportPrompt[] = {
    button(L"YES", &exportChecklists),
    button(L"NO", &showChecklistSelection),
    end(),
};
// The exit keys repeat the prompts' NO, so leaving a prompt never installs or exports.
MenuItem gChecklistImportPromptExit = button(L"NO", &rejectChecklistImport);
MenuItem gChecklistExportPromptExit = button(L"NO", &showChecklistSelection);
// CANCEL clears the status and wakes the thread; waitForDrive then sees the status changed, and
// the thread ends without touching the drive.
MenuItem gChecklistTransferMenu[] = {button(L"CANCEL", &cancelChecklistTransfer), end()};
MenuItem gChecklistTransferExit = button(L"CANCEL", &cancelChecklistTransfer);

}  // namespace

int showChecklistListMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gChecklistListMenu, gChecklistListKnobs, &gChecklistListExit, false);
    return 0;
}

int showChecklistImportPrompt(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gChecklistImportPrompt, nullptr, &gChecklistImportPromptExit, true);
    return 0;
}

int showChecklistExportPrompt(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gChecklistExportPrompt, nullptr, &gChecklistExportPromptExit, true);
    return 0;
}

int showChecklistTransferMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gChecklistTransferMenu, nullptr, &gChecklistTransferExit, true);
    return 0;
}

// The transfer thread checks isChecklistTransferMenu before changing keys, and the page uses
// isChecklistExportPrompt to choose its message.
bool isChecklistImportPrompt() { return isCurrentMenu(gChecklistImportPrompt); }
bool isChecklistExportPrompt() { return isCurrentMenu(gChecklistExportPrompt); }
bool isChecklistTransferMenu() { return isCurrentMenu(gChecklistTransferMenu); }
