#include "report/SweepReport.h"

#include <algorithm>
#include <map>
#include <set>

#include "analysis/PhotonFigures.h"
#include "report/NonUniformitySection.h"
#include "report/PeopleFigures.h"
#include "report/SvgChart.h"
#include "rtl/SafeText.h"
#include "rtl/Text.h"

namespace veltrane {

namespace {

using rtl::HtmlText;
using rtl::HtmlTitleText;

// Printed on A4 (210 mm) and Letter (216 mm) alike: the page's content is as wide as A4's, and
// a chart with its caption is one block that never breaks across pages.
constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 14px; color: #111; background: white;
       margin: 24px auto; max-width: 800px; padding: 0 16px; line-height: 1.35; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 18px; margin: 28px 0 8px; border-bottom: 1px solid #bbb; padding-bottom: 2px; }
h3 { font-size: 15px; margin: 18px 0 6px; }
p.source { margin: 0; color: #444; }
table { border-collapse: collapse; margin: 4px 0; }
th, td { border: 1px solid #c8c8c8; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.key, th.key { color: #555; font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 12px; }
td.dash { text-align: center; color: #666; }
ul.notes li { color: #333; }
ul.warnings li { color: #8a3b00; }
figure.chart-block { margin: 16px 0 24px; break-inside: avoid; page-break-inside: avoid; }
svg.chart { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 12px; }
figure.chart-block svg { display: block; width: 100%; max-width: 760px; height: auto; }
figcaption { font-size: 13px; color: #333; margin-top: 4px; }
ul.legend { list-style: none; padding: 0; margin: 4px 0 0; }
ul.legend li { display: inline-block; margin-right: 18px; }
ul.legend svg { display: inline; width: 12px; height: 12px; vertical-align: -1px; margin-right: 4px; }
div.rows-wrap { overflow-x: auto; }
table.rows { font-size: 11px; }
table.rows td { white-space: nowrap; }
table.record td { word-break: break-word; }
@page { margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 11pt; }
  h2 { break-after: avoid; page-break-after: avoid; }
  figure.chart-block svg { max-height: 200mm; }
  div.rows-wrap { overflow: visible; }
  table.rows { font-size: 6.5pt; }
  table.rows th, table.rows td { padding: 1px 2px; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  thead { display: table-header-group; }
}
)";

// A field as the page shows it: cut when long, escaped, isolated when it holds bidirectional
// controls.
std::string Field(const std::string& text) { return HtmlText(CutText(text, kMaxFieldBytes)); }

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Html {
    std::string out;
    Html& operator<<(const std::string& raw) {
        out += raw;
        return *this;
    }
    Html& Text(const std::string& text) {
        out += HtmlText(text);
        return *this;
    }
};

// A long name that may wrap after its underscores, where a narrow page needs it.
std::string BreakableName(const std::string& name) {
    const std::string text = Field(name);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        out += c;
        if (c == '_') out += "<wbr>";
    }
    return out;
}

void Cell(Html& h, const std::string& text, const char* cls = nullptr) {
    h << (cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>"));
    h << Field(text) << "</td>";
}

// The value columns' heads: one per sweep when sweeps are compared.
void ValueHeads(Html& h, const std::vector<ReportSweep>& sweeps) {
    if (sweeps.size() > 1)
        for (const auto& s : sweeps) h << "<th>" << Field(s.label) << "</th>";
    else
        h << "<th>Value</th>";
}

// Whose line this is when sweeps are compared: "LABEL: ".
std::string Whose(const std::vector<ReportSweep>& sweeps, const ReportSweep& s) {
    return sweeps.size() > 1 ? Field(s.label) + ": " : std::string();
}

// The n-th value of `key` in a record (a record may hold a key twice, or two keys that read alike).
const std::string* NthValue(const std::vector<RecordEntry>& record, const std::string& key, std::size_t n) {
    for (const auto& e : record)
        if (e.key == key && n-- == 0) return &e.value;
    return nullptr;
}

void RecordSection(Html& h, const std::vector<ReportSweep>& sweeps) {
    h << "<section id=\"record\">\n<h2>Run</h2>\n";
    // Every entry of every record: a key met n times in one record gives n rows.
    std::vector<std::pair<std::string, std::size_t>> rows;
    std::set<std::pair<std::string, std::size_t>> listed;
    for (const auto& s : sweeps) {
        std::map<std::string, std::size_t> seen;
        for (const auto& e : s.record) {
            std::pair<std::string, std::size_t> row{e.key, seen[e.key]++};
            if (listed.insert(row).second) rows.push_back(std::move(row));
        }
    }
    for (const auto& s : sweeps) {
        const std::string whose = Whose(sweeps, s);
        const std::string record = Field(RecordPathFor(std::string(rtl::BareFileName(s.file))));
        if (!s.recordProblem.empty()) {
            h << "<p class=\"record-problem\">" << whose << (whose.empty() ? "The" : "the") << " run&#39;s record " << record
              << " could not be read (" << Field(s.recordProblem) << ").</p>\n";
        } else if (!s.hasRecord) {
            h << "<p class=\"no-record\">" << whose << (whose.empty() ? "No" : "no") << " run record (" << record
              << ") beside the results file.</p>\n";
        }
    }
    if (!rows.empty()) {
        h << "<table class=\"record\">\n<thead><tr><th>Record</th>";
        ValueHeads(h, sweeps);
        h << "</tr></thead>\n<tbody>\n";
        for (const auto& [key, n] : rows) {
            h << "<tr>";
            Cell(h, key, "key");
            for (const auto& s : sweeps) {
                const std::string* value = NthValue(s.record, key, n);
                Cell(h, value ? *value : std::string());
            }
            h << "</tr>\n";
        }
        h << "</tbody>\n</table>\n";
    }
    h << "</section>\n";
}

// The facts each sweep's photon-referred figures stand on, then those figures; no section for
// sweeps without a light or time fact.
void PhotonSection(Html& h, const std::vector<ReportSweep>& sweeps) {
    std::vector<std::vector<FigureLine>> lines;
    bool any = false;
    for (const auto& s : sweeps) {
        lines.push_back(PhotonFigures(s.analysis, s.bench));
        any = any || !lines.back().empty();
    }
    if (!any) return;
    struct Row {
        std::string key, label, unit;
        const char* stderrKey;
    };
    std::vector<Row> rows = {
        {"irradiance_w_per_m2", "Irradiance at the sensor E", "W/m\u00B2", nullptr},
        {"wavelength_nm", "Wavelength \u03BB", "nm", nullptr},
        {"pixel_pitch_um", "Pixel pitch", "\u00B5m", nullptr},
        {"line_time_us", "Line time", "\u00B5s", nullptr},
    };
    for (const PhotonFigureSource& source : PhotonFigureList())
        rows.push_back({source.key, source.label, source.unit, source.stderrKey});
    const auto find = [](const std::vector<FigureLine>& l, const std::string& key) -> const FigureLine* {
        const auto it = std::find_if(l.begin(), l.end(), [&](const FigureLine& f) { return f.name == key; });
        return it == l.end() ? nullptr : &*it;
    };
    h << "<section id=\"photons\">\n<h2>Bench facts and figures in photons</h2>\n<table class=\"figures\">\n"
         "<thead><tr><th>Figure</th>";
    ValueHeads(h, sweeps);
    h << "<th class=\"key\">Key</th></tr></thead>\n<tbody>\n";
    for (const Row& row : rows) {
        bool present = false;
        for (const auto& l : lines) present = present || find(l, row.key);
        if (!present) continue;
        h << "<tr>";
        Cell(h, row.label);
        for (const auto& l : lines) {
            const FigureLine* f = find(l, row.key);
            if (!f) {
                Cell(h, "", "dash");
                continue;
            }
            std::string text = f->value;
            const FigureLine* e = row.stderrKey ? find(l, row.stderrKey) : nullptr;
            if (text != "-" && e && e->value != "-") text += " \u00B1 " + e->value;
            if (text != "-" && !row.unit.empty()) text += " " + row.unit;
            Cell(h, text, f->value == "-" ? "dash" : "num");
        }
        Cell(h, row.key, "key");
        h << "</tr>\n";
    }
    h << "</tbody>\n</table>\n</section>\n";
}

void FigureSection(Html& h, const std::vector<ReportSweep>& sweeps) {
    std::vector<FigureTable> tables;
    for (const auto& s : sweeps) tables.push_back(PeopleFigures(s.analysis));
    h << "<section id=\"figures\">\n<h2>Figures</h2>\n<table class=\"figures\">\n<thead><tr><th>Figure</th>";
    ValueHeads(h, sweeps);
    h << "<th class=\"key\">Key</th></tr></thead>\n<tbody>\n";
    // Every row any sweep has, in the table's order.
    for (const FigureSource& source : FigureList()) {
        bool present = false;
        for (const auto& t : tables)
            for (const auto& f : t.figures) present = present || f.key == source.key;
        if (!present) continue;
        h << "<tr>";
        Cell(h, source.label);
        for (const auto& t : tables) {
            const auto it = std::find_if(t.figures.begin(), t.figures.end(), [&](const PeopleFigure& f) { return f.key == source.key; });
            if (it == t.figures.end())
                Cell(h, "", "dash");
            else
                Cell(h, it->Text(), it->value == "-" ? "dash" : "num");
        }
        Cell(h, source.key, "key");
        h << "</tr>\n";
    }
    h << "</tbody>\n</table>\n";

    // Each already in HTML: the sweep's name and the text isolated from each other.
    std::vector<std::string> notes, warnings;
    for (std::size_t i = 0; i < sweeps.size(); ++i) {
        const std::string whose = Whose(sweeps, sweeps[i]);
        for (const auto& n : tables[i].notes) notes.push_back(whose + Field(n));
        for (const auto& w : tables[i].warnings) warnings.push_back(whose + Field(w.text));
    }
    if (!notes.empty()) {
        h << "<p>Notes on the figures (\u201C-\u201D: no value; \u201C&lt;\u201D, \u201C&gt;\u201D: only a limit):</p>\n<ul class=\"notes\">\n";
        for (const auto& n : notes) h << "<li>" << n << "</li>\n";
        h << "</ul>\n";
    }
    h << "<h3>Warnings</h3>\n";
    if (warnings.empty()) {
        h << "<p class=\"no-warnings\">The analysis raised no warning.</p>\n";
    } else {
        h << "<ul class=\"warnings\">\n";
        for (const auto& w : warnings) h << "<li>" << w << "</li>\n";
        h << "</ul>\n";
    }
    h << "</section>\n";
}

void ChartSection(Html& h, const std::vector<ReportSweep>& sweeps) {
    h << "<section id=\"charts\">\n<h2>Charts</h2>\n";
    int n = 0;
    for (const ReportChart& c : ReportCharts(sweeps)) {
        ++n;
        h << "<figure class=\"chart-block\" id=\"chart-" << c.id << "\">\n";
        h << SvgElement(c.model, "chart");
        h << "<figcaption><b>Figure " << std::to_string(n) << ".</b> " << HtmlText(c.caption);
        if (!c.legend.empty()) {
            h << "\n<ul class=\"legend\">";
            for (const auto& e : c.legend)
                h << "<li><svg viewBox=\"0 0 12 12\" aria-hidden=\"true\"><circle cx=\"6\" cy=\"6\" r=\"5\" fill=\"" +
                         HtmlText(e.colour) + "\"/></svg>"
                  << Field(e.name) << "</li>";
            h << "</ul>";
        }
        h << "</figcaption>\n</figure>\n";
    }
    h << "</section>\n";
}

void ChannelSection(Html& h, const ReportSweep& sweep) {
    const auto fits = ChannelFits(sweep);
    if (fits.empty()) return;
    h << "<section id=\"channels\">\n<h2>Colour channels</h2>\n";
    h << "<p>Least squares of each channel's step means over the " << Plural(fits.front().points, "step", "steps")
      << " of the linear fit range.</p>\n";
    h << "<table class=\"channels\">\n<thead><tr><th>Channel</th><th>Dark level</th><th>Response</th></tr></thead>\n<tbody>\n";
    for (std::size_t c = 0; c < fits.size(); ++c) {
        const auto& f = fits[c];
        // The fit's intercept, or the dark frames' level where they were taken off the means.
        const Figure& dark = (*sweep.analysis.channelLines)[c].darkMeanDn;
        h << "<tr>";
        Cell(h, f.channel);
        // With one standard error where the fit gives one.
        const auto measured = [](double v, std::optional<double> e, const char* unit) {
            const MeasuredText m = FormatMeasured(v, e);
            return m.value + (m.uncertainty.empty() ? "" : " \u00B1 " + m.uncertainty) + " " + unit;
        };
        Cell(h, measured(dark.value.value_or(f.darkLevel), dark.value ? dark.uncertainty : f.darkLevelError, "DN"), "num");
        Cell(h, measured(f.response, f.responseError, "DN/line"), "num");
        h << "</tr>\n";
    }
    h << "</tbody>\n</table>\n</section>\n";
}

void RowSection(Html& h, const std::vector<ReportSweep>& sweeps) {
    h << "<section id=\"rows\">\n<h2>Rows</h2>\n";
    for (const auto& s : sweeps) {
        // The phase says something only in a run that has more than its sweep.
        auto columns = ResultsColumns();
        const bool phases = s.otherPhases || std::any_of(s.rows.begin(), s.rows.end(),
                                                         [](const ResultRow& r) { return r.phase != RowPhase::Sweep; });
        const std::size_t rows = std::max(s.rowCount, s.rows.size());
        if (!phases) columns.pop_back();
        if (sweeps.size() > 1) h << "<h3>" << Field(s.label) << "</h3>\n";
        const std::size_t shown = std::min(s.rows.size(), kMaxReportRows);
        if (shown < rows)
            h << "<p>The first " << std::to_string(shown) << " of " << std::to_string(rows)
              << " rows; the results file holds them all.</p>\n";
        h << "<div class=\"rows-wrap\">\n<table class=\"rows\">\n<thead><tr>";
        for (const auto& c : columns) h << "<th>" << BreakableName(c) << "</th>";
        h << "</tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < shown; ++i) {
            const auto fields = ResultFields(s.rows[i]);
            h << "<tr>";
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::string& name = columns[c];
                if (name == "file") {
                    h << "<td class=\"file\">" << BreakableName(fields[c]) << "</td>";
                    continue;
                }
                Cell(h, fields[c], name == "time" || name == "exposure_line_hex" || name == "phase" ? nullptr : "num");
            }
            h << "</tr>\n";
        }
        h << "</tbody>\n</table>\n</div>\n";
    }
    h << "</section>\n";
}

}  // namespace

std::string CutText(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
    return text.substr(0, end) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

std::string SweepReportHtml(const std::vector<ReportSweep>& sweeps) {
    Html h;
    const bool several = sweeps.size() > 1;
    std::string names;
    for (const auto& s : sweeps) names += (names.empty() ? "" : ", ") + CutText(s.label, kMaxFieldBytes);
    const std::string title = (several ? "Sweep comparison: " : "Sweep report: ") + names;
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" << HtmlTitleText(title)
      << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n<header>\n<h1>"
      << (several ? "Sweep comparison" : "Sweep report") << "</h1>\n";
    for (const auto& s : sweeps) {
        std::size_t pairs = 0;
        for (const auto& step : s.analysis.steps) pairs += step.temporalVariance.has_value();
        h << "<p class=\"source\">" << Field(s.file) << ": ";
        h.Text(Plural(std::max(s.rowCount, s.rows.size()), "row", "rows") + ", " + Plural(s.analysis.steps.size(), "captured step", "captured steps") +
               (s.analysis.hasPairs ? ", " + Plural(pairs, "burst pair", "burst pairs") : std::string(", single shots")));
        h << "</p>\n";
    }
    h << "</header>\n";
    RecordSection(h, sweeps);
    FigureSection(h, sweeps);
    PhotonSection(h, sweeps);
    ChartSection(h, sweeps);
    if (!several) ChannelSection(h, sweeps.front());
    h << NonUniformitySection(sweeps);
    RowSection(h, sweeps);
    h << "<footer>\n<p class=\"source\">Made by Veltrane from the results file" << (several ? "s" : "")
      << "; docs/ANALYSIS.md defines every figure.</p>\n</footer>\n</body>\n</html>\n";
    return std::move(h.out);
}

}  // namespace veltrane
