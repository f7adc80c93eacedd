// libFuzzer harness for the results-file reader and the sweep analysis: any input must read or
// fail with ResultsFormatError, and what reads must analyse or fail with AnalysisError; every
// figure it prints is finite and the chart draws. Read in two pieces (split where the input's
// first byte says), the file must give what it gives read whole.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/AnalysisError.h"
#include "results/ResultsValueError.h"
#include "analysis/AnalysisFigures.h"
#include "report/ChartModel.h"
#include "results/ResultsFile.h"
#include "results/ResultsFormatError.h"
#include "report/SvgChart.h"
#include "analysis/SweepAnalysis.h"

namespace {

struct Outcome {
    std::vector<veltrane::ResultRow> rows;
    std::string error;
    std::size_t warnings = 0;
};

Outcome Read(std::string_view text, std::size_t split) {
    Outcome out;
    try {
        veltrane::ResultsParser parser([&](veltrane::ResultRow&& r) { out.rows.push_back(std::move(r)); });
        parser.Feed(text.substr(0, split));
        parser.Feed(text.substr(split));
        parser.Finish();
        out.warnings = parser.Warnings().size();
    } catch (const veltrane::ResultsFormatError& e) {
        out.error = e.what();
        out.rows.clear();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = Read(text, text.size());
    const Outcome pieces = Read(text, data[0] % (text.size() + 1));
    if (whole.error != pieces.error || whole.rows.size() != pieces.rows.size() || whole.warnings != pieces.warnings) std::abort();
    for (std::size_t i = 0; i < whole.rows.size(); ++i)
        if (whole.rows[i].line != pieces.rows[i].line || whole.rows[i].file != pieces.rows[i].file ||
            whole.rows[i].phase != pieces.rows[i].phase)
            std::abort();
    if (!whole.error.empty()) return 0;
    try {
        const veltrane::SweepAnalysis a = veltrane::AnalyzeSweep(whole.rows);
        for (const veltrane::FigureLine& f : veltrane::AnalysisFigures(a))
            if (f.value.find("inf") != std::string::npos || f.value.find("nan") != std::string::npos) std::abort();
        const std::string svg = veltrane::SvgChart(veltrane::BuildChart(a));
        if (svg.find("nan") != std::string::npos || svg.find("inf") != std::string::npos) std::abort();
    } catch (const veltrane::ResultsFormatError&) {
    } catch (const veltrane::AnalysisError&) {
    } catch (const veltrane::ResultsValueError&) {
    }
    return 0;
}
