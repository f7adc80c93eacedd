#include "planning/Characterisation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rtl/LineFit.h"

namespace veltrane {

namespace {

// Past the onset when this share of pixels has a byte at 255: clipping shows in the share long
// before it bends the mean, and the temporal variance (whose maximum is the saturation the
// analysis finds) already falls as the brightest pixels clip, so a low share brackets the
// variance maximum from below.
constexpr double kSaturatedShare = 1.0;  // percent
// A share at 255 is the sensor clipping only where its ordinary pixels can reach 255: with the
// mean within this many DN of the top (3 standard deviations of a 16 DN spread, the shot noise
// near the top of a 1 DN/e- sensor), and counted beyond the share the shots below the onset
// already had (hot pixels, whose dark signal alone clips). Otherwise the onset is still ahead ...
constexpr double kClipReachDn = 48;
constexpr double kManyShare = 10.0;  // percent
// ... or when the mean falls short of the line through the unsaturated shots by this share of
// the signal above that line's intercept: a full well stops the mean before any byte reaches
// 255. 5 % stays clear of a sensor's ordinary nonlinearity; below the onset the response
// bends away from it only where clipping at 0 lifts the lowest shots, which raises later
// shots above the line, never below.
constexpr double kShortfall = 0.05;
// ... and by at least this many DN, so the rounding of a dim shot's mean cannot trip it.
constexpr double kShortfallFloorDn = 1.0;

struct Line {
    double intercept = 0;
    double slope = 0;
};

// Least squares through the shots (the analysis' own line); through the origin for a single shot.
Line FitLine(const std::vector<RangeShot>& shots) {
    if (shots.empty()) return {};
    if (shots.size() == 1) return {0, shots[0].exposureLine > 0 ? shots[0].mean / shots[0].exposureLine : 0};
    std::vector<rtl::FitPoint> points;
    points.reserve(shots.size());
    double sy = 0;
    for (const RangeShot& s : shots) {
        points.push_back({static_cast<double>(s.exposureLine), s.mean});
        sy += s.mean;
    }
    // All at one exposure line: the level they share.
    if (const auto fit = rtl::FitLine(points)) return {fit->intercept, fit->slope};
    return {sy / static_cast<double>(shots.size()), 0};
}

}  // namespace

RangeFinder::RangeFinder(std::int32_t maxLine)
    : maxLine_(std::max<std::int32_t>(maxLine, 1)), next_(std::max<std::int32_t>(maxLine_ >> kDoublings, 1)) {}

std::optional<std::int32_t> RangeFinder::Next() const {
    if (outcome_ != Outcome::Searching) return std::nullopt;
    return next_;
}

bool RangeFinder::PastOnset(const RangeShot& shot, const std::vector<RangeShot>& unsaturated) {
    if (shot.saturatedPercent >= kManyShare) return true;
    double hot = 0;
    for (const RangeShot& s : unsaturated) hot = std::max(hot, s.saturatedPercent);
    if (shot.saturatedPercent - hot >= kSaturatedShare && shot.mean >= 255 - kClipReachDn) return true;
    if (unsaturated.empty()) return false;
    // A mean that no longer rises with the line has stopped.
    const auto top = std::max_element(unsaturated.begin(), unsaturated.end(),
                                      [](const RangeShot& a, const RangeShot& b) { return a.exposureLine < b.exposureLine; });
    if (shot.exposureLine > top->exposureLine && shot.mean <= top->mean) return true;
    if (unsaturated.size() < 2) return false;
    const Line line = FitLine(unsaturated);
    const double signal = line.slope * shot.exposureLine;
    const double predicted = line.intercept + signal;
    return shot.mean < predicted - std::max(kShortfall * signal, kShortfallFloorDn);
}

void RangeFinder::Feed(const std::optional<RangeShot>& shot) {
    if (outcome_ != Outcome::Searching) return;
    ++shots_;
    if (shot) {
        RangeShot s = *shot;
        s.exposureLine = next_;
        if (PastOnset(s, unsaturated_)) {
            above_ = next_;
        } else {
            below_ = next_;
            unsaturated_.push_back(s);
        }
        measured_.push_back(s);
    }
    Settle();
}

void RangeFinder::Settle() {
    if (above_ == 0) {
        if (below_ >= maxLine_) {
            outcome_ = Outcome::NotSaturated;
            return;
        }
        // A shot without a picture is asked again at the same line.
        if (below_ > 0) next_ = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{below_} * 2, maxLine_));
    } else {
        const std::int64_t width = std::int64_t{above_} - below_;
        // The bracket's middle is then within ±5 % of any line inside it.
        if (width <= 1 || 20 * width <= std::int64_t{above_} + below_) {
            outcome_ = Outcome::Bracketed;
            return;
        }
        next_ = static_cast<std::int32_t>(below_ + width / 2);
    }
    if (shots_ >= kMaxShots) {
        if (above_ > 0)
            outcome_ = Outcome::Bracketed;
        else
            outcome_ = below_ > 0 ? Outcome::NotSaturated : Outcome::Undetermined;
    }
}

