#pragma once
// A run from its record's first version to its end, the same for a sweep ("Start") and a
// characterisation: the shots become rows of the sweep record, the run's record is saved beside
// the results file at the start and again at the end, and every way a run ends (finished, no
// register-write window, a box cancelled, stopped, a bench fault, any other failure) goes
// through one end. The desktop gives the ports, the results file and the words (RunDesk).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureRun.h"
#include "capture/CharacteriseSession.h"
#include "results/RunRecord.h"
#include "results/SweepRecord.h"

namespace veltrane {

// The results file the rows go to: it listens to the sweep record while the run lasts.
class ResultsFilePort : public SweepRecord::Listener {
public:
    // Empty when no file was made.
    virtual const std::string& Path() const = 0;
    // Why nothing is (or no longer is) being saved; empty while all is well.
    virtual const std::string& Problem() const = 0;
};

// How a run ended, for the status line.
struct RunOutcome {
    RunEndKind how = RunEndKind::Finished;
    // Stopped and Fault: where the run stood. Finished and Cancelled: steps done of planned.
    StepPlace at{0, 0};
    std::optional<RunFault> fault;  // a bench fault (SweepFailure)
    std::string what;               // any other failure's text
    std::optional<CharacterisePlan> plan;  // a characterisation's plan as it ended
};

// The desktop's side of the bookkeeping: the status line and the words the core has not.
class RunDesk {
public:
    virtual ~RunDesk() = default;
    virtual void Progress(const RunPosition&) = 0;
    virtual void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) = 0;
    // Shot 2 and the shot 1 of its step were both read but differ in size.
    virtual void ShotsDiffer() = 0;
    // The results file stopped taking rows (the sweep record's SavingProblem says why).
    virtual void SavingFailed() = 0;
    // The run's record could not be saved beside the results file.
    virtual void RecordNotSaved(const std::string& problem) = 0;
    // A bench fault as the record keeps it: in English whatever the operator's language.
    virtual std::string FaultMessage(const RunFault& fault) = 0;
    // The run has come to its end, its record saved.
    virtual void Ended(const RunOutcome& outcome) = 0;
};

// The bench as a run uses it (the run's observer is the bookkeeping's own).
struct BenchPorts {
    ControlPanelPort& panel;
    ScreenPort& screen;
    Clock& clock;
    StepIntakePort& intake;
    SpreadsheetPort& spreadsheet;
};

// Who keeps a run's books and where they go.
struct RunBooks {
    SweepRecord& record;
    ResultsFilePort& file;          // made (or not) by the caller before the run
    std::filesystem::path recordPath;  // the run's record beside the results file; empty: not saved
    RunDesk& desk;
};

// What the run's record says of the program and its settings.
struct RunSettings {
    std::string version;
    RunTimings timings;
    bool workbook = false;  // the rows also go into the run's worksheet
    BenchFacts bench;       // the record's "bench" object; none given: no object
};

// A sweep: RunCapture with its books kept. A failure escapes once the end is recorded:
// SweepStopped, SweepFailure and the platform's failures as RunCapture raises them.
void RunSweepWithBooks(SweepState& sweep, const WriteList& list, BenchPorts bench, const RunBooks& books,
                       const RunSettings& settings);

// What becomes of a characterisation's two stacks once both are whole. Their figures are the
// analysis', which the run cannot reach, so the caller gives this.
class StackFiguresPort {
public:
    virtual ~StackFiguresPort() = default;
    // Both stacks hold all their frames, the run is at its end (however it ended): writes their
    // figures and gives what the run's record says of them (the file written, or why not).
    virtual std::string Whole(const FrameStack& dark, const FrameStack& lit) = 0;
};

// A characterisation: RunCharacterisation through a CharacteriseSession with its books kept.
// Ends as RunSweepWithBooks does; a Cancel on a box is an end, not a failure. Gives the plan as
// it ended. With `figures`, whole stacks go to it before the record's last version.
CharacterisePlan RunCharacteriseWithBooks(SweepState& sweep, const CharacteriseOptions& options, BenchPorts bench,
                                          CharacteriseBoxes& boxes, const RunBooks& books, const RunSettings& settings,
                                          StackFiguresPort* figures = nullptr);

}  // namespace veltrane
