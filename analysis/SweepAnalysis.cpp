#include "analysis/SweepAnalysis.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "analysis/AnalysisError.h"
#include "analysis/ResultsFormatError.h"

namespace veltrane {

namespace {

struct Point {
    double x, y;
};

// Ordinary least squares on centred sums; nothing when all x are equal.
std::optional<LineFit> FitLine(const std::vector<Point>& pts) {
    if (pts.empty()) return std::nullopt;
    double mx = 0, my = 0;
    for (const auto& p : pts) {
        mx += p.x;
        my += p.y;
    }
    mx /= static_cast<double>(pts.size());
    my /= static_cast<double>(pts.size());
    double sxx = 0, sxy = 0;
    for (const auto& p : pts) {
        sxx += (p.x - mx) * (p.x - mx);
        sxy += (p.x - mx) * (p.y - my);
    }
    if (sxx == 0) return std::nullopt;
    LineFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    fit.points = pts.size();
    return fit;
}

struct StepRows {
    SweepStep step;
    std::size_t firstLine = 0;
    std::size_t varianceLine = 0;
    double meanSum = 0;
    std::size_t captured = 0;
};

std::vector<SweepStep> GroupSteps(const std::vector<ResultRow>& rows) {
    std::map<std::int64_t, StepRows> byStep;
    for (const auto& row : rows) {
        auto [it, fresh] = byStep.try_emplace(row.step);
        StepRows& s = it->second;
        if (fresh) {
            s.step.step = row.step;
            s.step.exposureLine = row.exposureLine;
            s.firstLine = row.line;
        } else if (s.step.exposureLine != row.exposureLine) {
            throw ResultsFormatError(row.line, "step " + std::to_string(row.step) + " has exposure line " +
                                                   std::to_string(row.exposureLine) + " here but " +
                                                   std::to_string(s.step.exposureLine) + " on line " +
                                                   std::to_string(s.firstLine));
        }
        if (!row.mean) continue;
        s.meanSum += *row.mean;
        ++s.captured;
        if (row.temporalVariance) {
            if (s.step.temporalVariance)
                throw ResultsFormatError(row.line, "step " + std::to_string(row.step) +
                                                       " has a second temporal_variance (the first is on line " +
                                                       std::to_string(s.varianceLine) + ")");
            s.step.temporalVariance = row.temporalVariance;
            s.varianceLine = row.line;
        }
    }
    std::vector<SweepStep> steps;
    for (auto& [number, s] : byStep) {
        if (s.captured == 0) continue;
        s.step.mean = s.meanSum / static_cast<double>(s.captured);
        steps.push_back(s.step);
    }
    return steps;
}

Figure Value(double v) { return Figure{v, std::nullopt, {}}; }
Figure None(std::string reason) { return Figure{std::nullopt, std::nullopt, std::move(reason)}; }

void PhotonTransfer(SweepAnalysis& a) {
    const double a0 = a.linearFit.intercept;
    const SweepStep& sat = a.Saturation();
    a.ptcMeanLimit = a0 + 0.7 * (sat.mean - a0);
    std::vector<Point> pts;
    for (auto& s : a.steps) {
        if (!s.temporalVariance || s.exposureLine > sat.exposureLine || s.mean > a.ptcMeanLimit) continue;
        s.inPtcRange = true;
        pts.push_back({s.mean, *s.temporalVariance});
    }
    a.ptcPoints = pts.size();
    const auto noFit = [&](const std::string& reason) {
        a.ptcReason = reason;
        a.systemGain = a.darkNoiseDn = a.darkNoiseE = a.saturationCapacityE = a.dynamicRangeDb = a.snrMaxDb = None(reason);
    };
    if (pts.size() < 3) return noFit("not enough points for the photon-transfer fit");
    a.ptcFit = FitLine(pts);
    if (!a.ptcFit) return noFit("the photon-transfer points all have one mean");

    const double k = a.ptcFit->slope;
    const double darkVariance = a.ptcFit->intercept + k * a0;
    a.systemGain = Value(k);
    a.darkNoiseDn = Value(std::sqrt(std::max(darkVariance, 0.0)));
    if (!(k > 0)) {
        a.darkNoiseE = a.saturationCapacityE = a.dynamicRangeDb = a.snrMaxDb = None("the system gain is not positive");
        return;
    }
    // The 1/12 DN^2 of quantisation noise is no sensor noise.
    const double darkNoiseE = std::sqrt(std::max(darkVariance - 1.0 / 12.0, 0.0)) / k;
    const double saturationCapacityE = (sat.mean - a0) / k;
    a.darkNoiseE = Value(darkNoiseE);
    a.saturationCapacityE = Value(saturationCapacityE);
    if (!(saturationCapacityE > 0)) {
        a.dynamicRangeDb = a.snrMaxDb = None("the full well is not positive");
        return;
    }
    a.dynamicRangeDb = darkNoiseE > 0 ? Value(20 * std::log10(saturationCapacityE / darkNoiseE)) : None("the dark noise is 0 e-");
    a.snrMaxDb = Value(10 * std::log10(saturationCapacityE));
}

}  // namespace

std::vector<SweepStep> SweepStepsOf(const std::vector<ResultRow>& rows) { return GroupSteps(rows); }

SweepAnalysis AnalyzeSweep(const std::vector<ResultRow>& rows) {
    SweepAnalysis a;
    a.steps = GroupSteps(rows);
    if (a.steps.empty()) throw AnalysisError("no captured steps");
    a.hasPairs = std::any_of(a.steps.begin(), a.steps.end(), [](const SweepStep& s) { return s.temporalVariance.has_value(); });

    // Saturation: the largest temporal variance with pairs, else the largest mean; the first
    // such step on ties.
    bool found = false;
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        const SweepStep& s = a.steps[i];
        if (a.hasPairs && !s.temporalVariance) continue;
        const double v = a.hasPairs ? *s.temporalVariance : s.mean;
        const SweepStep& best = a.steps[a.saturation];
        if (!found || v > (a.hasPairs ? *best.temporalVariance : best.mean)) {
            a.saturation = i;
            found = true;
        }
    }
    const SweepStep& sat = a.Saturation();