std::int32_t RangeFinder::Onset() const {
    switch (outcome_) {
    case Outcome::Bracketed: return std::max<std::int32_t>(static_cast<std::int32_t>(below_ + (std::int64_t{above_} - below_) / 2), 1);
    case Outcome::NotSaturated: return below_;
    case Outcome::Searching:
    case Outcome::Undetermined: break;
    }
    return 0;
}

LitResponse::LitResponse(const std::vector<RangeShot>& shots, const std::vector<RangeShot>& unsaturated) {
    intercept_ = FitLine(unsaturated).intercept;
    points_.push_back({0, intercept_, 0});
    for (const RangeShot& s : shots)
        if (s.exposureLine > 0) points_.push_back(s);
    std::stable_sort(points_.begin(), points_.end(), [](const RangeShot& a, const RangeShot& b) { return a.exposureLine < b.exposureLine; });
}

double LitResponse::LitMeanAt(std::int32_t line) const {
    const auto after = std::upper_bound(points_.begin(), points_.end(), line,
                                        [](std::int32_t l, const RangeShot& s) { return l < s.exposureLine; });
    if (after == points_.end()) return points_.back().mean;  // past the last shot the mean has stopped
    if (after == points_.begin()) return after->mean;
    const RangeShot& a = *(after - 1);
    const RangeShot& b = *after;
    const double t = static_cast<double>(line - a.exposureLine) / static_cast<double>(b.exposureLine - a.exposureLine);
    return a.mean + t * (b.mean - a.mean);
}

bool LitResponse::Lit(std::int32_t line, double darkPairMean) const {
    return std::fabs(darkPairMean - LitMeanAt(line)) < std::fabs(darkPairMean - intercept_);
}

std::vector<std::int32_t> DenseSweepLines(std::int32_t onset, bool saturated, std::int32_t maxLine, std::int32_t points) {
    std::vector<std::int32_t> lines;
    if (points <= 0 || maxLine <= 0) return lines;
    // 1.2 x onset, rounded, in integers so the plan is the same on every build.
    std::int64_t top = saturated ? (std::int64_t{std::max(onset, 1)} * 6 + 2) / 5 : maxLine;
    top = std::clamp<std::int64_t>(top, 1, maxLine);
    lines.reserve(static_cast<std::size_t>(std::min<std::int64_t>(points, top)));
    for (std::int64_t i = 1; i <= points; ++i) {
        const std::int64_t v = std::max<std::int64_t>((2 * top * i + points) / (2 * std::int64_t{points}), 1);
        if (lines.empty() || v > lines.back()) lines.push_back(static_cast<std::int32_t>(v));
    }
    return lines;
}

std::vector<std::int32_t> DarkLines(const std::vector<std::int32_t>& sweepLines, bool everyPoint) {
    if (everyPoint) return {sweepLines.rbegin(), sweepLines.rend()};
    std::vector<std::int32_t> lines;
    if (sweepLines.empty()) return lines;
    for (std::size_t k : {sweepLines.size() - 1, (sweepLines.size() - 1) / 2, std::size_t{0}})
        if (lines.empty() || sweepLines[k] != lines.back()) lines.push_back(sweepLines[k]);
    return lines;
}

std::int32_t StackLine(const std::vector<std::int32_t>& sweepLines, std::int32_t onset) {
    std::int32_t best = 0;
    const std::int64_t half2 = onset;  // twice the target, so that an odd onset stays exact
    std::int64_t bestDistance = 0;
    for (const std::int32_t line : sweepLines) {
        const std::int64_t d = std::abs(2 * static_cast<std::int64_t>(line) - half2);
        if (best == 0 || d < bestDistance) {
            best = line;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace veltrane
