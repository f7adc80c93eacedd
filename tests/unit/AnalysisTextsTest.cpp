#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "SyntheticSweep.h"
#include "analysis/AnalysisFigures.h"
#include "analysis/SweepAnalysis.h"
#include "report/NonUniformitySection.h"
#include "report/PeopleFigures.h"
#include "results/ResultsFile.h"
#include "rtl/Places.h"
#include "rtl/WholeFile.h"
#include "texts/AnalysisTexts.h"

namespace veltrane {
namespace {

using texts::Language;

bool HasHan(std::string_view s) {
    for (const char c : s)
        if (const auto b = static_cast<unsigned char>(c); (b >= 0xE3 && b <= 0xE9) || b == 0xEF) return true;
    return false;
}

// Each phrase, figure label and note of the analysis has its Chinese: written in Chinese, with
// the places of its English (no number lost or made up), and no Chinese label is left for a key
// no figure has. The English is the analysis' own, so the Results window in English says what
// `analyze` and the report say.
TEST(AnalysisTexts, EveryPhraseLabelAndNoteHasItsChinese) {
    for (int k = 1; k < static_cast<int>(AnalysisPhrase::Count_); ++k) {
        const auto phrase = static_cast<AnalysisPhrase>(k);
        const std::string english = texts::PhrasePattern(phrase, Language::English);
        const std::string chinese = texts::PhrasePattern(phrase, Language::Chinese);
        SCOPED_TRACE(english);
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(HasHan(english));
        EXPECT_TRUE(HasHan(chinese)) << chinese;
        EXPECT_EQ(rtl::PlacesOf(chinese), rtl::PlacesOf(english)) << chinese;
        AnalysisWords words(phrase, {"{0}", "{1}", "{2}"});
        EXPECT_EQ(texts::AnalysisText(words, Language::English), English(words));
    }
    std::vector<std::string> keys;
    for (const FigureSource& f : FigureList()) {
        SCOPED_TRACE(f.key);
        keys.emplace_back(f.key);
        EXPECT_EQ(texts::FigureLabel(f.key, Language::English), f.label);
        EXPECT_TRUE(HasHan(texts::FigureLabel(f.key, Language::Chinese)));
    }
    std::vector<std::string> labelled = texts::LabelledKeys();
    std::sort(keys.begin(), keys.end());
    std::sort(labelled.begin(), labelled.end());
    EXPECT_EQ(labelled, keys);
    for (const Language l : {Language::English, Language::Chinese})
        EXPECT_EQ(texts::FigureLabel("no_such_figure", l), "");
    using Kind = FigureNote::Kind;
    for (const Kind kind : {Kind::NoValue, Kind::UpperLimit, Kind::LowerLimit, Kind::StandardError, Kind::Extrapolated}) {
        const std::string english = texts::NotePattern(kind, Language::English);
        const std::string chinese = texts::NotePattern(kind, Language::Chinese);
        SCOPED_TRACE(english);
        EXPECT_FALSE(HasHan(english));
        EXPECT_TRUE(HasHan(chinese)) << chinese;
        EXPECT_EQ(rtl::PlacesOf(chinese), rtl::PlacesOf(english)) << chinese;
    }
}

// The frame stacks' figures: each label has its Chinese and the English is the report's own;
// channel names and the upper-limit note in both languages; no Chinese for a key no figure has.
TEST(AnalysisTexts, EverySpatialLabelHasItsChinese) {
    SpatialResult r;
    r.channelsDiffer = true;
    std::vector<std::string> keys;
    for (const SpatialFigureText& f : SpatialFigureTexts(r)) {
        SCOPED_TRACE(f.key);
        keys.push_back(f.key);
        EXPECT_EQ(texts::SpatialLabel(f, Language::English), f.label);
        EXPECT_FALSE(HasHan(f.label));
        EXPECT_TRUE(HasHan(texts::SpatialLabel(f, Language::Chinese)));
    }
    EXPECT_EQ(texts::SpatialLabelledKeys(), keys);
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(HasHan(texts::SpatialChannelText(c, Language::Chinese)));
        EXPECT_FALSE(HasHan(texts::SpatialChannelText(c, Language::English)));
    }
    EXPECT_EQ(texts::SpatialChannelText(1, Language::English), "green");
    EXPECT_EQ(texts::SpatialLimitNote(Language::English), SpatialUpperLimitNote());
    EXPECT_TRUE(HasHan(texts::SpatialLimitNote(Language::Chinese)));
}

// Sweeps that give reasons, limits, notes and warnings of every kind the analysis knows how to
// reach from rows: the results fixtures, and simulated sweeps bent one way each.
std::vector<std::pair<std::string, std::vector<ResultRow>>> Sweeps() {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::vector<ResultRow>>> out;
    for (const char* name : {"results/burst-sweep.csv", "results/first-form-burst.csv", "sweeps/burst-demo.csv"}) {
        const fs::path path = fs::path(VELTRANE_SOURCE_DIR) / "tests" / "fixtures" / name;
        out.emplace_back(name, ParseResults(rtl::ReadWholeFile(path, 1 << 20, "too large")));
    }
    using testing_sweep::Rows;
    using testing_sweep::Sensor;
    out.emplace_back("clean", Rows());
    out.emplace_back("stopped short", Rows(Sensor{.steps = 5}));
    out.emplace_back("single shots stopped short", Rows(Sensor{.steps = 5, .pairs = false}));
    out.emplace_back("quantisation", Rows(Sensor{.darkVariance = 0.05}));
    auto bent = [](std::vector<ResultRow> rows, auto change) {
        for (ResultRow& r : rows) change(r);
        return rows;
    };
    out.emplace_back("few photon-transfer points", bent(Rows(), [](ResultRow& r) {
                         if (r.step <= 2) r.temporalVariance.reset();
                     }));
    out.emplace_back("clipped and interpolated", bent(Rows(), [](ResultRow& r) {
                         r.zeroPercent = r.step == 1 ? 5.0 : 0.0;
                         if (r.temporalVariance) r.differenceNeighbourCorrelation = 0.5;
                     }));
    out.emplace_back("outlier, saturated early, not linear", bent(Rows(), [](ResultRow& r) {
                         if (r.step == 3 && r.temporalVariance) *r.temporalVariance *= 5;
                         if (r.step == 5) r.saturatedPercent = 40.0;
                         if (r.step == 4 && r.mean) *r.mean += 9;
                     }));
    return out;
}

// In English the worded table is the people's table itself; in Chinese every label, reason,
// note and warning is Chinese, and none is left as it was in English.
TEST(AnalysisTexts, FigureTableInEachLanguage) {
    std::set<AnalysisPhrase> said;
    for (const auto& [name, rows] : Sweeps()) {
        SCOPED_TRACE(name);
        const FigureTable table = PeopleFigures(AnalyzeSweep(rows));
        const FigureTable english = texts::InLanguage(table, Language::English);
        ASSERT_EQ(english.figures.size(), table.figures.size());
        for (std::size_t i = 0; i < table.figures.size(); ++i) {
            EXPECT_EQ(english.figures[i].label, table.figures[i].label);
            EXPECT_EQ(english.figures[i].reason, table.figures[i].reason);
        }
        EXPECT_EQ(english.notes, table.notes);
        ASSERT_EQ(english.warnings.size(), table.warnings.size());
        for (std::size_t i = 0; i < table.warnings.size(); ++i) EXPECT_EQ(english.warnings[i].text, table.warnings[i].text);

        const FigureTable chinese = texts::InLanguage(table, Language::Chinese);
        for (std::size_t i = 0; i < table.figures.size(); ++i) {
            const PeopleFigure& f = chinese.figures[i];
            EXPECT_TRUE(HasHan(f.label)) << f.label;
            EXPECT_EQ(f.Text(), table.figures[i].Text());
            if (!f.reason.empty()) {
                EXPECT_TRUE(HasHan(f.reason)) << f.key << ": " << f.reason;
            }
            said.insert(f.why);
        }
        for (std::size_t i = 0; i < table.notes.size(); ++i) {
            EXPECT_TRUE(HasHan(chinese.notes[i])) << chinese.notes[i];
            EXPECT_NE(chinese.notes[i], table.notes[i]);
        }
        for (const AnalysisWarning& w : chinese.warnings) {
            EXPECT_TRUE(HasHan(w.text)) << w.key << ": " << w.text;
            said.insert(w.words.phrase);
        }
    }
    // The cases reach the warnings and reasons they are meant to.
    for (const AnalysisPhrase p : {AnalysisPhrase::WarnNotSaturated, AnalysisPhrase::WarnDarkClipping,
                                   AnalysisPhrase::WarnInterpolated, AnalysisPhrase::WarnVarianceOutlier,
                                   AnalysisPhrase::WarnQuantisation, AnalysisPhrase::WarnFewPtcPoints,
                                   AnalysisPhrase::WarnSaturatedEarly, AnalysisPhrase::WarnNotLinear,
                                   AnalysisPhrase::FewPtcPoints, AnalysisPhrase::NotSaturated,
                                   AnalysisPhrase::VoidInterpolated, AnalysisPhrase::QuantisationBound})
        EXPECT_TRUE(said.count(p)) << EnglishPattern(p);
}

// The words inside words: a warning whose parts are phrases of their own.
TEST(AnalysisTexts, PhrasesInsidePhrases) {
    const AnalysisWords words(AnalysisPhrase::WarnNotSaturated,
                              {AnalysisPhrase::StillRises, "800", {AnalysisPhrase::ExtendTo, {"1063"}}});
    EXPECT_EQ(texts::AnalysisText(words, Language::English),
              "the temporal variance still rises at the sweep's last step (exposure line 800): the sweep stopped before "
              "saturation, so no saturation is claimed and the saturation figures are only lower limits; extend the "
              "sweep to about exposure line 1063, a fifth beyond where the response line reaches 255 DN");
    EXPECT_EQ(texts::AnalysisText(words, Language::Chinese),
              "時間變異數在拍攝的最後一步仍在上升（曝光行 800）：拍攝在飽和前就停止，因此不判定飽和，飽和相關數值只是下限；"
              "請將拍攝延伸到約曝光行 1063，即響應直線達到 255 DN 之處再多五分之一");
    // A warning without a phrase (the results file's own) keeps its text in either language.
    const AnalysisWarning cut{"cut_last_row", "line 9: the last row ends without a line end"};
    EXPECT_EQ(texts::WarningText(cut, Language::Chinese), cut.text);
}

// Too few steps for any figure: the reason in the operator's language; any other failure as it is.
TEST(AnalysisTexts, NoAnalysisInEachLanguage) {
    try {
        AnalyzeSweep(testing_sweep::Rows(testing_sweep::Sensor{.steps = 1}));
        FAIL() << "one step gave an analysis";
    } catch (const std::exception& e) {
        EXPECT_EQ(texts::NoAnalysisText(e, Language::English), e.what());
        EXPECT_EQ(texts::NoAnalysisText(e, Language::Chinese), "飽和前的點數不足");
    }
    const std::runtime_error other("line 3: step 2 has a second row for shot 1");
    EXPECT_EQ(texts::NoAnalysisText(other, Language::Chinese), other.what());
}

}  // namespace
}  // namespace veltrane
