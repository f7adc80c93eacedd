#include "report/NonUniformitySection.h"

#include <algorithm>
#include <array>
#include <optional>

#include "report/PeopleFigures.h"
#include "results/DecimalText.h"
#include "report/SvgChart.h"
#include "report/SweepReport.h"
#include "rtl/Places.h"
#include "rtl/SafeText.h"
#include "rtl/Text.h"

namespace veltrane {

namespace {

using rtl::HtmlText;

constexpr NonUniformityWords kWords;

std::string Fill(const char* pattern, std::initializer_list<std::string> args) {
    const std::vector<std::string> a(args);
    return rtl::FillPlaces(pattern, [&](std::size_t n) { return n < a.size() ? a[n] : std::string(); });
}

std::string Count(std::size_t n) { return std::to_string(n); }

std::string Shown(double v, const char* unit) { return FourSignificant(v) + (*unit ? std::string(" ") + unit : ""); }

std::string Shown(const SpatialValue& v, const char* unit) { return (v.upperLimit ? "< " : "") + Shown(v.value, unit); }

using Text = std::string (*)(const SpatialResult&, const SpatialFigures&);

template <SpatialValue SpatialFigures::*Member>
std::string RootedDn(const SpatialResult&, const SpatialFigures& f) {
    return Shown(f.*Member, "DN");
}

template <SpatialValue SpatialFigures::*Member>
std::string RootedPercent(const SpatialResult&, const SpatialFigures& f) {
    return Shown(f.*Member, "%");
}

template <double SpatialFigures::*Member>
std::string Plain(const SpatialResult&, const SpatialFigures& f) {
    return Shown(f.*Member, "DN");
}

struct Row {
    const char* NonUniformityWords::*label;
    const char* key;
    Text text;
    bool perChannel;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {&NonUniformityWords::darkFrames, "frames_dark", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.framesDark)); }, false},
        {&NonUniformityWords::litFrames, "frames_lit", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.framesLit)); }, false},
        {&NonUniformityWords::width, "width", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.width)); }, false},
        {&NonUniformityWords::height, "height", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.height)); }, false},
        {&NonUniformityWords::darkMean, "dark_mean_dn", Plain<&SpatialFigures::darkMeanDn>, true},
        {&NonUniformityWords::litMean, "lit_mean_dn", Plain<&SpatialFigures::litMeanDn>, true},
        {&NonUniformityWords::temporalDark, "temporal_dark_dn", Plain<&SpatialFigures::temporalDarkDn>, true},
        {&NonUniformityWords::temporalLit, "temporal_lit_dn", Plain<&SpatialFigures::temporalLitDn>, true},
        {&NonUniformityWords::dsnu, "dsnu_dn", RootedDn<&SpatialFigures::dsnuDn>, true},
        {&NonUniformityWords::dsnuRow, "dsnu_row_dn", RootedDn<&SpatialFigures::dsnuRowDn>, true},
        {&NonUniformityWords::dsnuCol, "dsnu_col_dn", RootedDn<&SpatialFigures::dsnuColDn>, true},
        {&NonUniformityWords::dsnuPixel, "dsnu_pixel_dn", RootedDn<&SpatialFigures::dsnuPixelDn>, true},
        {&NonUniformityWords::prnu, "prnu_percent", RootedPercent<&SpatialFigures::prnuPercent>, true},
        {&NonUniformityWords::prnuRow, "prnu_row_percent", RootedPercent<&SpatialFigures::prnuRowPercent>, true},
        {&NonUniformityWords::prnuCol, "prnu_col_percent", RootedPercent<&SpatialFigures::prnuColPercent>, true},
        {&NonUniformityWords::prnuPixel, "prnu_pixel_percent", RootedPercent<&SpatialFigures::prnuPixelPercent>, true},
        {&NonUniformityWords::defectsDark, "defects_dark", [](const SpatialResult& r, const SpatialFigures&) { return Count(r.defectsDark); }, false},
        {&NonUniformityWords::defectsLit, "defects_lit", [](const SpatialResult& r, const SpatialFigures&) { return Count(r.defectsLit); }, false},
    };
    return rows;
}

