#pragma once
// A sweep's data sheet as one self-contained HTML page (UTF-8; no scripts, no fonts, pictures
// or styles from elsewhere; the charts as inline SVG): first the data sheet (the device, the
// headline figures after EMVA 1288, the photon transfer and the SNR against photons: the first
// printed page), then the charts, all the figures with their uncertainties, the figures in
// photons, the colour channels, the analysis' warnings, the rows and, last, the run's record.
// With several sweeps: their devices, curves and figures side by side. It prints on A4 and
// Letter with no chart cut across pages. In the language the caller gives; keys, units and
// numbers as they are.
#include <cstddef>
#include <string>
#include <vector>

#include "report/ReportCharts.h"
#include "report/ReportWords.h"

namespace veltrane {

// A report lists at most this many rows of a sweep (and says how many it left out).
inline constexpr std::size_t kMaxReportRows = 5000;

std::string SweepReportHtml(const std::vector<ReportSweep>& sweeps, const ReportLanguage& words = EnglishReport());

// A field's text is shown up to this many bytes, then cut with its length said: a name may be
// 64 kB long, and a page of a thousand such names would be read by no one.
inline constexpr std::size_t kMaxFieldBytes = 1024;

// The text cut to at most `maxBytes` (at a character's start) and "… (N bytes)" when longer.
std::string CutText(const std::string& text, std::size_t maxBytes);

}  // namespace veltrane
