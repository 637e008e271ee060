#pragma once
// Rotation of a paletted picture into another, in 16.16 fixed point, 64 x 64 pixel tiles.

class Dib8;

// Turns source clockwise (on the screen) by angle radians about the centres into destination.
// The x and y arguments do not enter the mapping (callers pass 0).
void rotateDib8(Dib8& destination, const Dib8& source, float angle, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, int destinationX, int destinationY, int destinationWidth, int destinationHeight);
