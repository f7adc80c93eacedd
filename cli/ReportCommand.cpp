#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "results/RecordTable.h"
#include "report/SweepReport.h"
#include "cli/Commands.h"
#include "cli/SweepInput.h"
#include "rtl/Text.h"

namespace veltrane::cli {

namespace {
constexpr const char* kReportUsage = R"(usage: veltrane-cli report SWEEP.csv [MORE.csv ...] [-o REPORT.html]

Writes a sweep's data sheet as one self-contained HTML file: the run's record (the
sweep-<stamp>.json beside the results file, when it is there), the figures with their
uncertainties and the analysis' warnings, the charts (mean against exposure line with the
linear fit, linearity deviation, photon transfer, SNR, stability of the burst pairs, colour
channels) and the rows. It prints on A4 and Letter. With several results files, their curves
are laid over each other and their figures set side by side.
Without -o the report goes beside the first file, named after it ('.html', or '-compare.html'
for several). The report is written through a temporary file and never over an input.
Prints the report's path. Exit status 1, with the reason on stderr, when a file does not read
or its linearity fit cannot be formed (the messages of 'analyze'), or the report cannot be
written.
)";

std::string Stem(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

// The record beside the results file: absent, read, or there but unreadable (and why).
void ReadRecord(const std::string& results, ReportSweep& sweep) {
    const std::string path = RecordPathFor(results);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) return;
    sweep.hasRecord = true;
    try {
        if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error("not a file");
        sweep.record = RecordEntries(ParseJson(ReadWholeFile(path, kMaxRecordBytes, "larger than 1 MB: no run record")));
    } catch (const std::exception& e) {
        sweep.recordProblem = e.what();
    }
}

}  // namespace

int ReportCommand(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kReportUsage, stdout);
        return kExitOk;
    }
    std::vector<std::string> inputs;
    std::string output;
    bool haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        const bool option = std::strcmp(argv[i], "-o") == 0;
        if (option && i + 1 < argc && !haveOutput && argv[i + 1][0] != '\0') {
            output = argv[++i];
            haveOutput = true;
        } else if (!option && argv[i][0] != '\0' && argv[i][0] != '-') {
            inputs.emplace_back(argv[i]);
        } else {
            std::fputs(kReportUsage, stderr);
            return kExitUsage;
        }
    }
    if (inputs.empty()) {
        std::fputs(kReportUsage, stderr);
        return kExitUsage;
    }
    if (!haveOutput) output = Stem(inputs.front()) + (inputs.size() > 1 ? "-compare.html" : ".html");

    std::vector<ReportSweep> sweeps;
    bool failed = false;
    for (const std::string& input : inputs) {
        try {
            LoadedSweep loaded = LoadSweep(input);
            ReportSweep s;
            s.file = input;
            s.rows = std::move(loaded.rows);
            s.analysis = std::move(loaded.analysis);
            // The file's own warnings (a cut last row) belong in the report as the analysis's do.
            s.analysis.warnings = std::move(loaded.warnings);
            for (const AnalysisWarning& w : s.analysis.warnings) {
                if (inputs.size() > 1) std::fprintf(stderr, "%s: ", input.c_str());
                std::fprintf(stderr, "warning: %s\n", w.text.c_str());
            }
            ReadRecord(input, s);
            sweeps.push_back(std::move(s));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", input.c_str(), e.what());
            failed = true;
        }
    }
    if (failed) return kExitFailed;

    // The legend's names: the record's label, else the file's name, else (two files of one
    // name in different folders) the path as given.
    for (ReportSweep& s : sweeps) {
        s.label = RecordValue(s.record, "label");
        if (!s.label.empty()) continue;
        s.label = std::string(rtl::BareFileName(s.file));
        for (const ReportSweep& other : sweeps)
            if (&other != &s && rtl::BareFileName(other.file) == s.label) s.label = s.file;
    }

    for (const std::string& input : inputs)
        if (SameFile(output, input)) {
            std::fprintf(stderr, "%s: is the results file %s; the report is not written over its input\n", output.c_str(),
                         input.c_str());
            return kExitFailed;
        }
    try {
        WriteThroughTemporary(output, SweepReportHtml(sweeps));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", output.c_str(), e.what());
        return kExitFailed;
    }
    std::printf("%s\n", output.c_str());
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

}  // namespace veltrane::cli
