#pragma once
// Wind barbs of the winds aloft overlay: the elements of one barb, already turned and placed.
//
// In a local frame whose y axis runs along the staff from the grid point: the staff (0, 0)-(0, 33);
// per 50 knots a filled triangle (0, y), (-8, y), (0, y - 3) from y = 33, y lowered by 6 after
// each; per further 10 knots a line (0, y)-(-8, y), y lowered by 3; 5 knots or more left, a line
// (0, y)-(-4, y). Turned by atan2(e, n) plus the map rotation and placed at the grid point's map
// position (screen y grows downwards), each coordinate rounded toward zero.

#include "host/geometry.h"

#include <cstdint>

struct WindBarbElement {
    int count = 0;  // 2: a line, 3: a filled triangle
    host::Point points[3];
};

inline constexpr int kMaxWindBarbElements = 1 + 4 + 4 + 1;

// The barb of a wind of east and north components (knots) at map point (x, y): the element count
// (0 below 5 knots; speeds above 200 knots count as 200).
int windBarbElements(int east, int north, double rotation, int x, int y, WindBarbElement (&out)[kMaxWindBarbElements]);
