#include "app/CaptureRunner.h"

#include <filesystem>

#include "analysis/Spatial.h"
#include "analysis/SpatialFile.h"
#include "capture/BenchRun.h"
#include "capture/BoundIntake.h"
#include "results/RecordTable.h"
#include "capture/SweepFailure.h"
#include "capture/SweepStopped.h"
#include "desktop/ControlPanelLink.h"
#include "desktop/DesktopWindows.h"
#include "desktop/ResultsFileWriter.h"
#include "desktop/RunPump.h"
#include "desktop/SettingsFile.h"
#include "desktop/SpreadsheetAutomation.h"
#include "desktop/Win32CaptureFolder.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "rtl/WholeFile.h"
#include "texts/Catalogue.h"
#include "texts/RunTexts.h"
#include "winui/Application.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

// The status line under the main window's picture, and the words the core's bookkeeping needs.
class DesktopDesk final : public RunDesk {
public:
    DesktopDesk(winui::Label& status, const SweepRecord& record) : status_(status), record_(record) {}

    void Progress(const RunPosition& at) override {
        progress_ = texts::ProgressText(at);
        place_ = {at.step, at.steps};
        Show();
    }
    void Note(const StepPlace& at, const std::vector<ShotProblem>& problems) override { Note(texts::StepNoteText(at, problems)); }
    void Note(const std::string& text) {
        note_ = text;
        Show();
    }
    void ShotsDiffer() override { Note(texts::Say(texts::Txt::ShotsDiffer)); }
    void SavingFailed() override { Show(); }
    void RecordNotSaved(const std::string& problem) override { Note(texts::Say(texts::Txt::RecordNotSaved, {problem})); }
    // The record keeps the English words whatever the operator's language.
    std::string FaultMessage(const RunFault& fault) override { return texts::FaultWhatText(fault, texts::Language::English); }
    // The status line's last words say how the run ended.
    void Ended(const RunOutcome& outcome) override {
        progress_.clear();
        end_ = EndText(outcome);
        Show();
    }

    const StepPlace& Place() const { return place_; }

private:
    static std::string EndText(const RunOutcome& o) {
        switch (o.how) {
        case RunEndKind::NoPanel: return texts::NoPanelText();
        case RunEndKind::Stopped: return texts::StoppedText(o.at);
        case RunEndKind::Fault:
            // The error box says the same as the status line.
            return o.fault ? texts::FaultText(*o.fault)
                           : texts::Say(texts::Txt::SweepFault, {std::to_string(o.at.step), std::to_string(o.at.steps), o.what});
        case RunEndKind::Finished:
        case RunEndKind::Cancelled: return o.plan ? CharacteriseEndText(*o.plan, o.at.step) : texts::FinishedText(o.at);
        case RunEndKind::Running: break;
        }
        return {};
    }

    static std::string CharacteriseEndText(const CharacterisePlan& plan, std::int64_t steps) {
        std::string text;
        switch (plan.end) {
        case CharacteriseEnd::Finished: text = texts::Say(texts::Txt::CharacteriseFinished, {std::to_string(steps)}); break;
        case CharacteriseEnd::Cancelled: text = texts::Say(texts::Txt::CharacteriseCancelled, {std::to_string(steps)}); break;
        case CharacteriseEnd::NoRange: return texts::Say(texts::Txt::CharacteriseNoRange);
        default: break;
        }
        if (plan.range == RangeFinder::Outcome::NotSaturated)
            text += "; " + texts::Say(texts::Txt::CharacteriseNotSaturated, {std::to_string(plan.onset)});
        if (plan.darkSkipped) text += "; " + texts::Say(texts::Txt::CharacteriseNoDark);
        return text;
    }

    void Show() {
        std::string text = progress_;
        auto add = [&](const std::string& part) {
            if (!part.empty()) text += (text.empty() ? "" : "   ") + part;
        };
        add(note_);
        if (!record_.SavingProblem().empty()) add(texts::Say(texts::Txt::NotSavingResults, {record_.SavingProblem()}));
        add(end_);
        status_.SetText(text);
    }

    winui::Label& status_;
    const SweepRecord& record_;
    std::string progress_, note_, end_;
    StepPlace place_;
};

// The run's spreadsheet session with the workbook writer attached for as long as it lives; the
// attachment goes before the session it writes through.
class AttachedSession final : public SpreadsheetSession {
public:
    AttachedSession(std::unique_ptr<SpreadsheetSession> session, WorkbookWriter& writer)
        : session_(std::move(session)), attachment_(writer, *session_) {}
    void PutRow(std::int32_t row, const SheetRow& cells) override { session_->PutRow(row, cells); }

private:
    std::unique_ptr<SpreadsheetSession> session_;
    WorkbookWriter::Attachment attachment_;
};

