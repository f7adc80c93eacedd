#include "app/CaptureRunner.h"

#include <optional>

#include "analysis/BurstPair.h"
#include "capture/BoundIntake.h"
#include "capture/CaptureRun.h"
#include "desktop/ControlPanelLink.h"
#include "desktop/ResultsFileWriter.h"
#include "desktop/RunClock.h"
#include "desktop/SpreadsheetAutomation.h"
#include "desktop/Win32CaptureFolder.h"
#include "rtl/Errors.h"
#include "winui/ScopeExit.h"

namespace veltrane {

namespace {

std::string BareName(const std::string& path) {
    const auto at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Feeds the status line and the sweep record from the run.
class DesktopObserver final : public RunObserver {
public:
    DesktopObserver(RunStatusView& status, SweepRecord& record, ResultsFileWriter& file)
        : status_(status), record_(record), file_(file) {}

    void Progress(const RunPosition& at) override {
        progress_ = ProgressText(at);
        Show();
    }
    void Note(const std::string& text) override {
        note_ = text;
        Show();
    }
    // The run has come to its end (all rows done, or no register-write window to drive).
    void Ended() {
        progress_ = "Sweep ended";
        Show();
    }
    void Shot(const ShotRecord& shot) override {
        const ShotCapture& c = shot.capture;
        ResultRow row = c.measures ? MeasuredRow(shot.step, shot.exposureLine, shot.shot, c.path, *c.measures, shot.time)
                                   : MissingRow(shot.step, shot.exposureLine, shot.shot, shot.time);
        if (!c.measures) row.file = BareName(c.path);
        if (shot.shot == 1) first_ = shot;
        if (shot.shot == 2 && c.measures && first_ && first_->step == shot.step && first_->capture.measures)
            row.temporalVariance = PairVariance(first_->capture, c);
        const bool wasSaving = file_.Problem().empty();
        record_.Add(std::move(row));
        if (wasSaving && !file_.Problem().empty()) {
            record_.SavingFailed(file_.Problem());
            Show();
        }
    }

private:
    std::optional<double> PairVariance(const ShotCapture& a, const ShotCapture& b) {
        if (a.measures->Width() != b.measures->Width() || a.measures->Height() != b.measures->Height()) {
            Note("the two shots differ in size; no temporal variance");
            return std::nullopt;
        }
        try {
            const BurstPair pair = ReadBurstPair(a.path, b.path);
            if (pair.stats.Count() == 0) return std::nullopt;
            return pair.stats.TemporalVariance();
        } catch (const rtl::Exception& e) {
            Note(std::string("no temporal variance: ") + e.what());
            return std::nullopt;
        }
    }
    void Show() {
        std::string text = progress_;
        if (!note_.empty()) text += "   " + note_;
        if (!record_.SavingProblem().empty()) text += "   Not saving results: " + record_.SavingProblem();
        status_.ShowStatus(text);
    }

    RunStatusView& status_;
    SweepRecord& record_;
    ResultsFileWriter& file_;
    std::string progress_, note_;
    std::optional<ShotRecord> first_;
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

}  // namespace

void RunCaptureOnDesktop(SweepState& sweep, const WriteList& list, const DesktopRunTargets& targets) {
    ResultsFileWriter file;
    // Without a shot mode nothing is captured, so there is nothing to save.
    const bool capturing = sweep.shotMode == ShotMode::SingleShot || sweep.shotMode == ShotMode::BurstOfTwo;
    if (capturing) file.Create(Stamp());
    // The file follows the record for this run; the record's run ends on every way out.
    targets.record.AddListener(file);
    const winui::ScopeExit recorded([&] {
        targets.record.EndRun();
        targets.record.RemoveListener(file);
    });
    targets.record.StartRun(file.Path(), file.Problem());

    ControlPanelLink panel;
    RunClock clock(targets.owner, targets.stopAsked);
    Win32CaptureFolder folder;
    BoundIntake intake(folder, targets.view, clock);
    SpreadsheetAutomation automation;
    WorkbookSpreadsheet spreadsheet(automation, targets.workbook);
    DesktopObserver observer(targets.status, targets.record, file);
    RunCapture(sweep, list, {panel, clock, intake, spreadsheet, observer});
    observer.Ended();
}

}  // namespace veltrane
