// The logbook page's menus, with the operations that install them.
#include "dulink/logbook.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"

#include <mutex>

namespace {

using namespace menu_tables;

// ---- Logbook. ----
MenuItem gLogbookMenu[] = {
    button(L"DOWN LOAD", &onLogbookDownloadKey),
    button(L"EDIT", &onLogbookEditKey),
    end(),
};
// The SELECT knobs send their turns to onLogbookKnob1 and onLogbookKnob2, which move the selection
// because this set is never installed together with gLogbookValueMenu.
MenuItem gLogbookKnobs[] = {
    knob(kMenuKnob1Default, L"SELECT", &onLogbookKnob1),
    knob(kMenuKnob2Default, L"SELECT", &onLogbookKnob2),
    end(),
};
MenuItem gLogbookExit = button(L"Exit", &onLogbookExitKey);
MenuItem gLogbookDownloadMenu[] = {blank(), button(L"NEW", &onLogbookNewKey), button(L"ALL", &onLogbookAllKey), end()};
// The download, edit and type submenus exit through showLogbookPage, which lands back on the top
// logbook menu instead of leaving the page.
MenuItem gLogbookBackExit = button(L"Exit", &showLogbookPage);
MenuItem gLogbookEditMenu[] = {
    button(L"TYPE", &onLogbookTypeKey),
    button(L"PAS", &onLogbookPassengersKey),
    button(L"FUEL ADDED", &onLogbookFuelAddedKey),
    button(L"OIL ADDED", &onLogbookOilAddedKey),
    end(),
};
MenuItem gLogbookTypeMenu[] = {button(L"VFR", &onLogbookVfrKey), button(L"IFR", &onLogbookIfrKey), end()};
// CANCEL returns to the page without calling commitEdit, so the edited value is dropped;
// isLogbookEditMenu recognises editing by this array being current.
MenuItem gLogbookValueMenu[] = {button(L"SAVE", &onLogbookSaveKey), button(L"CANCEL", &showLogbookPage), end()};
// These knobs use the same handlers as gLogbookKnobs; onLogbookKnob1 and knobStep detect editing
// by gLogbookValueMenu being current, not by which knob set is installed.
MenuItem gLogbookValueKnobs[] = {
    knob(kMenuKnob1Default, L"CHANGE", &onLogbookKnob1),
    knob(kMenuKnob2Default, L"CHANGE", &onLogbookKnob2),
    end(),
};
MenuItem gLogbookValueExit = button(L"CANCEL", &showLogbookPage);

}  // namespace

int showLogbookMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gLogbookMenu, gLogbookKnobs, &gLogbookExit, false);
    return 0;
}

int showLogbookDownloadMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gLogbookDownloadMenu, gLogbookKnobs, &gLogbookBackExit, false);
    return 0;
}

int showLogbookEditMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gLogbookEditMenu, gLogbookKnobs, &gLogbookBackExit, false);
    return 0;
}

int showLogbookTypeMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gLogbookTypeMenu, gLogbookKnobs, &gLogbookBackExit, false);
    return 0;
}

int showLogbookValueEditMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gLogbookValueMenu, gLogbookValueKnobs, &gLogbookValueExit, false);
    return 0;
}

// Only showLogbookValueEditMenu installs gLogbookValueMenu, so this is true only while a
// passengers, fuel or oil value is being edited; the type, edit and download submenus count as not
// editing.
bool isLogbookEditMenu() { return isCurrentMenu(gLogbookValueMenu); }
