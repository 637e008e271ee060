/*
 * Runs the analog input maintenance lines. A detail switch is held in gAnalogDetail and not saved.
 * Filter factor items read live board values on each draw and lengthen their text while detail is
 * on. Any factor change, from the knob or from text, sets gAnalogFilterReset. Threshold items hide
 * while detail is off and show their count with its voltage.
 */
#include "setup_pages/analog_input_items.h"

#include "setup_pages/aux_channel_label.h"

#include "dulink/analog_nav_inputs.h"
#include "host/format.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "pfd/data_fields.h"
#include "settings/analog_input_settings.h"
#include "settings/general_settings.h"
#include "settings/maintenance_settings.h"
#include "setup_pages/general_setup_items.h"

#include <iterator>

namespace {
// The board channels of Analog 1 to 8.
constexpr int kFirstAnalogChannel = 8;
}  // namespace

void AnalogDetailItem::increment() { gAnalogDetail.store(1, kRelaxed); }

void AnalogDetailItem::decrement() { gAnalogDetail.store(0, kRelaxed); }

void AnalogDetailItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect,
                  gAnalogDetail.load(kRelaxed) != 0 ? L"Raw data and filtering" : L"Scaled values only");
}

AnalogFilterItem::AnalogFilterItem(SettingKey key, const wchar_t* label, int defaultValue, int channel)
    : IntegerItem(key, label, 1, 128, defaultValue, &gAnalogFilterFactor[channel]), channel_(channel)
{
}

const wchar_t* AnalogFilterItem::label()
{
    // Channels outside 8 up to the channel count keep the label given at construction.
    if (channel_ < kFirstAnalogChannel || channel_ >= kAnalogChannelCount)
        return IntegerItem::label();
    const int input = channel_ - kFirstAnalogChannel;
    const int function = gAnalogFunction[input].load(kRelaxed);
    // Rebuilt on each call and kept in label_, so the returned pointer stays valid until the next
    // call.
    label_ = function == kAnalogFunctionAux
                 ? host::format(L"Analog %d (Aux: %s)", input + 1, analogAuxLabel(input).c_str())
                 : host::format(L"Analog %d (%s)", input + 1, analogFunctionLabel(function));
    return label_.c_str();
}

void AnalogFilterItem::restartFilters() { gAnalogFilterReset.store(1, kRelaxed); }

void AnalogFilterItem::parseValue(const char* text)
{
    // A factor read from text also restarts the filters.
    IntegerItem::parseValue(text);
    restartFilters();
}

void AnalogFilterItem::increment()
{
    const int doubled = value() * 2;
    if (doubled <= maximum())
        setValue(doubled);
    else
        store(value());
    restartFilters();
}

void AnalogFilterItem::decrement()
{
    // Steps move by powers of two: 64 goes to 128, and 128 stays. Halving 1 gives 0, below the
    // minimum, so 1 stays.
    const int halved = value() / 2;
    if (halved >= minimum())
        setValue(halved);
    else
        store(value());
    restartFilters();
}

std::wstring AnalogFilterItem::valueTextNow() const
{
    const bool detail = gAnalogDetail.load(kRelaxed) != 0;
    std::wstring text;
    if (detail)
        text = host::format(L"%04u %04u ", static_cast<unsigned>(gAnalogRaw[channel_].load(kRelaxed)),
                            static_cast<unsigned>(gAnalogFiltered[channel_].load(kRelaxed)));
    if (channel_ >= kFirstAnalogChannel) {
        const int input = channel_ - kFirstAnalogChannel;
        // Levels are scaled by 0.0001 to volts: 51234 shows "05.12V". The digit after it is the
        // input's discrete state.
        text += host::format(L"%05.2fV %c", gAnalogInputLevel[input].load(kRelaxed) * 0.0001,
                             gDiscreteInputState[input].load(kRelaxed) != 0 ? L'1' : L'0');
    } else if (channel_ <= 2) {
        // Channels 0..2 map in reverse onto gBusVoltage, so channel 0 reads index 2.
        text += host::format(L"%.2fV", gBusVoltage[2 - channel_].load(kRelaxed) * 0.0001);
    } else if (channel_ == 3 || channel_ == 5) {
        const std::int32_t deviation = (channel_ == 3 ? gLocDeviationRaw : gGsDeviationRaw).load(kRelaxed);
        // Integer division truncates toward zero: -157 shows "-15mV".
        text += host::format(L"%dmV", static_cast<int>(deviation / 10));
    } else if (channel_ == 4 || channel_ == 6) {
        text += host::format(L"%c", (channel_ == 4 ? gLocValid : gGsValid).load(kRelaxed) != 0 ? L'1' : L'0');
    } else {
        // Any other channel below 8 shows the case temperature in the chosen unit.
        wchar_t number[32];
        formatTemperatureText(number, std::size(number),
                              static_cast<float>(gCaseTemperature.load(kRelaxed)));
        text += number;
        text += gTemperatureUnit.load(kRelaxed) == 1 ? L"\u00B0C" : L"\u00B0F";
    }
    if (detail)
        text += host::format(L" DF%d", value());
    return text;
}

void AnalogFilterItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, valueTextNow(), drawFlags());
}

bool DiscreteThresholdItem::isHidden() { return gAnalogDetail.load(kRelaxed) == 0; }

void DiscreteThresholdItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    const int count = value();
    drawValueText(dc, valueRect,
                  host::format(L"%d %05.2fV", count, scaleAnalogCount(static_cast<std::uint32_t>(count)) * 0.0001),
                  drawFlags());
}
