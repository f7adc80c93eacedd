#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/CharacteriseRun.h"
#include "planning/Characterisation.h"
#include "rtl/Text.h"
#include "capture/SweepStopped.h"

using namespace veltrane;

namespace {

// A sensor as the range shots see it: mean = black + gain x line until the bytes clip at 255
// (per-pixel noise sigma, so a share clips before the mean reaches 255), or until a full well
// stops the signal with no byte at 255.
struct Sensor {
    double black = 16;
    double gain = 0.07;        // DN per line
    double sigma = 3;          // DN, across the pixels
    double fullWellDn = 1e9;   // signal (DN above black) where the well is full
    double darkCurrent = 0.0005;  // DN per line with the cap on
    double hotPercent = 0;     // pixels whose dark signal alone reaches 255 ...
    std::int32_t hotFrom = 0;  // ... from this line on


    double Signal(std::int32_t line) const { return std::min(gain * line, fullWellDn); }
    double ClippedShare(double mu) const { return 0.5 * std::erfc((254.5 - mu) / (sigma * std::sqrt(2.0))); }
    BenchCapture Lit(std::int32_t line) const {
        const double mu = black + Signal(line);
        const double hot = line >= hotFrom ? hotPercent : 0;
        return {std::min(mu, 255.0) - sigma * ClippedShare(mu), std::min(100.0, hot + 100 * ClippedShare(mu))};
    }
    BenchCapture Dark(std::int32_t line) const { return {black + darkCurrent * line, 0}; }
    // Where the first pixels clip (1 % of them) or the well fills, whichever comes first.
    double TrueOnset() const {
        const double clip = (254.5 - 2.326 * sigma - black) / gain;
        return std::min(clip, fullWellDn / gain);
    }
};

RangeFinder FindRange(const Sensor& s, std::int32_t maxLine) {
    RangeFinder finder(maxLine);
    while (const auto line = finder.Next()) {
        const BenchCapture c = s.Lit(*line);
        finder.Feed(RangeShot{*line, *c.mean, c.saturatedPercent});
    }
    return finder;
}

TEST(RangeFinder, BracketsTheOnsetWithinFivePercentInFewShots) {
    struct Case {
        const char* name;
        Sensor sensor;
        std::int32_t maxLine;
        double tolerance;  // of the true onset
    };
    // A full well shows only as a mean short of the line by 5 %, so its bracket lies that much high.
    const std::vector<Case> cases = {
        {"byte clip", {}, 65535, 0.05},
        {"byte clip, noisy", {.sigma = 12}, 65535, 0.05},
        {"bright", {.gain = 40}, 65535, 0.05},
        {"dim", {.gain = 0.004}, 65535, 0.05},
        {"full well", {.fullWellDn = 150}, 65535, 0.10},
        {"black 0", {.black = 0, .gain = 0.5}, 65535, 0.05},
        {"large range", {.gain = 1e-6}, 2147483647, 0.05},
        // A few hot pixels at 255 long before the sensor clips do not stop the search.
        {"hot pixels, 1 %", {.hotPercent = 1, .hotFrom = 600}, 65535, 0.05},
        {"hot pixels, 5 % from the start", {.hotPercent = 5, .hotFrom = 0}, 65535, 0.05},
        {"hot pixels, noisy", {.sigma = 12, .hotPercent = 2, .hotFrom = 1000}, 65535, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RangeFinder f = FindRange(c.sensor, c.maxLine);
        ASSERT_EQ(f.State(), RangeFinder::Outcome::Bracketed);
        EXPECT_LE(f.Shots(), RangeFinder::kMaxShots);
        EXPECT_LT(f.Below(), f.Above());
        EXPECT_NEAR(f.Onset(), c.sensor.TrueOnset(), c.tolerance * c.sensor.TrueOnset() + 1);
        for (const RangeShot& s : f.Unsaturated()) EXPECT_LE(s.exposureLine, f.Below());
    }
}

TEST(RangeFinder, NeverSaturatedStopsAtTheLargestLine) {
    const RangeFinder f = FindRange({}, 1000);  // the onset lies near 3300
    EXPECT_EQ(f.State(), RangeFinder::Outcome::NotSaturated);
    EXPECT_EQ(f.Onset(), 1000);
    EXPECT_EQ(f.Measured().back().exposureLine, 1000);
    EXPECT_LE(f.Shots(), RangeFinder::kDoublings + 2);
}

TEST(RangeFinder, FirstShotAlreadySaturatedNarrowsFromZero) {
    const RangeFinder f = FindRange({.gain = 500}, 65535);
    ASSERT_EQ(f.State(), RangeFinder::Outcome::Bracketed);
    EXPECT_EQ(f.Measured().front().exposureLine, 15);
    EXPECT_LE(f.Above(), 1);  // onset ~0.47: even line 1 clips
    EXPECT_EQ(f.Onset(), 1);
}

TEST(RangeFinder, MissingPicturesAreAskedAgainAndBounded) {
    RangeFinder once(65535);
    const std::int32_t first = *once.Next();
    once.Feed(std::nullopt);
    EXPECT_EQ(once.Next(), first);
    EXPECT_EQ(once.Shots(), 1);

    RangeFinder never(65535);
    while (never.Next()) never.Feed(std::nullopt);
    EXPECT_EQ(never.State(), RangeFinder::Outcome::Undetermined);
    EXPECT_EQ(never.Shots(), RangeFinder::kMaxShots);
    EXPECT_EQ(never.Onset(), 0);
}

TEST(RangeFinder, OnsetRule) {
    const std::vector<RangeShot> line = {{100, 23, 0}, {200, 30, 0}};  // 16 + 0.07 x line
    struct Case {
        RangeShot shot;
        bool past;
    };
    const std::vector<Case> cases = {
        {{400, 44, 0}, false},     // on the line
        {{400, 43, 0}, false},     // 1 DN short: within 5 % of 28 DN
        {{400, 42.5, 0}, true},    // 1.5 DN short
        {{3000, 230, 0.99}, false},  // a few clipped pixels near the top
        {{3000, 230, 1.0}, true},
        {{400, 44, 1.0}, false},     // far below the top: a few hot pixels, not the sensor
        {{400, 44, 9.9}, false},
        {{400, 44, 10.0}, true},     // too many to be a few (one colour clipping)
        {{400, 30, 0}, true},        // no longer rising
    };
    for (const Case& c : cases) EXPECT_EQ(RangeFinder::PastOnset(c.shot, line), c.past) << c.shot.exposureLine << " " << c.shot.mean;
    // Hot pixels seen below the onset are no clipping of the sensor near the top either; only
    // a share beyond theirs is.
    const std::vector<RangeShot> hot = {{100, 23, 2}, {200, 30, 3}};
    const std::vector<Case> hotCases = {
        {{3000, 230, 3.9}, false},
        {{3000, 230, 4.0}, true},
        {{3000, 230, 10.0}, true},
    };
    for (const Case& c : hotCases) EXPECT_EQ(RangeFinder::PastOnset(c.shot, hot), c.past) << c.shot.saturatedPercent;
    // A dim signal (4 DN at line 400): a short mean counts from 1 DN, not from 5 % of it.
    const std::vector<RangeShot> dim = {{100, 17, 0}, {200, 18, 0}};
    EXPECT_FALSE(RangeFinder::PastOnset({400, 19.5, 0}, dim));
    EXPECT_TRUE(RangeFinder::PastOnset({400, 18.9, 0}, dim));
    // With one unsaturated shot there is no line: only the share and a mean that stopped rising.
    EXPECT_FALSE(RangeFinder::PastOnset({400, 21, 0}, {{100, 19, 0}}));
    EXPECT_TRUE(RangeFinder::PastOnset({400, 19, 0}, {{100, 19, 0}}));
}

TEST(DenseSweep, LinesAreDistinctAscendingAndEquallySpaced) {
    struct Case {
        std::int32_t onset;
        bool saturated;
        std::int32_t maxLine, points;
        std::size_t count;
        std::int32_t first, last;
    };
    const std::vector<Case> cases = {
        {3400, true, 65535, 50, 50, 82, 4080},        // 1.2 x onset
        {60000, true, 65535, 50, 50, 1311, 65535},    // capped at the largest line
        {1000, false, 1000, 50, 50, 20, 1000},        // never saturated: up to the largest
        {10, true, 65535, 50, 12, 1, 12},             // fewer lines than points
        {1, true, 65535, 50, 1, 1, 1},
        {2000000000, true, 2147483647, 3, 3, 715827882, 2147483647},
        {3400, true, 65535, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto lines = DenseSweepLines(c.onset, c.saturated, c.maxLine, c.points);
        SCOPED_TRACE(c.onset);
        ASSERT_EQ(lines.size(), c.count);
        if (lines.empty()) continue;
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back(), c.last);
        std::int32_t least = lines.front(), most = lines.front();
        for (std::size_t k = 1; k < lines.size(); ++k) {
            ASSERT_GT(lines[k], lines[k - 1]);
            least = std::min(least, lines[k] - lines[k - 1]);
            most = std::max(most, lines[k] - lines[k - 1]);
        }
        EXPECT_LE(most - least, 1);
    }
}

TEST(DarkLines, HighestMiddleLowestOrEveryPointHighestFirst) {
    const std::vector<std::int32_t> sweep = {10, 20, 30, 40, 50};
    EXPECT_EQ(DarkLines(sweep, false), (std::vector<std::int32_t>{50, 30, 10}));
    EXPECT_EQ(DarkLines(sweep, true), (std::vector<std::int32_t>{50, 40, 30, 20, 10}));
    EXPECT_EQ(DarkLines({10, 20}, false), (std::vector<std::int32_t>{20, 10}));
    EXPECT_EQ(DarkLines({7}, false), (std::vector<std::int32_t>{7}));
    EXPECT_TRUE(DarkLines({}, false).empty());
}

TEST(LitResponse, ADarkPairNearerTheLitMeanIsLit) {
    // 16 + 0.1 x line, clipped from line 2000.
    const std::vector<RangeShot> shots = {{100, 26, 0}, {200, 36, 0}, {1000, 116, 0}, {2000, 216, 0}, {4000, 250, 40}};
    const std::vector<RangeShot> unsat(shots.begin(), shots.begin() + 4);
    const LitResponse r(shots, unsat);
    EXPECT_NEAR(r.DarkLevel(), 16, 1e-9);
    EXPECT_NEAR(r.LitMeanAt(50), 21, 1e-9);
    EXPECT_NEAR(r.LitMeanAt(1500), 166, 1e-9);
    EXPECT_NEAR(r.LitMeanAt(9000), 250, 1e-9);
    EXPECT_FALSE(r.Lit(3000, 16.8));   // dark with some dark current
    EXPECT_TRUE(r.Lit(3000, 233));     // the cap forgotten
    EXPECT_TRUE(r.Lit(3000, 130));     // light leaking past a loose cap, more than halfway up
    EXPECT_FALSE(r.Lit(3000, 100));
}

TEST(CharacteriseDialog, WholeNumbersInRange) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"50", 50}, {" 6553 ", 6553}, {"1", 1}, {"10000", 10000}, {"0", std::nullopt}, {"10001", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"-5", std::nullopt}, {"+5", std::nullopt}, {"5x", std::nullopt},
        {"99999999999999999999999", std::nullopt}, {"1e3", std::nullopt}, {"00050", 50},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::ParseWholeNumber(c.text, 1, 10000), c.value) << c.text;
    EXPECT_EQ(rtl::ParseWholeNumber("2147483647", 1, kMaxCharacteriseLine), std::int64_t{kMaxCharacteriseLine});
    EXPECT_EQ(rtl::ParseWholeNumber("2147483648", 1, kMaxCharacteriseLine), std::nullopt);
    // The stacks' frames: 0 (none) up to what a stack takes.
    EXPECT_EQ(rtl::ParseWholeNumber("0", 0, kMaxCharacteriseStackFrames), 0);
    EXPECT_EQ(rtl::ParseWholeNumber("257", 0, kMaxCharacteriseStackFrames), 257);
    EXPECT_EQ(rtl::ParseWholeNumber("258", 0, kMaxCharacteriseStackFrames), std::nullopt);
}

