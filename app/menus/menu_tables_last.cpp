// unity: alone (its file-local names clash with its neighbours')
// The BARO edit keys, the checklist list menu and prompts, the logbook menus and the
// magnetometer calibration menus, with the operations that install them.
#include "app/menus/main_menu.h"
#include "menus/menu_engine.h"
#include "app/menus/menu_table_builders.h"
#include "app/menus/menu_tables.h"
#include "dulink/demo_menu_actions.h"
#include "dulink/logbook.h"
#include "engine/checklists.h"
#include "engine/engine_menu_actions.h"
#include "pfd/pfd_menu_actions.h"
#include "sensors/ahrs_menu_actions.h"

#include <mutex>

namespace {

using Lock = std::lock_guard<host::Mutex>;
MenuEngine& E = gMenuEngine;

using namespace menu_tables;


bool shown(const MenuItem* menu) { return isCurrentMenu(menu); }

// ---- BARO edit. ----
MenuItem gBaroEditKeys[] = {blank(), blank(), blank(), button(L"CANCEL", &cancelBaroEdit), end()};
MenuItem gBaroEditKnobs[] = {knob(kMenuKnob2Default, L"BARO", &onBaroKnob), end()};

// ---- Checklists. ----
// "IMPORT" starts the import at once ("CANCEL" while it runs); the import prompt comes after a
// successful read. "EXPORT" asks first.
MenuItem gChecklistListMenu[] = {
    button(L"LOAD", &loadSelectedChecklist),
    button(L"IMPORT", &importChecklists),
    button(L"EXPORT", &showChecklistExportPrompt),
    end(),
};
MenuItem gChecklistListKnobs[] = {
    knob(kMenuKnob2Default, L"CURSOR", &onChecklistCursor),
    knob(kMenuKnob2Function, L"CURSOR", &onChecklistCursor),
    end(),
};
MenuItem gChecklistListExit = button(L"Exit", &exitChecklists);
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
MenuItem gChecklistImportPromptExit = button(L"NO", &rejectChecklistImport);
MenuItem gChecklistExportPromptExit = button(L"NO", &showChecklistSelection);
MenuItem gChecklistTransferMenu[] = {button(L"CANCEL", &cancelChecklistTransfer), end()};
MenuItem gChecklistTransferExit = button(L"CANCEL", &cancelChecklistTransfer);

// ---- Logbook. ----
MenuItem gLogbookMenu[] = {
    button(L"DOWN LOAD", &onLogbookDownloadKey),
    button(L"EDIT", &onLogbookEditKey),
    end(),
};
MenuItem gLogbookKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onLogbookKnob1),
    knob(kMenuKnob2Default, L"SELECT", &onLogbookKnob2),
    end(),
};
MenuItem gLogbookExit = button(L"Exit", &onLogbookExitKey);
MenuItem gLogbookDownloadMenu[] = {blank(), button(L"NEW", &onLogbookNewKey), button(L"ALL", &onLogbookAllKey), end()};
MenuItem gLogbookBackExit = button(L"Exit", &showLogbookPage);
MenuItem gLogbookEditMenu[] = {
    button(L"TYPE", &onLogbookTypeKey),
    button(L"PAS", &onLogbookPassengersKey),
    button(L"FUEL ADDED", &onLogbookFuelAddedKey),
    button(L"OIL ADDED", &onLogbookOilAddedKey),
    end(),
};
MenuItem gLogbookTypeMenu[] = {button(L"VFR", &onLogbookVfrKey), button(L"IFR", &onLogbookIfrKey), end()};
MenuItem gLogbookValueMenu[] = {button(L"SAVE", &onLogbookSaveKey), button(L"CANCEL", &showLogbookPage), end()};
MenuItem gLogbookValueKnobs[] = {
    knob(kMenuKnob1Default, L"CHANGE", &onLogbookKnob1),
    knob(kMenuKnob2Default, L"CHANGE", &onLogbookKnob2),
    end(),
};
MenuItem gLogbookValueExit = button(L"CANCEL", &showLogbookPage);

