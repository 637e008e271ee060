#pragma once
// The "CANCEL CHANGES" page. Not built yet: a plain set-up sub-page with an item list of its own,
// with no lines of its own and no behaviour beyond opening and closing.

#include "settings/item_list.h"
#include "settings/setup_list_page.h"

class CancelChangesPage : public SetupListPage {
public:
    CancelChangesPage(int left, int top, int right, int bottom)
        : SetupListPage(new ItemList(true), left, top, right, bottom)
    {
    }
};