// ---- The run with a fake bench ----------------------------------------------------------

// The operator at one box: presses OK or Cancel, and has the cap on afterwards or not.
struct Answer {
    bool ok = true;
    bool capOn = true;
};

struct FakeBench final : CharacteriseBench {
    Sensor sensor;
    std::vector<Answer> answers;  // one per box, in order
    bool capOn = false;
    std::optional<CharacterisePhase> stopIn;  // the operator's Esc at the first capture of this phase
    CharacterisePhase phase = CharacterisePhase::Range;

    std::vector<CharacteriseBox> asked;
    std::vector<CharacterisePhase> phases;
    std::map<RowPhase, int> kept;  // captures per row phase
    bool lastLit = false;
    bool litKeptAsDark = false;
    std::vector<std::int32_t> sweepTaken;
    std::map<RowPhase, std::vector<std::int32_t>> framesTaken;  // the stacks' lines, per stack
    int capSlipsAtFrame = -1;  // the cap comes off before this frame of the dark stack (from 0)

    void PhaseBegins(CharacterisePhase p) override {
        phase = p;
        phases.push_back(p);
    }
    BenchCapture TakeSingle(std::int32_t line) override { return Take(line); }
    BenchCapture TakePair(std::int32_t line) override {
        if (phase == CharacterisePhase::Sweep) sweepTaken.push_back(line);
        return Take(line);
    }
    BenchCapture TakeFrame(std::int32_t line, RowPhase stack, bool& stacked) override {
        std::vector<std::int32_t>& taken = framesTaken[stack];
        if (stack == RowPhase::StackDark && static_cast<int>(taken.size()) == capSlipsAtFrame) capOn = false;
        taken.push_back(line);
        stacked = true;
        return Take(line);
    }
    void Keep(RowPhase p) override {
        ++kept[p];
        if ((p == RowPhase::Dark || p == RowPhase::StackDark) && lastLit) litKeptAsDark = true;
    }
    bool Ask(CharacteriseBox box) override {
        const Answer a = asked.size() < answers.size() ? answers[asked.size()] : Answer{};
        asked.push_back(box);
        capOn = a.capOn;
        return a.ok;
    }

private:
    BenchCapture Take(std::int32_t line) {
        if (stopIn == phase) throw SweepStopped(1, 1);
        lastLit = !capOn;
        return capOn ? sensor.Dark(line) : sensor.Lit(line);
    }
};

