#pragma once
// The main window "Veltrane": data entry, the commands, the write list mirrored into two list
// boxes kept under the data-entry group, the last captured picture and its mean, and the menu.
#include "results/SweepRecord.h"
#include "app/CaptureRunner.h"
#include "capture/BoundIntake.h"
#include "desktop/ImageBoxCanvas.h"
#include "planning/WriteList.h"
#include "sweep/SweepState.h"
#include "winui/BitmapButton.h"
#include "winui/Edit.h"
#include "winui/Form.h"
#include "winui/GroupBox.h"
#include "winui/ImageBox.h"
#include "winui/Label.h"
#include "winui/ListBox.h"

namespace veltrane {

class BenchWindow;
class CharacteriseWindow;
class ExposureDetailWindow;
class HelpWindow;
class ResultsWindow;
class TimingWindow;
class WorkbookWriter;

class MainWindow final : public winui::Form {
public:
    enum MenuId : UINT {
        kSingleShotItem = 104,
        kBurstItem = 105,
        kWorkbookItem = 106,
        kTimingItem = 107,
        kDetailItem = 110,
        kHelpItem = 111,
        kResultsItem = 112,
        kCharacteriseItem = 113,
        kBenchItem = 114
    };

    // Builds the window hidden with its fields empty, then shows the start-up message.
    MainWindow(SweepState& sweep, WriteList& writes);
    // The detail and help windows, created after this one.
    void Attach(ExposureDetailWindow& detail, HelpWindow& help);
    // The record each run feeds (owned by the application object).
    void UseSweepRecord(SweepRecord& record) { record_ = &record; }
    // The Results window and the workbook writer, made after this window.
    void AttachResults(ResultsWindow& results, WorkbookWriter& workbook);
    // The "Timing…" dialog, made after this window.
    void AttachTiming(TimingWindow& timing);
    // The "Characterise…" dialog, made after this window.
    void AttachCharacterise(CharacteriseWindow& characterise) { characterise_ = &characterise; }
    // The "Bench…" dialog, made after this window.
    void AttachBench(BenchWindow& bench) { bench_ = &bench; }
    // The writer a run hands its spreadsheet session to, when the operator has asked for the
    // workbook ("Write results to workbook"); null otherwise.
    WorkbookWriter* WorkbookForRun() const;

    // Stacked in this order within their parents (later ones above earlier ones).
    winui::ListBox registerList;  // the write list's register column, never seen
    winui::ListBox valueList;     // its value column
    winui::GroupBox entryGroup;
    winui::Label maxExposureCaption;
    winui::Edit maxExposureEdit;
    winui::Label partsCaption;
    winui::Edit partsEdit;
    winui::Label writePointCaption;
    winui::Label writePointLabel;
    winui::GroupBox commandGroup;
    winui::BitmapButton setupButton;
    winui::BitmapButton startButton;
    winui::BitmapButton clearButton;
    winui::ImageBox capturePicture;
    winui::Label meanLabel;
    winui::Label statusLabel;  // the run's progress and what went wrong, under the picture
    ImageBoxView captureView;  // where a run's intake shows each capture and its mean

    void OnStart();
    void OnSetup();
    void OnClear();
    void OnSingleShot();
    void OnBurst();
    void OnShowDetail();
    void OnShowHelp();
    void OnShowResults();
    void OnWorkbookOption();
    void OnTiming();
    // "Characterise…" (Ctrl+K): the dialog, once a set-up has given the Write point.
    void OnCharacterise();
    // The characterisation the dialog asked for; at its end the report beside the results file
    // and the Results window on the run.
    void RunCharacterise(const CharacteriseOptions& options, const BenchFacts& bench);
    // 設定 > "Bench…": the bench's facts every run records.
    void OnBench();

    // The status line's text.
    void ShowStatus(const std::string& text);
    // A set-up's warning on the status line; empty takes back an earlier set-up's warning.
    void ShowSetupWarning(const std::string& text);

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void BuildMenu();
    // Runs `run` as the one run at a time: a close asked meanwhile stops it, then closes.
    template <class Run>
    void AsTheRun(Run&& run);
    void ChooseShotMode(ShotMode mode);
    // Brings the two list boxes level with the write list.
    void MirrorWriteList();
    LRESULT AnswerProbe(WPARAM query);

    SweepState& sweep_;
    WriteList& writes_;
    ExposureDetailWindow* detail_ = nullptr;
    HelpWindow* help_ = nullptr;
    ResultsWindow* results_ = nullptr;
    WorkbookWriter* workbook_ = nullptr;
    TimingWindow* timing_ = nullptr;
    CharacteriseWindow* characterise_ = nullptr;
    BenchWindow* bench_ = nullptr;
    UINT probeMessage_ = 0;
    SweepRecord ownRecord_;  // until the application hands over its own
    SweepRecord* record_ = &ownRecord_;
    // A run pumps messages while it waits: a second "Start" must not begin another run, and a
    // close request stops the run instead of destroying the window under it, then closes the
    // program once the run has ended.
    bool running_ = false;
    bool stopAsked_ = false;
    bool closeAsked_ = false;
    bool setupWarned_ = false;  // the status line holds a set-up's warning
};

}  // namespace veltrane
