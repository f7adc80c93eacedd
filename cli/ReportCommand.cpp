#include <cstdio>
#include <cstring>
#include <algorithm>
#include <exception>
#include <new>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "results/RecordTable.h"
#include "report/ReportInput.h"
#include "report/SweepReport.h"
#include "texts/ReportTexts.h"
#include "cli/BenchOptions.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/SweepInput.h"
#include "rtl/SafeText.h"
#include "rtl/Text.h"
#include "rtl/WholeFile.h"

namespace veltrane::cli {

namespace {
constexpr const char* kReportUsage = R"(usage: veltrane-cli report SWEEP.csv [MORE.csv ...] [-o|--output REPORT.html]
       [--irradiance W/m2] [--wavelength NM] [--pixel-pitch UM] [--line-time US]
       [--language en|zh-TW]

Writes a sweep's data sheet as one self-contained HTML file: first the device (the bench's
facts and the record's date) and the headline figures after EMVA 1288 with the photon transfer
and the SNR against photons (the first printed page), then the charts (mean against exposure
line with the linear fit, linearity deviation, photon transfer, SNR, stability of the burst
pairs, colour channels), all the figures with their uncertainties, the analysis' warnings, the
rows and the run's record (the sweep-<stamp>.json beside the results file, when it is there).
It prints on A4 and Letter. With several results files, their devices and figures are set side
by side and their curves laid over each other.
--language zh-TW writes its words in Traditional Chinese (English by default); keys, units,
numbers and names from the files stay as they are. Any other language is refused (exit 1,
nothing read).
Without -o (--output) the report goes beside the first file, named after it ('.html', or
'-compare.html' for several); '-o -' writes it to standard output. A report replaces a file
through a temporary file beside it, keeping its permissions; it is written into a device or
FIFO, never over an input or an input's run record. The inputs together may hold 64 MB.
Prints the report's path. Exit status 1, with the reason on stderr, when a file does not read
or its linearity fit cannot be formed (the messages of 'analyze'), or the report cannot be
written.
The bench's facts (each run record's 'bench' object; the options give them to every input,
over the records') add the figures in photons, as 'analyze' gives them, and name the facts
used. An option's fact that cannot be is refused (exit 1, nothing written); a record's bad
fact is named on stderr and left out, the report written without it (exit 1).
)";

// Several long sweeps side by side, and no more: the page and the memory grow with the inputs.
constexpr std::size_t kMaxReportInputBytes = std::size_t{64} << 20;

std::string Stem(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

}  // namespace

int ReportCommand(int argc, char** argv) {
    if (PrintedHelp(argc, argv, kReportUsage)) return kExitOk;
    std::vector<std::string> inputs;
    std::string output;
    bool haveOutput = false;
    BenchOptions bench;
    std::string language;
    bool haveLanguage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string usage;
        if (bench.Take("report", argc, argv, i, usage)) {
            if (!usage.empty()) return UsageError("report", usage);
        } else if (arg == "-o" || arg == "--output") {
            if (haveOutput) return UsageError("report", "report: " + arg + " given twice");
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("report", "report: " + arg + " needs a file name");
            output = argv[++i];
            haveOutput = true;
        } else if (arg == "--language") {
            if (haveLanguage) return UsageError("report", "report: " + arg + " given twice");
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("report", "report: " + arg + " needs a value");
            language = argv[++i];
            haveLanguage = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("report", "report: unknown option '" + arg + "'");
        } else if (arg.empty() || arg == "-") {
            return UsageError("report", "report: '" + arg + "' is no results file name");
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) return UsageError("report", "report: SWEEP.csv is missing");
    if (haveLanguage && language != "en" && language != "zh-TW") {
        PrintError("--language: '" + rtl::QuotedField(language) + "' is no language of the report (en or zh-TW)");
        return kExitFailed;
    }
    const ReportLanguage& words = texts::ReportIn(language == "zh-TW" ? texts::Language::Chinese : texts::Language::English);
    if (!bench.Errors().empty()) {
        for (const std::string& e : bench.Errors()) PrintError(e);
        return kExitFailed;
    }
    if (!haveOutput) output = Stem(inputs.front()) + (inputs.size() > 1 ? "-compare.html" : ".html");

    // Checked before any input is read: the report must not take the place of what it shows.
    for (const std::string& input : inputs)
        if (!IsStandardOutput(output) && (rtl::SameFile(output, input) || rtl::SameFile(output, RecordPathFor(input)))) {
            PrintError(output + ": is " + (rtl::SameFile(output, input) ? "the results file " : "the run record of ") +
                       input + "; the report is not written over its input");
            return kExitFailed;
        }

    std::vector<ReportSweep> sweeps;
    std::vector<std::string> badFacts;
    bool failed = false;
    std::size_t budget = kMaxReportInputBytes;
    for (const std::string& input : inputs) {
        try {
            const bool shared = budget < kMaxResultsBytes;
            LoadedSweep loaded = LoadSweep(input, shared ? budget : kMaxResultsBytes,
                                           shared ? "the report's inputs together are larger than 64 MB" : nullptr,
                                           kMaxReportRows);
            RunRecordFile record = ReadRunRecord(input);
            const BenchFacts facts = bench.With(record, RecordPathFor(input), badFacts);
            ReportSweep s = StreamedReportInput(
                input, {std::move(loaded.rows), std::move(loaded.steps), loaded.rowCount, loaded.otherPhases},
                std::move(loaded.warnings), std::move(record), ReadSpatialBeside(input));
            s.bench = facts;
            for (const AnalysisWarning& w : s.analysis.warnings) {
                if (inputs.size() > 1) std::fprintf(stderr, "%s: ", rtl::TerminalText(input).c_str());
                std::fprintf(stderr, "warning: %s\n", rtl::TerminalText(w.text).c_str());
            }
            budget -= std::min(budget, loaded.bytes);
            sweeps.push_back(std::move(s));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            PrintError(input, e);
            failed = true;
        }
    }
    if (failed) return kExitFailed;

    LabelSweeps(sweeps);

    try {
        WriteOutput(output, SweepReportHtml(sweeps, words));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        PrintError(output, e);
        return kExitFailed;
    }
    if (!IsStandardOutput(output)) std::printf("%s\n", PathOnStdout(output).c_str());
    for (const std::string& e : badFacts) PrintError(e);
    return badFacts.empty() ? kExitOk : kExitFailed;
}

}  // namespace veltrane::cli
