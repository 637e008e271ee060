/*
 * Chained-block pointer list: first_ lives inside the object, later blocks are heap blocks linked
 * through next, and current_ is the last block, where append writes. Entries are never removed and
 * a block is added only when current_ is full, so every block before current_ holds kBlockSize
 * entries.
 */
#include "map/map_object_list.h"

#include <new>

MapObjectList::~MapObjectList()
{
    // first_ is a member, so deletion starts at its successor.
    Block* b = first_.next;
    while (b) {
        Block* next = b->next;
        delete b;
        b = next;
    }
}

bool MapObjectList::append(void* p)
{
    if (current_->count == kBlockSize) {
        Block* b = new (std::nothrow) Block;
        // On allocation failure nothing is stored and total_ is unchanged.
        if (!b) return false;
        current_->next = b;
        current_ = b;
    }
    current_->entries[current_->count++] = p;
    ++total_;
    return true;
}

void* MapObjectList::at(int i) const
{
    if (i < 0) return nullptr;
    const Block* b = &first_;
    // Relies on full earlier blocks. For example, i 1500 steps once and reads entry 476 of the
    // second block.
    while (i >= kBlockSize) {
        b = b->next;
        if (!b) return nullptr;
        i -= kBlockSize;
    }
    return i < b->count ? b->entries[i] : nullptr;
}

void replaceMapObjectList(MapObjectList*& holder, MapObjectList*& source)
{
    // The held list is deleted before being overwritten; a null holder makes the delete do
    // nothing.
    delete holder;
    holder = source;
    source = nullptr;
}
