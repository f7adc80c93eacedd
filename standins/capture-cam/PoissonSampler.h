#pragma once
// Poisson-distributed counts for one mean. Below kExactBelow the count comes from inverting the
// exact cumulative distribution (a table); from there on from the normal approximation with a
// continuity correction: floor(lambda + sd Z + 1/2), where sd^2 = lambda - 1/12 so that the
// rounding's own variance (1/12) brings the variance back to lambda.
#include <cstdint>
#include <vector>

#include "standins/capture-cam/Xoshiro256.h"

namespace veltrane::standins {

class PoissonSampler {
public:
    static constexpr double kExactBelow = 100;
    // Means are cut here, far beyond any full well, so that a count (infinite light included)
    // stays within its integer.
    static constexpr double kMostMean = 1e18;

    explicit PoissonSampler(double lambda);
    std::int64_t Sample(Xoshiro256& rng) const;

private:
    double lambda_;
    double sd_ = 0;
    std::vector<double> cdf_;  // P(N <= k), for the exact range
    // guide_[g]: the smallest k with cdf_[k] > g / kGuide, where the search for u starts.
    static constexpr std::size_t kGuide = 1024;
    std::vector<std::uint32_t> guide_;
};

}  // namespace veltrane::standins