bool AnyUpperLimit(const SpatialFigures& f) {
    for (const SpatialValue* v : {&f.dsnuDn, &f.dsnuRowDn, &f.dsnuColDn, &f.dsnuPixelDn, &f.prnuPercent, &f.prnuRowPercent,
                                  &f.prnuColPercent, &f.prnuPixelPercent})
        if (v->upperLimit) return true;
    return false;
}

void FiguresTable(std::string& h, const SpatialResult& r, const NonUniformityWords& w) {
    h += "<p>" + HtmlText(Fill(w.intro, {Count(static_cast<std::size_t>(r.framesDark)), Count(static_cast<std::size_t>(r.framesLit)),
                                              Count(static_cast<std::size_t>(r.width)), Count(static_cast<std::size_t>(r.height))})) +
         "</p>\n<table class=\"figures non-uniformity\">\n<thead><tr><th>" + HtmlText(w.figure) + "</th><th>" +
         HtmlText(r.channelsDiffer ? w.allChannels : w.value) + "</th>";
    if (r.channelsDiffer)
        for (const char* c : w.channels) h += "<th>" + HtmlText(c) + "</th>";
    h += "<th class=\"key\">" + HtmlText(w.key) + "</th></tr></thead>\n<tbody>\n";
    for (const SpatialFigureText& f : SpatialFigureTexts(r, w)) {
        h += "<tr><td>" + HtmlText(f.label) + "</td><td class=\"num\">" + HtmlText(f.all) + "</td>";
        if (r.channelsDiffer)
            for (std::size_t c = 0; c < 3; ++c)
                h += f.channels ? "<td class=\"num\">" + HtmlText((*f.channels)[c]) + "</td>" : std::string("<td class=\"dash\"></td>");
        h += "<td class=\"key\">" + HtmlText(f.key) + "</td></tr>\n";
    }
    h += "</tbody>\n</table>\n";
    if (SpatialUpperLimits(r)) h += "<p class=\"notes\">" + HtmlText(w.upperLimitNote) + "</p>\n";
}

// At most about one point per pixel of the chart's width: each stretch of a long profile gives
// its lowest and highest in their order, so a single odd row or column still shows.
constexpr std::size_t kMaxProfilePoints = 1400;

std::vector<std::pair<double, double>> ProfilePoints(const std::vector<double>& profile, bool& cut) {
    std::vector<std::pair<double, double>> out;
    cut = profile.size() > kMaxProfilePoints;
    if (!cut) {
        for (std::size_t i = 0; i < profile.size(); ++i) out.emplace_back(static_cast<double>(i), profile[i]);
        return out;
    }
    const std::size_t stretches = kMaxProfilePoints / 2;
    for (std::size_t s = 0; s < stretches; ++s) {
        const std::size_t from = s * profile.size() / stretches, to = (s + 1) * profile.size() / stretches;
        if (from == to) continue;
        const auto [lo, hi] = std::minmax_element(profile.begin() + static_cast<std::ptrdiff_t>(from),
                                                  profile.begin() + static_cast<std::ptrdiff_t>(to));
        const std::size_t a = static_cast<std::size_t>(lo - profile.begin()), b = static_cast<std::size_t>(hi - profile.begin());
        out.emplace_back(static_cast<double>(std::min(a, b)), profile[std::min(a, b)]);
        if (a != b) out.emplace_back(static_cast<double>(std::max(a, b)), profile[std::max(a, b)]);
    }
    return out;
}

const std::string kDarkColour = SweepColour(0), kLitColour = SweepColour(1);

