/*
 * Builds the labels of engine aux inputs and analog aux channels from their function and name
 * settings. It also tells whether such a channel carries a value. An index out of range gives an
 * empty label and counts as valueless or unused.
 */
#include "setup_pages/aux_channel_label.h"

#include "host/memory_order.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/setup_predicates.h"

namespace {

constexpr int kAuxFunctionUserName = 4;

std::wstring functionName(int function)
{
    // A function with no name gives an empty label rather than a null pointer.
    const wchar_t* name = auxFunctionName(function);
    return name != nullptr ? name : L"";
}

}  // namespace

std::wstring auxInputLabel(int aux)
{
    if (aux < 0 || aux >= kAuxInputCount)
        return {};
    const int function = gAuxFunction[aux].load(kRelaxed);
    // Function 4 shows the user's own stored name, converted to wide text.
    return function == kAuxFunctionUserName ? gAuxName[aux].wide() : functionName(function);
}

std::wstring analogAuxLabel(int channel)
{
    if (channel < 0 || channel >= kAnalogInputCount)
        return {};
    const int function = gAnalogAuxFunction[channel].load(kRelaxed);
    return function == kAuxFunctionUserName ? gAnalogAuxName[channel].wide() : functionName(function);
}

bool isAuxInputValueless(int aux)
{
    if (aux < 0 || aux >= kAuxInputCount)
        return true;
    switch (gAuxFunction[aux].load(kRelaxed)) {
    case 0: case 11: case 12: case 18: case 19: case 20: case 21:
        return true;
    default:
        return false;
    }
}

bool isAnalogAuxUnused(int channel)
{
    if (channel < 0 || channel >= kAnalogInputCount)
        return true;
    // The channel counts as used only when both hold: function 6 and a nonzero aux function.
    return !(gAnalogFunction[channel].load(kRelaxed) == 6 && gAnalogAuxFunction[channel].load(kRelaxed) != 0);
}
