#pragma once
// Pictures as text for the drawing tests: one character a pixel, rows joined by '\n'.
// white '.', black '#', red 'r', green 'g', blue 'b', yellow 'y', anything else '?'.

#include "host/picture.h"

#include <string>

namespace gdi_test {

std::string art(const host::Picture& picture);
std::string art(const host::Picture& picture, const host::Rect& area);
// The smallest rectangle holding every pixel that is not `background` (empty when there is none).
host::Rect inkBounds(const host::Picture& picture, host::Colour background);

}  // namespace gdi_test
