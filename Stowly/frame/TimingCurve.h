#pragma once

// A cubic timing curve from (0, 0) to (1, 1) with two control points, as animation curves are given: the value
// at a fraction of the duration is the curve's y where its x is that fraction.
struct TimingCurve {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    double valueAt(double fraction) const;

    static constexpr TimingCurve easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static constexpr TimingCurve easeInOut() { return {0.42, 0.0, 0.58, 1.0}; }
};