using Box = CharacteriseBox;

TEST(CharacteriseRun, Scenarios) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        CharacteriseOptions options;
        std::vector<Box> boxes;
        CharacteriseEnd end;
        int dark, rejected, sweep;
        int litAttempts;
        bool darkSkipped;
        int darkStack, litStack;  // frames kept in each stack
    };
    const Answer capped{true, true}, forgot{true, false}, uncapped{true, false};
    const Answer cancel{false, false};
    const std::vector<Case> cases = {
        {"normal", {capped, uncapped}, {}, {Box::CapOn, Box::CapOff}, CharacteriseEnd::Finished, 3, 0, 50, 0, false, 16, 16},
        {"lit once, then capped", {forgot, capped, uncapped}, {}, {Box::CapOn, Box::CapOnAgain, Box::CapOff},
         CharacteriseEnd::Finished, 3, 1, 50, 1, false, 16, 16},
        {"lit twice", {forgot, forgot, uncapped}, {}, {Box::CapOn, Box::CapOnAgain, Box::CapOff}, CharacteriseEnd::Finished,
         0, 2, 50, 2, true, 0, 0},
        {"cancel at the first box", {cancel}, {}, {Box::CapOn}, CharacteriseEnd::Cancelled, 0, 0, 0, 0, false, 0, 0},
        {"cancel when asked again", {forgot, cancel}, {}, {Box::CapOn, Box::CapOnAgain}, CharacteriseEnd::Cancelled, 0, 1, 0, 1,
         false, 0, 0},
        {"cancel at cap off", {capped, {false, true}}, {}, {Box::CapOn, Box::CapOff}, CharacteriseEnd::Cancelled, 3, 0, 0, 0, false,
         16, 0},
        {"no dark frames", {}, {.darkFrames = false}, {}, CharacteriseEnd::Finished, 0, 0, 50, 0, false, 0, 0},
        {"dark at every point", {capped, uncapped}, {.points = 20, .darkEveryPoint = true}, {Box::CapOn, Box::CapOff},
         CharacteriseEnd::Finished, 20, 0, 20, 0, false, 16, 16},
        {"never saturates", {capped, uncapped}, {.maxLine = 1000}, {Box::CapOn, Box::CapOff}, CharacteriseEnd::Finished, 3, 0, 50, 0,
         false, 16, 16},
        {"no stacks", {capped, uncapped}, {.stackFrames = 0}, {Box::CapOn, Box::CapOff}, CharacteriseEnd::Finished, 3, 0, 50, 0,
         false, 0, 0},
        {"the most frames", {capped, uncapped}, {.points = 5, .stackFrames = kMaxCharacteriseStackFrames}, {Box::CapOn, Box::CapOff},
         CharacteriseEnd::Finished, 3, 0, 5, 0, false, 257, 257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBench bench;
        bench.answers = c.answers;
        CharacterisePlan plan;
        plan.options = c.options;
        RunCharacterisation(bench, plan);
        EXPECT_EQ(bench.asked, c.boxes);
        ASSERT_EQ(plan.boxes.size(), c.boxes.size());
        for (std::size_t k = 0; k < c.boxes.size(); ++k) EXPECT_EQ(plan.boxes[k].ok, c.answers[k].ok);
        EXPECT_EQ(plan.end, c.end);
        EXPECT_EQ(plan.phase, CharacterisePhase::Done);
        EXPECT_EQ(bench.kept[RowPhase::Range], plan.rangeShots);
        EXPECT_EQ(bench.kept[RowPhase::Dark], c.dark);
        EXPECT_EQ(bench.kept[RowPhase::Rejected], c.rejected);
        EXPECT_EQ(bench.kept[RowPhase::Sweep], c.sweep);
        EXPECT_EQ(plan.darkPairsKept, c.dark);
        EXPECT_EQ(plan.sweepPairsDone, c.sweep);
        EXPECT_EQ(plan.litAttempts, c.litAttempts);
        EXPECT_EQ(plan.darkSkipped, c.darkSkipped);
        EXPECT_FALSE(bench.litKeptAsDark);
        EXPECT_EQ(bench.kept[RowPhase::StackDark], c.darkStack);
        EXPECT_EQ(bench.kept[RowPhase::StackLit], c.litStack);
        EXPECT_EQ(plan.darkStackFrames, c.darkStack);
        EXPECT_EQ(plan.litStackFrames, c.litStack);
        // Both stacks at one line, the sweep's nearest half the onset.
        for (const auto& [stack, lines] : bench.framesTaken)
            for (const std::int32_t line : lines) EXPECT_EQ(line, StackLine(plan.sweepLines, plan.onset));
        EXPECT_LE(plan.rangeShots, RangeFinder::kMaxShots);
        EXPECT_EQ(plan.darkLines.size(), c.options.darkFrames ? (c.options.darkEveryPoint ? plan.sweepLines.size() : 3) : 0);
        if (c.sweep > 0) {
            EXPECT_EQ(bench.sweepTaken, plan.sweepLines);
        }
    }
}

