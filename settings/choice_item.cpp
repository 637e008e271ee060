/*
 * Implements a choice setting over a reference-counted option list. The index is the stored state,
 * and value() maps it through the list. Each change ends in writeBound, so the bound variable
 * holds the chosen option's value. The saved text is that value in decimal, and parseValue and
 * valueEquals work in the same form.
 */
#include "settings/choice_item.h"

#include "host/draw_context.h"
#include "host/format.h"
#include "host/numbers.h"
#include "settings/value_text.h"

namespace {
// A choice item always has a list; a missing one stands for an empty list.
OptionList* orEmpty(OptionList* list)
{
    // The empty list made here is retained by the constructor like any other list and released in
    // the destructor.
    return list != nullptr ? list : new OptionList(0, nullptr, nullptr);
}
}  // namespace

ChoiceItem::ChoiceItem(SettingKey key, const wchar_t* label, OptionList* list, int defaultIndex,
                       std::atomic<int>* bound)
    : SetupItem(key, label), list_(orEmpty(list)), index_(defaultIndex)
{
    list_->retain();
    setBound(bound);
}

ChoiceItem::~ChoiceItem() { list_->release(); }

void ChoiceItem::setBound(std::atomic<int>* bound)
{
    bound_ = bound;
    writeBound();
}

void ChoiceItem::writeBound()
{
    if (bound_ != nullptr)
        bound_->store(value(), std::memory_order_relaxed);
}

void ChoiceItem::onIndexChanged(int index)
{
    index_.store(index, std::memory_order_relaxed);
    writeBound();
}

const wchar_t* ChoiceItem::optionLabel(wchar_t* buffer) { return list_->labelAt(index(), buffer); }

int ChoiceItem::setValue(int value)
{
    // indexOfValue may give a negative index, which is stored as it is. Only a found index goes
    // through onIndexChanged, so overriding classes see it.
    const int i = list_->indexOfValue(value);
    index_.store(i, std::memory_order_relaxed);
    if (i >= 0)
        onIndexChanged(i);
    return this->value();
}

void ChoiceItem::increment()
{
    int i = index() + 1;
    // Steps upward past disabled options: at 1, with 2 disabled and 3 enabled, the index becomes
    // 3. When every option above is disabled, the index stays where it was.
    while (i < list_->count() && list_->isOptionDisabled(i))
        ++i;
    if (i < list_->count())
        index_.store(i, std::memory_order_relaxed);
    // Written even when the index did not move, so the bound variable is refreshed.
    writeBound();
}

void ChoiceItem::decrement()
{
    for (int i = index() - 1; i >= 0; --i) {
        if (!list_->isOptionDisabled(i)) {
            index_.store(i, std::memory_order_relaxed);
            break;
        }
    }
    writeBound();
}

void ChoiceItem::parseValue(const char* text) { setValue(host::toInt32(text != nullptr ? text : "")); }

int ChoiceItem::formatValue(char* buffer, std::size_t size) { return formatValueText(buffer, size, "%d", value()); }

bool ChoiceItem::valueEquals(const char* text) { return host::toInt32(text != nullptr ? text : "") == value(); }

void ChoiceItem::drawValue(host::DrawContext& dc, const host::Rect& valueRect)
{
    wchar_t buffer[kOptionLabelSize] = {};
    // Options without a label fall back to the numeric value.
    if (const wchar_t* label = optionLabel(buffer)) {
        dc.drawTextAt(valueRect.left, valueRect.top, label);
        return;
    }
    drawValueText(dc, valueRect, host::format(L"%d", value()));
}