// ---- Magnetometer calibration. ----
MenuItem gMagCalMenu[] = {
    button(L"START", &startMagCalibration),
    button(L"CLEAR", &clearMagCalibration),
    button(L"EXIT", &exitMagCalibration),
    end(),
};
template <int Prompt, bool Yes>
int answerMagCal(int)
{
    // The page installs the menu that follows the answer.
    answerMagCalPrompt(Prompt, Yes);
    return 0;
}
template <int Prompt>
constexpr MenuItem yes() { return button(L"YES", &answerMagCal<Prompt, true>); }
template <int Prompt>
constexpr MenuItem no() { return button(L"NO", &answerMagCal<Prompt, false>); }
MenuItem gMagCalPrompts[4][3] = {
    {yes<0>(), no<0>(), end()},
    {yes<1>(), no<1>(), end()},
    {yes<2>(), no<2>(), end()},
    {yes<3>(), no<3>(), end()},
};
MenuItem gMagCalPromptExits[4] = {no<0>(), no<1>(), no<2>(), no<3>()};

}  // namespace

void showBaroEditMenu(PageId page)
{
    Lock lock(E.mutex);
    const int id = static_cast<int>(page);
    if (id == 38 || id == 47) {
        replaceMenu(gBaroEditKeys);
    } else {
        setMenu(gBaroEditKeys, gBaroEditKnobs);
    }
    setMenuMode(kMenuPage);
    setMenuPinned(true);
}

bool isBaroEditMenu() { return shown(gBaroEditKeys); }

int showChecklistListMenu(int)
{
    Lock lock(E.mutex);
    install(gChecklistListMenu, gChecklistListKnobs, &gChecklistListExit, false);
    return 0;
}

int showChecklistImportPrompt(int)
{
    Lock lock(E.mutex);
    install(gChecklistImportPrompt, nullptr, &gChecklistImportPromptExit, true);
    return 0;
}

int showChecklistExportPrompt(int)
{
    Lock lock(E.mutex);
    install(gChecklistExportPrompt, nullptr, &gChecklistExportPromptExit, true);
    return 0;
}

int showChecklistTransferMenu(int)
{
    Lock lock(E.mutex);
    install(gChecklistTransferMenu, nullptr, &gChecklistTransferExit, true);
    return 0;
}

bool isChecklistImportPrompt() { return shown(gChecklistImportPrompt); }
bool isChecklistExportPrompt() { return shown(gChecklistExportPrompt); }
bool isChecklistTransferMenu() { return shown(gChecklistTransferMenu); }

int showLogbookMenu(int)
{
    Lock lock(E.mutex);
    install(gLogbookMenu, gLogbookKnobs, &gLogbookExit, false);
    return 0;
}

int showLogbookDownloadMenu(int)
{
    Lock lock(E.mutex);
    install(gLogbookDownloadMenu, gLogbookKnobs, &gLogbookBackExit, false);
    return 0;
}

int showLogbookEditMenu(int)
{
    Lock lock(E.mutex);
    install(gLogbookEditMenu, gLogbookKnobs, &gLogbookBackExit, false);
    return 0;
}

int showLogbookTypeMenu(int)
{
    Lock lock(E.mutex);
    install(gLogbookTypeMenu, gLogbookKnobs, &gLogbookBackExit, false);
    return 0;
}

int showLogbookValueEditMenu(int)
{
    Lock lock(E.mutex);
    install(gLogbookValueMenu, gLogbookValueKnobs, &gLogbookValueExit, false);
    return 0;
}

bool isLogbookEditMenu() { return shown(gLogbookValueMenu); }

int showMagCalMenu(int)
{
    Lock lock(E.mutex);
    install(gMagCalMenu, nullptr, nullptr, true);
    return 0;
}

void showMagCalPrompt(int prompt)
{
    if (prompt < 0 || prompt > 3) return;
    Lock lock(E.mutex);
    install(gMagCalPrompts[prompt], nullptr, &gMagCalPromptExits[prompt], true);
}

bool isMagCalPrompt()
{
    for (MenuItem* p : gMagCalPrompts) {
        if (isCurrentMenu(p)) return true;
    }
    return false;
}
