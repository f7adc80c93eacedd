#include "report/ReportCharts.h"

#include "rtl/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "results/DecimalText.h"

namespace veltrane {

namespace {

constexpr double kMarginLeft = 80, kMarginRight = 24, kMarginTop = 36, kMarginBottom = 52;
constexpr const char* kPointColour = "#1f5fa8";
constexpr const char* kLineColour = "#c0392b";
constexpr int kCurveSamples = 48;
// A chart draws at most this many points of a series (every k-th step beyond), so a very long
// sweep keeps a report of a few megabytes that a browser opens at once.
constexpr std::size_t kMaxChartPoints = 1500;

struct DataPoint {
    double x, y;
    bool inRange;
};

struct DataLine {
    double intercept, slope, x0, x1;
};

struct PlotData {
    std::string name, pointColour, lineColour;
    std::vector<DataPoint> points;
    std::vector<DataLine> lines;
    std::vector<std::pair<double, double>> curve;
};

struct PlotPlan {
    PlotPlan(std::string t, std::string x, std::string y) : title(std::move(t)), xLabel(std::move(x)), yLabel(std::move(y)) {}
    std::string title, xLabel, yLabel;
    bool logX = false, logY = false;
    bool zeroX = false, zeroY = false;  // the axis reaches 0
    bool zeroGuide = false;             // a dashed line at y = 0
    bool curvesSetAxes = false;         // the axes cover the curves too, not only the points
    std::optional<std::pair<double, double>> band;  // x range, data units
    std::vector<PlotData> data;
};

bool Usable(double v, bool log) { return std::isfinite(v) && (!log || v > 0); }
double Axis(double v, bool log) { return log ? std::log10(v) : v; }

std::vector<double> LogTicks(double lo, double hi) {
    double first = std::floor(lo), last = std::ceil(hi);
    if (!(last > first)) last = first + 1;
    const double decades = last - first;
    const std::vector<double> within = decades <= 2 ? std::vector<double>{1, 2, 5} : std::vector<double>{1};
    const double every = std::max(1.0, std::ceil(decades / 8));
    std::vector<double> ticks;
    for (double d = first; d <= last && ticks.size() < 64; d += every)
        for (double m : within) {
            const double v = d + std::log10(m);
            if (v <= last + 1e-12) ticks.push_back(v);
        }
    if (ticks.back() < last) ticks.push_back(last);
    return ticks;
}

std::vector<ChartTick> Ticks(const std::vector<double>& values, const ChartScale& s, bool log) {
    std::vector<ChartTick> ticks;
    for (double v : values) ticks.push_back({s.Map(v), v, SixDigits(log ? std::pow(10.0, v) : v)});
    return ticks;
}

std::optional<ChartSegment> Clip(const ChartPanel& p, const DataLine& l) {
    return ClipLine(p, l.intercept, l.slope, l.x0, l.x1);
}

// Nothing when no series has a point to show.
std::optional<ChartModel> Plot(const PlotPlan& plan) {
    bool any = false;
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    const auto widen = [&](double px, double py) {
        if (!Usable(px, plan.logX) || !Usable(py, plan.logY)) return;
        const double x = Axis(px, plan.logX), y = Axis(py, plan.logY);
        xlo = any ? std::min(xlo, x) : x;
        xhi = any ? std::max(xhi, x) : x;
        ylo = any ? std::min(ylo, y) : y;
        yhi = any ? std::max(yhi, y) : y;
        any = true;
    };
    for (const auto& d : plan.data)
        for (const auto& pt : d.points) widen(pt.x, pt.y);
    if (plan.curvesSetAxes)
        for (const auto& d : plan.data)
            for (const auto& [x, y] : d.curve) widen(x, y);
    if (!any) return std::nullopt;
    if (plan.zeroX && !plan.logX) xlo = std::min(xlo, 0.0), xhi = std::max(xhi, 0.0);
    if ((plan.zeroY || plan.zeroGuide) && !plan.logY) ylo = std::min(ylo, 0.0), yhi = std::max(yhi, 0.0);

    ChartPanel p;
    p.title = plan.title;
    p.xLabel = plan.xLabel;
    p.yLabel = plan.yLabel;
    p.logX = plan.logX;
    p.logY = plan.logY;
    p.left = kMarginLeft;
    p.right = kReportChartWidth - kMarginRight;
    p.top = kMarginTop;
    p.bottom = kReportChartHeight - kMarginBottom;
    const auto xt = plan.logX ? LogTicks(xlo, xhi) : NiceTicks(xlo, xhi);
    const auto yt = plan.logY ? LogTicks(ylo, yhi) : NiceTicks(ylo, yhi);
    p.x = ChartScale{xt.front(), xt.back(), p.left, p.right};
    p.y = ChartScale{yt.front(), yt.back(), p.bottom, p.top};
    p.xTicks = Ticks(xt, p.x, plan.logX);
    p.yTicks = Ticks(yt, p.y, plan.logY);
    if (plan.band && !plan.logX) {
        const double b0 = std::clamp(plan.band->first, p.x.min, p.x.max), b1 = std::clamp(plan.band->second, p.x.min, p.x.max);
        if (b0 <= b1) p.rangeBand = ChartSegment{p.x.Map(b0), p.top, p.x.Map(b1), p.bottom};
    }
    if (plan.zeroGuide && !plan.logY && p.y.min < 0 && p.y.max > 0)
        p.guides.push_back({p.left, p.y.Map(0), p.right, p.y.Map(0)});

    for (const auto& d : plan.data) {
        ChartSeries s;
        s.name = d.name;
        s.pointColour = d.pointColour;
        s.lineColour = d.lineColour;
        const std::size_t every = (d.points.size() + kMaxChartPoints - 1) / kMaxChartPoints;
        for (std::size_t i = 0; i < d.points.size(); i += std::max<std::size_t>(every, 1)) {
            const DataPoint& pt = d.points[i];
            if (Usable(pt.x, plan.logX) && Usable(pt.y, plan.logY))
                s.points.push_back({p.x.Map(Axis(pt.x, plan.logX)), p.y.Map(Axis(pt.y, plan.logY)), pt.inRange});
        }
        if (!plan.logX && !plan.logY)
            for (const auto& l : d.lines)
                if (auto seg = Clip(p, l)) s.lines.push_back(*seg);
        for (const auto& [x, y] : d.curve) {
            if (!Usable(x, plan.logX) || !Usable(y, plan.logY)) continue;
            const double ax = Axis(x, plan.logX), ay = Axis(y, plan.logY);
            if (ax < p.x.min || ax > p.x.max || ay < p.y.min || ay > p.y.max) continue;
            s.curve.push_back({p.x.Map(ax), p.y.Map(ay), false});
        }
        p.series.push_back(std::move(s));
    }
    ChartModel m;
    m.width = kReportChartWidth;
    m.height = kReportChartHeight;
    m.panels.push_back(std::move(p));
    return m;
}

PlotData Styled(const std::vector<ReportSweep>& sweeps, std::size_t i) {
    PlotData d;
    d.name = sweeps[i].label;
    if (sweeps.size() == 1) {
        d.pointColour = kPointColour;
        d.lineColour = kLineColour;
    } else {
        d.pointColour = d.lineColour = SweepColour(i);
    }
    return d;
}

// The fit range as exposure lines or means, for a single sweep's shaded band.
std::optional<std::pair<double, double>> Band(const std::vector<ReportSweep>& sweeps, bool ptc) {
    if (sweeps.size() != 1) return std::nullopt;
    std::optional<std::pair<double, double>> band;
    for (const auto& s : sweeps[0].analysis.steps) {
        if (!(ptc ? s.inPtcRange : s.inFitRange)) continue;
        const double v = ptc ? s.mean : static_cast<double>(s.exposureLine);
        band = band ? std::pair{std::min(band->first, v), std::max(band->second, v)} : std::pair{v, v};
    }
    return band;
}

double LargestLine(const SweepAnalysis& a) {
    double hi = 0;
    for (const auto& s : a.steps) hi = std::max(hi, static_cast<double>(s.exposureLine));
    return hi;
}

struct Channel {
    const char* name;
    const char* colour;
};
constexpr Channel kChannels[] = {{"Blue", "#1f4fd0"}, {"Green", "#2a8a3a"}, {"Red", "#c0392b"}};

std::optional<ReportChart> Chart(std::string id, std::string caption, const PlotPlan& plan, bool legend) {
    auto model = Plot(plan);
    if (!model) return std::nullopt;
    std::size_t most = 0;
    for (const auto& d : plan.data) most = std::max(most, d.points.size());
    if (most > kMaxChartPoints)
        caption += " One step in every " + std::to_string((most + kMaxChartPoints - 1) / kMaxChartPoints) +
                   " is drawn; the rows hold them all.";
    ReportChart c{std::move(id), std::move(caption), std::move(*model), {}};
    if (legend)
        for (const auto& d : plan.data) c.legend.push_back({d.name, d.pointColour});
    return c;
}

}  // namespace

std::string SweepColour(std::size_t index) {
    // Told apart also by readers with the common colour-vision deficiencies.
    static const char* const palette[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9", "#000000"};
    return palette[index % std::size(palette)];
}

std::vector<ChannelFit> ChannelFits(const ReportSweep& sweep) {
    if (!sweep.analysis.channelLines) return {};
    std::vector<ChannelFit> fits;
    for (std::size_t c = 0; c < 3; ++c) {
        const ChannelLine& line = (*sweep.analysis.channelLines)[c];
        fits.push_back({kChannels[c].name, line.fit.intercept, line.fit.slope, line.darkMeanDn.uncertainty,
                        line.responseDnPerLine.uncertainty, line.fit.points});
    }
    return fits;
}

std::vector<ReportChart> ReportCharts(const std::vector<ReportSweep>& sweeps) {
    std::vector<ReportChart> charts;
    const bool several = sweeps.size() > 1;
    const auto add = [&](std::optional<ReportChart> c) {
        if (c) charts.push_back(std::move(*c));
    };

    PlotPlan mean{"Mean against exposure line", "exposure line", "mean (DN)"};
    mean.zeroX = mean.zeroY = true;
    mean.band = Band(sweeps, false);
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        const SweepAnalysis& a = sweeps[i].analysis;
        PlotData d = Styled(sweeps, i);
        for (const auto& s : a.steps) d.points.push_back({static_cast<double>(s.exposureLine), s.mean, s.inFitRange});
        d.lines.push_back({a.linearFit.intercept, a.linearFit.slope, 0, LargestLine(a)});
        mean.data.push_back(std::move(d));
    }
    add(Chart("mean",
              several ? "Mean against exposure line, each sweep with its linear fit; filled points are in the fit range."
                      : "Mean against exposure line: the linear fit (line) over the fit range (shaded, filled points).",
              mean, several));

    PlotPlan linearity{"Linearity deviation per step", "exposure line", "deviation from the fit (%)"};
    linearity.zeroGuide = true;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        const SweepAnalysis& a = sweeps[i].analysis;
        PlotData d = Styled(sweeps, i);
        for (const auto& s : a.steps) {
            const double model = a.linearFit.slope * s.exposureLine;
            if (!s.inFitRange || model == 0) continue;
            d.points.push_back({static_cast<double>(s.exposureLine), 100 * (s.mean - a.linearFit.intercept - model) / model, true});
        }
        linearity.data.push_back(std::move(d));
    }
    add(Chart("linearity",
              "Deviation of each step of the linear fit range from the fit, in percent of the response: "
              "the linearity error is half the spread.",
              linearity, several));

