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

// Every word of the section, in one place, so that it can be said in another language at once.
// "{n}" marks where a number or name goes (rtl/Places.h).
struct Words {
    const char* heading = "Non-uniformity";
    const char* intro = "From {0} dark and {1} lit frames of {2} \u00D7 {3} pixels: the mean image of each stack, its "
                        "spatial variance less the temporal noise's share, split into row, column and pixel parts "
                        "(EMVA 1288 Release 4.0 Linear; docs/ANALYSIS.md defines each figure).";
    const char* figure = "Figure";
    const char* allChannels = "All channels";
    const char* value = "Value";
    const char* key = "Key";
    std::array<const char*, 3> channels = {"Blue", "Green", "Red"};
    const char* darkFrames = "Dark frames";
    const char* litFrames = "Lit frames";
    const char* width = "Width";
    const char* height = "Height";
    const char* darkMean = "Dark mean";
    const char* litMean = "Lit mean";
    const char* temporalDark = "Temporal noise in the dark";
    const char* temporalLit = "Temporal noise in the light";
    const char* dsnu = "DSNU";
    const char* dsnuRow = "DSNU, row part";
    const char* dsnuCol = "DSNU, column part";
    const char* dsnuPixel = "DSNU, pixel part";
    const char* prnu = "PRNU";
    const char* prnuRow = "PRNU, row part";
    const char* prnuCol = "PRNU, column part";
    const char* prnuPixel = "PRNU, pixel part";
    const char* defectsDark = "Defect pixels in the dark";
    const char* defectsLit = "Defect pixels in the light";
    const char* pixelsUnit = "pixels";
    const char* upperLimitNote = "\u201C<\u201D: only an upper limit; the variance under the root, less the temporal "
                                 "noise's share, came out below zero.";
    const char* dark = "dark";
    const char* lit = "lit";
    const char* rowProfileDark = "Row profile, dark";
    const char* rowProfileLit = "Row profile, lit";
    const char* columnProfileDark = "Column profile, dark";
    const char* columnProfileLit = "Column profile, lit";
    const char* rowAxis = "row (from the top)";
    const char* columnAxis = "column (from the left)";
    const char* meanAxis = "mean (DN)";
    const char* rowProfileCaption = "Mean of each row of the {0} mean image (all colour bytes): a row pattern shows here.";
    const char* columnProfileCaption =
        "Mean of each column of the {0} mean image (all colour bytes): a column pattern shows here.";
    const char* profileCut = " Where the lines are more than the chart's width, each stretch shows its lowest and highest.";
    const char* horizontal = "Horizontal spectrogram";
    const char* vertical = "Vertical spectrogram";
    const char* frequencyAxis = "frequency (cycles per pixel)";
    const char* spectrumAxis = "amplitude (DN)";
    const char* horizontalCaption = "Spectrogram along the rows of both mean images, less the temporal noise: a pattern "
                                    "repeating every n columns stands out at 1/n cycles per pixel.";
    const char* verticalCaption = "Spectrogram down the columns of both mean images, less the temporal noise: a pattern "
                                  "repeating every n rows stands out at 1/n cycles per pixel.";
    const char* darkHistogram = "Defect histogram, dark";
    const char* litHistogram = "Defect histogram, lit";
    const char* darkDeviationAxis = "mean less its 5\u00D75 surroundings' (DN)";
    const char* litDeviationAxis = "response less its 5\u00D75 surroundings' (DN)";
    const char* countAxis = "pixels";
    const char* darkHistogramCaption = "How many pixels of the dark mean image stand how far from their surroundings, "
                                       "in bins of {0} DN, the count logarithmic: hot pixels form the tail to the right.";
    const char* litHistogramCaption = "How many pixels' response (lit mean less dark mean) stands how far from their "
                                      "surroundings', in bins of {0} DN, the count logarithmic: dead and weak pixels form "
                                      "the tail to the left.";
    const char* defectHeading = "Defect pixels";
    const char* noDefect = "No defect pixel.";
    const char* defectColumns[5] = {"x", "y", "Stack", "Mean (DN)", "Deviation (DN)"};
    const char* defectFirst = "The first {0} of {1} defect pixels (x the column from the left, y the row from the top, "
                              "both from 0).";
    const char* defectAll = "The {0} defect pixels (x the column from the left, y the row from the top, both from 0).";
    const char* defectFile = "The whole list is in {0}.";
};

