// The demo's comparison of recovered figures with the stand-in's true ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/AnalysisError.h"
#include "results/ResultsFile.h"
#include "analysis/SweepAnalysis.h"
#include "analysis/TrueFigureCheck.h"

using namespace veltrane;

namespace {

// A burst sweep of a sensor with gain k DN/e-, dark noise d e-, black 16 DN, clipping at
// 255 DN: steps every 300 lines, 0.07 DN per line.
std::vector<ResultRow> Sweep(double k, double d) {
    std::vector<ResultRow> rows;
    for (int s = 1; s <= 14; ++s) {
        const double mean = std::min(16 + 0.07 * 300 * s, 255.0);
        const double var = mean < 255 ? k * (mean - 16) + k * k * d * d + 1.0 / 12 : 0.05;
        for (int shot = 1; shot <= 2; ++shot) {
            ResultRow r;
            r.step = s;
            r.exposureLine = 300 * s;
            r.shot = shot;
            r.file = "f";
            r.width = r.height = 8;
            r.mean = std::round(mean * 1e4) / 1e4;
            if (shot == 2) r.temporalVariance = std::round(var * 1e4) / 1e4;
            rows.push_back(r);
        }
    }
    return rows;
}

const char* kInfo =
    "model=physical\r\ntrue_k_dn_per_e=0.05\r\ntrue_dark_noise_e=10\r\ntrue_saturation_line=3414.29\r\nnoise\r\n";

}  // namespace

TEST(TrueFigureCheck, InfoLines) {
    const auto info = ParseInfo("a=1\nb=x=y\r\n\nno equals\nempty=\n");
    EXPECT_EQ(info.at("a"), "1");
    EXPECT_EQ(info.at("b"), "x=y");
    EXPECT_EQ(info.at("empty"), "");
    EXPECT_EQ(info.size(), 3u);
}

// Each figure against its tolerance: within it agrees, beyond it (either side) does not.
TEST(TrueFigureCheck, TolerancesTable) {
    struct Case {
        double k, d;
        bool gainOk, noiseOk;
    } cases[] = {
        {0.05, 10, true, true},
        {0.052, 10, true, true},    // K 4 % high
        {0.0535, 10, false, true},  // K 7 % high
        {0.0465, 10, false, true},  // K 7 % low
        {0.05, 11.2, true, true},   // dark noise 12 % high
        {0.05, 12, true, false},    // 20 % high
        {0.05, 8, true, false},     // 20 % low
    };
    for (const Case& c : cases) {
        const auto checks = CheckTrueFigures(AnalyzeSweep(Sweep(c.k, c.d)), ParseInfo(kInfo));
        ASSERT_EQ(checks.size(), 3u);
        EXPECT_EQ(checks[0].agrees, c.gainOk) << c.k << " " << c.d << ": " << checks[0].recovered;
        EXPECT_EQ(checks[1].agrees, c.noiseOk) << c.k << " " << c.d << ": " << checks[1].recovered;
    }
}

TEST(TrueFigureCheck, SaturationMustBeAtABracketingStep) {
    const SweepAnalysis a = AnalyzeSweep(Sweep(0.05, 10));
    ASSERT_EQ(a.Saturation().exposureLine, 3300);
    auto info = ParseInfo(kInfo);
    EXPECT_TRUE(CheckTrueFigures(a, info)[2].agrees);  // 3300 < 3414 < 3600
    info["true_saturation_line"] = "3250";             // 3000 < 3250 < 3300: 3300 is still next to it
    EXPECT_TRUE(CheckTrueFigures(a, info)[2].agrees);
    info["true_saturation_line"] = "2500";
    EXPECT_FALSE(CheckTrueFigures(a, info)[2].agrees);
    info["true_saturation_line"] = "4000";
    EXPECT_FALSE(CheckTrueFigures(a, info)[2].agrees);
}

// The dark current is checked only for a file with dark rows, against a stand-in that gives it.
TEST(TrueFigureCheck, DarkCurrentWithDarkRows) {
    auto rows = Sweep(0.05, 10);
    auto info = ParseInfo(kInfo);
    info["true_dark_current_e_per_line"] = "0.02";
    EXPECT_EQ(CheckTrueFigures(AnalyzeSweep(rows), info).size(), 3u);
    // Dark pairs whose mean rises 0.05 x 0.025 DN a line: 25 % above the truth; their variance
    // rises with that dark current's shot noise, as a sensor's does.
    for (int s = 0; s < 3; ++s)
        for (int shot = 1; shot <= 2; ++shot) {
            ResultRow r;
            r.step = s + 1;
            r.exposureLine = 2000 * s;
            r.shot = shot;
            r.file = "d";
            r.mean = 16 + 0.05 * 0.025 * r.exposureLine + (s == 1 ? 0.01 : 0.0);
            if (shot == 2) r.temporalVariance = 0.05 * 0.05 * (100 + 0.025 * r.exposureLine) + 1.0 / 12;
            r.phase = RowPhase::Dark;
            rows.push_back(r);
        }
    const SweepAnalysis a = AnalyzeSweep(rows);
    EXPECT_EQ(CheckTrueFigures(a, ParseInfo(kInfo)).size(), 3u);  // a stand-in that does not say
    const auto checks = CheckTrueFigures(a, info);
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(checks[3].name, "dark_current_e_per_line");
    EXPECT_TRUE(checks[3].agrees) << checks[3].recovered;
    info["true_dark_current_e_per_line"] = "0.018";  // 39 % below the figure
    EXPECT_FALSE(CheckTrueFigures(a, info)[3].agrees);
    info["true_dark_current_e_per_line"] = "0";
    EXPECT_FALSE(CheckTrueFigures(a, info)[3].agrees);  // far beyond its errors
}

