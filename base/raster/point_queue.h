#pragma once
// A first-in first-out queue of points in blocks of 512. Users may read the fields: with the keep
// flag set, blocks stay after they are read, and setting readBlock = first and readIndex = 0 reads
// the queue again.

#include <cstdint>

struct PointQueueBlock {
    std::int32_t points[512][2];
    std::int32_t count = 0;
    PointQueueBlock* next = nullptr;
};

struct PointQueue {
    PointQueueBlock* first = nullptr;
    PointQueueBlock* readBlock = nullptr;
    PointQueueBlock* writeBlock = nullptr;
    std::int32_t readIndex = 0;
    bool keep = false;

    PointQueue() = default;
    PointQueue(const PointQueue&) = delete;
    PointQueue& operator=(const PointQueue&) = delete;
    ~PointQueue() { clear(); }

    // A point that cannot be stored (no memory for a block) is dropped.
    void push(std::int32_t x, std::int32_t y);
    bool pop(std::int32_t* x, std::int32_t* y);
    // Frees every block.
    void clear();
};
