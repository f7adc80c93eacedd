#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "analysis/AnalysisFigures.h"
#include "analysis/PhotonFigures.h"
#include "analysis/SpatialFile.h"
#include "report/ChartModel.h"
#include "results/DecimalText.h"
#include "results/RecordTable.h"
#include "results/ResultsFile.h"
#include "rtl/WholeFile.h"
#include "report/SvgChart.h"
#include "analysis/SweepAnalysis.h"
#include "cli/BenchOptions.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/SweepInput.h"

namespace veltrane::cli {

namespace {
constexpr const char* kAnalyzeUsage = R"(usage: veltrane-cli analyze SWEEP.csv [--svg CHART.svg] [--irradiance W/m2]
       [--wavelength NM] [--pixel-pitch UM] [--line-time US]

Reads a sweep's results file and prints 'name<TAB>value' lines: points, fit_points,
dark_mean_dn, response_dn_per_line, linearity_error_percent, saturation_exposure_line,
saturation_mean_dn; with burst pairs also ptc_points, system_gain_dn_per_e, dark_noise_dn,
dark_noise_e, saturation_capacity_e, dynamic_range_db, snr_max_db. Then the standard error
of each figure (its name with _stderr before the unit, e.g. system_gain_stderr_dn_per_e),
the signal at SNR 1, and where the file has them each colour channel's gain, dark noise and
saturation capacity and the non-uniformity (dsnu_dn, dsnu_e, prnu_percent).
Where the run left the figures of its frame stacks beside the file (SWEEP-spatial.tsv), they
come last, as 'spatial' prints them with 'stack_' before each name (stack_frames_dark, ...,
stack_dsnu_dn, ..., stack_defects_lit); a figures file that does not read is a warning.
Values have six significant digits and '.' as separator; a figure that cannot be formed
prints '-' and its reason goes to stderr; '<' marks a figure that is only an upper limit.
Where the data cannot carry a figure as it stands, a 'warning: ...' line goes to stderr.
--svg also writes the charts (mean against exposure line, and with pairs the photon
transfer) as an SVG file, never over the results file or its run record. docs/ANALYSIS.md gives the
definitions. Exit status 1, with the reason on stderr, when the file does not read or the
linearity fit cannot be formed; warnings leave it 0.
With the bench's facts (the run record's 'bench' object, or the options) the facts used
follow, then the figures referred to photons: photons_per_line, responsivity_dn_per_photon,
quantum_efficiency_percent, saturation_capacity_photons, snr1_signal_photons (each with its
standard error, and per colour channel where the channels have their own), with the line
time alone dark_current_e_per_s and saturation_exposure_time_ms. A figure that lacks a fact
is left out. A fact that cannot be is refused, naming the option (exit 1) or the record's
key (the other figures are printed, exit 1).
)";

void Put(const char* name, const std::string& value) { std::printf("%s\t%s\n", name, value.c_str()); }

}  // namespace

int AnalyzeCommand(int argc, char** argv) {
    if (PrintedHelp(argc, argv, kAnalyzeUsage)) return kExitOk;
    std::string input, svgPath;
    bool haveInput = false, haveSvg = false;
    BenchOptions bench;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string usage;
        if (bench.Take("analyze", argc, argv, i, usage)) {
            if (!usage.empty()) return UsageError("analyze", usage);
        } else if (arg == "--svg") {
            if (haveSvg) return UsageError("analyze", "analyze: --svg given twice");
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("analyze", "analyze: --svg needs a file name");
            svgPath = argv[++i];
            if (IsStandardOutput(svgPath))
                return UsageError("analyze", "analyze: --svg cannot go to standard output, which holds the figures");
            haveSvg = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("analyze", "analyze: unknown option '" + arg + "'");
        } else if (arg.empty()) {
            return UsageError("analyze", "analyze: an empty file name");
        } else if (haveInput) {
            return UsageError("analyze", "analyze: unexpected argument '" + arg + "'");
        } else {
            input = arg;
            haveInput = true;
        }
    }
    if (!haveInput) return UsageError("analyze", "analyze: SWEEP.csv is missing");
    if (!bench.Errors().empty()) {
        for (const std::string& e : bench.Errors()) PrintError(e);
        return kExitFailed;
    }
    if (haveSvg && (rtl::SameFile(input, svgPath) || rtl::SameFile(RecordPathFor(input), svgPath))) {
        PrintError(svgPath + ": the chart would replace the results file it is drawn from or its run record; nothing was written");
        return kExitFailed;
    }

    AnalysedSweep read;
    try {
        read = AnalyzeResultsFile(input);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        PrintError(input, e);
        return kExitFailed;
    }

    // A record that does not read gives no facts, as before: the figures do not depend on it.
    std::vector<std::string> badFacts;
    const BenchFacts facts = bench.With(ReadRunRecord(input), RecordPathFor(input), badFacts);

    std::vector<FigureLine> lines = AnalysisFigures(read.analysis);
    for (FigureLine& f : PhotonFigures(read.analysis, facts)) lines.push_back(std::move(f));
    for (const FigureLine& f : lines) {
        Put(f.name.c_str(), f.value);
        if (!f.reason.empty()) std::fprintf(stderr, "%s: %s\n", f.name.c_str(), rtl::TerminalText(f.reason).c_str());
    }
    // The frame stacks' figures kept beside the file, after every other key.
    const SpatialBeside spatial = ReadSpatialBeside(input);
    if (spatial.result)
        for (const SpatialLine& l : SpatialFigureLines(*spatial.result)) Put(("stack_" + l.name).c_str(), l.value);
    if (!FlushOutput()) return kExitFailed;
    for (const AnalysisWarning& w : read.warnings) std::fprintf(stderr, "warning: %s\n", rtl::TerminalText(w.text).c_str());
    if (const std::optional<AnalysisWarning> w = SpatialWarning(spatial))
        std::fprintf(stderr, "warning: %s\n", rtl::TerminalText(w->text).c_str());
    for (const std::string& e : badFacts) PrintError(e);

    if (haveSvg) {
        try {
            WriteOutput(svgPath, SvgChart(BuildChart(read.analysis)));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            PrintError(svgPath, e);
            return kExitFailed;
        }
    }
    return badFacts.empty() ? kExitOk : kExitFailed;
}

}  // namespace veltrane::cli