constexpr Words kWords;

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
    const char* label;
    const char* key;
    Text text;
    bool perChannel;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {kWords.darkFrames, "frames_dark", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.framesDark)); }, false},
        {kWords.litFrames, "frames_lit", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.framesLit)); }, false},
        {kWords.width, "width", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.width)); }, false},
        {kWords.height, "height", [](const SpatialResult& r, const SpatialFigures&) { return Count(static_cast<std::size_t>(r.height)); }, false},
        {kWords.darkMean, "dark_mean_dn", Plain<&SpatialFigures::darkMeanDn>, true},
        {kWords.litMean, "lit_mean_dn", Plain<&SpatialFigures::litMeanDn>, true},
        {kWords.temporalDark, "temporal_dark_dn", Plain<&SpatialFigures::temporalDarkDn>, true},
        {kWords.temporalLit, "temporal_lit_dn", Plain<&SpatialFigures::temporalLitDn>, true},
        {kWords.dsnu, "dsnu_dn", RootedDn<&SpatialFigures::dsnuDn>, true},
        {kWords.dsnuRow, "dsnu_row_dn", RootedDn<&SpatialFigures::dsnuRowDn>, true},
        {kWords.dsnuCol, "dsnu_col_dn", RootedDn<&SpatialFigures::dsnuColDn>, true},
        {kWords.dsnuPixel, "dsnu_pixel_dn", RootedDn<&SpatialFigures::dsnuPixelDn>, true},
        {kWords.prnu, "prnu_percent", RootedPercent<&SpatialFigures::prnuPercent>, true},
        {kWords.prnuRow, "prnu_row_percent", RootedPercent<&SpatialFigures::prnuRowPercent>, true},
        {kWords.prnuCol, "prnu_col_percent", RootedPercent<&SpatialFigures::prnuColPercent>, true},
        {kWords.prnuPixel, "prnu_pixel_percent", RootedPercent<&SpatialFigures::prnuPixelPercent>, true},
        {kWords.defectsDark, "defects_dark", [](const SpatialResult& r, const SpatialFigures&) { return Count(r.defectsDark); }, false},
        {kWords.defectsLit, "defects_lit", [](const SpatialResult& r, const SpatialFigures&) { return Count(r.defectsLit); }, false},
    };
    return rows;
}

bool AnyUpperLimit(const SpatialFigures& f) {
    for (const SpatialValue* v : {&f.dsnuDn, &f.dsnuRowDn, &f.dsnuColDn, &f.dsnuPixelDn, &f.prnuPercent, &f.prnuRowPercent,
                                  &f.prnuColPercent, &f.prnuPixelPercent})
        if (v->upperLimit) return true;
    return false;
}

