#pragma once
// The least, middle and greatest of a bench's measured values (ratios of pairs, times).

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};

// `values` must not be empty; of an even count the median is the mean of the middle two.
inline Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

inline double Median(std::vector<double> values) {
    return SpreadOf(std::move(values)).median;
}

}  // namespace bench
