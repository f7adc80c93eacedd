/*
 * Turns the run's requests into steps of the step session and stands between that session and the
 * outer observer. While a step runs, its rows arrive through Shot and wait in held_; Keep then
 * gives them their final phase and passes them on, so one Keep belongs after each capture and
 * before the next. The plan is only read here: its phase and counts, which the run updates between
 * captures, give the tentative phase and the expected total.
 */
#include "capture/CharacteriseSession.h"

#include <algorithm>

namespace veltrane {

namespace {

// Ties the two limits together, so that changing one alone stops the build.
static_assert(kMaxCharacteriseStackFrames == FrameStack::kMaxFrames, "the dialog's bound is what a stack takes");

// The same ports with only the observer exchanged, which is how the session gets to see the rows
// before the outer observer does.
CaptureRunPorts Through(CaptureRunPorts ports, RunObserver& observer) {
    return {ports.panel, ports.screen, ports.clock, ports.intake, ports.spreadsheet, observer};
}

}  // namespace

CharacteriseSession::CharacteriseSession(SweepState& sweep, CaptureRunPorts ports, const RunTimings& timings,
                                         CharacteriseBoxes& boxes, const CharacterisePlan& plan)
    : outer_(ports.observer), intake_(ports.intake), boxes_(boxes), plan_(plan), session_(sweep, Through(ports, *this), timings) {}

// The total shown as progress, worked out afresh for every step. With 6 range shots, 3 dark lines,
// stacks of 8 and 20 sweep lines it is 6+3+20+16 = 45 in Dark, 9+16+20 in DarkStack, 17+8+20 in
// LitStack and 25+20 in Sweep: 45 throughout.
std::int64_t CharacteriseSession::StepsPlanned() const {
    const CharacteriseOptions& o = plan_.options;
    const std::int64_t points = std::max(o.points, 0);
    // Both stacks' frames, when they are (still) to be taken.
    const bool stacking = plan_.phase == CharacterisePhase::Range ? o.stackFrames > 0 : plan_.stackLine != 0;
    const std::int64_t stacks = stacking ? 2 * static_cast<std::int64_t>(std::max(o.stackFrames, 0)) : 0;
    switch (plan_.phase) {
    case CharacterisePhase::Range: {
        // Not known yet: the most the range may take, three dark pairs (or one per point), the
        // stacks, the sweep.
        const std::int64_t dark = o.darkFrames ? (o.darkEveryPoint ? points : 3) + stacks : 0;
        return step_ + (RangeFinder::kMaxShots - plan_.rangeShots) + dark + points;
    }
    case CharacterisePhase::Dark:
        // From the attempt's start: its pairs already taken are among its lines.
        return phaseStart_ + static_cast<std::int64_t>(plan_.darkLines.size() + plan_.sweepLines.size()) + stacks;
    case CharacterisePhase::DarkStack:
        return phaseStart_ + stacks + static_cast<std::int64_t>(plan_.sweepLines.size());
    case CharacterisePhase::LitStack:
        return phaseStart_ + stacks / 2 + static_cast<std::int64_t>(plan_.sweepLines.size());
    case CharacterisePhase::Sweep:
        // step_ and sweepPairsDone grow together, so the total holds still during the sweep.
        return step_ + static_cast<std::int64_t>(plan_.sweepLines.size()) - plan_.sweepPairsDone;
    case CharacterisePhase::Done: break;
    }
    return step_;
}

// Clearing held_ drops rows of an earlier step that was never kept.
BenchCapture CharacteriseSession::Take(std::int32_t line, ShotMode mode) {
    held_.clear();
    // Taken before step_ grows, while it still agrees with the plan's counts; afterwards the total
    // would be one too high in Range and Sweep.
    const std::int64_t steps = StepsPlanned();
    ++step_;
    const RowPhase tentative = plan_.phase == CharacterisePhase::Range       ? RowPhase::Range
                               : plan_.phase == CharacterisePhase::Dark      ? RowPhase::Dark
                               : plan_.phase == CharacterisePhase::DarkStack ? RowPhase::StackDark
                               : plan_.phase == CharacterisePhase::LitStack  ? RowPhase::StackLit
                                                                             : RowPhase::Sweep;
    const std::vector<ShotCapture> shots = session_.Step(line, mode, {step_, std::max(steps, step_)}, tentative);
    BenchCapture taken;
    // One unreadable shot leaves the whole pair without a mean. The test for empty is needed
    // because all_of is true for no shots, and the division below would then be by zero.
    if (shots.empty() || !std::all_of(shots.begin(), shots.end(), [](const ShotCapture& s) { return s.measures && !s.measures->Empty(); }))
        return taken;
    double sum = 0;
    for (const ShotCapture& s : shots) {
        sum += s.measures->Mean();
        // The worse shot decides the saturation, whereas the mean is averaged: 40 and 42 give 41.
        taken.saturatedPercent = std::max(taken.saturatedPercent, s.measures->SaturatedPercent());
    }
    taken.mean = sum / static_cast<double>(shots.size());
    return taken;
}

BenchCapture CharacteriseSession::TakeFrame(std::int32_t line, RowPhase stack, bool& stacked) {
    FrameStack& into = stack == RowPhase::StackDark ? dark_ : lit_;
    const int before = into.Frames();
    // The stack is the intake's only for this one shot, whatever ends it.
    struct Lent {
        StepIntakePort& intake;
        ~Lent() { intake.SetStack(nullptr); }
    } lent{intake_};
    intake_.SetStack(&into);
    const BenchCapture taken = Take(line, ShotMode::SingleShot);
    // The frame count tells whether the picture went in, as one of another size stays out although
    // its capture succeeded.
    stacked = into.Frames() > before;
    return taken;
}

void CharacteriseSession::Keep(RowPhase phase) {
    for (ShotRecord& shot : held_) {
        shot.phase = phase;
        outer_.Shot(shot);
    }
    held_.clear();
    ++kept_;
}

}  // namespace veltrane
