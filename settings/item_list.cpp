/*
 * Holds a page's item pointers in order and hands out iterators over copies of those pointers,
 * leaving out hidden items when asked. An owning list deletes its items in clear, which the
 * destructor also runs.
 */
#include "settings/item_list.h"

#include "settings/setup_item.h"

SetupItem* ItemIterator::startAt(int index)
{
    if (items_.empty() || index < 0 || index >= count())
        return nullptr;
    // position_ points one past the returned item, so next continues from there.
    position_ = index + 1;
    return items_[static_cast<std::size_t>(index)];
}

SetupItem* ItemIterator::next()
{
    if (position_ >= count())
        return nullptr;
    return items_[static_cast<std::size_t>(position_++)];
}

ItemList::~ItemList() { clear(); }

int ItemList::add(SetupItem* item)
{
    if (item == nullptr)
        return static_cast<int>(items_.size());
    // capacity_ is counted apart from the vector: the first add raises it from 0 to 10, the
    // eleventh from 10 to 20.
    if (static_cast<int>(items_.size()) == capacity_) {
        capacity_ += 10;
        items_.reserve(static_cast<std::size_t>(capacity_));
    }
    items_.push_back(item);
    return static_cast<int>(items_.size());
}

int ItemList::count(bool visibleOnly) const
{
    if (!visibleOnly)
        return static_cast<int>(items_.size());
    int n = 0;
    for (SetupItem* item : items_)
        if (!item->isHidden())
            ++n;
    return n;
}

void ItemList::clear()
{
    // A non-owning list only forgets its pointers.
    if (ownsItems_)
        for (SetupItem* item : items_)
            delete item;
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
}

std::unique_ptr<ItemIterator> ItemList::iterate(bool skipHidden) const
{
    // The snapshot copies pointers only, so the iterator still shares the items themselves with
    // the list.
    std::vector<SetupItem*> snapshot;
    snapshot.reserve(items_.size());
    for (SetupItem* item : items_)
        if (!skipHidden || !item->isHidden())
            snapshot.push_back(item);
    return std::make_unique<ItemIterator>(std::move(snapshot));
}
