#pragma once
// The winds aloft grid's projection: a Lambert conformal conic projection of the sphere of radius
// 6371.2 km, tangent at one latitude (cone constant n = sin of it) and centred on the orientation
// longitude, written in n so that it also holds for n = 0 (Mercator). Grid x grows eastwards and
// grid y northwards; one grid unit is the grid spacing at the tangent latitude; the anchor position
// is the given grid point. Where n x (longitude offset) or n x (isometric latitude) lies within
// +-0.01 the terms sin(n dl)/n, (1 - cos(n dl))/n^2 and (1 - exp(-n psi))/n are taken from their
// power series, and the inverse's logarithm and arctangent likewise, so that full precision holds
// for small n.

struct GridProjection {
    double earthRadius = 6371.2;  // km
    double orientationLongitude = 0.0;  // radians
    double coneConstant = 0.0;
    double originX = 0.0, originY = 0.0;  // normalised coordinates of grid position (0, 0)
    double gridScale = 1.0;  // spacing (km) / (cos(tangent) x exp(n x isometric latitude of tangent))

    // Angles in radians, spacing in km; (gridX, gridY) is the anchor's grid position.
    void setUp(double tangentLatitude, double orientationLon, double gridX, double gridY, double anchorLatitude,
               double anchorLongitude, double spacingKm);
    // Grid position (column, row as real numbers) of a latitude and longitude in radians.
    void toGrid(double latitude, double longitude, double& gridX, double& gridY) const;
    // Latitude and longitude (radians, longitude in -pi..pi) of a grid position.
    void toLatLon(double gridX, double gridY, double& latitude, double& longitude) const;

    // Normalised projection coordinates (before the origin and scale).
    void normalised(double latitude, double longitude, double& x, double& y) const;
};

// The isometric latitude: 0.5 ln((1 + sin phi) / (1 - sin phi)).
double isometricLatitude(double latitude);
