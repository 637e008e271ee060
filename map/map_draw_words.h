#pragma once
// Small words the map's drawing files share (the test builds compile several of them as one
// translation unit, where file-local copies would clash).

#include "host/memory_order.h"

#include <atomic>

// The hollow brush of the drawing table.
inline constexpr int kHollowBrush = 2;

// A relaxed read of a word.
inline int get(const std::atomic<int>& word) { return word.load(kRelaxed); }
