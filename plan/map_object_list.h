#pragma once
// The objects under the map cursor: an append-only list of records kept in chained blocks of 1024
// entries. Every entry holds a counted reference, released when the list is deleted, so a list
// kept for a while never points at a freed record.

#include <cstddef>

class NavRecord;

class MapObjectList {
public:
    static constexpr int kBlockSize = 1024;

    MapObjectList() = default;
    virtual ~MapObjectList();
    MapObjectList(const MapObjectList&) = delete;
    MapObjectList& operator=(const MapObjectList&) = delete;

    // Takes a reference on p and stores it; false (p not stored, no reference) when a new block
    // cannot be allocated.
    bool append(NavRecord* p);
    // The entry (the list's reference, valid while the list is), or null when i is out of range.
    NavRecord* at(int i) const;
    int count() const { return total_; }

protected:
    struct Block {
        int count = 0;
        NavRecord* entries[kBlockSize];
        Block* next = nullptr;
    };
    // A new empty block, or null when memory runs out.
    virtual Block* newBlock();

private:
    int total_ = 0;
    Block first_;
    Block* current_ = &first_;
};

// Deletes the held list, takes the source's list and clears the source.
void replaceMapObjectList(MapObjectList*& holder, MapObjectList*& source);
