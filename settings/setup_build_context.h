#pragma once
// The record through which the tree builder hands the page lists and the shared option lists to
// the page builders. It lives for the whole run and owns what no page or menu owns: the
// sub-pages, the lists whose pages a builder has not made, and a reference on each shared list.

#include "host/geometry.h"

#include <array>
#include <memory>
#include <vector>

class ChoiceItem;
class ItemList;
class OptionList;
class SetupPage;

struct SetupBuildContext {
    SetupBuildContext() = default;
    ~SetupBuildContext();
    SetupBuildContext(const SetupBuildContext&) = delete;
    SetupBuildContext& operator=(const SetupBuildContext&) = delete;

    // Words 0 to 3: the set-up screen rectangle.
    int left = 0, top = 0, right = 0, bottom = 0;
    // Words 4 to 33: the item lists, by word (entries 0 to 3 unused).
    std::array<ItemList*, 34> lists{};
    // Words 34 to 38: No/Yes, AuxFunctionChoices, Integer/Decimal, baroset units, Heading/Track.
    OptionList* noYesChoices = nullptr;
    OptionList* auxFunctionChoices = nullptr;
    OptionList* integerDecimalChoices = nullptr;
    OptionList* barosetUnitsChoices = nullptr;
    OptionList* headingTrackChoices = nullptr;
    // Word 39: the "Obstacle alarm" item, placed on the Moving Map page by its builder.
    ChoiceItem* obstacleAlarmItem = nullptr;

    ItemList* list(int word) const { return lists.at(static_cast<std::size_t>(word)); }
    // Keeps a page that the menu does not own (a sub-page); returns it.
    SetupPage* keepPage(SetupPage* page);
    // A builder that makes the page of a list the tree made (words 11 and 15) takes the list
    // from here: the page owns it from then on.
    ItemList* takeList(int word);
    // Holds a reference on a shared option list for the life of the tree; returns it.
    OptionList* share(OptionList* list);
    // Lists made here that no page has taken yet.
    void keepList(ItemList* list);

private:
    std::vector<std::unique_ptr<SetupPage>> pages_;
    std::vector<ItemList*> listsWithoutPage_;
    std::vector<OptionList*> shared_;
};
