#pragma once
// "Characterise…": one run that finds the sensor's range, takes dark frames with the cap on the
// lens and then a dense sweep up to just past saturation. Its plan lives here: where to shoot
// next, which lines to sweep, whether a dark pair was lit, and what the run planned and did; the
// run itself is capture/CharacteriseRun.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "planning/RowPhase.h"

namespace veltrane {

// What one lit range shot measured.
struct RangeShot {
    std::int32_t exposureLine = 0;
    double mean = 0;               // DN, all colour bytes
    double saturatedPercent = 0;   // pixels with any byte at 255
};

// Range finding: lit single shots from a small line upward, doubling, then halving the bracket
// until the saturation onset is known within ±5 % or the largest line is reached.
class RangeFinder {
public:
    static constexpr int kMaxShots = 20;
    // Doublings from the first line to the largest: the first is maxLine / 2^12 (at least 1),
    // which leaves room for the bracket's narrowing inside kMaxShots.
    static constexpr int kDoublings = 12;

    enum class Outcome {
        Searching,
        Bracketed,      // onset between `below` (unsaturated; 0: none) and `above` (saturated)
        NotSaturated,   // the largest line to try was reached unsaturated
        Undetermined,   // the shots ran out before any picture was measured
    };

    explicit RangeFinder(std::int32_t maxLine);

    // The line to shoot next; empty once the search is over.
    std::optional<std::int32_t> Next() const;
    // The measure of the shot at Next(); empty when that shot gave no picture (it counts
    // against the shots, and the same line is asked again).
    void Feed(const std::optional<RangeShot>& shot);

    Outcome State() const { return outcome_; }
    // The onset: the bracket's middle; the largest line when not saturated; 0 when undetermined.
    std::int32_t Onset() const;
    std::int32_t Below() const { return below_; }
    std::int32_t Above() const { return above_; }
    int Shots() const { return shots_; }
    // The measured shots in the order they were taken.
    const std::vector<RangeShot>& Measured() const { return measured_; }
    // Those of them judged below the onset.
    const std::vector<RangeShot>& Unsaturated() const { return unsaturated_; }

    // The onset rule, exposed for its test: is this shot past the onset, given the unsaturated
    // shots so far?
    static bool PastOnset(const RangeShot& shot, const std::vector<RangeShot>& unsaturated);

private:
    void Settle();

    std::int32_t maxLine_;
    std::int32_t next_;
    std::int32_t below_ = 0;
    std::int32_t above_ = 0;  // 0: no saturated shot yet
    int shots_ = 0;
    Outcome outcome_ = Outcome::Searching;
    std::vector<RangeShot> measured_;
    std::vector<RangeShot> unsaturated_;
};

// The line a sensor's lit mean follows below saturation, from the unsaturated range shots
// (least squares; through the origin when there is only one), and the lit mean at any line,
// interpolated between the range shots.
class LitResponse {
public:
    explicit LitResponse(const std::vector<RangeShot>& shots, const std::vector<RangeShot>& unsaturated);
    double DarkLevel() const { return intercept_; }
    double LitMeanAt(std::int32_t line) const;
    // A dark pair is lit when its mean lies nearer the lit mean at its line than the dark level.
    bool Lit(std::int32_t line, double darkPairMean) const;

private:
    double intercept_ = 0;
    std::vector<RangeShot> points_;  // (0, intercept) and the shots, ascending by line
};

// The dense sweep: `points` integer lines, distinct and ascending, equally spaced from top/points
// to top, top = about 1.2 x onset capped at maxLine (maxLine itself when not saturated). Fewer
// points when top has fewer lines than asked.
std::vector<std::int32_t> DenseSweepLines(std::int32_t onset, bool saturated, std::int32_t maxLine, std::int32_t points);

// Lowest, middle and highest of the sweep's lines (every line when asked), highest first: the
// highest shows a forgotten cap best, so a lit attempt ends at its first pair.
std::vector<std::int32_t> DarkLines(const std::vector<std::int32_t>& sweepLines, bool everyPoint);

// ---- The run ----------------------------------------------------------------------------

// The stacks come after the dark pairs (dark, cap still on) and after the cap-off box (lit).
enum class CharacterisePhase { Range, Dark, Sweep, Done, DarkStack, LitStack };

enum class CharacteriseBox {
    CapOn,        // "Put the cap on the lens, then press OK."
    CapOnAgain,   // "The frames are lit. Put the cap on the lens, then press OK."
    CapOff,       // "Take the cap off the lens, then press OK."
};

enum class CharacteriseEnd {
    Running,
    Finished,
    Cancelled,       // at a box (the last one answered)
    NoRange,         // no range shot gave a picture
    Stopped,         // the operator's stop, or the window closed (set by the caller)
    Fault,           // a bench fault (set by the caller)
};

struct CharacteriseOptions {
    std::int32_t points = 50;
    std::int32_t maxLine = 65535;
    bool darkFrames = true;
    bool darkEveryPoint = false;
    // Frames in each of the two stacks for the non-uniformity (0: none); they need the dark frames.
    std::int32_t stackFrames = 16;
};

// The dialog's bounds: points in the sweep, largest exposure line to try.
inline constexpr std::int32_t kMaxCharacterisePoints = 10000;
inline constexpr std::int32_t kMaxCharacteriseLine = 2147483647;
// The most frames a stack takes (a 16-bit sum per sample holds 257 frames of bytes).
inline constexpr std::int32_t kMaxCharacteriseStackFrames = 257;

// The line both stacks are taken at: the sweep's line nearest half the saturation onset (the
// signal above dark grows with the line, so about half the saturation's), the dark stack at the
// same line so that DSNU and PRNU have one exposure. 0 when there are no sweep lines.
std::int32_t StackLine(const std::vector<std::int32_t>& sweepLines, std::int32_t onset);

struct BoxAnswer {
    CharacteriseBox box = CharacteriseBox::CapOn;
    bool ok = false;
};

// What the run planned and did, for the run's record and the status line.
struct CharacterisePlan {
    CharacteriseOptions options;
    CharacterisePhase phase = CharacterisePhase::Range;
    RangeFinder::Outcome range = RangeFinder::Outcome::Searching;
    int rangeShots = 0;
    std::int32_t onset = 0;           // the saturation onset found (the largest line when not saturated)
    std::int32_t onsetBelow = 0, onsetAbove = 0;
    std::vector<std::int32_t> sweepLines;
    std::vector<std::int32_t> darkLines;
    std::vector<BoxAnswer> boxes;
    int litAttempts = 0;
    bool darkSkipped = false;         // two lit attempts: the sweep went on without dark frames
    std::int64_t darkPairsKept = 0;
    std::int64_t sweepPairsDone = 0;
    CharacteriseEnd end = CharacteriseEnd::Running;
    std::int32_t stackLine = 0;       // both stacks' line; 0: no stacks planned
    std::int64_t darkStackFrames = 0, litStackFrames = 0;  // frames that went into each stack
    bool darkStackLit = false;        // a frame of the dark stack was lit: the stack is void
    // What became of the stacks' figures: the file they went to, or why there is none.
    std::string spatial;
};

}  // namespace veltrane
