// unity: alone (its file-local names clash with its neighbours')
// The BARO edit keys, with the operations that install them.
#include "app/menus/menu_tables.h"
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"
#include "pfd/pfd_menu_actions.h"

#include <mutex>

namespace {

using Lock = std::lock_guard<host::Mutex>;
MenuEngine& E = gMenuEngine;

using namespace menu_tables;


bool shown(const MenuItem* menu) { return isCurrentMenu(menu); }

// ---- BARO edit. ----
MenuItem gBaroEditKeys[] = {blank(), blank(), blank(), button(L"CANCEL", &cancelBaroEdit), end()};
MenuItem gBaroEditKnobs[] = {knob(kMenuKnob2Default, L"BARO", &onBaroKnob), end()};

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
