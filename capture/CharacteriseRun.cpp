/*
 * Decides what each capture is worth and which comes next, while the bench does the taking. The
 * range shots settle the onset, the sweep lines come from that, and the dark and stack lines come
 * from the sweep lines, so the range has to run first. Each capture is taken and only then given
 * its phase through Keep, because its mean is what shows whether a dark one was lit. What is
 * learned goes straight into the plan.
 */
#include "capture/CharacteriseRun.h"

namespace veltrane {

namespace {

// The phase is set before the bench hears of it and before the next capture, since a bench may
// read the plan to count its steps. Called again for a second dark attempt, it also restarts that
// count.
void Begin(CharacteriseBench& bench, CharacterisePlan& plan, CharacterisePhase phase) {
    plan.phase = phase;
    bench.PhaseBegins(phase);
}

// The answer is recorded before it is acted on, so a cancelled box is listed too. After false the
// plan is already closed and the caller only has to return.
bool Ask(CharacteriseBench& bench, CharacterisePlan& plan, CharacteriseBox box) {
    const bool ok = bench.Ask(box);
    plan.boxes.push_back({box, ok});
    if (!ok) {
        plan.end = CharacteriseEnd::Cancelled;
        plan.phase = CharacterisePhase::Done;
    }
    return ok;
}

// One attempt at the dark pairs; false when one of them was lit.
bool DarkAttempt(CharacteriseBench& bench, CharacterisePlan& plan, const LitResponse& lit) {
    // A pair without a mean cannot be judged lit: it is kept as Dark but not counted in
    // darkPairsKept.
    for (const std::int32_t line : plan.darkLines) {
        const BenchCapture pair = bench.TakePair(line);
        if (pair.mean && lit.Lit(line, *pair.mean)) {
            bench.Keep(RowPhase::Rejected);
            return false;
        }
        bench.Keep(RowPhase::Dark);
        if (pair.mean) ++plan.darkPairsKept;
    }
    return true;
}

// The stack's frames at its line, each kept in the stack's phase; a dark one that is lit ends the
// stack there (plan.darkStackLit).
void TakeStack(CharacteriseBench& bench, CharacterisePlan& plan, RowPhase stack, const LitResponse* lit) {
    std::int64_t& frames = stack == RowPhase::StackDark ? plan.darkStackFrames : plan.litStackFrames;
    for (std::int32_t k = 0; k < plan.options.stackFrames; ++k) {
        bool stacked = false;
        const BenchCapture frame = bench.TakeFrame(plan.stackLine, stack, stacked);
        if (lit && frame.mean && lit->Lit(plan.stackLine, *frame.mean)) {
            bench.Keep(RowPhase::Rejected);
            plan.darkStackLit = true;
            return;
        }
        bench.Keep(stack);
        if (stacked) ++frames;
    }
}

}  // namespace

// Returns normally with Finished, Cancelled or NoRange in plan.end; an exception from the bench
// leaves plan.phase at the phase it interrupted.
void RunCharacterisation(CharacteriseBench& bench, CharacterisePlan& plan) {
    const CharacteriseOptions& options = plan.options;
    Begin(bench, plan, CharacterisePhase::Range);
    RangeFinder finder(options.maxLine);
    while (const std::optional<std::int32_t> line = finder.Next()) {
        const BenchCapture shot = bench.TakeSingle(*line);
        bench.Keep(RowPhase::Range);
        // A shot without a picture is fed as empty rather than skipped, so the finder hears about
        // every line it asked for.
        finder.Feed(shot.mean ? std::optional<RangeShot>(RangeShot{*line, *shot.mean, shot.saturatedPercent}) : std::nullopt);
        plan.rangeShots = finder.Shots();
    }
    plan.range = finder.State();
    plan.onset = finder.Onset();
    plan.onsetBelow = finder.Below();
    plan.onsetAbove = finder.Above();
    if (plan.range == RangeFinder::Outcome::Undetermined) {
        plan.end = CharacteriseEnd::NoRange;
        plan.phase = CharacterisePhase::Done;
        return;
    }
    plan.sweepLines = DenseSweepLines(plan.onset, plan.range == RangeFinder::Outcome::Bracketed, options.maxLine, options.points);
    if (options.darkFrames) plan.darkLines = DarkLines(plan.sweepLines, options.darkEveryPoint);
    // A stackLine left at 0 means no stacks, which is what the tests below rely on.
    if (options.darkFrames && options.stackFrames > 0) plan.stackLine = StackLine(plan.sweepLines, plan.onset);

    if (options.darkFrames) {
        const LitResponse lit(finder.Measured(), finder.Unsaturated());
        CharacteriseBox box = CharacteriseBox::CapOn;
        for (;;) {
            if (!Ask(bench, plan, box)) return;
            Begin(bench, plan, CharacterisePhase::Dark);
            if (DarkAttempt(bench, plan, lit)) break;
            // The first lit attempt makes this 1 and asks again with CapOnAgain; the second makes
            // it 2 and gives up the dark frames.
            if (++plan.litAttempts >= 2) {
                plan.darkSkipped = true;
                break;
            }
            box = CharacteriseBox::CapOnAgain;
        }
        // No cap at hand: no dark stack, and no lit one without it.
        if (plan.darkSkipped) plan.stackLine = 0;
        if (plan.stackLine) {
            Begin(bench, plan, CharacterisePhase::DarkStack);
            TakeStack(bench, plan, RowPhase::StackDark, &lit);
        }
        // Asked even when the dark frames were skipped, because the sweep that follows needs
        // light.
        if (!Ask(bench, plan, CharacteriseBox::CapOff)) return;
        if (plan.stackLine && !plan.darkStackLit) {
            Begin(bench, plan, CharacterisePhase::LitStack);
            // No response is passed, since these frames are meant to be lit and none may be
            // rejected for it.
            TakeStack(bench, plan, RowPhase::StackLit, nullptr);
        }
    }

    Begin(bench, plan, CharacterisePhase::Sweep);
    for (const std::int32_t line : plan.sweepLines) {
        (void)bench.TakePair(line);
        bench.Keep(RowPhase::Sweep);
        // Counts pairs taken, with or without a picture.
        ++plan.sweepPairsDone;
    }
    plan.end = CharacteriseEnd::Finished;
    plan.phase = CharacterisePhase::Done;
}

}  // namespace veltrane
