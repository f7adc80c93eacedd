#include "capture/CaptureRun.h"

#include <algorithm>

#include "capture/SweepFailure.h"
#include "capture/SweepStopped.h"

namespace veltrane {

namespace {

using namespace capture_timing;

RunFault PanelFault(PanelState state, const StepPlace& at) {
    RunFault fault{.at = at};
    switch (state) {
    case PanelState::Gone: fault.kind = FaultKind::PanelGone; break;
    case PanelState::FieldsChanged: fault.kind = FaultKind::PanelFieldsChanged; break;
    case PanelState::NotAnswering: fault.kind = FaultKind::PanelNotAnswering; break;
    case PanelState::Alive: break;
    }
    return fault;
}

// The set waits of one row and of one step's captures.
std::uint64_t RowWaits(const RunTimings& t) { return std::uint64_t{t.afterTextMs} + t.afterWriteClickMs; }

std::uint64_t CaptureWaits(const RunTimings& t, ShotMode mode) {
    if (mode == ShotMode::SingleShot) return std::uint64_t{t.beforeCaptureMs} + t.afterCaptureMs;
    if (mode == ShotMode::BurstOfTwo) return std::uint64_t{t.beforeCaptureMs} + t.betweenBurstClicksMs + t.afterCaptureMs;
    return 0;
}

// Rows 0..row that set off a capture.
std::int64_t CaptureRowsUpTo(std::int64_t row) { return row < 0 ? 0 : (row + 1) / kRowsPerStep; }

class Run {
public:
    Run(SweepState& sweep, const WriteList& list, CaptureRunPorts ports, const RunTimings& timings)
        : sweep_(sweep), list_(list), ports_(ports), timings_(timings) {}

    RunEnd Go();
    // The start: the windows found, the spreadsheet started; false when there is no
    // register-write window.
    bool Open();
    std::vector<ShotCapture> Step(std::int32_t line, ShotMode mode, const StepPlace& at, RowPhase phase);

private:
    void Wait(std::uint32_t ms) {
        if (!ports_.clock.Wait(ms)) throw SweepStopped(at_.step, at_.steps);
    }
    // At least `least` ms, then until seen() holds, looking for at most `bound` ms more.
    template <class Seen>
    bool WaitUntilSeen(std::uint32_t least, std::uint32_t bound, Seen&& seen) {
        Wait(least);
        const std::uint64_t from = ports_.clock.NowMs();
        for (;;) {
            if (seen()) return true;
            if (ports_.clock.NowMs() - from >= bound) return false;
            Wait(kSeenPoll);
        }
    }
    void Require(PanelState state) {
        if (state != PanelState::Alive) throw SweepFailure(PanelFault(state, at_));
    }
    RunPosition Position(std::int32_t row, std::uint64_t extra) const;
    void WriteRow(const PlannedWrite& row);
    // Clicks the point once the window under it is the one meant, bringing that one's
    // top-level window to the front when another lies over it; never clicks blind.
    template <class Meant>
    WindowHandle VerifiedClick(ScreenPoint p, PointKind point, WindowHandle front, Meant&& meant);
    void ClickWrite();
    void ClickCapture() {
        (void)VerifiedClick(sweep_.capturePoint, PointKind::Capture, windows_.captureTarget, [&](WindowHandle under) {
            return ports_.screen.TopLevelOf(under) == windows_.captureTarget;
        });
    }
    std::string FirstCaptureClick();
    std::vector<ShotCapture> TakeCaptures(std::int32_t line, ShotMode mode);

