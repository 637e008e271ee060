/*
 * Copies option values and labels into owned storage and answers lookups by index or by value,
 * holding indexes inside the list. Lifetime is shared through a reference count that starts at 0,
 * so each user retains before it releases.
 */
#include "settings/option_list.h"

#include <cstdint>
#include <cstdlib>

OptionList::OptionList(int count, const int* values, const wchar_t* const* labels)
{
    // A negative count or null values give an empty list.
    if (count < 0 || values == nullptr)
        count = 0;
    values_.assign(values, values + count);
    if (labels != nullptr) {
        labels_.emplace();
        labels_->reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (labels[i] != nullptr)
                labels_->emplace_back(std::wstring(labels[i]));
            else
                labels_->emplace_back(std::nullopt);
        }
    }
}

void OptionList::release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int OptionList::valueAt(int index) const
{
    if (values_.empty())
        return 0;
    if (index < 0)
        return values_.front();
    if (index >= count())
        return values_.back();
    return values_[static_cast<std::size_t>(index)];
}

const wchar_t* OptionList::labelAt(int index, wchar_t* buffer) const
{
    if (values_.empty())
        return nullptr;
    if (index < 0)
        index = 0;
    else if (index >= count())
        index = count() - 1;
    // The callback runs only when a buffer is given; a null result falls back to the static label.
    if (labelCallback_ != nullptr && buffer != nullptr) {
        if (const wchar_t* text = labelCallback_(index, values_[static_cast<std::size_t>(index)], buffer))
            return text;
    }
    if (!labels_)
        return nullptr;
    const auto& label = (*labels_)[static_cast<std::size_t>(index)];
    return label ? label->c_str() : nullptr;
}

int OptionList::indexOfValue(int value) const
{
    if (values_.empty())
        return -1;
    int best = 0;
    std::int64_t bestDistance = -1;
    for (int i = 0; i < count(); ++i) {
        // The difference is taken in 64 bits so it cannot overflow; e.g. values 0, 10, 20 and
        // value 14 give distances 14, 4, 6 and index 1, while value 5 against 0 and 10 ties and
        // keeps index 0.
        const std::int64_t d = std::llabs(static_cast<std::int64_t>(values_[static_cast<std::size_t>(i)]) - value);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool OptionList::isOptionDisabled(int index) const
{
    // Without a predicate no option is disabled; the predicate sees the value of the clamped
    // index.
    return disabled_ != nullptr && disabled_(index, valueAt(index)) != 0;
}
