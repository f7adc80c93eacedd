#include "capture/BenchRun.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "capture/ShotRows.h"
#include "capture/SweepFailure.h"
#include "capture/SweepStopped.h"
#include "rtl/WholeFile.h"

namespace veltrane {

namespace {

// Follows the run: the shots into the sweep record as rows, the windows found, the steps done;
// the rest goes on to the desk.
class Bookkeeper final : public RunObserver {
public:
    Bookkeeper(SweepRecord& record, ResultsFilePort& file, RunDesk& desk) : record_(record), file_(file), desk_(desk) {}

    void Progress(const RunPosition& at) override {
        place_ = {at.step, at.steps};
        desk_.Progress(at);
    }
    void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) override { desk_.Note(at, problems); }
    void Shot(const ShotRecord& shot) override {
        ShotRow row = rows_.Add(shot);
        row.row.phase = shot.phase;
        if (row.sizesDiffer) desk_.ShotsDiffer();
        const bool wasSaving = file_.Problem().empty();
        record_.Add(std::move(row.row));
        if (wasSaving && !file_.Problem().empty()) {
            record_.SavingFailed(file_.Problem());
            desk_.SavingFailed();
        }
    }
    void Found(const RunWindows& windows) override { windows_ = windows; }
    void StepDone(const StepPlace& at) override { done_ = at.step; }

    const StepPlace& Place() const { return place_; }
    const RunWindows& Windows() const { return windows_; }
    std::int64_t Done() const { return done_; }

private:
    SweepRecord& record_;
    ResultsFilePort& file_;
    RunDesk& desk_;
    ShotRows rows_;
    StepPlace place_;
    RunWindows windows_;
    std::int64_t done_ = 0;
};

// What differs between a sweep and a characterisation at the run's end.
class RunBody {
public:
    virtual ~RunBody() = default;
    // The steps; how they ended when no exception did.
    virtual RunOutcome Run() = 0;
    // An exception ended the run.
    virtual void Failed(RunEndKind) {}
    // Where a failure that is no bench fault found the run.
    virtual StepPlace FailedAt(const StepPlace& place) const = 0;
    // The record's steps (and plan) as the run ends.
    virtual void Close(RunRecord& record) const = 0;
};

// The sweep record's run from StartRun to EndRun with the results file listening, the run's
// record saved at its start and end.
class Books {
public:
    // `sweep`: its Write point, as the run ends, is where the register-write window was found.
    Books(BenchPorts bench, const RunBooks& books, RunRecord first, const SweepState& sweep)
        : bench_(bench), books_(books), keeper_(books.record, books.file, books.desk), record_(std::move(first)),
          sweep_(sweep) {
        books_.record.AddListener(books_.file);
        books_.record.StartRun(books_.file.Path(), books_.file.Problem());
        record_.started = bench_.clock.LocalTimeText();
        Save();
    }
    ~Books() {
        books_.record.EndRun();
        books_.record.RemoveListener(books_.file);
    }
    Books(const Books&) = delete;
    Books& operator=(const Books&) = delete;

    CaptureRunPorts Ports() { return {bench_.panel, bench_.screen, bench_.clock, bench_.intake, bench_.spreadsheet, keeper_}; }
    const Bookkeeper& Keeper() const { return keeper_; }
    RunRecord& Record() { return record_; }

    // The one end: every way out recorded, saved and told; a failure then goes on.
    void Run(RunBody& body) {
        try {
            End(body, body.Run());
        } catch (const SweepStopped& stopped) {
            body.Failed(RunEndKind::Stopped);
            End(body, {RunEndKind::Stopped, stopped.Place(), std::nullopt, {}, {}});
            throw;
        } catch (const SweepFailure& failure) {
            body.Failed(RunEndKind::Fault);
            End(body, {RunEndKind::Fault, failure.Fault().at, failure.Fault(), {}, {}});
            throw;
        } catch (const std::exception& e) {
            body.Failed(RunEndKind::Fault);
            End(body, {RunEndKind::Fault, body.FailedAt(keeper_.Place()), std::nullopt, e.what(), {}});
            throw;
        }
    }

private:
    std::optional<FoundWindow> Found(WindowHandle window, ScreenPoint point) {
        if (!window) return std::nullopt;
        return FoundWindow{bench_.screen.TitleOf(window), point};
    }

    void Save() {
        books_.record.SetRunRecord(record_);
        if (books_.recordPath.empty()) return;
        try {
            rtl::WriteWholeFile(books_.recordPath, RunRecordJson(record_));
        } catch (const rtl::FileError& e) {
            books_.desk.RecordNotSaved(e.what());
        }
    }

    void End(const RunBody& body, RunOutcome outcome) {
        body.Close(record_);
        record_.ended = bench_.clock.LocalTimeText();
        record_.end = outcome.how;
        const bool stoppedThere = outcome.how == RunEndKind::Stopped || outcome.how == RunEndKind::Fault;
        record_.endStep = stoppedThere ? outcome.at.step : 0;
        record_.message = outcome.how != RunEndKind::Fault ? std::string()
                          : outcome.fault                  ? books_.desk.FaultMessage(*outcome.fault)
                                                           : outcome.what;
        record_.panel = Found(keeper_.Windows().panel, sweep_.writePoint);
        record_.capture = Found(keeper_.Windows().captureTarget, kCapturePoint);
        if (record_.characterise) outcome.plan = record_.characterise;
        Save();
        books_.desk.Ended(outcome);
    }

