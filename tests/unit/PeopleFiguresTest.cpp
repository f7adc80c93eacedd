#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "SyntheticSweep.h"
#include "analysis/AnalysisFigures.h"
#include "report/PeopleFigures.h"
#include "analysis/SweepAnalysis.h"

using veltrane::FormatMeasured;

namespace {

struct DigitsCase {
    double value;
    std::optional<double> uncertainty;
    const char* text;
    const char* uncertaintyText;
};

const DigitsCase kDigits[] = {
    // Two significant digits of the uncertainty set the value's last digit.
    {0.252888, 0.00123, "0.2529", "0.0012"},
    {896.4, 12.3, "896", "12"},
    {896.4, 123, "900", "120"},
    {15.7686, 0.0951, "15.769", "0.095"},
    {0.996, 0.3, "1.00", "0.30"},         // rounding carries into a new digit
    {0.04, 3, "0.0", "3.0"},              // a value far below its uncertainty
    {0.06, 1, "0.1", "1.0"},
    {-0.00004, 0.01, "0.000", "0.010"},   // no "-0"
    {0, 0.05, "0.000", "0.050"},
    {2.5e6, 1.2e4, "2.500\u00D710\u2076", "1.2\u00D710\u2074"},
    // No uncertainty (or none that means one): four significant digits.
    {0.252888, std::nullopt, "0.2529", ""},
    {15.7686, 0, "15.77", ""},
    {15.7686, std::numeric_limits<double>::quiet_NaN(), "15.77", ""},
    {9.99996, std::nullopt, "10.00", ""},
    {12345.6, std::nullopt, "12350", ""},
    {52.123, std::nullopt, "52.12", ""},
    {-3.14159, std::nullopt, "-3.142", ""},
    {0.00012346, std::nullopt, "0.0001235", ""},
    {3.38354e-14, std::nullopt, "3.384\u00D710\u207B\u00B9\u2074", ""},
    {1234567, std::nullopt, "1.235\u00D710\u2076", ""},
    {0, std::nullopt, "0", ""},
    {std::numeric_limits<double>::infinity(), std::nullopt, "", ""},
    {std::numeric_limits<double>::max(), 1e300, "1.797693135\u00D710\u00B3\u2070\u2078", "1.0\u00D710\u00B3\u2070\u2070"},
};

TEST(PeopleFigures, DigitsFollowTheUncertainty) {
    for (const auto& c : kDigits) {
        SCOPED_TRACE(c.value);
        const auto m = FormatMeasured(c.value, c.uncertainty);
        EXPECT_EQ(m.value, c.text);
        EXPECT_EQ(m.uncertainty, c.uncertaintyText);
    }
}

TEST(PeopleFigures, KeysAreWhatAnalyzePrints) {
    for (bool pairs : {false, true}) {
        testing_sweep::Sensor s;
        s.pairs = pairs;
        auto rows = testing_sweep::Rows(s);
        // Scatter about the lines, so every fit has a standard error to show.
        for (auto& r : rows) {
            const double wobble = static_cast<double>(r.step % 3) - 1;
            if (r.mean) *r.mean += 0.2 * wobble;
            if (r.temporalVariance) *r.temporalVariance *= 1 + 0.03 * wobble;
        }
        const auto a = veltrane::AnalyzeSweep(rows);
        const auto people = veltrane::PeopleFigures(a);
        const auto machine = veltrane::AnalysisFigures(a);
        // Every machine figure has its row, in the same order; a standard error is no row of its
        // own but the uncertainty of its figure.
        std::size_t p = 0;
        for (const auto& m : machine) {
            if (p < people.figures.size() && people.figures[p].key == m.name) {
                EXPECT_EQ(people.figures[p].value == "-", m.value == "-") << m.name;
                ++p;
            } else {
                EXPECT_NE(m.name.find("stderr"), std::string::npos) << m.name << " has no row";
            }
        }
        EXPECT_EQ(p, people.figures.size()) << "a row without its machine figure";
        // A figure whose standard error analyze prints shows it as its uncertainty.
        for (const auto& m : machine) {
            const auto at = m.name.find("_stderr");
            if (at == std::string::npos || m.value == "-" || std::stod(m.value) == 0) continue;
            const std::string key = m.name.substr(0, at) + m.name.substr(at + 7);
            bool found = false;
            for (const auto& f : people.figures)
                if (f.key == key) {
                    found = true;
                    EXPECT_FALSE(f.uncertainty.empty()) << key << " shows no uncertainty";
                }
            EXPECT_TRUE(found) << m.name << " belongs to no figure";
        }
    }
}

TEST(PeopleFigures, LabelsUnitsAndUncertainty) {
    auto a = veltrane::AnalyzeSweep(testing_sweep::Rows());
    a.systemGain.uncertainty = 0.00123;
    a.darkNoiseE.upperLimit = true;
    const auto t = veltrane::PeopleFigures(a);
    const auto find = [&](const std::string& key) {
        for (const auto& f : t.figures)
            if (f.key == key) return f;
        ADD_FAILURE() << key;
        return veltrane::PeopleFigure{};
    };
    EXPECT_EQ(find("system_gain_dn_per_e").label, "System gain K");
    EXPECT_EQ(find("system_gain_dn_per_e").Text(), "0.2500 \u00B1 0.0012 DN/e\u207B");
    EXPECT_EQ(find("dark_noise_e").Text(), "< 15.96 e\u207B");  // sqrt(16 - 1/12) / 0.25
    EXPECT_EQ(find("points").Text(), "10");
    EXPECT_EQ(find("saturation_exposure_line").Text(), "700");  // the largest variance
    EXPECT_EQ(find("response_dn_per_line").Text(), "0.3000 DN/line");
    // Under the figures: the limit with its reason, what ± means, and the dark figures that come
    // from intercepts (the sweep has no step at exposure line 0).
    ASSERT_EQ(t.notes.size(), 3u);
    EXPECT_EQ(t.notes[0], "Dark noise in electrons: only an upper limit (<): no more can be said");
    EXPECT_EQ(t.notes[1], "\u00B1 is one standard error of the figure.");
    EXPECT_EQ(t.notes[2].rfind("Dark level, Dark noise in DN: extrapolated", 0), 0u) << t.notes[2];
}

TEST(PeopleFigures, FiguresWithoutValueNamedTogetherWithTheirReason) {
    auto rows = testing_sweep::Rows();
    for (auto& r : rows)
        if (r.step <= 2) r.temporalVariance.reset();  // the photon transfer keeps two points
    auto a = veltrane::AnalyzeSweep(rows);
    a.warnings.push_back({"few_points", "Fewer than 4 photon-transfer points."});
    const auto t = veltrane::PeopleFigures(a);
    int dashes = 0;
    for (const auto& f : t.figures)
        if (f.value == "-") {
            ++dashes;
            EXPECT_EQ(f.Text(), "-");
            EXPECT_FALSE(f.reason.empty());
        }
    EXPECT_EQ(dashes, 8);
    ASSERT_GE(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0],
              "System gain K, Dark noise in DN, Dark noise in electrons, Saturation capacity, Dynamic range DR, Maximum "
              "SNR, Signal at SNR 1, SNR at saturation with dark noise: " + a.ptcReason);
    ASSERT_EQ(t.warnings.size(), 1u);
    EXPECT_EQ(t.warnings[0].text, "Fewer than 4 photon-transfer points.");
}

TEST(PeopleFigures, PlainSymbolsForFontsWithoutSuperscripts) {
    const std::pair<const char*, const char*> cases[] = {
        {"0.2529 \u00B1 0.0012 DN/e\u207B", "0.2529 \u00B1 0.0012 DN/e-"},
        {"3.384\u00D710\u207B\u00B9\u2074 %", "3.384e-14 %"},
        {"1.235\u00D710\u2076", "1.235e6"},
        {"temporal variance (DN\u00B2)", "temporal variance (DN^2)"},
        {"< 15.96 e\u207B", "< 15.96 e-"},
        {"\u201C-\u201D System gain K\u2026", "\"-\" System gain K..."},
        {"caf\u00e9 \u00D7 2", "caf\u00e9 \u00D7 2"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(veltrane::PlainSymbols(in), out);
}

}  // namespace
