#pragma once
// The items of a set-up page, and the unit in which items are registered with the settings
// store. An owning list deletes its items when cleared or destroyed. ItemIterator walks a copy
// taken when it was made, so items that turn hidden or visible later do not change it.

#include <memory>
#include <vector>

class SetupItem;

class ItemIterator {
public:
    explicit ItemIterator(std::vector<SetupItem*> snapshot) : items_(std::move(snapshot)) {}
    virtual ~ItemIterator() = default;

    // Null when the snapshot is empty or the index lies outside it; else that item, and the
    // walk goes on after it.
    SetupItem* startAt(int index);
    // The next item, or null at the end.
    SetupItem* next();
    int count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<SetupItem*> items_;
    int position_ = 0;
};

class ItemList {
public:
    explicit ItemList(bool ownsItems) : ownsItems_(ownsItems) {}
    virtual ~ItemList();
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    // Appends an item (a null one is ignored); returns the new count. The room grows by 10.
    int add(SetupItem* item);
    // All items, or only those not hidden now.
    int count(bool visibleOnly) const;
    // Deletes the items when owning; count and capacity become 0.
    void clear();
    // A walk over a copy of the items (without the hidden ones when asked).
    std::unique_ptr<ItemIterator> iterate(bool skipHidden) const;

    int capacity() const { return capacity_; }
    bool ownsItems() const { return ownsItems_; }
    // All items in order (hidden ones included).
    const std::vector<SetupItem*>& items() const { return items_; }
    SetupItem* at(int index) const { return items_.at(static_cast<std::size_t>(index)); }

private:
    bool ownsItems_;
    std::vector<SetupItem*> items_;
    int capacity_ = 0;
};