class WorkbookSpreadsheet final : public SpreadsheetPort {
public:
    WorkbookSpreadsheet(SpreadsheetPort& spreadsheet, WorkbookWriter* writer) : spreadsheet_(spreadsheet), writer_(writer) {}
    std::unique_ptr<SpreadsheetSession> StartSpreadsheet() override {
        auto session = spreadsheet_.StartSpreadsheet();
        if (!writer_) return session;
        return std::make_unique<AttachedSession>(std::move(session), *writer_);
    }

private:
    SpreadsheetPort& spreadsheet_;
    WorkbookWriter* writer_;
};

std::string Stamp() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

// The characterisation's boxes as standard message boxes with OK and Cancel. A close asked
// while a box was up stops the run once it is answered.
class DesktopBoxes final : public CharacteriseBoxes {
public:
    DesktopBoxes(HWND owner, const bool& stopAsked, const DesktopDesk& desk) : owner_(owner), stopAsked_(stopAsked), desk_(desk) {}
    bool Ask(CharacteriseBox box) override {
        const texts::Txt text = box == CharacteriseBox::CapOn       ? texts::Txt::BoxCapOn
                                : box == CharacteriseBox::CapOnAgain ? texts::Txt::BoxCapOnAgain
                                                                     : texts::Txt::BoxCapOff;
        const int answer = ::MessageBoxW(owner_, winui::Widen(texts::Say(text)).c_str(), winui::ApplicationTitleW().c_str(), MB_OKCANCEL);
        if (stopAsked_) throw SweepStopped(desk_.Place().step, desk_.Place().steps);
        return answer == IDOK;
    }

private:
    HWND owner_;
    const bool& stopAsked_;
    const DesktopDesk& desk_;
};

// The bench as the desktop gives it to a run, in the order its parts depend on one another, and
// the books the core keeps for the run.
struct DesktopBench {
    DesktopBench(const DesktopRunTargets& targets, const TimingSettings& settings, const BenchFacts& facts, ResultsFileWriter& file)
        : pump(targets.owner, targets.stopAsked),
          intake(folder, targets.view, pump),
          spreadsheet(automation, targets.workbook),
          desk(targets.status, targets.record),
          books{targets.record, file, file.Path().empty() ? std::filesystem::path() : RecordFileFor(winui::Widen(file.Path())), desk},
          run{VELTRANE_VERSION, settings.timings, targets.workbook != nullptr, facts} {
        intake.SetWaitAfterClick(settings.timings.afterCaptureMs);
        desk.Note(texts::IgnoredTimingsText(settings.ignoredKeys));
    }
    BenchPorts Ports() { return {panel, screen, pump, intake, spreadsheet}; }

    ControlPanelLink panel;
    DesktopWindows screen;
    RunPump pump;
    Win32CaptureFolder folder;
    BoundIntake intake;
    SpreadsheetAutomation automation;
    WorkbookSpreadsheet spreadsheet;
    DesktopDesk desk;
    RunBooks books;
    RunSettings run;
};

// The stacks' figures, once both stacks are whole, beside the results file (none without one).
class StacksBesideResults final : public StackFiguresPort {
public:
    explicit StacksBesideResults(const std::string& resultsPath) : results_(resultsPath) {}
    std::string Whole(const FrameStack& dark, const FrameStack& lit) override {
        if (results_.empty()) return "no figures: the run has no results file";
        const std::filesystem::path results = winui::Widen(results_);
        try {
            WriteSpatialBeside(results, AnalyseStacks(dark, lit));
        } catch (const std::exception& e) {
            return std::string("no figures: ") + e.what();
        }
        return rtl::PathText(SpatialFileFor(results).filename());
    }

private:
    std::string results_;
};

}  // namespace

CharacterisePlan RunCharacteriseOnDesktop(SweepState& sweep, const CharacteriseOptions& options, const BenchFacts& facts,
                                          const DesktopRunTargets& targets) {
    const TimingSettings settings = LoadTimingSettings();
    ResultsFileWriter file;
    file.Create(Stamp());
    DesktopBench bench(targets, settings, facts, file);
    DesktopBoxes boxes(targets.owner, targets.stopAsked, bench.desk);
    StacksBesideResults figures(file.Path());
    try {
        return RunCharacteriseWithBooks(sweep, options, bench.Ports(), boxes, bench.books, bench.run, &figures);
    } catch (const SweepFailure& failure) {
        throw rtl::Exception(texts::FaultText(failure.Fault()));
    }
}

void RunCaptureOnDesktop(SweepState& sweep, const WriteList& list, const DesktopRunTargets& targets) {
    const TimingSettings settings = LoadTimingSettings();
    ResultsFileWriter file;
    // Without a shot mode nothing is captured, so there is nothing to save.
    const bool capturing = sweep.shotMode == ShotMode::SingleShot || sweep.shotMode == ShotMode::BurstOfTwo;
    if (capturing) file.Create(Stamp());
    DesktopBench bench(targets, settings, LoadBenchSettings(), file);
    try {
        RunSweepWithBooks(sweep, list, bench.Ports(), bench.books, bench.run);
    } catch (const SweepFailure& failure) {
        // The error box says the same as the status line.
        throw rtl::Exception(texts::FaultText(failure.Fault()));
    }
}

}  // namespace veltrane