void FiguresTable(std::string& h, const SpatialResult& r) {
    h += "<p>" + HtmlText(Fill(kWords.intro, {Count(static_cast<std::size_t>(r.framesDark)), Count(static_cast<std::size_t>(r.framesLit)),
                                              Count(static_cast<std::size_t>(r.width)), Count(static_cast<std::size_t>(r.height))})) +
         "</p>\n<table class=\"figures non-uniformity\">\n<thead><tr><th>" + HtmlText(kWords.figure) + "</th><th>" +
         HtmlText(r.channelsDiffer ? kWords.allChannels : kWords.value) + "</th>";
    if (r.channelsDiffer)
        for (const char* c : kWords.channels) h += "<th>" + HtmlText(c) + "</th>";
    h += "<th class=\"key\">" + HtmlText(kWords.key) + "</th></tr></thead>\n<tbody>\n";
    for (const SpatialFigureText& f : SpatialFigureTexts(r)) {
        h += "<tr><td>" + HtmlText(f.label) + "</td><td class=\"num\">" + HtmlText(f.all) + "</td>";
        if (r.channelsDiffer)
            for (std::size_t c = 0; c < 3; ++c)
                h += f.channels ? "<td class=\"num\">" + HtmlText((*f.channels)[c]) + "</td>" : std::string("<td class=\"dash\"></td>");
        h += "<td class=\"key\">" + HtmlText(f.key) + "</td></tr>\n";
    }
    h += "</tbody>\n</table>\n";
    if (SpatialUpperLimits(r)) h += "<p class=\"notes\">" + HtmlText(kWords.upperLimitNote) + "</p>\n";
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
                bool legend) {
    if (!model) return;
    h += "<figure class=\"chart-block\" id=\"chart-" + HtmlText(id) + "\">\n" + SvgElement(*model, "chart") +
         "<figcaption>" + HtmlText(caption);
    if (legend) {
        h += "\n<ul class=\"legend\">";
        for (const auto& [name, colour] : {std::pair{kWords.dark, kDarkColour}, std::pair{kWords.lit, kLitColour}})
            h += "<li><svg viewBox=\"0 0 12 12\" aria-hidden=\"true\"><circle cx=\"6\" cy=\"6\" r=\"5\" fill=\"" + HtmlText(colour) +
                 "\"/></svg>" + HtmlText(name) + "</li>";
        h += "</ul>";
    }
    h += "</figcaption>\n</figure>\n";
}

void Profile(std::string& h, const std::string& id, const std::vector<double>& profile, const char* title, const char* axis,
             const char* caption, const char* stack, const std::string& colour) {
    bool cut = false;
    PlainChartPlan plan{title, axis, kWords.meanAxis, false, {{stack, colour, ProfilePoints(profile, cut), false, true}}};
    ChartBlock(h, id, PlainChart(plan), Fill(caption, {stack}) + (cut ? kWords.profileCut : ""), false);
}

void Spectrogram(std::string& h, const std::string& id, const std::vector<SpectrumPoint>& points, const char* title,
                 const char* caption) {
    PlainChartPlan plan{title, kWords.frequencyAxis, kWords.spectrumAxis, false, {}};
    PlainSeries dark{kWords.dark, kDarkColour, {}, false, true}, lit{kWords.lit, kLitColour, {}, false, true};
    for (const SpectrumPoint& p : points) {
        dark.xy.emplace_back(p.cyclesPerPixel, p.darkDn);
        lit.xy.emplace_back(p.cyclesPerPixel, p.litDn);
    }
    plan.series = {std::move(dark), std::move(lit)};
    ChartBlock(h, id, PlainChart(plan), caption, true);
}

void Histogram(std::string& h, const std::string& id, const std::vector<HistogramBin>& bins, const char* title,
               const char* axis, const char* caption, const char* stack, const std::string& colour) {
    // Points only: a line would run across the empty bins between the bulk and a tail.
    PlainSeries s{stack, colour, {}, true, false};
    for (const HistogramBin& b : bins) s.xy.emplace_back((b.fromDn + b.toDn) / 2, static_cast<double>(b.pixels));
    PlainChartPlan plan{title, axis, kWords.countAxis, true, {std::move(s)}};
    ChartBlock(h, id, PlainChart(plan), Fill(caption, {SixDigits(kHistogramBinDn)}), false);
}

