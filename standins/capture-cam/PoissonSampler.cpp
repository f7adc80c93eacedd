#include "standins/capture-cam/PoissonSampler.h"

#include <algorithm>
#include <cmath>

#include "standins/capture-cam/PortableMath.h"

namespace veltrane::standins {

PoissonSampler::PoissonSampler(double lambda) : lambda_(lambda > 0 ? std::min(lambda, kMostMean) : 0) {
    if (lambda_ >= kExactBelow) {
        sd_ = std::sqrt(lambda_ - 1.0 / 12);
        return;
    }
    // Far enough into the tail that the rest weighs less than one part in 1e15.
    const auto last = static_cast<std::size_t>(lambda_ + 20 * std::sqrt(lambda_) + 30);
    cdf_.reserve(last + 1);
    double p = PortableExp(-lambda_), sum = 0;
    for (std::size_t k = 0; k <= last; ++k) {
        sum += p;
        cdf_.push_back(sum);
        p *= lambda_ / static_cast<double>(k + 1);
    }
    guide_.resize(kGuide);
    std::size_t k = 0;
    for (std::size_t g = 0; g < kGuide; ++g) {
        const double start = static_cast<double>(g) / kGuide;
        while (k + 1 < cdf_.size() && cdf_[k] <= start) ++k;
        guide_[g] = static_cast<std::uint32_t>(k);
    }
}

std::int64_t PoissonSampler::Sample(Xoshiro256& rng) const {
    if (!cdf_.empty()) {
        // Inversion: the smallest k with u < P(N <= k), searched from the guide's start.
        const double u = rng.Uniform();
        std::size_t k = guide_[static_cast<std::size_t>(u * kGuide)];
        while (k + 1 < cdf_.size() && cdf_[k] <= u) ++k;
        return static_cast<std::int64_t>(k);
    }
    const double n = std::floor(lambda_ + sd_ * rng.Normal() + 0.5);
    return n < 0 ? 0 : static_cast<std::int64_t>(n);
}

}  // namespace veltrane::standins
