#include "capture/CharacteriseSession.h"

#include <algorithm>

namespace veltrane {

namespace {

CaptureRunPorts Through(CaptureRunPorts ports, RunObserver& observer) {
    return {ports.panel, ports.screen, ports.clock, ports.intake, ports.spreadsheet, observer};
}

}  // namespace

CharacteriseSession::CharacteriseSession(SweepState& sweep, CaptureRunPorts ports, const RunTimings& timings,
                                         CharacteriseBoxes& boxes, const CharacterisePlan& plan)
    : outer_(ports.observer), boxes_(boxes), plan_(plan), session_(sweep, Through(ports, *this), timings) {}

std::int64_t CharacteriseSession::StepsPlanned() const {
    const CharacteriseOptions& o = plan_.options;
    const std::int64_t points = std::max(o.points, 0);
    switch (plan_.phase) {
    case CharacterisePhase::Range: {
        // Not known yet: the most the range may take, three dark pairs (or one per point), the sweep.
        const std::int64_t dark = o.darkFrames ? (o.darkEveryPoint ? points : 3) : 0;
        return step_ + (RangeFinder::kMaxShots - plan_.rangeShots) + dark + points;
    }
    case CharacterisePhase::Dark:
        // From the attempt's start: its pairs already taken are among its lines.
        return phaseStart_ + static_cast<std::int64_t>(plan_.darkLines.size() + plan_.sweepLines.size());
    case CharacterisePhase::Sweep:
        return step_ + static_cast<std::int64_t>(plan_.sweepLines.size()) - plan_.sweepPairsDone;
    case CharacterisePhase::Done: break;
    }
    return step_;
}

BenchCapture CharacteriseSession::Take(std::int32_t line, ShotMode mode) {
    held_.clear();
    const std::int64_t steps = StepsPlanned();
    ++step_;
    const RowPhase tentative = plan_.phase == CharacterisePhase::Range ? RowPhase::Range
                               : plan_.phase == CharacterisePhase::Dark ? RowPhase::Dark
                                                                        : RowPhase::Sweep;
    const std::vector<ShotCapture> shots = session_.Step(line, mode, {step_, std::max(steps, step_)}, tentative);
    BenchCapture taken;
    if (shots.empty() || !std::all_of(shots.begin(), shots.end(), [](const ShotCapture& s) { return s.measures && !s.measures->Empty(); }))
        return taken;
    double sum = 0;
    for (const ShotCapture& s : shots) {
        sum += s.measures->Mean();
        taken.saturatedPercent = std::max(taken.saturatedPercent, s.measures->SaturatedPercent());
    }
    taken.mean = sum / static_cast<double>(shots.size());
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