TEST(CharacteriseRun, PlanSpansTheOnset) {
    FakeBench bench;
    bench.answers = {{true, true}, {true, false}};
    CharacterisePlan plan;
    RunCharacterisation(bench, plan);
    ASSERT_EQ(plan.range, RangeFinder::Outcome::Bracketed);
    EXPECT_NEAR(plan.onset, bench.sensor.TrueOnset(), 0.05 * bench.sensor.TrueOnset());
    // Points past the onset for the variance maximum, and the most of them below it.
    const auto past = std::count_if(plan.sweepLines.begin(), plan.sweepLines.end(), [&](std::int32_t l) { return l > plan.onset; });
    EXPECT_GE(past, 3);
    EXPECT_LT(past, 25);
    EXPECT_LE(plan.sweepLines.front(), plan.onset / 40);
    EXPECT_EQ(plan.darkLines, (std::vector<std::int32_t>{plan.sweepLines[49], plan.sweepLines[24], plan.sweepLines[0]}));
}

// The phases in order: the dark stack after the dark pairs with the cap still on, the lit stack
// after the cap-off box, before the sweep.
TEST(CharacteriseRun, StacksComeAfterTheirPairsAndBox) {
    FakeBench bench;
    bench.answers = {{true, true}, {true, false}};
    CharacterisePlan plan;
    RunCharacterisation(bench, plan);
    EXPECT_EQ(bench.phases, (std::vector<CharacterisePhase>{CharacterisePhase::Range, CharacterisePhase::Dark,
                                                            CharacterisePhase::DarkStack, CharacterisePhase::LitStack,
                                                            CharacterisePhase::Sweep}));
    EXPECT_EQ(plan.stackLine, StackLine(plan.sweepLines, plan.onset));
    EXPECT_FALSE(plan.darkStackLit);
}

