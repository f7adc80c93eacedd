#include "report/ReportWords.h"

#include <iterator>
#include <vector>

#include "rtl/Places.h"

namespace veltrane {

namespace {

// In ReportWord order.
constexpr const char* kEnglish[] = {
    "Sweep report",
    "Sweep comparison",
    "{0} row",
    "{0} rows",
    "{0} captured step",
    "{0} captured steps",
    "{0} burst pair",
    "{0} burst pairs",
    "single shots",
    ", ",
    "Made by Veltrane from the results file; docs/ANALYSIS.md defines every figure.",
    "Made by Veltrane from the results files; docs/ANALYSIS.md defines every figure.",
    // The data sheet.
    "Data sheet",
    "Device",
    "Model",
    "Serial number",
    "Date",
    "Sensor temperature",
    "Operator",
    "Wavelength \u03BB",
    "Irradiance at the sensor E",
    "not given",
    "Figures after EMVA 1288",
    "Symbol",
    "Figure",
    "Value",
    "Key",
    "not measured in this sweep",
    "needs the {0}",
    "irradiance",
    "wavelength",
    "pixel pitch",
    "line time",
    "Quantum efficiency",
    "System gain",
    "Temporal dark noise",
    "Saturation capacity",
    "Saturation capacity in photons",
    "Absolute sensitivity threshold",
    "Dynamic range",
    "Maximum signal-to-noise ratio",
    "Dark signal non-uniformity",
    "Photo response non-uniformity",
    "Dark current",
    "Linearity error",
    "SNR against photons",
    "photons per pixel \u03BCp",
    "SNR",
    "mean (DN)",
    "temporal variance (DN\u00B2)",
    "ideal sensor",
    "The SNR against photons needs the {0}.",
    "Photon transfer with its line; SNR against the photons per pixel, both axes logarithmic, with the "
    "photon-transfer line's prediction and the ideal sensor (SNR = \u221A\u03BCp, grey).",
    // The sections.
    "Charts",
    "Figure {0}.",
    "Figures",
    "Notes on the figures (\u201C-\u201D: no value; \u201C<\u201D, \u201C>\u201D: only a limit):",
    "Warnings",
    "The analysis raised no warning.",
    "Bench facts and figures in photons",
    "Colour channels",
    "Least squares of each channel's step means over the {0} of the linear fit range.",
    "Channel",
    "Dark level",
    "Response",
    "Blue",
    "Green",
    "Red",
    "Rows",
    "The first {0} of {1} rows; the results file holds them all.",
    "Run",
    "Record",
    "The run's record {0} could not be read ({1}).",
    "{0}: the run's record {1} could not be read ({2}).",
    "No run record ({0}) beside the results file.",
    "{0}: no run record ({1}) beside the results file.",
    // The charts.
    "Mean against exposure line",
    "exposure line",
    "Mean against exposure line: the linear fit (line) over the fit range (shaded, filled points).",
    "Mean against exposure line, each sweep with its linear fit; filled points are in the fit range.",
    "Linearity deviation per step",
    "deviation from the fit (%)",
    "Deviation of each step of the linear fit range from the fit, in percent of the response: the linearity "
    "error is half the spread.",
    "Photon transfer",
    "Temporal variance of each burst pair against its mean, with the photon-transfer line over its range (shaded, "
    "filled points); the slope is the system gain K.",
    "SNR against signal",
    "signal above the dark level (DN)",
    "Signal-to-noise ratio of each burst pair against its signal above the dark level, both axes logarithmic; "
    "the line is what the photon-transfer line predicts.",
    "Stability: shot 2 against shot 1",
    "mean of shot 2 \u2212 shot 1 (DN)",
    "Difference of the two shots' means at each step: a drift of light or sensor between the shots shows here, "
    "not in the temporal variance.",
    "Colour channels",
    "channel mean (DN)",
    "Mean of each colour channel against exposure line, each with its line over the steps of the linear fit range "
    "(filled points).",
    " One step in every {0} is drawn; the rows hold them all.",
    "Pixel pitch",
    "Line time",
    "{0} step",
    "{0} steps",
};
static_assert(std::size(kEnglish) == static_cast<std::size_t>(ReportWord::Count_));

}  // namespace

const char* EnglishWord(ReportWord word) { return kEnglish[static_cast<std::size_t>(word)]; }

const char* ReportLanguage::HtmlLang() const { return "en"; }

std::string ReportLanguage::Pattern(ReportWord word) const { return EnglishWord(word); }

std::string ReportLanguage::Label(const std::string&, const std::string& english) const { return english; }

FigureTable ReportLanguage::Table(FigureTable table) const { return table; }

std::string ReportLanguage::Reason(const std::string& english, AnalysisPhrase) const { return english; }

std::string ReportLanguage::Warning(const AnalysisWarning& warning) const { return warning.text; }

const NonUniformityWords& ReportLanguage::NonUniformity() const {
    static constexpr NonUniformityWords english;  // the member initialisers are the English
    return english;
}

std::string ReportLanguage::Say(ReportWord word, std::initializer_list<std::string> args) const {
    const std::vector<std::string> given(args);
    return rtl::FillPlaces(Pattern(word), [&](std::size_t n) { return n < given.size() ? given[n] : std::string(); });
}

const ReportLanguage& EnglishReport() {
    static const ReportLanguage english;
    return english;
}

}  // namespace veltrane
