#include "setup_pages/analog_input_items.h"

#include "setup_pages/aux_channel_label.h"

#include "host/format.h"
#include "host/memory_order.h"
#include "io/analog_input_board.h"
#include "settings/analog_input_settings.h"
#include "settings/maintenance_settings.h"
#include "setup_pages/general_setup_items.h"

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
    if (channel_ < kFirstAnalogChannel || channel_ >= kAnalogChannelCount)
        return IntegerItem::label();
    const int input = channel_ - kFirstAnalogChannel;
    const int function = gAnalogFunction[input].load(kRelaxed);
    label_ = function == kAnalogFunctionAux
                 ? host::format(L"Analog %d (Aux: %s)", input + 1, analogAuxLabel(input).c_str())
                 : host::format(L"Analog %d (%s)", input + 1, analogFunctionLabel(function));
    return label_.c_str();
}

void AnalogFilterItem::restartFilters() { gAnalogFilterReset.store(1, kRelaxed); }

void AnalogFilterItem::parseValue(const char* text)
{
    IntegerItem::parseValue(text);
    restartFilters();
}

void AnalogFilterItem::increment()
{
    IntegerItem::increment();
    restartFilters();
}

void AnalogFilterItem::decrement()
{
    IntegerItem::decrement();
    restartFilters();
}

bool DiscreteThresholdItem::isHidden() { return gAnalogDetail.load(kRelaxed) == 0; }