// A cap that slips during the dark stack: the lit frame is kept as rejected, the rest of the
// dark stack and the whole lit stack are not taken, the sweep goes on.
TEST(CharacteriseRun, ALitFrameVoidsTheDarkStack) {
    FakeBench bench;
    bench.answers = {{true, true}, {true, false}};
    bench.capSlipsAtFrame = 5;
    CharacterisePlan plan;
    RunCharacterisation(bench, plan);
    EXPECT_TRUE(plan.darkStackLit);
    EXPECT_EQ(bench.kept[RowPhase::StackDark], 5);
    EXPECT_EQ(bench.kept[RowPhase::Rejected], 1);
    EXPECT_EQ(bench.kept[RowPhase::StackLit], 0);
    EXPECT_EQ(plan.darkStackFrames, 5);
    EXPECT_EQ(plan.sweepPairsDone, 50);
    EXPECT_EQ(plan.end, CharacteriseEnd::Finished);
}

// The line nearest half the onset; ties to the lower line; none without lines.
TEST(CharacteriseRun, StackLineIsTheSweepLineNearestHalfTheOnset) {
    EXPECT_EQ(StackLine({100, 200, 300, 400}, 500), 200);
    EXPECT_EQ(StackLine({100, 200, 300, 400}, 700), 300);
    EXPECT_EQ(StackLine({100, 200, 300, 400}, 600), 300);  // exactly half
    EXPECT_EQ(StackLine({100, 300}, 400), 100);                   // 100 and 300 tie: the lower
    EXPECT_EQ(StackLine({7}, 2147483647), 7);
    EXPECT_EQ(StackLine({}, 500), 0);
}