void Defects(std::string& h, const ReportSweep& sweep, const SpatialResult& r) {
    h += "<h3>" + HtmlText(kWords.defectHeading) + "</h3>\n";
    const std::size_t total = r.defectsDark + r.defectsLit;
    if (total == 0) {
        h += "<p class=\"no-defects\">" + HtmlText(kWords.noDefect) + "</p>\n";
        return;
    }
    const std::size_t shown = std::min({r.defects.size(), kMaxReportDefects, total});
    h += "<p>" +
         HtmlText(shown < total ? Fill(kWords.defectFirst, {Count(shown), Count(total)}) : Fill(kWords.defectAll, {Count(total)})) +
         "</p>\n<table class=\"defects\">\n<thead><tr>";
    for (const char* c : kWords.defectColumns) h += "<th>" + HtmlText(c) + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const DefectPixel& d = r.defects[i];
        h += "<tr><td class=\"num\">" + std::to_string(d.x) + "</td><td class=\"num\">" + std::to_string(d.y) + "</td><td>" +
             HtmlText(d.lit ? kWords.lit : kWords.dark) + "</td><td class=\"num\">" + HtmlText(FourSignificant(d.meanDn)) +
             "</td><td class=\"num\">" + HtmlText(FourSignificant(d.deviationDn)) + "</td></tr>\n";
    }
    h += "</tbody>\n</table>\n<p class=\"defects-file\">" +
         HtmlText(Fill(kWords.defectFile, {CutText(DefectsFileFor(sweep.file), kMaxFieldBytes)})) + "</p>\n";
}

void OneSweep(std::string& h, const ReportSweep& sweep, std::size_t index, bool several) {
    const SpatialResult& r = *sweep.spatial;
    if (several) h += "<h3>" + HtmlText(CutText(sweep.label, kMaxFieldBytes)) + "</h3>\n";
    FiguresTable(h, r);
    const std::string id = "nu" + (several ? std::to_string(index + 1) + "-" : std::string());
    Profile(h, id + "rows-dark", r.rowProfileDark, kWords.rowProfileDark, kWords.rowAxis, kWords.rowProfileCaption, kWords.dark, kDarkColour);
    Profile(h, id + "rows-lit", r.rowProfileLit, kWords.rowProfileLit, kWords.rowAxis, kWords.rowProfileCaption, kWords.lit, kLitColour);
    Profile(h, id + "columns-dark", r.columnProfileDark, kWords.columnProfileDark, kWords.columnAxis, kWords.columnProfileCaption,
            kWords.dark, kDarkColour);
    Profile(h, id + "columns-lit", r.columnProfileLit, kWords.columnProfileLit, kWords.columnAxis, kWords.columnProfileCaption,
            kWords.lit, kLitColour);
    Spectrogram(h, id + "horizontal", r.horizontal, kWords.horizontal, kWords.horizontalCaption);
    Spectrogram(h, id + "vertical", r.vertical, kWords.vertical, kWords.verticalCaption);
    Histogram(h, id + "histogram-dark", r.darkHistogram, kWords.darkHistogram, kWords.darkDeviationAxis, kWords.darkHistogramCaption,
              kWords.dark, kDarkColour);
    Histogram(h, id + "histogram-lit", r.litHistogram, kWords.litHistogram, kWords.litDeviationAxis, kWords.litHistogramCaption,
              kWords.lit, kLitColour);
    Defects(h, sweep, r);
}

}  // namespace

std::vector<SpatialFigureText> SpatialFigureTexts(const SpatialResult& r) {
    std::vector<SpatialFigureText> out;
    for (const Row& row : Rows()) {
        SpatialFigureText f{row.key, row.label, row.text(r, r.all), std::nullopt};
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

std::string NonUniformitySection(const std::vector<ReportSweep>& sweeps) {
    const bool any = std::any_of(sweeps.begin(), sweeps.end(), [](const ReportSweep& s) { return s.spatial.has_value(); });
    if (!any) return {};
    std::string h = "<section id=\"non-uniformity\">\n<h2>" + HtmlText(kWords.heading) + "</h2>\n";
    for (std::size_t i = 0; i < sweeps.size(); ++i)
        if (sweeps[i].spatial) OneSweep(h, sweeps[i], i, sweeps.size() > 1);
    h += "</section>\n";
    return h;
}

}  // namespace veltrane
