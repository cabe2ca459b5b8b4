#pragma once

#include <algorithm>
#include <vector>

// The middle of the measured values (the mean of the two middle ones for an even count); 0 when there are none.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}
