#pragma once
// Making the option lists of a page builder: a list of values and labels (null labels: drawn as
// the number), kept alive by the build context for the life of the tree.

#include "settings/choice_item.h"
#include "settings/option_list.h"
#include "settings/setup_build_context.h"

#include <atomic>
#include <initializer_list>
#include <iterator>

inline OptionList* makeSharedList(SetupBuildContext& context, std::initializer_list<int> values,
                                  std::initializer_list<const wchar_t*> labels)
{
    return context.share(new OptionList(static_cast<int>(values.size()), std::data(values),
                                        labels.size() == 0 ? nullptr : std::data(labels)));
}

// A choice whose default is given as an option value.
inline ChoiceItem* choice(SettingKey key, const wchar_t* label, OptionList* list, int defaultValue,
                          std::atomic<int>* bound)
{
    return new ChoiceItem(key, label, list, list->indexOfValue(defaultValue), bound);
}