TEST(TrueFigureCheck, MissingOrBadTruthIsAnError) {
    const SweepAnalysis a = AnalyzeSweep(Sweep(0.05, 10));
    EXPECT_THROW(CheckTrueFigures(a, ParseInfo("true_k_dn_per_e=0.05\n")), veltrane::AnalysisError);
    EXPECT_THROW(CheckTrueFigures(a, ParseInfo("true_k_dn_per_e=abc\ntrue_dark_noise_e=1\ntrue_saturation_line=1\n")),
                 veltrane::AnalysisError);
}

// Where the info file gives the saturation capacity, that capacity is judged within 3 of its own
// standard errors, last, and the saturation's step is shown but never disagrees.
TEST(TrueFigureCheck, SaturationCapacityWithinThreeStandardErrors) {
    const SweepAnalysis a = AnalyzeSweep(Sweep(0.05, 10));
    ASSERT_TRUE(a.saturationCapacityE.value && a.saturationCapacityE.uncertainty);
    const double value = *a.saturationCapacityE.value, error = *a.saturationCapacityE.uncertainty;
    ASSERT_GT(error, 0);
    struct Case {
        const char* name;
        double truth;
        bool agrees;
    } cases[] = {
        {"equal", value, true},
        {"2.9 errors above", value + 2.9 * error, true},
        {"2.9 errors below", value - 2.9 * error, true},
        {"3.1 errors above", value + 3.1 * error, false},
        {"3.1 errors below", value - 3.1 * error, false},
    };
    for (const Case& c : cases) {
        auto info = ParseInfo(kInfo);
        info["true_saturation_line"] = "100";  // far from every step: the step would disagree if judged
        info["true_saturation_capacity_e"] = std::to_string(c.truth);
        const auto checks = CheckTrueFigures(a, info);
        ASSERT_EQ(checks.size(), 4u) << c.name;
        EXPECT_EQ(checks[2].name, "saturation_exposure_line");
        EXPECT_FALSE(checks[2].judged) << c.name;
        EXPECT_STREQ(Verdict(checks[2]), "not judged") << c.name;
        EXPECT_EQ(checks[3].name, "saturation_capacity_e");
        EXPECT_TRUE(checks[3].judged);
        EXPECT_EQ(checks[3].agrees, c.agrees) << c.name << ": " << checks[3].recovered << " against " << checks[3].truth;
        EXPECT_STREQ(Verdict(checks[3]), c.agrees ? "ok" : "DISAGREES") << c.name;
    }
    // Without it, the step is judged as before and no capacity line is shown.
    auto info = ParseInfo(kInfo);
    info["true_saturation_line"] = "100";
    const auto checks = CheckTrueFigures(a, info);
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_TRUE(checks[2].judged);
    EXPECT_STREQ(Verdict(checks[2]), "DISAGREES");
    info["true_saturation_capacity_e"] = "lots";
    EXPECT_THROW(CheckTrueFigures(a, info), veltrane::AnalysisError);
}

// Where the info file gives the black level, the dark level is judged last: within 0.5 DN, or 3
// of its own standard errors where those are wider.
TEST(TrueFigureCheck, DarkLevelWhereTheInfoGivesIt) {
    const SweepAnalysis a = AnalyzeSweep(Sweep(0.05, 10));
    ASSERT_TRUE(a.darkMeanDn.value);
    const double level = *a.darkMeanDn.value, error = a.darkMeanDn.uncertainty.value_or(0);
    ASSERT_LT(3 * error, 0.5);
    struct Case {
        double truth;
        bool agrees;
    };
    for (const Case& c : {Case{16, true}, Case{level + 0.49, true}, Case{level - 0.49, true}, Case{level + 0.51, false},
                          Case{19, false}, Case{166, false}}) {
        SCOPED_TRACE(c.truth);
        auto info = ParseInfo(kInfo);
        info["true_black_dn"] = std::to_string(c.truth);
        const auto checks = CheckTrueFigures(a, info);
        ASSERT_EQ(checks.size(), 4u);
        EXPECT_EQ(checks.back().name, "dark_mean_dn");
        EXPECT_EQ(checks.back().tolerance, "0.5 DN or 3 standard errors");
        EXPECT_EQ(checks.back().agrees, c.agrees) << checks.back().recovered;
    }
    EXPECT_EQ(CheckTrueFigures(a, ParseInfo(kInfo)).size(), 3u);  // a stand-in that does not say
}
