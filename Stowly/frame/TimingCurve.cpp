/*
 * Evaluates a cubic Bézier timing curve by first solving for the parameter whose x equals the
 * requested fraction, then returning y at that parameter.
 */
#include "frame/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// One coordinate of the Bézier with end points 0 and 1 at parameter s; (x1, x2) give x, (y1, y2)
// give y.
double bezier(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * p1 * s * r * r + 3 * p2 * s * s * r + s * s * s;
}

double slope(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * p1 * r * r + 6 * (p2 - p1) * s * r + 3 * (1 - p2) * s * s;
}

} // namespace

double TimingCurve::valueAt(double fraction) const {
    const double x = std::clamp(fraction, 0.0, 1.0);
    // Newton's method converges in a few steps where the curve is steep enough; bisection catches the rest.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - x;
        if (std::abs(error) < 1e-12)
            return bezier(y1, y2, s);
        const double d = slope(x1, x2, s);
        // A near-flat slope would throw s far off, so the search falls back to bisection.
        if (std::abs(d) < 1e-9)
            break;
        s -= error / d;
    }
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 64 && hi - lo > 1e-14; ++i) {
        (bezier(x1, x2, s) < x ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(y1, y2, s);
}
