/*
 * Keeps a bitmap of 16-pixel cells, one bit per cell, stored row by row with kColumns cells per
 * row and 32 cells per word. isFree tests whether a rectangle's cells are all clear, and mark sets
 * them, so a label's space is tested and then reserved. Both clip the rectangle to the grid.
 */
#include "plan/map_view_state.h"

namespace {

// The cell span of a rectangle, clipped to the grid; false when nothing of it can be placed.
struct CellSpan {
    // Inclusive column and row ranges.
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
};

bool cellSpan(int x, int y, int width, int height, CellSpan& s)
{
    // Arithmetic shifts: floor division by 16 for negative coordinates too.
    s.c0 = x >> 4;
    // The long long sum cannot overflow. The end cell is the one holding x + width, so width 16 at
    // x 0 covers columns 0 and 1.
    s.c1 = static_cast<int>((static_cast<long long>(x) + width) >> 4);
    s.r0 = y >> 4;
    s.r1 = static_cast<int>((static_cast<long long>(y) + height) >> 4);
    if (s.c0 < 0) s.c0 = 0;
    // A rectangle wholly off the grid is not free, and mark ignores it.
    if (s.c0 >= DeclutterGrid::kColumns) return false;
    if (s.c1 < 0) return false;
    if (s.c1 >= DeclutterGrid::kColumns) s.c1 = DeclutterGrid::kColumns - 1;
    if (s.r0 < 0) s.r0 = 0;
    if (s.r0 >= DeclutterGrid::kRows) return false;
    if (s.r1 < 0) return false;
    if (s.r1 >= DeclutterGrid::kRows) s.r1 = DeclutterGrid::kRows - 1;
    return true;
}

// Calls f(word, mask) for the words holding bits first..last (inclusive).
template <typename F>
bool forEachWord(int first, int last, F f)
{
    while (first <= last) {
        const int word = first >> 5;
        const int lo = first & 31;
        // Example: bits 30..40 give word 0 with bits 30–31, then word 1 with bits 0–8.
        const int hi = (word == last >> 5) ? (last & 31) : 31;
        // hi 31 is handled apart, because 1u << 32 is undefined.
        const std::uint32_t upper = hi == 31 ? 0xFFFFFFFFu : ((1u << (hi + 1)) - 1u);
        const std::uint32_t mask = upper & ~((1u << lo) - 1u);
        if (!f(word, mask)) return false;
        first = (word + 1) << 5;
    }
    return true;
}

}  // namespace

bool DeclutterGrid::isFree(int x, int y, int width, int height) const
{
    CellSpan s;
    if (!cellSpan(x, y, width, height, s)) return false;
    // Only a negative height gets here, and it counts as free.
    if (s.r0 > s.r1) return true;
    for (int r = s.r0; r <= s.r1; ++r) {
        const bool clear = forEachWord(r * kColumns + s.c0, r * kColumns + s.c1,
                                       [this](int word, std::uint32_t mask) { return (bits[word] & mask) == 0; });
        if (!clear) return false;
    }
    return true;
}

void DeclutterGrid::mark(int x, int y, int width, int height)
{
    CellSpan s;
    if (!cellSpan(x, y, width, height, s)) return;
    for (int r = s.r0; r <= s.r1; ++r) {
        forEachWord(r * kColumns + s.c0, r * kColumns + s.c1, [this](int word, std::uint32_t mask) {
            bits[word] |= mask;
            return true;
        });
    }
}
