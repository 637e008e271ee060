/*
 * Supplies option-list callbacks that label and disable data-source options standing for engine
 * aux inputs or analog inputs. A raw option value is first mapped to an input: dataBoxInput for
 * the PFD data box, engineInput for lists whose inputs start at Base. The input's function words
 * then decide whether the option is unavailable and what label it gets. A user-named input shows
 * the pilot's name.
 */
#include "settings/data_source_options.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/option_list.h"
#include "settings/setup_predicates.h"

#include <string>

namespace {

constexpr int kUserNamed = 4;
constexpr int kAnalogAuxInput = 6;

const wchar_t* fill(wchar_t* buffer, const std::wstring& text)
{
    // Copies the text into a kOptionLabelSize buffer and forces the last character to NUL, so a
    // long name is cut rather than overrunning. A null buffer gives null.
    if (buffer == nullptr)
        return nullptr;
    host::formatTo(buffer, kOptionLabelSize, L"%s", text.c_str());
    buffer[kOptionLabelSize - 1] = 0;
    return buffer;
}

// Which input an option stands for: an aux input 0..5, an analog input 0..7, or neither.
struct InputOption {
    bool aux = false;
    bool analog = false;
    int input = -1;
};

InputOption dataBoxInput(int value)
{
    // Values 8 to 13 are aux inputs 0 to 5, and 46 to 53 are analog inputs 0 to 7. For example, 50
    // gives analog input 4, and 20 gives neither.
    if (value >= 8 && value <= 13)
        return {true, false, value - 8};
    if (value >= 46 && value <= 53)
        return {false, true, value - 46};
    return {};
}

template <int Base>
InputOption engineInput(int value)
{
    // Aux inputs come right after Base and analog inputs after those. With Base 11, value 11 is
    // aux input 0 and value 11 + kAuxInputCount is analog input 0.
    if (value >= Base && value < Base + kAuxInputCount)
        return {true, false, value - Base};
    if (value >= Base + kAuxInputCount && value < Base + kAuxInputCount + kAnalogInputCount)
        return {false, true, value - Base - kAuxInputCount};
    return {};
}

}  // namespace

const wchar_t* pfdDataSourceLabel(int, int value, wchar_t* buffer)
{
    const InputOption option = dataBoxInput(value);
    if (!option.aux && !option.analog)
        return nullptr;
    const int function = option.aux ? gAuxFunction[option.input].load(kRelaxed)
                                    : gAnalogAuxFunction[option.input].load(kRelaxed);
    // Function 0 marks an input as unused, so it gets no data label.
    if (function == 0)
        return nullptr;
    std::wstring name;
    // A user-named input shows the pilot's name; other functions show their function name, or no
    // label when auxFunctionName has none.
    if (function == kUserNamed)
        name = option.aux ? gAuxName[option.input].wide() : gAnalogAuxName[option.input].wide();
    else if (const wchar_t* functionName = auxFunctionName(function))
        name = functionName;
    else
        return nullptr;
    return fill(buffer, host::format(L"Data: %s", name.c_str()));
}

int isPfdDataSourceUnavailable(int, int value)
{
    const InputOption option = dataBoxInput(value);
    if (option.aux)
        return gAuxFunction[option.input].load(kRelaxed) == 0 ? 1 : 0;
    if (option.analog)
        return gAnalogFunction[option.input].load(kRelaxed) == kAnalogAuxInput &&
                       gAnalogAuxFunction[option.input].load(kRelaxed) != 0
                   ? 0
                   : 1;
    return 0;
}

template <int Base>
int isAuxInputOptionUnavailable(int, int value)
{
    const InputOption option = engineInput<Base>(value);
    // Stricter than the data box: only a user-named input is offered, and its label is the pilot's
    // name.
    if (option.aux)
        return gAuxFunction[option.input].load(kRelaxed) == kUserNamed ? 0 : 1;
    if (option.analog)
        return gAnalogFunction[option.input].load(kRelaxed) == kAnalogAuxInput &&
                       gAnalogAuxFunction[option.input].load(kRelaxed) == kUserNamed
                   ? 0
                   : 1;
    return 0;
}

template <int Base>
const wchar_t* auxInputOptionLabel(int index, int value, wchar_t* buffer)
{
    const InputOption option = engineInput<Base>(value);
    // Unavailable options and values outside both ranges return null.
    if ((!option.aux && !option.analog) || isAuxInputOptionUnavailable<Base>(index, value))
        return nullptr;
    return fill(buffer, option.aux ? gAuxName[option.input].wide() : gAnalogAuxName[option.input].wide());
}

// Explicit instantiations for bases 11, 16 and 38: the templates are defined only in this file, so
// other files cannot instantiate them.
template const wchar_t* auxInputOptionLabel<11>(int, int, wchar_t*);
template const wchar_t* auxInputOptionLabel<16>(int, int, wchar_t*);
template const wchar_t* auxInputOptionLabel<38>(int, int, wchar_t*);
template int isAuxInputOptionUnavailable<11>(int, int);
template int isAuxInputOptionUnavailable<16>(int, int);
template int isAuxInputOptionUnavailable<38>(int, int);
