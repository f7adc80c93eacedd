#pragma once
// The characterisation on the bench: its steps through a step session (the same writes, clicks,
// checks and intake as a sweep's), its boxes through a port, its rows handed on to the run's
// observer only once the run has said which phase they are in.
#include <vector>

#include "capture/CaptureRun.h"
#include "capture/CharacteriseRun.h"

namespace veltrane {

// The operator's boxes (OK and Cancel); true for OK.
class CharacteriseBoxes {
public:
    virtual ~CharacteriseBoxes() = default;
    virtual bool Ask(CharacteriseBox box) = 0;
};

class CharacteriseSession final : public CharacteriseBench, private RunObserver {
public:
    // `ports.observer` gets every row, with its phase, and the progress; `plan` is the run's.
    CharacteriseSession(SweepState& sweep, CaptureRunPorts ports, const RunTimings& timings, CharacteriseBoxes& boxes,
                        const CharacterisePlan& plan);

    // The start, as a sweep's; false when there is no register-write window.
    bool Open() { return session_.Open(); }
    // Captures taken so far (the results' steps), a stopped one included.
    std::int64_t Steps() const { return step_; }
    // Steps whose rows were kept: a step stopped before its end is not done.
    std::int64_t Done() const { return kept_; }
    // The stacks as the run left them: each frame added as the intake read it.
    const FrameStack& DarkStack() const { return dark_; }
    const FrameStack& LitStack() const { return lit_; }

    // CharacteriseBench
    void PhaseBegins(CharacterisePhase) override { phaseStart_ = step_; }
    BenchCapture TakeSingle(std::int32_t line) override { return Take(line, ShotMode::SingleShot); }
    BenchCapture TakePair(std::int32_t line) override { return Take(line, ShotMode::BurstOfTwo); }
    BenchCapture TakeFrame(std::int32_t line, RowPhase stack, bool& stacked) override;
    void Keep(RowPhase phase) override;
    bool Ask(CharacteriseBox box) override { return boxes_.Ask(box); }

private:
    BenchCapture Take(std::int32_t line, ShotMode mode);
    std::int64_t StepsPlanned() const;

    // RunObserver: everything but the rows goes straight on.
    void Progress(const RunPosition& at) override { outer_.Progress(at); }
    void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) override { outer_.Note(at, problems); }
    void Shot(const ShotRecord& shot) override { held_.push_back(shot); }
    void Found(const RunWindows& windows) override { outer_.Found(windows); }
    void StepDone(const StepPlace& at) override { outer_.StepDone(at); }

    RunObserver& outer_;
    StepIntakePort& intake_;
    CharacteriseBoxes& boxes_;
    const CharacterisePlan& plan_;
    StepSession session_;
    std::vector<ShotRecord> held_;
    std::int64_t step_ = 0;
    std::int64_t phaseStart_ = 0;  // step_ when the phase (or the dark attempt) began
    std::int64_t kept_ = 0;
    FrameStack dark_, lit_;
};

}  // namespace veltrane
