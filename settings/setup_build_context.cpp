/*
 * Holds what the set-up tree builder owns outside the pages and menu: sub-pages through
 * unique_ptr, lists no page has taken, and one retain on each shared option list.
 */
#include "settings/setup_build_context.h"

#include "settings/item_list.h"
#include "settings/option_list.h"
#include "settings/setup_page.h"

#include <algorithm>

// Sub-pages go first, then the untaken lists are deleted, and the shared lists get one release per
// share call.
SetupBuildContext::~SetupBuildContext()
{
    pages_.clear();
    for (ItemList* list : listsWithoutPage_)
        delete list;
    for (OptionList* list : shared_)
        list->release();
}

SetupPage* SetupBuildContext::keepPage(SetupPage* page)
{
    if (page != nullptr)
        pages_.emplace_back(page);
    return page;
}

void SetupBuildContext::keepList(ItemList* list)
{
    if (list != nullptr)
        listsWithoutPage_.push_back(list);
}

// Removing the list stops the destructor from deleting a list its page now owns.
ItemList* SetupBuildContext::takeList(int word)
{
    ItemList* l = list(word);
    std::erase(listsWithoutPage_, l);
    return l;
}

OptionList* SetupBuildContext::share(OptionList* list)
{
    if (list != nullptr) {
        list->retain();
        shared_.push_back(list);
    }
    return list;
}
