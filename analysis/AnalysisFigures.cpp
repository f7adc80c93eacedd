#include "analysis/AnalysisFigures.h"

#include <algorithm>
#include <cmath>

#include "results/DecimalText.h"

namespace veltrane {

namespace {

// A figure's text: six significant digits, "<" before an upper limit.
std::string FigureText(const Figure& f) {
    if (!f.value || !std::isfinite(*f.value)) return "-";
    return (f.upperLimit ? "<" : "") + SixDigits(*f.value);
}

}  // namespace

std::vector<FigureLine> AnalysisFigures(const SweepAnalysis& a) {
    std::vector<FigureLine> out;
    const auto put = [&](std::string name, std::string value) { out.push_back({std::move(name), std::move(value), {}}); };
    const auto figure = [&](std::string name, const Figure& f) {
        const std::string text = FigureText(f);
        out.push_back({std::move(name), text, text == "-" ? (f.reason.empty() ? "not a finite number" : f.reason) : ""});
    };
    // The standard error of a figure: its name with "_stderr" before the unit.
    const auto stderrOf = [&](const std::string& stem, const std::string& unit, const Figure& f) {
        const bool given = f.value && f.uncertainty && std::isfinite(*f.uncertainty);
        put(stem + "_stderr_" + unit, given ? SixDigits(*f.uncertainty) : "-");
    };
    const auto both = [&](const std::string& stem, const std::string& unit, const Figure& f) {
        figure(stem + "_" + unit, f);
        stderrOf(stem, unit, f);
    };

    // The figures every reader of this list knows, in their order; what came later follows them.
    const SweepStep& sat = a.Saturation();
    put("points", std::to_string(a.steps.size()));
    put("fit_points", std::to_string(a.linearFit.points));
    put("dark_mean_dn", SixDigits(a.linearFit.intercept));
    put("response_dn_per_line", SixDigits(a.linearFit.slope));
    figure("linearity_error_percent", a.linearityErrorPercent);
    put("saturation_exposure_line", std::to_string(sat.exposureLine));
    put("saturation_mean_dn", SixDigits(sat.mean));
    if (a.hasPairs) {
        put("ptc_points", std::to_string(a.ptcPoints));
        figure("system_gain_dn_per_e", a.systemGain);
        figure("dark_noise_dn", a.darkNoiseDn);
        figure("dark_noise_e", a.darkNoiseE);
        figure("saturation_capacity_e", a.saturationCapacityE);
        figure("dynamic_range_db", a.dynamicRangeDb);
        figure("snr_max_db", a.snrMaxDb);
    }

    stderrOf("dark_mean", "dn", a.darkMeanDn);
    stderrOf("response", "dn_per_line", a.responseDnPerLine);
    if (!a.hasPairs) return out;
    stderrOf("system_gain", "dn_per_e", a.systemGain);
    stderrOf("dark_noise", "dn", a.darkNoiseDn);
    stderrOf("dark_noise", "e", a.darkNoiseE);
    stderrOf("saturation_capacity", "e", a.saturationCapacityE);
    stderrOf("dynamic_range", "db", a.dynamicRangeDb);
    stderrOf("snr_max", "db", a.snrMaxDb);
    both("snr1_signal", "e", a.snr1SignalE);
    if (a.hasChannels) {
        for (std::size_t c = 0; c < 3; ++c) {
            const ChannelFigures& ch = a.channels[c];
            const std::string name = kChannelNames[c];
            both("system_gain_" + name, "dn_per_e", ch.systemGain);
            both("dark_noise_" + name, "dn", ch.darkNoiseDn);
            both("dark_noise_" + name, "e", ch.darkNoiseE);
            both("saturation_capacity_" + name, "e", ch.saturationCapacityE);
        }
    }
    const bool spatial = std::any_of(a.steps.begin(), a.steps.end(), [](const SweepStep& s) { return s.spatialVariance.has_value(); });
    if (spatial) {
        put("nonuniformity_points", std::to_string(a.nonUniformityPoints));
        both("dsnu", "dn", a.dsnuDn);
        both("dsnu", "e", a.dsnuE);
        both("prnu", "percent", a.prnuPercent);
    }
    return out;
}

}  // namespace veltrane