    SweepState& sweep_;
    const WriteList& list_;
    CaptureRunPorts ports_;
    const RunTimings& timings_;
    RunWindows windows_;
    StepPlace at_;
    RowPhase phase_ = RowPhase::Sweep;
    std::unique_ptr<SpreadsheetSession> spreadsheet_;
};

RunPosition Run::Position(std::int32_t row, std::uint64_t extra) const {
    const std::int64_t end = std::min<std::int64_t>(kRowsPerStep * static_cast<std::int64_t>(sweep_.divisionCount), list_.Count());
    RunPosition p{at_.step, at_.steps, row < list_.Count() ? list_.At(row).exposureLine : 0, extra};
    if (row < end) {
        p.msLeft += static_cast<std::uint64_t>(end - row) * RowWaits(timings_);
        p.msLeft += static_cast<std::uint64_t>(CaptureRowsUpTo(end - 1) - CaptureRowsUpTo(row - 1)) *
                    CaptureWaits(timings_, sweep_.shotMode);
    }
    return p;
}

void Run::WriteRow(const PlannedWrite& row) {
    const std::string reg = row.RegisterText(), value = row.ValueText();
    Require(ports_.panel.WriteRow(windows_.panel, sweep_, reg, value));
    std::optional<FieldTexts> held;
    const bool landed = WaitUntilSeen(timings_.afterTextMs, kSeenBound, [&] {
        held = ports_.panel.ReadFields(windows_.panel, sweep_);
        return held && held->reg == reg && held->value == value;
    });
    if (landed) return;
    if (!held) Require(ports_.panel.CheckPanel(windows_.panel, sweep_));
    const bool regWrong = !held || held->reg != reg;
    RunFault fault{.kind = regWrong ? FaultKind::RegisterFieldHolds : FaultKind::ValueFieldHolds, .at = at_};
    fault.held = held ? (regWrong ? held->reg : held->value) : "";
    fault.written = regWrong ? reg : value;
    throw SweepFailure(std::move(fault));
}

template <class Meant>
WindowHandle Run::VerifiedClick(ScreenPoint p, PointKind point, WindowHandle front, Meant&& meant) {
    WindowHandle under = ports_.screen.WindowAt(p);
    if (!meant(under)) {
        ports_.screen.BringToFront(front);
        const bool clear = WaitUntilSeen(0, kFrontBound, [&] {
            under = ports_.screen.WindowAt(p);
            return meant(under);
        });
        if (!clear) {
            RunFault fault{.kind = FaultKind::NoWindowUnder, .at = at_, .point = point, .where = p};
            if (under) {
                fault.title = ports_.screen.TitleOf(ports_.screen.TopLevelOf(under));
                fault.kind = fault.title.empty() ? FaultKind::UntitledWindowOver : FaultKind::WindowOver;
            }
            throw SweepFailure(std::move(fault));
        }
    }
    ports_.panel.ClickAt(p);
    return under;
}

void Run::ClickWrite() {
    const WindowHandle target = sweep_.writeTarget;
    WindowHandle front = target ? ports_.screen.TopLevelOf(target) : 0;
    if (!front) front = windows_.panel;
    const WindowHandle clicked = VerifiedClick(sweep_.writePoint, PointKind::Write, front, [&](WindowHandle under) {
        // The Write button recorded at set-up, or another window inside the panel's own window (a
        // window the panel's program opens over it, a message box say, is not the panel).
        return under && (under == target || ports_.screen.TopLevelOf(under) == windows_.panel);
    });
    const bool handled = WaitUntilSeen(timings_.afterWriteClickMs, kSeenBound, [&] { return ports_.panel.ClickHandled(clicked); });
    if (!handled) Require(ports_.panel.CheckPanel(windows_.panel, sweep_));
}

// A step's first capture click, after the wait before it; gives the click's local time.
std::string Run::FirstCaptureClick() {
    Wait(timings_.beforeCaptureMs);
    Require(ports_.panel.CheckPanel(windows_.panel, sweep_));
    ports_.intake.BeforeCaptureClick();
    std::string time = ports_.clock.LocalTimeText();
    ClickCapture();
    return time;
}

std::vector<ShotCapture> Run::TakeCaptures(std::int32_t line, ShotMode mode) {
    sweep_.capturePoint = kCapturePoint;
    std::vector<ShotCapture> taken;
    if (mode == ShotMode::SingleShot) {
        const std::string time = FirstCaptureClick();
        // The least wait; the intake then takes the capture as soon as it is complete.
        Wait(timings_.afterCaptureMs);
        ShotRecord shot{at_.step, line, 1, ports_.intake.TakeSingle(at_), time, phase_};
        if (shot.capture.path.empty() || !shot.capture.measures) ports_.observer.Note(at_, {shot.capture.problem});
        taken.push_back(shot.capture);
        ports_.observer.Shot(shot);
    } else if (mode == ShotMode::BurstOfTwo) {
        const std::string time = FirstCaptureClick();
        // The second click once the first capture is saved; a late one is the intake's to report.
        (void)WaitUntilSeen(timings_.betweenBurstClicksMs, kCaptureGrace, [&] { return ports_.intake.NewCaptureComplete(); });
        Require(ports_.panel.CheckPanel(windows_.panel, sweep_));
        ClickCapture();
        Wait(timings_.afterCaptureMs);
        auto shots = ports_.intake.TakeBurst(at_);
        std::vector<ShotProblem> problems;
        for (std::size_t k = 0; k < shots.size(); ++k) {
            if (!shots[k].measures) problems.push_back(shots[k].problem);
            taken.push_back(shots[k]);
            ports_.observer.Shot({at_.step, line, static_cast<int>(k + 1), std::move(shots[k]), time, phase_});
        }
        if (!problems.empty()) ports_.observer.Note(at_, problems);
    }
    return taken;
}

bool Run::Open() {
    windows_.panel = ports_.panel.FindControlPanel();
    // Before the spreadsheet is started, which may open over the capture program.
    windows_.captureTarget = ports_.screen.TopLevelOf(ports_.screen.WindowAt(kCapturePoint));
    ports_.observer.Found(windows_);

    spreadsheet_ = ports_.spreadsheet.StartSpreadsheet();  // released with the run, on every way out
    ports_.observer.Progress(Position(0, kAfterSpreadsheetStart));
    Wait(kAfterSpreadsheetStart);
    if (windows_.panel == 0) return false;

    // Fields stored from a register-write program that has since been started again are dead
    // handles: forget them, so this run collects the new window's fields.
    if (sweep_.editCount > 0 && ports_.panel.CheckPanel(windows_.panel, sweep_) == PanelState::FieldsChanged)
        sweep_.ForgetEditHandles();
    ports_.panel.CollectEditFields(windows_.panel, sweep_);
    return true;
}

RunEnd Run::Go() {
    at_ = {1, std::max<std::int64_t>(sweep_.divisionCount, 0)};
    if (!Open()) return {false, {0, at_.steps}};
    std::int64_t done = 0;
    // DivisionCount is read anew before every row; the product is formed in 64 bits so a huge
    // count cannot wrap.
    for (std::int32_t j = 0; j < kRowsPerStep * static_cast<std::int64_t>(sweep_.divisionCount); ++j) {
        const PlannedWrite row = list_.At(j);  // a missing row stops the run before any of it is sent
        at_ = {j / kRowsPerStep + 1, std::max<std::int64_t>(sweep_.divisionCount, 0)};
        ports_.observer.Progress(Position(j, 0));
        WriteRow(row);
        Require(ports_.panel.CheckPanel(windows_.panel, sweep_));
        ClickWrite();
        if (!row.SetsOffCapture()) continue;
        (void)TakeCaptures(row.exposureLine, sweep_.shotMode);
        done = at_.step;
        ports_.observer.StepDone(at_);
    }
    return {true, {done, std::max<std::int64_t>(sweep_.divisionCount, 0)}};
}

std::vector<ShotCapture> Run::Step(std::int32_t line, ShotMode mode, const StepPlace& at, RowPhase phase) {
    at_ = at;
    phase_ = phase;
    for (const StepRegister reg : {StepRegister::LowByte, StepRegister::HighByte, StepRegister::Latch}) {
        const PlannedWrite row{line, reg};
        ports_.observer.Progress({at_.step, at_.steps, line, 0});
        WriteRow(row);
        Require(ports_.panel.CheckPanel(windows_.panel, sweep_));
        ClickWrite();
    }
    auto shots = TakeCaptures(line, mode);
    ports_.observer.StepDone(at_);
    return shots;
}

}  // namespace

RunEnd RunCapture(SweepState& sweep, const WriteList& list, CaptureRunPorts ports, const RunTimings& timings) {
    return Run(sweep, list, ports, timings).Go();
}

namespace {
const WriteList kNoList;
}

class StepSession::Impl : public Run {
public:
    using Run::Run;
};

StepSession::StepSession(SweepState& sweep, CaptureRunPorts ports, const RunTimings& timings)
    : timings_(timings), run_(std::make_unique<Impl>(sweep, kNoList, ports, timings_)) {}

StepSession::~StepSession() = default;

bool StepSession::Open() { return run_->Open(); }

std::vector<ShotCapture> StepSession::Step(std::int32_t line, ShotMode mode, const StepPlace& at, RowPhase phase) {
    return run_->Step(line, mode, at, phase);
}

}  // namespace veltrane
