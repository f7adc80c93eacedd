#include "analysis/AnalysisFigures.h"

#include "analysis/DecimalText.h"

namespace veltrane {

std::vector<FigureLine> AnalysisFigures(const SweepAnalysis& a) {
    std::vector<FigureLine> out;
    const auto put = [&](const char* name, std::string value) { out.push_back({name, std::move(value), {}}); };
    const auto figure = [&](const char* name, const Figure& f) {
        if (f.value)
            out.push_back({name, SixDigits(*f.value), {}});
        else
            out.push_back({name, "-", f.reason});
    };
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
    return out;
}

}  // namespace veltrane
