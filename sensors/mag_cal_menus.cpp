// The magnetometer calibration menus, with the operations that install them.
#include "menus/menu_engine.h"
#include "menus/menu_table_builders.h"
#include "sensors/ahrs_menu_actions.h"

#include <mutex>

namespace {

using namespace menu_tables;

// ---- Magnetometer calibration. ----
MenuItem gMagCalMenu[] = {
    button(L"START", &startMagCalibration),
    button(L"CLEAR", &clearMagCalibration),
    button(L"EXIT", &exitMagCalibration),
    end(),
};
// One instantiation per prompt and answer, so each button's callback carries both; the int the
// menu passes is ignored.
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
// Row k is the YES/NO menu for prompt k, numbered as MagCalPage's prompt constants;
// gMagCalPromptExits[k] is a NO for that prompt, given to install alongside it.
MenuItem gMagCalPrompts[4][3] = {
    {yes<0>(), no<0>(), end()},
    {yes<1>(), no<1>(), end()},
    {yes<2>(), no<2>(), end()},
    {yes<3>(), no<3>(), end()},
};
MenuItem gMagCalPromptExits[4] = {no<0>(), no<1>(), no<2>(), no<3>()};

}  // namespace

int showMagCalMenu(int)
{
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gMagCalMenu, nullptr, nullptr, true);
    return 0;
}

void showMagCalPrompt(int prompt)
{
    // Numbers outside 0..3 are ignored instead of indexing past the rows.
    if (prompt < 0 || prompt > 3) return;
    std::lock_guard<host::Mutex> lock(gMenuEngine.mutex);
    install(gMagCalPrompts[prompt], nullptr, &gMagCalPromptExits[prompt], true);
}

bool isMagCalPrompt()
{
    // True while any of the four prompt menus is current.
    for (MenuItem* p : gMagCalPrompts) {
        if (isCurrentMenu(p)) return true;
    }
    return false;
}
