/*
 * Stores counted record references in a chain of fixed blocks: append fills the current block and
 * links a newly allocated one when it is full, at walks the chain one block per 1024 entries, and
 * the destructor releases every stored reference and deletes each block except the embedded first.
 */
#include "plan/map_object_list.h"

#include "navdb/nav_record.h"

#include <new>

MapObjectList::~MapObjectList()
{
    Block* b = &first_;
    while (b) {
        for (int i = 0; i < b->count; ++i) b->entries[i]->release();
        Block* next = b->next;
        if (b != &first_) delete b;
        b = next;
    }
}

MapObjectList::Block* MapObjectList::newBlock() { return new (std::nothrow) Block; }

bool MapObjectList::append(NavRecord* p)
{
    if (!p) return false;
    if (current_->count == kBlockSize) {
        Block* b = newBlock();
        if (!b) return false;
        current_->next = b;
        current_ = b;
    }
    p->addRef();
    current_->entries[current_->count++] = p;
    ++total_;
    return true;
}

NavRecord* MapObjectList::at(int i) const
{
    if (i < 0) return nullptr;
    const Block* b = &first_;
    while (i >= kBlockSize) {
        b = b->next;
        if (!b) return nullptr;
        i -= kBlockSize;
    }
    return i < b->count ? b->entries[i] : nullptr;
}

void replaceMapObjectList(MapObjectList*& holder, MapObjectList*& source)
{
    delete holder;
    holder = source;
    source = nullptr;
}
