#pragma once
// The objects under the map cursor: an append-only list of pointers kept in chained blocks of
// 1024 entries.

#include <cstddef>

class MapObjectList {
public:
    static constexpr int kBlockSize = 1024;

    MapObjectList() = default;
    ~MapObjectList();
    MapObjectList(const MapObjectList&) = delete;
    MapObjectList& operator=(const MapObjectList&) = delete;

    // False (p not stored) when a new block cannot be allocated.
    bool append(void* p);
    // The entry, or null when i is out of range.
    void* at(int i) const;
    int count() const { return total_; }

private:
    struct Block {
        int count = 0;
        void* entries[kBlockSize];
        Block* next = nullptr;
    };
    int total_ = 0;
    Block first_;
    Block* current_ = &first_;
};

// Deletes the held list, takes the source's list and clears the source.
void replaceMapObjectList(MapObjectList*& holder, MapObjectList*& source);