void ChartBlock(std::string& h, const std::string& id, const std::optional<ChartModel>& model, const std::string& caption,
                bool legend, const NonUniformityWords& w) {
    if (!model) return;
    h += "<figure class=\"chart-block\" id=\"chart-" + HtmlText(id) + "\">\n" + SvgElement(*model, "chart") +
         "<figcaption>" + HtmlText(caption);
    if (legend) {
        h += "\n<ul class=\"legend\">";
        for (const auto& [name, colour] : {std::pair{w.dark, kDarkColour}, std::pair{w.lit, kLitColour}})
            h += "<li><svg viewBox=\"0 0 12 12\" aria-hidden=\"true\"><circle cx=\"6\" cy=\"6\" r=\"5\" fill=\"" + HtmlText(colour) +
                 "\"/></svg>" + HtmlText(name) + "</li>";
        h += "</ul>";
    }
    h += "</figcaption>\n</figure>\n";
}

void Profile(std::string& h, const NonUniformityWords& w, const std::string& id, const std::vector<double>& profile, const char* title, const char* axis,
             const char* caption, const char* stack, const std::string& colour) {
    bool cut = false;
    PlainChartPlan plan{title, axis, w.meanAxis, false, {{stack, colour, ProfilePoints(profile, cut), false, true}}};
    ChartBlock(h, id, PlainChart(plan), Fill(caption, {stack}) + (cut ? w.profileCut : ""), false, w);
}

void Spectrogram(std::string& h, const NonUniformityWords& w, const std::string& id, const std::vector<SpectrumPoint>& points, const char* title,
                 const char* caption) {
    PlainChartPlan plan{title, w.frequencyAxis, w.spectrumAxis, false, {}};
    PlainSeries dark{w.dark, kDarkColour, {}, false, true}, lit{w.lit, kLitColour, {}, false, true};
    for (const SpectrumPoint& p : points) {
        dark.xy.emplace_back(p.cyclesPerPixel, p.darkDn);
        lit.xy.emplace_back(p.cyclesPerPixel, p.litDn);
    }
    plan.series = {std::move(dark), std::move(lit)};
    ChartBlock(h, id, PlainChart(plan), caption, true, w);
}

void Histogram(std::string& h, const NonUniformityWords& w, const std::string& id, const std::vector<HistogramBin>& bins, const char* title,
               const char* axis, const char* caption, const char* stack, const std::string& colour) {
    // Points only: a line would run across the empty bins between the bulk and a tail.
    PlainSeries s{stack, colour, {}, true, false};
    for (const HistogramBin& b : bins) s.xy.emplace_back((b.fromDn + b.toDn) / 2, static_cast<double>(b.pixels));
    PlainChartPlan plan{title, axis, w.countAxis, true, {std::move(s)}};
    ChartBlock(h, id, PlainChart(plan), Fill(caption, {SixDigits(kHistogramBinDn)}), false, w);
}

void Defects(std::string& h, const ReportSweep& sweep, const SpatialResult& r, const NonUniformityWords& w) {
    h += "<h3>" + HtmlText(w.defectHeading) + "</h3>\n";
    const std::size_t total = r.defectsDark + r.defectsLit;
    if (total == 0) {
        h += "<p class=\"no-defects\">" + HtmlText(w.noDefect) + "</p>\n";
        return;
    }
    const std::size_t shown = std::min({r.defects.size(), kMaxReportDefects, total});
    h += "<p>" +
         HtmlText(shown < total ? Fill(w.defectFirst, {Count(shown), Count(total)}) : Fill(w.defectAll, {Count(total)})) +
         "</p>\n<table class=\"defects\">\n<thead><tr>";
    for (const char* c : w.defectColumns) h += "<th>" + HtmlText(c) + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const DefectPixel& d = r.defects[i];
        h += "<tr><td class=\"num\">" + std::to_string(d.x) + "</td><td class=\"num\">" + std::to_string(d.y) + "</td><td>" +
             HtmlText(d.lit ? w.lit : w.dark) + "</td><td class=\"num\">" + HtmlText(FourSignificant(d.meanDn)) +
             "</td><td class=\"num\">" + HtmlText(FourSignificant(d.deviationDn)) + "</td></tr>\n";
    }
    h += "</tbody>\n</table>\n<p class=\"defects-file\">" +
         HtmlText(Fill(w.defectFile, {CutText(DefectsFileFor(sweep.file), kMaxFieldBytes)})) + "</p>\n";
}

