/*
 * Provides the setup items whose label and visibility follow one aux input or analog aux channel,
 * and the editable aux names. AuxChannelValueItem builds its label on every label() call from its
 * format and the channel's current label. It hides itself by the base rule or by the channel's own
 * rule, and the subclasses differ only in format and channel kind. AuxNameItem holds no value of
 * its own: it reads and writes the shared gAuxName entry and hands that entry to the name editor
 * page.
 */
#include "setup_pages/engine_display_items.h"

#include "host/format.h"
#include "settings/analog_input_settings.h"
#include "settings/engine_display_settings.h"
#include "settings/value_text.h"
#include "setup_pages/aux_channel_label.h"
#include "settings/setup_tree.h"
#include "setup_pages/text_editor_pages.h"

#include <cstring>

namespace {

// Picks the Integer/Decimal flag that tells the base item whether to show tenths; a channel
// outside its table's count yields null.
const std::atomic<int>* tenthsFlag(AuxChannelValueItem::Channel kind, int channel)
{
    if (kind == AuxChannelValueItem::Channel::AuxInput)
        return channel >= 0 && channel < kAuxInputCount ? &gAuxIntegerDecimal[channel] : nullptr;
    return channel >= 0 && channel < kAnalogInputCount ? &gAnalogIntegerDecimal[channel] : nullptr;
}

}  // namespace

AuxChannelValueItem::AuxChannelValueItem(SettingKey key, const wchar_t* format, bool numbered, Channel kind,
                                         int channel, std::atomic<int>* bound)
    : ScaledIntegerItem(key, L"", tenthsFlag(kind, channel), -32000, 32000, 0, bound),
      format_(format),
      numbered_(numbered),
      kind_(kind),
      channel_(channel)
{
}

const wchar_t* AuxChannelValueItem::label()
{
    const std::wstring name = kind_ == Channel::AuxInput ? auxInputLabel(channel_) : analogAuxLabel(channel_);
    // Rebuilt on each call and kept in label_ so the returned pointer lives until the next call;
    // e.g. "Min Aux%d (%s)" on channel 2 gives "Min Aux3 (...)", since the number is channel_ + 1.
    label_ = numbered_ ? host::format(format_, channel_ + 1, name.c_str()) : host::format(format_, name.c_str());
    return label_.c_str();
}

bool AuxChannelValueItem::isHidden()
{
    if (ScaledIntegerItem::isHidden())
        return true;
    return kind_ == Channel::AuxInput ? isAuxInputValueless(channel_) : isAnalogAuxUnused(channel_);
}

const wchar_t* AuxDecimalItem::label()
{
    label_ = host::format(L"%s Integer/Decimal", auxInputLabel(aux_).c_str());
    return label_.c_str();
}

bool AuxDecimalItem::isHidden() { return ChoiceItem::isHidden() || isAuxInputValueless(aux_); }

AuxNameItem::AuxNameItem(SettingKey key, const wchar_t* label, int aux, const char* defaultName)
    : SetupItem(key, label), aux_(aux)
{
    // Each construction overwrites the shared name with the default.
    gAuxName[aux_].set(defaultName);
}

void AuxNameItem::parseValue(const char* text) { gAuxName[aux_].set(text); }

int AuxNameItem::formatValue(char* buffer, std::size_t size)
{
    return formatValueText(buffer, size, "%s", gAuxName[aux_].get().c_str());
}

bool AuxNameItem::valueEquals(const char* text)
{
    // The name as it would be kept (at most 11 characters).
    SettingName parsed(text);
    return parsed.get() == gAuxName[aux_].get();
}

void AuxNameItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    drawValueText(dc, valueRect, gAuxName[aux_].wide());
}

int AuxNameItem::select()
{
    if (auto* editor = dynamic_cast<AuxNameEditorPage*>(gAuxNameEditorPage))
        editor->open(&gAuxName[aux_]);
    return 1;
}

bool AuxNameItem::isHidden()
{
    return SetupItem::isHidden() || gAuxFunction[aux_].load(std::memory_order_relaxed) != 4;
}