TEST(CharacteriseRun, NoPictureInTheRangeEndsTheRun) {
    struct Blind final : CharacteriseBench {
        int asked = 0, pairs = 0;
        BenchCapture TakeSingle(std::int32_t) override { return {}; }
        BenchCapture TakePair(std::int32_t) override { return ++pairs, BenchCapture{}; }
        BenchCapture TakeFrame(std::int32_t, RowPhase, bool&) override { return ++pairs, BenchCapture{}; }
        void Keep(RowPhase) override {}
        bool Ask(CharacteriseBox) override { return ++asked, true; }
    } bench;
    CharacterisePlan plan;
    RunCharacterisation(bench, plan);
    EXPECT_EQ(plan.end, CharacteriseEnd::NoRange);
    EXPECT_EQ(plan.rangeShots, RangeFinder::kMaxShots);
    EXPECT_EQ(bench.asked, 0);
    EXPECT_EQ(bench.pairs, 0);
}

TEST(CharacteriseRun, AStopLeavesThePlanWhereItWas) {
    for (const CharacterisePhase phase : {CharacterisePhase::Range, CharacterisePhase::Dark, CharacterisePhase::DarkStack,
                                          CharacterisePhase::LitStack, CharacterisePhase::Sweep}) {
        FakeBench bench;
        bench.answers = {{true, true}, {true, false}};
        bench.stopIn = phase;
        CharacterisePlan plan;
        EXPECT_THROW(RunCharacterisation(bench, plan), SweepStopped);
        EXPECT_EQ(plan.phase, phase);
        EXPECT_EQ(plan.end, CharacteriseEnd::Running);
    }
}

}  // namespace
