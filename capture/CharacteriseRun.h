#pragma once
// The characterisation's run: its phases and boxes in order, behind a small port for the bench,
// so a fake bench can walk every way through. What it plans is planning/Characterisation.
#include <optional>

#include "planning/Characterisation.h"
#include "planning/RowPhase.h"

namespace veltrane {

// One capture as the run needs it: the mean of all bytes (a pair's: both shots'), the saturated
// share; empty mean: no picture.
struct BenchCapture {
    std::optional<double> mean;
    double saturatedPercent = 0;
};

// The bench as the characterisation drives it. Stops and faults are the bench's exceptions
// (SweepStopped, SweepFailure, ...) and leave the run where they arise.
class CharacteriseBench {
public:
    virtual ~CharacteriseBench() = default;
    virtual void PhaseBegins(CharacterisePhase) {}
    // One lit single shot at the line.
    virtual BenchCapture TakeSingle(std::int32_t line) = 0;
    // One burst pair at the line.
    virtual BenchCapture TakePair(std::int32_t line) = 0;
    // One single shot at the line whose picture also goes into the stack (StackDark or
    // StackLit) as it is read; true in `stacked` when it went in.
    virtual BenchCapture TakeFrame(std::int32_t line, RowPhase stack, bool& stacked) = 0;
    // The rows of the capture just taken go to the results in this phase.
    virtual void Keep(RowPhase phase) = 0;
    // The box, with OK and Cancel; true for OK.
    virtual bool Ask(CharacteriseBox box) = 0;
};

// Walks the phases: Range, the cap-on box, dark pairs (asking again after a lit attempt; after
// two, on without dark frames), the dark stack, the cap-off box, the lit stack, the sweep. The
// stacks need the dark pairs taken; a lit frame in the dark stack voids it (the rest of it is
// not taken). Cancel on a box ends the run there.
// `plan` is kept up to date as the run goes, so a caller whose run ended by an exception still
// reads where it was.
void RunCharacterisation(CharacteriseBench& bench, CharacterisePlan& plan);

}  // namespace veltrane
