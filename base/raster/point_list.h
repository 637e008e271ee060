#pragma once
// A growable list of points (x, y pairs), for polygons and outlines.

#include <cstdint>
#include <vector>

class PointList {
public:
    struct Point {
        std::int32_t x;
        std::int32_t y;
    };

    // Appends a point; when the list cannot grow the point is dropped.
    void add(std::int32_t x, std::int32_t y);
    // Appends the first point when the last differs from it.
    void close();
    void translate(std::int32_t dx, std::int32_t dy);
    // Follows the circle of radius r around (cx, cy) pixel by pixel from (x0, y0) toward the pixel
    // nearest (x1, y1), clockwise on the screen when the flag is set, appending each new pixel.
    void addArc(std::int32_t cx, std::int32_t cy, std::int32_t r, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                std::int32_t y1, bool clockwise);

    std::size_t count() const { return points_.size(); }
    const Point& operator[](std::size_t i) const { return points_[i]; }
    const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Point> points_;
};
