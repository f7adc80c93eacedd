#pragma once
// The charts of a sweep report, one chart model each, for one sweep or several laid over each
// other (one colour per sweep): mean against exposure line with the linear fit and its range,
// the linearity deviation per step, the photon transfer with its line, SNR against signal
// (log-log) with the model the photon-transfer line gives, the two shots of each burst pair
// against each other (stability), and the colour channels' means.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/ChartModel.h"
#include "report/ReportWords.h"
#include "results/ResultsFile.h"
#include "results/BenchFacts.h"
#include "results/RecordTable.h"
#include "analysis/Spatial.h"
#include "analysis/SweepAnalysis.h"

namespace veltrane {

struct ReportSweep {
    std::string label;  // the legend's and the figure table's name of this sweep
    std::string file;   // the results file as the reader knows it
    std::vector<ResultRow> rows;
    SweepAnalysis analysis;
    bool hasRecord = false;
    std::vector<RecordEntry> record;
    std::string recordProblem;  // why a record that is there could not be read
    // Where `rows` holds only the first rows of a large file: all the file's rows (0: `rows` are
    // all), and whether one past them is of a phase other than sweep.
    std::size_t rowCount = 0;
    bool otherPhases = false;
    BenchFacts bench;           // the bench's facts: the record's, or given over them
    std::optional<SpatialResult> spatial;  // the frame stacks' figures kept beside the results file
};

// Names each sweep for the legend and the figure table: its record's `label`, else its file's
// name, else (two files of one name in different folders) the path as given. Sweeps that would
// share a name are told apart after it: by their devices' serial numbers where those differ,
// else by their files' names, else by their paths.
void LabelSweeps(std::vector<ReportSweep>& sweeps);

struct LegendEntry {
    std::string name, colour;
};

struct ReportChart {
    std::string id;       // "mean", "linearity", "ptc", "snr", "stability", "channels"
    std::string caption;  // what the chart shows, for a person
    ChartModel model;     // one panel
    std::vector<LegendEntry> legend;  // empty for a single sweep's one series
};

inline constexpr int kReportChartWidth = 760, kReportChartHeight = 360;

// The charts the sweeps have data for, in report order. The stability chart needs burst
// pairs, the photon transfer and SNR charts need a photon-transfer fit in at least one sweep;
// the channels chart is drawn for a single sweep only.
std::vector<ReportChart> ReportCharts(const std::vector<ReportSweep>& sweeps,
                                      const ReportLanguage& words = EnglishReport());

// The data sheet's two small charts beside its table: the photon transfer ("sheet-ptc") and the
// SNR against the photons per pixel ("sheet-snr", log-log, with the photon-transfer line's
// prediction and the ideal sensor's SNR = sqrt(photons)). The SNR needs the photons per exposure
// line (the bench's light facts) of at least one sweep; neither chart without burst pairs.
inline constexpr int kSheetChartWidth = 420, kSheetChartHeight = 300;
std::vector<ReportChart> DataSheetCharts(const std::vector<ReportSweep>& sweeps,
                                         const ReportLanguage& words = EnglishReport());

// A chart of plain (x, y) series in the report charts' frame and scales, for sections beside
// the sweep's charts: each series as filled points, a line through them, or both; the axes
// cover all of them. Nothing when no series has a value to show.
struct PlainSeries {
    std::string name, colour;
    std::vector<std::pair<double, double>> xy;
    bool points = true, line = false;
};
struct PlainChartPlan {
    std::string title, xLabel, yLabel;
    bool logY = false;
    std::vector<PlainSeries> series;
};
std::optional<ChartModel> PlainChart(const PlainChartPlan& chart);

// The colour of the i-th sweep in an overlay.
std::string SweepColour(std::size_t index);

// Per-channel dark level and response as the analysis fits them (SweepAnalysis::channelLines),
// named for people. Empty when the analysis has no channel lines.
struct ChannelFit {
    std::string channel;  // "Blue", "Green", "Red"
    double darkLevel = 0, response = 0;
    std::optional<double> darkLevelError, responseError;  // one standard error each
    std::size_t points = 0;
};
std::vector<ChannelFit> ChannelFits(const ReportSweep& sweep);

}  // namespace veltrane