    std::vector<Point> below;
    for (const auto& s : a.steps)
        if (s.exposureLine < sat.exposureLine) below.push_back({static_cast<double>(s.exposureLine), s.mean});
    if (below.size() < 2) throw AnalysisError("not enough points below saturation");
    const auto pass1 = FitLine(below);
    if (!pass1) throw AnalysisError("the points below saturation all have one exposure line");
    a.darkFit = *pass1;

    const double a0 = pass1->intercept;
    a.fitRangeLow = a0 + 0.05 * (sat.mean - a0);
    a.fitRangeHigh = a0 + 0.95 * (sat.mean - a0);
    std::vector<Point> linear;
    for (auto& s : a.steps) {
        if (s.exposureLine > sat.exposureLine || s.mean < a.fitRangeLow || s.mean > a.fitRangeHigh) continue;
        s.inFitRange = true;
        linear.push_back({static_cast<double>(s.exposureLine), s.mean});
    }
    if (linear.size() < 3) throw AnalysisError("not enough points in the linear range");
    const auto pass2 = FitLine(linear);
    if (!pass2) throw AnalysisError("the points in the linear range all have one exposure line");
    a.linearFit = *pass2;

    double lo = 0, hi = 0;
    bool any = false;
    a.linearityErrorPercent = Figure{};
    for (const auto& p : linear) {
        const double model = pass2->slope * p.x;
        if (model == 0) {
            a.linearityErrorPercent = None("a step of the linear range has response x exposure line 0");
            break;
        }
        const double delta = 100 * (p.y - pass2->intercept - model) / model;
        lo = any ? std::min(lo, delta) : delta;
        hi = any ? std::max(hi, delta) : delta;
        any = true;
    }
    if (a.linearityErrorPercent.reason.empty()) a.linearityErrorPercent = Value((hi - lo) / 2);

    if (a.hasPairs) PhotonTransfer(a);
    return a;
}

}  // namespace veltrane
