#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "results/ResultsFile.h"
#include "analysis/SweepAnalysis.h"
#include "analysis/TrueFigureCheck.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/SweepInput.h"
#include "rtl/WholeFile.h"

namespace veltrane::cli {

namespace {
constexpr const char* kCompareUsage =
    "usage: veltrane-cli compare SWEEP.csv CAMERA.info\n"
    "\n"
    "Checks a sweep against a true-figures file: analyses a burst sweep's results file and sets\n"
    "the recovered figures beside the true ones of the capture stand-in's physical model (its\n"
    "--info file): system gain K within 5 %, dark noise (e-) within 15 %, saturation at one of\n"
    "the two steps around the true line; with dark rows, the dark current (e-/line) within 30 %.\n"
    "Where the info file gives true_saturation_capacity_e, the saturation capacity (e-) within 3\n"
    "of its standard errors, and the saturation's step is shown but not judged. Where it gives\n"
    "true_black_dn, the dark level (DN, from the dark rows where they hold) within 0.5 DN or 3\n"
    "of its standard errors, whichever is wider.\n"
    "Prints 'name<TAB>recovered<TAB>true<TAB>tolerance<TAB>ok|DISAGREES|not judged' lines. Exit\n"
    "status 0 when all judged lines agree, 1 when one disagrees or a file does not read.\n"
    "Two sweeps are compared with 'veltrane-cli report A.csv B.csv'.\n";

// An info file is a few dozen lines.
constexpr std::size_t kMaxInfoBytes = std::size_t{1} << 20;
}  // namespace

int CompareCommand(int argc, char** argv) {
    if (const auto status = HelpOrUsageError(argc, argv, "compare", kCompareUsage, {"SWEEP.csv", "CAMERA.info"}))
        return *status;
    const std::string results = argv[1], info = argv[2];
    SweepAnalysis a;
    try {
        a = AnalyzeResultsFile(results).analysis;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        PrintError(results, e);
        return kExitFailed;
    }
    std::vector<FigureCheck> checks;
    try {
        checks = CheckTrueFigures(
            a, ParseInfo(rtl::ReadWholeFile(info, kMaxInfoBytes, "larger than 1 MB: no true-figures file")));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        PrintError(info, e);
        return kExitFailed;
    }
    bool all = true;
    for (const FigureCheck& c : checks) {
        std::printf("%s\t%s\t%s\t%s\t%s\n", rtl::TerminalText(c.name).c_str(), rtl::TerminalText(c.recovered).c_str(), rtl::TerminalText(c.truth).c_str(),
                    rtl::TerminalText(c.tolerance).c_str(), Verdict(c));
        all = all && (!c.judged || c.agrees);
    }
    return all ? kExitOk : kExitFailed;
}

}  // namespace veltrane::cli
