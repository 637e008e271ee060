/*
 * Implements the General Setup rows for the analog board's channels and the autopilot gains' hide
 * rule. Each channel row decides whether it is hidden by reading its channel's stored function
 * from gAnalogFunction through channelFunction. Changing a channel's function row therefore shows
 * or hides that channel's voltage, scale, offset, sensing, integer/decimal, aux-function and name
 * rows the next time isHidden is asked. The name row keeps no text of its own: it reads and writes
 * gAnalogAuxName[channel] and hands editing to the Aux Name Editor page.
 */
#include "setup_pages/general_setup_items.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "host/numbers.h"
#include "io/analog_input_board.h"
#include "pfd/servo_link.h"
#include "settings/analog_input_settings.h"
#include "setup_pages/aux_channel_label.h"
#include "settings/autopilot_output_settings.h"
#include "settings/analog_input_settings.h"
#include "settings/port_settings.h"
#include "settings/setup_page.h"
#include "settings/setup_predicates.h"
#include "settings/setup_tree.h"
#include "setup_pages/text_editor_pages.h"

#include <cstring>

namespace {

// A channel outside 0..kAnalogInputCount-1 reads as 0, the "Off" value, so its rows behave as for
// a switched-off channel.
int channelFunction(int channel)
{
    return channel >= 0 && channel < kAnalogInputCount ? gAnalogFunction[channel].load(kRelaxed) : 0;
}
}  // namespace

// Parallel to kAnalogFunctionLabels. Entry i holds the stored value of label i, which is not its
// list position: "Ext A/P HDG Mode Select (direct)" sits at position 7 but stores 4.
const int kAnalogFunctionValues[kAnalogFunctionCount] = {0, 1, 2, 3, 10, 11, 12, 4, 14, 5, 6, 7, 8, 9, 17, 13, 15, 16};
const wchar_t* const kAnalogFunctionLabels[kAnalogFunctionCount] = {
    L"Off",
    L"ILS Tuned",
    L"GPS Deviations Active",
    L"VOR/ILS Deviations Active",
    L"ILS Tuned 2",
    L"GPS Deviations Active 2",
    L"VOR/ILS Deviations Active 2",
    L"Ext A/P HDG Mode Select (direct)",
    L"Ext A/P HDG Mode Select (cycle)",
    L"Hold/Sequence (Active Hold)",
    L"Aux (OKU compatible)",
    L"Flaps",
    L"Aileron Trim",
    L"Elevator Trim",
    L"Rudder Trim",
    L"Page Flip",
    L"Sync Selected Heading",
    L"Dimmer",
};

// Linear search by stored value, e.g. 10 is found at position 4 and gives "ILS Tuned 2". A value
// not in the table returns an empty string, never null.
const wchar_t* analogFunctionLabel(int value)
{
    for (int i = 0; i < kAnalogFunctionCount; ++i)
        if (kAnalogFunctionValues[i] == value)
            return kAnalogFunctionLabels[i];
    return L"";
}

// The checks run in order and the first one met shows the rows (0). A nonzero ARINC module setting
// wins, then a servo link that has both an input and an output port, then the serial output
// setting equal to 1. The link pointer is loaded with acquire ordering before its ports are
// queried.
int hideWithoutAutopilotInterface()
{
    if (gArincModulePort.load(kRelaxed) != 0)
        return 0;
    if (const ServoLink* link = gServoLink.load(std::memory_order_acquire);
        link != nullptr && link->hasInputPort() && link->hasOutputPort())
        return 0;
    return gAutopilotSerialOutput.load(kRelaxed) == 1 ? 0 : 1;
}

DiscreteActiveVoltageItem::DiscreteActiveVoltageItem(SettingKey key, const wchar_t* label, int defaultValue,
                                                     int channel, ChoiceItem* functionItem)
    : IntegerItem(key, label, 0, 1, defaultValue, &gDiscreteActiveVoltage[channel]), channel_(channel),
      functionItem_(functionItem)
{
}

// A stored 2 is turned into High (1), and the linked function row is set to 0, which is "Off" both
// as a position and as a value in the function list. The early return keeps 2, which lies outside
// 0..1, away from the base parse.
void DiscreteActiveVoltageItem::parseValue(const char* text)
{
    if (host::toInt32(text != nullptr ? text : "") == 2) {
        setValue(1);
        if (functionItem_ != nullptr)
            functionItem_->setValue(0);
        return;
    }
    IntegerItem::parseValue(text);
}

bool DiscreteActiveVoltageItem::isHidden()
{
    switch (channelFunction(channel_)) {
    // By the function tables these are Off, Aux, Flaps, Aileron Trim, Elevator Trim, Dimmer and
    // Rudder Trim. On each of them the row stays hidden; every other function shows it.
    case 0: case 6: case 7: case 8: case 9: case 16: case 17:
        return true;
    default:
        return false;
    }
}

void DiscreteActiveVoltageItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, value() != 0 ? L"High" : L"Low", drawFlags());
}

AnalogAuxIntegerItem::AnalogAuxIntegerItem(SettingKey key, const wchar_t* label, int min, int max, int defaultValue,
                                           std::atomic<int>* bound, int channel)
    : IntegerItem(key, label, min, max, defaultValue, bound), channel_(channel)
{
}

bool AnalogAuxIntegerItem::isHidden() { return channelFunction(channel_) != kAnalogFunctionAux; }

AnalogAuxChoiceItem::AnalogAuxChoiceItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex,
                                         std::atomic<int>* bound, int channel)
    : ChoiceItem(key, label, list, defaultIndex, bound), channel_(channel)
{
}

bool AnalogAuxChoiceItem::isHidden() { return channelFunction(channel_) != kAnalogFunctionAux; }

// Building the item writes the default text into the shared name, so the name holds "EFIS Auxn"
// until a loaded value replaces it.
AnalogAuxNameItem::AnalogAuxNameItem(SettingKey key, const wchar_t* label, const char* defaultText, int channel)
    : SetupItem(key, label), channel_(channel)
{
    gAnalogAuxName[channel_].set(defaultText);
}

void AnalogAuxNameItem::parseValue(const char* text)
{
    std::string value;
    // Copies only up to the first CR or LF. A null text becomes an empty name.
    for (const char* p = text; p != nullptr && *p != '\0' && *p != '\r' && *p != '\n'; ++p)
        value += *p;
    gAnalogAuxName[channel_].set(value.c_str());
}

std::string AnalogAuxNameItem::text() const { return gAnalogAuxName[channel_].get(); }

// Copies at most size-1 bytes and always ends with a terminator. With size 8 and the name "EFIS
// Aux1", "EFIS Au" is written and 7 is returned.
int AnalogAuxNameItem::formatValue(char* buffer, std::size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const std::string value = text();
    const std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool AnalogAuxNameItem::valueEquals(const char* text) { return text != nullptr && this->text() == text; }

void AnalogAuxNameItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const std::string value = text();
    drawValueText(dc, valueRect, std::wstring(value.begin(), value.end()));
}

int AnalogAuxNameItem::select()
{
    // When no editor page exists, or it is not an AuxNameEditorPage, nothing opens, yet 1 is still
    // returned.
    if (auto* editor = dynamic_cast<AuxNameEditorPage*>(gAuxNameEditorPage))
        editor->open(&gAnalogAuxName[channel_]);
    return 1;
}

bool AnalogAuxNameItem::isHidden()
{
    return channelFunction(channel_) != kAnalogFunctionAux ||
           gAnalogAuxFunction[channel_].load(kRelaxed) != kAuxFunctionUserNamed;
}