    const bool anyPtc = std::any_of(sweeps.begin(), sweeps.end(), [](const ReportSweep& s) { return s.analysis.hasPairs; });
    if (anyPtc) {
        PlotPlan ptc{"Photon transfer", "mean (DN)", "temporal variance (DN\u00B2)"};
        ptc.zeroX = ptc.zeroY = true;
        ptc.band = Band(sweeps, true);
        PlotPlan snr{"SNR against signal", "signal above the dark level (DN)", "SNR"};
        snr.logX = snr.logY = true;
        for (std::size_t i = 0; i < sweeps.size(); ++i) {
            const SweepAnalysis& a = sweeps[i].analysis;
            PlotData d = Styled(sweeps, i), n = Styled(sweeps, i);
            double hi = 0, sLo = 0, sHi = 0;
            bool anySignal = false;
            for (const auto& s : a.steps) {
                if (!s.temporalVariance) continue;
                d.points.push_back({s.mean, *s.temporalVariance, s.inPtcRange});
                hi = std::max(hi, s.mean);
                const double signal = s.mean - a.linearFit.intercept;
                if (signal > 0 && *s.temporalVariance > 0) {
                    n.points.push_back({signal, signal / std::sqrt(*s.temporalVariance), s.inPtcRange});
                    sLo = anySignal ? std::min(sLo, signal) : signal;
                    sHi = anySignal ? std::max(sHi, signal) : signal;
                    anySignal = true;
                }
            }
            if (a.ptcFit) {
                d.lines.push_back({a.ptcFit->intercept, a.ptcFit->slope, 0, hi});
                // The photon-transfer line as SNR: signal / sqrt(dark variance + K signal).
                const double k = a.ptcFit->slope, dark = a.ptcFit->intercept + k * a.linearFit.intercept;
                if (anySignal && k > 0 && dark >= 0 && sHi > sLo)
                    for (int j = 0; j <= kCurveSamples; ++j) {
                        const double s = sLo * std::pow(sHi / sLo, static_cast<double>(j) / kCurveSamples);
                        if (dark + k * s > 0) n.curve.push_back({s, s / std::sqrt(dark + k * s)});
                    }
            }
            ptc.data.push_back(std::move(d));
            snr.data.push_back(std::move(n));
        }
        add(Chart("ptc",
                  "Temporal variance of each burst pair against its mean, with the photon-transfer line over its range "
                  "(shaded, filled points); the slope is the system gain K.",
                  ptc, several));
        add(Chart("snr",
                  "Signal-to-noise ratio of each burst pair against its signal above the dark level, both axes "
                  "logarithmic; the line is what the photon-transfer line predicts.",
                  snr, several));

        PlotPlan stability{"Stability: shot 2 against shot 1", "exposure line", "mean of shot 2 \u2212 shot 1 (DN)"};
        stability.zeroGuide = true;
        for (std::size_t i = 0; i < sweeps.size(); ++i) {
            PlotData d = Styled(sweeps, i);
            for (const auto& s : sweeps[i].analysis.steps)
                if (s.firstShotMean && s.secondShotMean)
                    d.points.push_back({static_cast<double>(s.exposureLine), *s.secondShotMean - *s.firstShotMean, true});
            stability.data.push_back(std::move(d));
        }
        add(Chart("stability",
                  "Difference of the two shots' means at each step: a drift of light or sensor between the shots shows "
                  "here, not in the temporal variance.",
                  stability, several));
    }