void OneSweep(std::string& h, const ReportSweep& sweep, std::size_t index, bool several, const NonUniformityWords& w) {
    const SpatialResult& r = *sweep.spatial;
    if (several) h += "<h3>" + HtmlText(CutText(sweep.label, kMaxFieldBytes)) + "</h3>\n";
    FiguresTable(h, r, w);
    const std::string id = "nu" + (several ? std::to_string(index + 1) + "-" : std::string());
    Profile(h, w, id + "rows-dark", r.rowProfileDark, w.rowProfileDark, w.rowAxis, w.rowProfileCaption, w.dark, kDarkColour);
    Profile(h, w, id + "rows-lit", r.rowProfileLit, w.rowProfileLit, w.rowAxis, w.rowProfileCaption, w.lit, kLitColour);
    Profile(h, w, id + "columns-dark", r.columnProfileDark, w.columnProfileDark, w.columnAxis, w.columnProfileCaption,
            w.dark, kDarkColour);
    Profile(h, w, id + "columns-lit", r.columnProfileLit, w.columnProfileLit, w.columnAxis, w.columnProfileCaption,
            w.lit, kLitColour);
    Spectrogram(h, w, id + "horizontal", r.horizontal, w.horizontal, w.horizontalCaption);
    Spectrogram(h, w, id + "vertical", r.vertical, w.vertical, w.verticalCaption);
    Histogram(h, w, id + "histogram-dark", r.darkHistogram, w.darkHistogram, w.darkDeviationAxis, w.darkHistogramCaption,
              w.dark, kDarkColour);
    Histogram(h, w, id + "histogram-lit", r.litHistogram, w.litHistogram, w.litDeviationAxis, w.litHistogramCaption,
              w.lit, kLitColour);
    Defects(h, sweep, r, w);
}

}  // namespace

std::vector<SpatialFigureText> SpatialFigureTexts(const SpatialResult& r) { return SpatialFigureTexts(r, kWords); }

std::vector<SpatialFigureText> SpatialFigureTexts(const SpatialResult& r, const NonUniformityWords& w) {
    std::vector<SpatialFigureText> out;
    for (const Row& row : Rows()) {
        SpatialFigureText f{row.key, w.*row.label, row.text(r, r.all), std::nullopt};
        if (r.channelsDiffer && row.perChannel)
            f.channels = std::array<std::string, 3>{row.text(r, r.channels[0]), row.text(r, r.channels[1]),
                                                    row.text(r, r.channels[2])};
        out.push_back(std::move(f));
    }
    return out;
}

const char* SpatialChannelName(std::size_t channel) { return kWords.channels[channel]; }

const char* SpatialUpperLimitNote() { return kWords.upperLimitNote; }

bool SpatialUpperLimits(const SpatialResult& r) {
    bool limits = AnyUpperLimit(r.all);
    if (r.channelsDiffer)
        for (const SpatialFigures& c : r.channels) limits = limits || AnyUpperLimit(c);
    return limits;
}

std::string DefectsFileFor(const std::string& resultsFile) {
    std::string name(rtl::BareFileName(resultsFile));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + "-defects.csv";
}

const NonUniformityWords& EnglishNonUniformityWords() { return kWords; }

std::string NonUniformitySection(const std::vector<ReportSweep>& sweeps, const ReportLanguage& words) {
    const NonUniformityWords& w = words.NonUniformity();
    const bool any = std::any_of(sweeps.begin(), sweeps.end(), [](const ReportSweep& s) { return s.spatial.has_value(); });
    if (!any) return {};
    std::string h = "<section id=\"non-uniformity\">\n<h2>" + HtmlText(w.heading) + "</h2>\n";
    for (std::size_t i = 0; i < sweeps.size(); ++i)
        if (sweeps[i].spatial) OneSweep(h, sweeps[i], i, sweeps.size() > 1, w);
    h += "</section>\n";
    return h;
}

}  // namespace veltrane
