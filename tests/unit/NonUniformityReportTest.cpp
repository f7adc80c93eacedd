// The report's "Non-uniformity" section from frame stacks built in memory: where it stands, its
// figures and charts, the defect histograms' counts, the first defects and the defects file, and
// a page without stacks left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "SyntheticSweep.h"
#include "analysis/Spatial.h"
#include "analysis/SweepAnalysis.h"
#include "image/FrameStack.h"
#include "report/NonUniformitySection.h"
#include "report/PeopleFigures.h"
#include "report/SweepReport.h"
#include "rtl/SafeText.h"
#include "texts/ReportTexts.h"

namespace veltrane {
namespace {

struct Bad {
    int x, y;
    int darkExtra, litExtra;  // DN added in the dark frames and in the lit ones
};

// Frames of a sensor with a fixed pattern, temporal noise from a small congruential stream, and
// the given bad pixels; blue reads a little higher than green and red when `colour`.
FrameStack Frames(int w, int h, int frames, int level, const std::vector<Bad>& bad, bool lit, bool colour, unsigned seed) {
    FrameStack stack;
    unsigned state = seed;
    const auto noise = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % 5) - 2;
    };
    for (int f = 0; f < frames; ++f) {
        Bitmap24 p;
        p.width = w;
        p.height = h;
        p.pixels.assign(p.Stride() * static_cast<std::size_t>(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = level + (x % 3) + (y % 2) * (lit ? 4 : 1) + noise();
                for (const Bad& b : bad)
                    if (b.x == x && b.y == y) v += lit ? b.litExtra : b.darkExtra;
                v = std::clamp(v, 0, 254);
                std::uint8_t* px = p.Row(y) + 3 * x;
                px[0] = static_cast<std::uint8_t>(std::min(v + (colour ? 3 : 0), 254));
                px[1] = px[2] = static_cast<std::uint8_t>(v);
            }
        stack.AddPicture(p, "frame" + std::to_string(f) + ".bmp");
    }
    return stack;
}

SpatialResult Stacks(const std::vector<Bad>& bad, bool colour = false, int w = 40, int h = 30) {
    return AnalyseStacks(Frames(w, h, 4, 12, bad, false, colour, 1), Frames(w, h, 4, 120, bad, true, colour, 2));
}

ReportSweep Sweep(const std::string& file, std::optional<SpatialResult> spatial) {
    ReportSweep s;
    s.label = s.file = file;
    s.rows = testing_sweep::Rows();
    s.analysis = AnalyzeSweep(s.rows);
    s.spatial = std::move(spatial);
    return s;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

std::string Block(const std::string& html, const std::string& id) {
    const auto from = html.find("<figure class=\"chart-block\" id=\"chart-" + id + "\">");
    if (from == std::string::npos) return {};
    return html.substr(from, html.find("</figure>", from) - from);
}

std::string Section(const std::string& html) {
    const auto from = html.find("<section id=\"non-uniformity\">");
    if (from == std::string::npos) return {};
    const std::string end = "</section>\n";
    return html.substr(from, html.find(end, from) + end.size() - from);
}

const char* const kCharts[] = {"rows-dark", "rows-lit", "columns-dark", "columns-lit", "horizontal", "vertical",
                               "histogram-dark", "histogram-lit"};

// The section stands after the figures and warnings and before the rows; its charts have axes
// and data; the figures read as the table's texts; the page around it is the page without it,
// byte for byte.
TEST(NonUniformityReport, SectionStandsBeforeTheRowsWithItsChartsAndFigures) {
    const SpatialResult r = Stacks({{5, 7, 80, 80}, {20, 3, 0, -100}});
    const std::string with = SweepReportHtml({Sweep("sweep-20261218-080000.csv", r)});
    const std::string without = SweepReportHtml({Sweep("sweep-20261218-080000.csv", std::nullopt)});
    const std::string section = Section(with);
    ASSERT_FALSE(section.empty());
    EXPECT_EQ(Section(without), "");
    EXPECT_EQ(Count(with, "<section id=\"non-uniformity\">"), 1u);
    EXPECT_LT(with.find("<section id=\"warnings\">"), with.find(section));
    EXPECT_EQ(with.find(section) + section.size(), with.find("<section id=\"rows\">"));
    std::string rest = with;
    rest.erase(with.find(section), section.size());
    EXPECT_EQ(rest, without);

    EXPECT_NE(section.find("<h2>Non-uniformity</h2>"), std::string::npos);
    for (const char* id : kCharts) {
        SCOPED_TRACE(id);
        const std::string block = Block(section, std::string("nu") + id);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(Count(block, "<svg xmlns=\"http://www.w3.org/2000/svg\" width="), 1u);
        EXPECT_GE(Count(block, "class=\"tick x\""), 2u);
        EXPECT_GE(Count(block, "class=\"tick y\""), 2u);
        // Profiles and spectrograms as lines; histograms as points, no line across empty bins.
        EXPECT_EQ(Count(block, "<polyline class=\"fit\"") >= 1, std::string(id).find("histogram") == std::string::npos);
        EXPECT_EQ(block.find("nan"), std::string::npos);
        EXPECT_EQ(block.find("inf"), std::string::npos);
    }
    // Spectrograms: both stacks, with a legend saying which is which.
    EXPECT_EQ(Count(Block(section, "nuhorizontal"), "<polyline class=\"fit\""), 2u);
    EXPECT_EQ(Count(Block(section, "nuvertical"), "<li><svg"), 2u);

    const auto has = [&](const std::string& text) { return section.find(">" + rtl::HtmlText(text) + "<") != std::string::npos; };
    EXPECT_TRUE(has(FourSignificant(r.all.dsnuDn.value) + " DN"));
    EXPECT_TRUE(has(FourSignificant(r.all.dsnuPixelDn.value) + " DN"));
    EXPECT_TRUE(has(FourSignificant(r.all.prnuPercent.value) + " %"));
    EXPECT_TRUE(has(FourSignificant(r.all.temporalLitDn) + " DN"));
    EXPECT_TRUE(has("From 4 dark and 4 lit frames of 40 \u00D7 30 pixels: the mean image of each stack, its spatial variance "
                    "less the temporal noise's share, split into row, column and pixel parts (EMVA 1288 Release 4.0 Linear; "
                    "docs/ANALYSIS.md defines each figure)."));
    for (const char* key : {"frames_dark", "frames_lit", "width", "height", "dark_mean_dn", "lit_mean_dn", "temporal_dark_dn",
                            "temporal_lit_dn", "dsnu_dn", "dsnu_row_dn", "dsnu_col_dn", "dsnu_pixel_dn", "prnu_percent",
                            "prnu_row_percent", "prnu_col_percent", "prnu_pixel_percent", "defects_dark", "defects_lit"})
        EXPECT_NE(section.find("<td class=\"key\">" + std::string(key) + "</td>"), std::string::npos) << key;
    EXPECT_EQ(Count(section, "<th>Blue</th>"), 0u);  // grey frames: one column of values

    // The defects: both listed, and where the whole list is.
    ASSERT_EQ(r.defectsDark, 1u);
    ASSERT_EQ(r.defectsLit, 1u);
    EXPECT_TRUE(has("The 2 defect pixels (x the column from the left, y the row from the top, both from 0)."));
    EXPECT_NE(section.find("<tr><td class=\"num\">5</td><td class=\"num\">7</td><td>dark</td>"), std::string::npos);
    EXPECT_NE(section.find("<tr><td class=\"num\">20</td><td class=\"num\">3</td><td>lit</td>"), std::string::npos);
    EXPECT_TRUE(has("The whole list is in sweep-20261218-080000-defects.csv."));
}

// The histogram charts draw one point per bin, at the bin's middle, on a logarithmic count axis
// whose ticks cover the largest count.
TEST(NonUniformityReport, HistogramsShowEveryBinOnALogarithmicAxis) {
    const SpatialResult r = Stacks({{5, 7, 80, 80}, {20, 3, 0, -100}, {33, 25, 40, 40}});
    const std::string section = Section(SweepReportHtml({Sweep("s.csv", r)}));
    struct Case {
        const char* id;
        const std::vector<HistogramBin>& bins;
    };
    for (const Case& c : {Case{"nuhistogram-dark", r.darkHistogram}, Case{"nuhistogram-lit", r.litHistogram}}) {
        SCOPED_TRACE(c.id);
        const std::string block = Block(section, c.id);
        ASSERT_GE(c.bins.size(), 3u);
        EXPECT_EQ(Count(block, "class=\"point\""), c.bins.size());
        std::uint64_t most = 0, all = 0;
        for (const HistogramBin& b : c.bins) most = std::max(most, b.pixels), all += b.pixels;
        EXPECT_EQ(all, 40u * 30u);
        // Decades as ticks: 1, 10, 100, 1000 cover 1200 pixels in the busiest bin at most.
        EXPECT_NE(block.find(">1<"), std::string::npos);
        EXPECT_NE(block.find(">" + std::to_string(static_cast<int>(std::pow(10, std::ceil(std::log10(static_cast<double>(most)))))) + "<"),
                  std::string::npos);
    }
}

// Colour frames: a column per channel beside all channels; many defects: the first 20 and the
// count; a figure that is only an upper limit says so; several sweeps: each its own part.
TEST(NonUniformityReport, ChannelsLimitsManyDefectsAndSeveralSweeps) {
    std::vector<Bad> many;
    for (int k = 0; k < 30; ++k) many.push_back({(k * 7) % 40, (k * 11) % 30, 90, 90});
    SpatialResult r = Stacks(many, true);
    ASSERT_TRUE(r.channelsDiffer);
    ASSERT_GT(r.defectsDark, kMaxReportDefects);
    r.all.dsnuRowDn = {0, true};
    const std::string html = SweepReportHtml({Sweep("a/sweep-1.csv", r), Sweep("b/sweep-2.csv", std::nullopt), Sweep("c/sweep-3.csv", r)});
    const std::string section = Section(html);
    for (const char* c : {"<th>All channels</th>", "<th>Blue</th>", "<th>Green</th>", "<th>Red</th>"}) EXPECT_EQ(Count(section, c), 2u) << c;
    EXPECT_NE(section.find(">" + rtl::HtmlText(FourSignificant(r.channels[0].dsnuDn.value) + " DN") + "<"), std::string::npos);
    EXPECT_EQ(Count(section, "<tr><td>DSNU, row part</td><td class=\"num\">&lt; 0 DN</td>"), 2u);
    EXPECT_EQ(Count(section, "only an upper limit"), 2u);
    EXPECT_EQ(Count(section, "<td>dark</td>") + Count(section, "<td>lit</td>"), 2 * kMaxReportDefects);
    EXPECT_NE(section.find("The first 20 of " + std::to_string(r.defectsDark + r.defectsLit) + " defect pixels"), std::string::npos);
    EXPECT_NE(section.find("The whole list is in sweep-1-defects.csv."), std::string::npos);
    EXPECT_NE(section.find("The whole list is in sweep-3-defects.csv."), std::string::npos);
    EXPECT_EQ(section.find("sweep-2"), std::string::npos);
    // Each sweep's charts under its own name, no id twice.
    EXPECT_FALSE(Block(section, "nu1-rows-dark").empty());
    EXPECT_FALSE(Block(section, "nu3-histogram-lit").empty());
    EXPECT_EQ(Count(html, "id=\"chart-nu1-vertical\""), 1u);
}

// A long profile is cut to the chart's width keeping each stretch's lowest and highest: a single
// bright column of 3000 still shows at its height.
TEST(NonUniformityReport, LongProfilesKeepTheirExtremes) {
    SpatialResult r = Stacks({});
    r.columnProfileDark.assign(3000, 10.0);
    r.columnProfileDark[1234] = 90;
    const std::string block = Block(Section(SweepReportHtml({Sweep("s.csv", r)})), "nucolumns-dark");
    const auto points = block.find("points=\"");
    ASSERT_NE(points, std::string::npos);
    const std::size_t n = Count(block.substr(points, block.find('"', points + 8) - points), " ") / 2 + 1;
    EXPECT_LE(n, 1400u);
    EXPECT_NE(block.find("each stretch shows its lowest and highest"), std::string::npos);
    EXPECT_NE(block.find("class=\"tick y\" text-anchor=\"end\">100<"), std::string::npos) << block.substr(0, 3000);  // the axis reaches the bright column
}

TEST(NonUniformityReport, DefectsFileIsBesideTheResultsFile) {
    EXPECT_EQ(DefectsFileFor("/data/run/sweep-20261218-080000.csv"), "sweep-20261218-080000-defects.csv");
    EXPECT_EQ(DefectsFileFor("sweep.csv"), "sweep-defects.csv");
    EXPECT_EQ(DefectsFileFor("C:\\runs\\sweep-1.csv"), "sweep-1-defects.csv");
    EXPECT_EQ(DefectsFileFor(".csv"), ".csv-defects.csv");
}

TEST(NonUniformityReport, SaidInTheReportsLanguage) {
    const SpatialResult r = Stacks({{5, 7, 80, 80}, {20, 3, 0, -100}}, true);
    const std::string chinese = Section(SweepReportHtml({Sweep("sweep-20261218-080000.csv", r)}, texts::ReportIn(texts::Language::Chinese)));
    ASSERT_FALSE(chinese.empty());
    EXPECT_NE(chinese.find("不均勻性"), std::string::npos);
    // What a reader sees, keys left out: no three English words in a row.
    std::string text = chinese;
    for (const char* drop : {"<td class=\"key\">[^<]*</td>", "<th class=\"key\">[^<]*</th>", "<[^>]*>"})
        text = std::regex_replace(text, std::regex(drop), " ");
    std::smatch m;
    EXPECT_FALSE(std::regex_search(text, m, std::regex("[A-Za-z]+ [A-Za-z]+ [A-Za-z]+"))) << m.str();
    // The same figures and charts as the English page.
    const std::string english = Section(SweepReportHtml({Sweep("sweep-20261218-080000.csv", r)}));
    EXPECT_EQ(Count(chinese, "<svg"), Count(english, "<svg"));
    EXPECT_EQ(Count(chinese, "<td class=\"key\">"), Count(english, "<td class=\"key\">"));
}

}  // namespace
}  // namespace veltrane
