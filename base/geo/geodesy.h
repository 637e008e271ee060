#pragma once
// Distances and directions on a sphere of radius 10800/pi nautical miles (one nautical mile per
// minute of arc). Positions are single-precision degrees, north and east positive. Every
// direction taken or returned is a "direction angle": radians counter-clockwise from east,
// 0 up to 2 pi (east 0, north pi/2). A compass course c is (5 pi/2 - a) mod 2 pi, and back.

inline constexpr double kEarthRadiusNm = 3437.7467707849396;

// Flat-earth distance (nm) from point 1 to point 2; the direction angle into *angle if not null.
double computeFlatRange(float lat1, float lon1, float lat2, float lon2, double* angle);
double computeFlatRangeFromOwnship(float lat, float lon, double* angle);

// Great-circle distance (nm); the initial direction angle into *course if not null.
double computeGreatCircle(float lat1, float lon1, float lat2, float lon2, double* course);
double computeGreatCircleFromOwnship(float lat, float lon, double* course);

// Initial direction angle of the great circle from point 1 to point 2.
double computeInitialCourse(float lat1, float lon1, float lat2, float lon2);

// Moves (*lat, *lon) by distance nm along the direction angle.
void computeDestination(double distance, double angle, float* lat, float* lon);
void computeDestinationFromOwnship(double distance, double angle, float* latOut, float* lonOut);

// The box of latitudes and longitudes within radius nm of the point. West is greater than east
// when the box crosses the 180 degree meridian; a box reaching a pole spans all longitudes.
void computeLatLonBox(float radius, float lat, float lon, float* north, float* west, float* south, float* east);
