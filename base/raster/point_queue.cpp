/*
 * Keeps points in a chain of 512-point blocks. push fills writeBlock and links a new block when it
 * is full; pop reads readBlock at readIndex and moves to the next block when one is used up.
 * Without keep, each finished block is freed at once and first follows readBlock.
 */
#include "base/raster/point_queue.h"

#include <new>

void PointQueue::push(std::int32_t x, std::int32_t y)
{
    if (!writeBlock || writeBlock->count == 512) {
        auto* block = new (std::nothrow) PointQueueBlock;
        if (!block) return;
        if (writeBlock) {
            writeBlock->next = block;
        } else {
            first = block;
            readBlock = block;
            readIndex = 0;
        }
        writeBlock = block;
    }
    writeBlock->points[writeBlock->count][0] = x;
    writeBlock->points[writeBlock->count][1] = y;
    ++writeBlock->count;
}

bool PointQueue::pop(std::int32_t* x, std::int32_t* y)
{
    // Nothing is pushed yet, or the reader has caught up with the writer.
    if (!readBlock || readIndex >= readBlock->count) return false;
    *x = readBlock->points[readIndex][0];
    *y = readBlock->points[readIndex][1];
    if (++readIndex == readBlock->count) {
        PointQueueBlock* done = readBlock;
        readBlock = done->next;
        readIndex = 0;
        if (!keep) {
            first = readBlock;
            // After the last block is freed, the next push starts a fresh chain through first.
            if (!readBlock) writeBlock = nullptr;
            delete done;
        }
    }
    return true;
}

void PointQueue::clear()
{
    PointQueueBlock* block = first;
    while (block) {
        PointQueueBlock* next = block->next;
        delete block;
        block = next;
    }
    first = readBlock = writeBlock = nullptr;
    readIndex = 0;
}