    if (!several) {
        const ReportSweep& sweep = sweeps.front();
        const auto fits = ChannelFits(sweep);
        PlotPlan channels{"Colour channels", "exposure line", "channel mean (DN)"};
        channels.zeroX = channels.zeroY = true;
        for (int c = 0; c < 3; ++c) {
            PlotData d;
            d.name = kChannels[c].name;
            d.pointColour = d.lineColour = kChannels[c].colour;
            for (const auto& s : sweep.analysis.steps)
                if (s.channelMeans)
                    d.points.push_back({static_cast<double>(s.exposureLine), (*s.channelMeans)[static_cast<std::size_t>(c)], s.inFitRange});
            if (!fits.empty()) d.lines.push_back({fits[static_cast<std::size_t>(c)].darkLevel, fits[static_cast<std::size_t>(c)].response, 0, LargestLine(sweep.analysis)});
            channels.data.push_back(std::move(d));
        }
        add(Chart("channels",
                  "Mean of each colour channel against exposure line, each with its line over the steps of the linear fit "
                  "range (filled points).",
                  channels, true));
    }
    return charts;
}

std::optional<ChartModel> PlainChart(const PlainChartPlan& chart) {
    PlotPlan plan{chart.title, chart.xLabel, chart.yLabel};
    plan.logY = chart.logY;
    plan.curvesSetAxes = true;
    for (const PlainSeries& series : chart.series) {
        PlotData d;
        d.name = series.name;
        d.pointColour = d.lineColour = series.colour;
        for (const auto& [x, y] : series.xy) {
            if (series.points) d.points.push_back({x, y, true});
            if (series.line) d.curve.emplace_back(x, y);
        }
        plan.data.push_back(std::move(d));
    }
    return Plot(plan);
}

void LabelSweeps(std::vector<ReportSweep>& sweeps) {
    for (ReportSweep& s : sweeps) {
        s.label = RecordValue(s.record, "label");
        if (!s.label.empty()) continue;
        s.label = std::string(rtl::BareFileName(s.file));
        for (const ReportSweep& other : sweeps)
            if (&other != &s && rtl::BareFileName(other.file) == s.label) s.label = s.file;
    }
}

}  // namespace veltrane
