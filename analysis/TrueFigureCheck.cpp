#include "analysis/TrueFigureCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "analysis/AnalysisError.h"
#include "results/DecimalText.h"

namespace veltrane {

namespace {

constexpr double kBlackTolerance = 0.5;  // DN

double TrueNumber(const std::map<std::string, std::string>& info, const std::string& key) {
    const auto it = info.find(key);
    if (it == info.end()) throw AnalysisError("the info file has no " + key);
    double v = 0;
    const std::string& s = it->second;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc{} || res.ptr != s.data() + s.size() || !std::isfinite(v))
        throw AnalysisError(key + " \"" + s + "\" is not a number");
    return v;
}

FigureCheck Relative(const char* name, const Figure& got, double truth, double tolerance, const char* toleranceText) {
    FigureCheck c{name, got.value ? SixDigits(*got.value) : "-", SixDigits(truth), toleranceText, false};
    c.agrees = got.value && truth != 0 && std::fabs(*got.value - truth) <= tolerance * std::fabs(truth);
    return c;
}

}  // namespace

const char* Verdict(const FigureCheck& check) { return !check.judged ? "not judged" : check.agrees ? "ok" : "DISAGREES"; }

std::map<std::string, std::string> ParseInfo(std::string_view text) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return out;
}

std::vector<FigureCheck> CheckTrueFigures(const SweepAnalysis& a, const std::map<std::string, std::string>& info) {
    std::vector<FigureCheck> checks;
    checks.push_back(Relative("system_gain_dn_per_e", a.systemGain, TrueNumber(info, "true_k_dn_per_e"), 0.05, "5 %"));
    checks.push_back(Relative("dark_noise_e", a.darkNoiseE, TrueNumber(info, "true_dark_noise_e"), 0.15, "15 %"));

    // The steps that bracket the true line: the last at or below it and the first above it.
    const double line = TrueNumber(info, "true_saturation_line");
    const SweepStep* below = nullptr;
    const SweepStep* above = nullptr;
    for (const SweepStep& s : a.steps) {
        if (s.exposureLine <= line && (!below || s.exposureLine > below->exposureLine)) below = &s;
        if (s.exposureLine > line && (!above || s.exposureLine < above->exposureLine)) above = &s;
    }
    FigureCheck sat{"saturation_exposure_line", a.steps.empty() ? "-" : std::to_string(a.Saturation().exposureLine),
                    SixDigits(line), "a bracketing step", false};
    if (!a.steps.empty()) {
        const std::int32_t got = a.Saturation().exposureLine;
        sat.agrees = (below && got == below->exposureLine) || (above && got == above->exposureLine);
        std::string steps;
        if (below) steps += std::to_string(below->exposureLine);
        if (above) steps += (steps.empty() ? "" : " or ") + std::to_string(above->exposureLine);
        sat.tolerance = "step " + steps;
    }
    const bool capacityGiven = info.count("true_saturation_capacity_e") > 0;
    if (capacityGiven) {
        sat.judged = false;
        sat.agrees = false;
    }
    checks.push_back(sat);
    // With dark frames, and a stand-in that says its dark current.
    if (!a.darkSteps.empty() && info.count("true_dark_current_e_per_line")) {
        const double truth = TrueNumber(info, "true_dark_current_e_per_line");
        FigureCheck current = Relative("dark_current_e_per_line", a.darkCurrentEPerLine, truth, 0.30, "30 %");
        // No dark current: a relative tolerance means nothing, the figure's own error does.
        const Figure& f = a.darkCurrentEPerLine;
        if (truth == 0 && f.value && f.uncertainty) {
            current.agrees = std::fabs(*f.value) <= 3 * *f.uncertainty;
            current.tolerance = "3 standard errors";
        }
        checks.push_back(current);
    }
    if (capacityGiven) {
        const double truth = TrueNumber(info, "true_saturation_capacity_e");
        const Figure& f = a.saturationCapacityE;
        FigureCheck capacity{"saturation_capacity_e", f.value ? SixDigits(*f.value) : "-", SixDigits(truth),
                             "3 standard errors", false};
        // Without a standard error there is nothing to hold it to: it disagrees.
        capacity.agrees = f.value && f.uncertainty && std::fabs(*f.value - truth) <= 3 * *f.uncertainty;
        checks.push_back(capacity);
    }
    // Where the stand-in says its black level: the dark level, dark frames and all. A relative
    // tolerance says nothing of an offset; half the converter's step, or the figure's own error
    // where that is wider (a sweep without dark frames extrapolates it).
    if (info.count("true_black_dn")) {
        const double truth = TrueNumber(info, "true_black_dn");
        const Figure& f = a.darkMeanDn;
        FigureCheck level{"dark_mean_dn", f.value ? SixDigits(*f.value) : "-", SixDigits(truth),
                          "0.5 DN or 3 standard errors", false};
        level.agrees = f.value && std::fabs(*f.value - truth) <= std::max(kBlackTolerance, 3 * f.uncertainty.value_or(0));
        checks.push_back(level);
    }
    return checks;
}

}  // namespace veltrane
