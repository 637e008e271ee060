/*
 * Maps latitude and longitude in radians to and from real-valued grid positions on a conic
 * projection of a sphere, written in the cone constant n so that n = 0 also works. setUp must run
 * first. It stores n, the orientation longitude and the scale, projects the anchor with
 * normalised, and picks the origin so the anchor lands on its given grid position. toGrid offsets
 * and scales normalised's output, and toLatLon undoes those steps before inverting normalised in
 * closed form.
 */
#include "traffic_wx/grid_projection.h"

#include <cmath>

namespace {

constexpr double kGridPi = 3.14159265358979323846;
constexpr double kGridSeriesLimit = 0.01;

// Brings an angle into -pi..pi. std::fmod keeps the dividend's sign, so a negative remainder is
// lifted by 2 pi. Example: -3 pi/2 gives fmod = -pi/2, lifted to 3 pi/2, minus pi is pi/2.
double wrapGridAngle(double a)
{
    a = std::fmod(a + kGridPi, 2.0 * kGridPi);
    if (a < 0.0) a += 2.0 * kGridPi;
    return a - kGridPi;
}

}  // namespace

double isometricLatitude(double latitude)
{
    const double s = std::sin(latitude);
    return 0.5 * std::log((1.0 + s) / (1.0 - s));
}

void GridProjection::normalised(double latitude, double longitude, double& x, double& y) const
{
    const double n = coneConstant;
    const double dl = wrapGridAngle(longitude - orientationLongitude);
    const double psi = isometricLatitude(latitude);
    const double t = n * dl;
    const double t2 = t * t;
    double sinTerm, cosTerm;  // sin(n dl)/n and (1 - cos(n dl))/n^2
    // Within +-0.01 the truncated series stands in for the division by n and n^2, which would fail
    // at n = 0. Example: n = 0 gives t = 0, sinTerm = dl and cosTerm = dl^2/2, so x = dl and y =
    // psi, the Mercator case.
    if (std::fabs(t) <= kGridSeriesLimit) {
        sinTerm = dl * (1.0 - t2 / 6.0 * (1.0 - t2 / 20.0 * (1.0 - t2 / 42.0)));
        cosTerm = dl * dl * (0.5 - t2 / 24.0 * (1.0 - t2 / 30.0 * (1.0 - t2 / 56.0)));
    } else {
        sinTerm = std::sin(t) / n;
        cosTerm = (1.0 - std::cos(t)) / (n * n);
    }
    const double u = n * psi;
    double expTerm;  // (1 - exp(-n psi))/n
    if (std::fabs(u) <= kGridSeriesLimit)
        expTerm = psi * (1.0 - u / 2.0 * (1.0 - u / 3.0 * (1.0 - u / 4.0 * (1.0 - u / 5.0 * (1.0 - u / 6.0 * (1.0 - u / 7.0))))));
    else
        expTerm = -std::expm1(-u) / n;
    const double e = std::exp(-u);
    x = e * sinTerm;
    y = expTerm + n * e * cosTerm;
}

void GridProjection::setUp(double tangentLatitude, double orientationLon, double gridX, double gridY,
                           double anchorLatitude, double anchorLongitude, double spacingKm)
{
    orientationLongitude = orientationLon;
    coneConstant = std::sin(tangentLatitude);
    // With a tangent latitude of 0, n is 0 and both cos and exp are 1, so gridScale equals the
    // spacing.
    gridScale = spacingKm / (std::cos(tangentLatitude) * std::exp(coneConstant * isometricLatitude(tangentLatitude)));
    double ax, ay;
    normalised(anchorLatitude, anchorLongitude, ax, ay);
    // The origin is chosen so that toGrid of the anchor returns (gridX, gridY) exactly, since
    // toGrid subtracts the same origin and multiplies back by earthRadius / gridScale.
    originX = ax - gridX * gridScale / earthRadius;
    originY = ay - gridY * gridScale / earthRadius;
}

void GridProjection::toGrid(double latitude, double longitude, double& gridX, double& gridY) const
{
    double x, y;
    normalised(latitude, longitude, x, y);
    gridX = (x - originX) * earthRadius / gridScale;
    gridY = (y - originY) * earthRadius / gridScale;
}

void GridProjection::toLatLon(double gridX, double gridY, double& latitude, double& longitude) const
{
    const double n = coneConstant;
    const double x = originX + gridX * gridScale / earthRadius;
    const double y = originY + gridY * gridScale / earthRadius;
    // u cos(n dl) = 1 - n y and u sin(n dl) = n x, with u = exp(-n psi).
    const double a = n * x;
    const double b = 1.0 - n * y;
    double dl;
    if (b > 0.0 && std::fabs(a) < kGridSeriesLimit * b) {
        const double z = a / b;
        const double z2 = z * z;
        double sum = 0.0;  // atan(z)/z, eight terms
        // Horner form of 1 - z^2/3 + z^4/5 - ..., evaluated from the eighth term inwards. It is
        // used only when b > 0, where atan2(a, b) equals atan(a/b).
        for (int k = 7; k >= 0; --k) sum = 1.0 / (2 * k + 1) - z2 * sum;
        dl = x / b * sum;  // atan(z)/n
    } else {
        dl = std::atan2(a, b) / n;
    }
    // psi = -ln(u)/n = -ln(1 + w)/(2n) with w = a^2 - 2ny + (ny)^2.
    const double wOverN = n * x * x - 2.0 * y + n * y * y;
    const double w = n * wOverN;
    double psi;
    if (std::fabs(w) < kGridSeriesLimit)
    {
        double sum = 0.0;  // ln(1 + w)/w, eight terms
        // The same Horner scheme for 1 - w/2 + w^2/3 - .... With n = 0, w is 0, the sum is 1 and
        // psi = y, matching the forward Mercator case.
        for (int k = 7; k >= 0; --k) sum = 1.0 / (k + 1) - w * sum;
        psi = -0.5 * wOverN * sum;
    }
    else
        psi = -0.5 * std::log1p(w) / n;
    // Inverts isometricLatitude: psi = atanh(sin phi), so sin phi = tanh psi.
    latitude = std::asin(std::tanh(psi));
    longitude = wrapGridAngle(orientationLongitude + dl);
}