    BenchPorts bench_;
    const RunBooks& books_;
    Bookkeeper keeper_;
    RunRecord record_;
    const SweepState& sweep_;
};

RunRecord FirstRecord(const RunSettings& settings, std::int32_t maxExposure, std::int32_t parts, ShotMode mode) {
    RunRecord r;
    r.version = settings.version;
    r.maxExposure = maxExposure;
    r.parts = parts;
    r.shotMode = mode;
    r.timings = settings.timings;
    r.workbook = settings.workbook;
    r.bench = settings.bench;
    return r;
}

}  // namespace

void RunSweepWithBooks(SweepState& sweep, const WriteList& list, BenchPorts bench, const RunBooks& books,
                       const RunSettings& settings) {
    RunRecord first = FirstRecord(settings, sweep.maxExposure, sweep.divisionCount, sweep.shotMode);
    first.stepsPlanned = std::max<std::int64_t>(sweep.divisionCount, 0);
    Books run(bench, books, std::move(first), sweep);

    class Sweep final : public RunBody {
    public:
        Sweep(SweepState& sweep, const WriteList& list, Books& run, const RunTimings& timings)
            : sweep_(sweep), list_(list), run_(run), timings_(timings) {}
        RunOutcome Run() override {
            const RunEnd end = RunCapture(sweep_, list_, run_.Ports(), timings_);
            if (!end.panelFound) return {RunEndKind::NoPanel, {0, 0}, std::nullopt, {}, {}};
            return {RunEndKind::Finished, end.done, std::nullopt, {}, {}};
        }
        // A sweep's steps are known from its start, even before its first step is under way.
        StepPlace FailedAt(const StepPlace& place) const override { return {place.step, run_.Record().stepsPlanned}; }
        void Close(RunRecord& record) const override { record.stepsDone = run_.Keeper().Done(); }

    private:
        SweepState& sweep_;
        const WriteList& list_;
        Books& run_;
        const RunTimings& timings_;
    } body(sweep, list, run, settings.timings);
    run.Run(body);
}

namespace {

// What the record says of the stacks as the run ends: the figures' file, or why there is none.
std::string StacksNote(const CharacterisePlan& plan, const CharacteriseSession& session, StackFiguresPort* figures) {
    const std::int64_t frames = plan.options.stackFrames;
    if (frames <= 0) return {};
    if (!plan.options.darkFrames) return "no stacks: they need the dark frames";
    if (plan.darkSkipped) return "no stacks: the dark frames were not taken";
    if (plan.darkStackLit) return "no figures: a frame of the dark stack was lit";
    if (plan.darkStackFrames < frames || plan.litStackFrames < frames)
        return "no figures: the run ended with " + std::to_string(plan.darkStackFrames) + " dark and " +
               std::to_string(plan.litStackFrames) + " lit frames of " + std::to_string(frames) + " each";
    if (!figures) return "no figures: nowhere to write them";
    try {
        return figures->Whole(session.DarkStack(), session.LitStack());
    } catch (const std::exception& e) {
        return std::string("no figures: ") + e.what();
    }
}

}  // namespace

CharacterisePlan RunCharacteriseWithBooks(SweepState& sweep, const CharacteriseOptions& options, BenchPorts bench,
                                          CharacteriseBoxes& boxes, const RunBooks& books, const RunSettings& settings,
                                          StackFiguresPort* figures) {
    CharacterisePlan plan;
    plan.options = options;
    // Whatever the shot mode of the set-up, the characterisation takes its pairs in bursts.
    RunRecord first = FirstRecord(settings, options.maxLine, options.points, ShotMode::BurstOfTwo);
    first.characterise = plan;
    Books run(bench, books, std::move(first), sweep);
    CharacteriseSession session(sweep, run.Ports(), settings.timings, boxes, plan);

    class Characterise final : public RunBody {
    public:
        Characterise(CharacteriseSession& session, CharacterisePlan& plan, StackFiguresPort* figures)
            : session_(session), plan_(plan), figures_(figures) {}
        RunOutcome Run() override {
            if (!session_.Open()) return {RunEndKind::NoPanel, {0, 0}, std::nullopt, {}, {}};
            RunCharacterisation(session_, plan_);
            return {plan_.end == CharacteriseEnd::Cancelled ? RunEndKind::Cancelled : RunEndKind::Finished,
                    {session_.Steps(), session_.Steps()}, std::nullopt, {}, {}};
        }
        void Failed(RunEndKind how) override {
            plan_.end = how == RunEndKind::Stopped ? CharacteriseEnd::Stopped : CharacteriseEnd::Fault;
        }
        StepPlace FailedAt(const StepPlace& place) const override { return place; }
        void Close(RunRecord& record) const override {
            const std::int64_t stacks = plan_.stackLine ? 2 * static_cast<std::int64_t>(plan_.options.stackFrames) : 0;
            record.stepsPlanned = static_cast<std::int64_t>(plan_.rangeShots) + static_cast<std::int64_t>(plan_.darkLines.size()) +
                                  stacks + static_cast<std::int64_t>(plan_.sweepLines.size());
            record.stepsDone = session_.Done();
            plan_.spatial = StacksNote(plan_, session_, figures_);
            record.characterise = plan_;
        }

    private:
        CharacteriseSession& session_;
        CharacterisePlan& plan_;
        StackFiguresPort* figures_;
    } body(session, plan, figures);
    run.Run(body);
    return plan;
}

}  // namespace veltrane
