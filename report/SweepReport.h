#pragma once
// A sweep's data sheet as one self-contained HTML page (UTF-8; no scripts, no fonts, pictures
// or styles from elsewhere; the charts as inline SVG): the run's record, the figures with their
// uncertainties and the analysis' warnings, the charts, the colour channels and the rows. With
// several sweeps: their curves laid over each other and their figures side by side. It prints
// on A4 and Letter with no chart cut across pages.
#include <cstddef>
#include <string>
#include <vector>

#include "report/ReportCharts.h"

namespace veltrane {

// A report lists at most this many rows of a sweep (and says how many it left out).
inline constexpr std::size_t kMaxReportRows = 5000;

std::string SweepReportHtml(const std::vector<ReportSweep>& sweeps);

// Text made safe for HTML content and attribute values; bytes that are not UTF-8 become
// U+FFFD and control characters other than tab and line ends are left out.
std::string HtmlText(const std::string& text);

}  // namespace veltrane
