#include "app/MainWindow.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "app/BenchWindow.h"
#include "app/CharacteriseWindow.h"
#include "app/ExposureDetailWindow.h"
#include "app/HelpWindow.h"
#include "app/ResultsWindow.h"
#include "app/TimingWindow.h"
#include "app/TestProbe.h"
#include "app/resource.h"
#include "app/CaptureRunner.h"
#include "capture/CaptureRun.h"
#include "capture/SweepStopped.h"
#include "desktop/RunPump.h"
#include "planning/SetupCommand.h"
#include "results/RecordTable.h"
#include "rtl/Errors.h"
#include "texts/Catalogue.h"
#include "texts/RunTexts.h"
#include "winui/Application.h"
#include "winui/Menu.h"
#include "rtl/ScopeExit.h"
#include "winui/Strings.h"

namespace veltrane {

namespace {

using winui::FontKind;

constexpr const char* kStartupMessage = "請先設定拍攝次數";
// Operators know the mean label by this text until the first mean replaces it.
constexpr const char* kMeanLabelInitialText = "Label5";

// The set-up command's view of this window and of the platform.
class WindowSetupPorts final : public SetupPorts {
public:
    explicit WindowSetupPorts(MainWindow& window) : window_(window) {}
    std::string MaxExposureText() override { return window_.maxExposureEdit.Text(); }
    std::string PartsText() override { return window_.partsEdit.Text(); }
    ScreenPoint CursorPos() override {
        POINT p{};
        ::GetCursorPos(&p);  // result not examined: the point stays (0, 0) if it fails
        return {p.x, p.y};
    }
    WindowHandle WindowAt(ScreenPoint p) override {
        point_ = p;
        target_ = ::WindowFromPoint(POINT{p.x, p.y});
        return reinterpret_cast<WindowHandle>(target_);
    }
    void ShowWritePoint(const std::string& text) override {
        window_.writePointLabel.SetText(text);
        window_.ShowSetupWarning(InControlPanel(target_) ? std::string() : texts::WritePointOutsideText(point_));
    }
    void ShowPlainMessage(const std::string& text) override { winui::ShowPlainMessage(text); }
    // The message loop ends with this status once the handler has returned.
    void EndProgram(int status) override { ::PostQuitMessage(status); }

private:
    static bool InControlPanel(HWND w) {
        const HWND panel = ::FindWindowA(nullptr, kPanelName);
        return w && panel && ::GetAncestor(w, GA_ROOT) == panel;
    }

    MainWindow& window_;
    ScreenPoint point_;
    HWND target_ = nullptr;
};

}  // namespace

MainWindow::MainWindow(SweepState& sweep, WriteList& writes)
    : Form(L"Veltrane", {539, 351, 650, 413}, CloseAction::Quit),
      registerList(*this, nullptr, {8, 8, 57, 65}, FontKind::Regular),
      valueList(*this, nullptr, {64, 8, 41, 57}, FontKind::Regular),
      entryGroup(*this, nullptr, "建立資料", {8, 0, 105, 161}, FontKind::Bold),
      maxExposureCaption(*this, &entryGroup, "Max E.L", 8, 24, FontKind::Bold),
      maxExposureEdit(*this, &entryGroup, {8, 40, 73, 21}, FontKind::Bold),
      partsCaption(*this, &entryGroup, "等份.", 8, 72, FontKind::Bold),
      partsEdit(*this, &entryGroup, {8, 88, 73, 21}, FontKind::Bold),
      writePointCaption(*this, &entryGroup, "\"Write\"座標.", 8, 120, FontKind::Bold),
      writePointLabel(*this, &entryGroup, "", 16, 136, FontKind::Bold),
      commandGroup(*this, nullptr, "處理資料", {120, 0, 113, 161}, FontKind::Bold),
      setupButton(*this, &commandGroup, "設定", {16, 24, 81, 33}, FontKind::Bold, IDB_SETUP),
      startButton(*this, &commandGroup, "Start", {16, 72, 81, 33}, FontKind::Bold, IDB_START),
      clearButton(*this, &commandGroup, "Clear", {16, 120, 81, 33}, FontKind::Bold, IDB_CLEAR),
      capturePicture(*this, nullptr, {256, 8, 321, 281}),
      meanLabel(*this, nullptr, kMeanLabelInitialText, 64, 208, FontKind::Regular),
      statusLabel(*this, nullptr, "", 8, 296, FontKind::Regular),
      captureView(capturePicture, meanLabel),
      sweep_(sweep),
      writes_(writes) {
    BuildMenu();
    SetTabOrder({&registerList, &valueList, &maxExposureEdit, &partsEdit, &setupButton, &startButton, &clearButton});
    OnClick(startButton, [this] { OnStart(); });
    OnClick(setupButton, [this] { OnSetup(); });
    OnClick(clearButton, [this] { OnClear(); });
    if (const char* probe = std::getenv(probe::kTestProbeVariable); probe && std::string(probe) == "1")
        probeMessage_ = ::RegisterWindowMessageW(probe::kTestProbeMessage);
    winui::ShowPlainMessage(kStartupMessage);
}

void MainWindow::Attach(ExposureDetailWindow& detail, HelpWindow& help) {
    detail_ = &detail;
    help_ = &help;
}

void MainWindow::AttachResults(ResultsWindow& results, WorkbookWriter& workbook) {
    results_ = &results;
    workbook_ = &workbook;
}

void MainWindow::AttachTiming(TimingWindow& timing) { timing_ = &timing; }

WorkbookWriter* MainWindow::WorkbookForRun() const {
    return MenuBar().Checked(kWorkbookItem) ? workbook_ : nullptr;
}

void MainWindow::BuildMenu() {
    winui::Menu shots = winui::Menu::Popup();
    shots.AddItem(kSingleShotItem, "單拍");
    shots.AddItem(kBurstItem, "連拍兩次");
    winui::Menu settings = winui::Menu::Popup();
    settings.AddSubmenu(std::move(shots), "拍攝次數");
    settings.AddItem(kWorkbookItem, texts::Say(texts::Txt::MenuWorkbook));
    settings.AddItem(kTimingItem, texts::Say(texts::Txt::MenuTiming));
    settings.AddItem(kBenchItem, texts::Say(texts::Txt::MenuBench));
    winui::Menu bar = winui::Menu::Bar();
    bar.AddSubmenu(std::move(settings), "設定");
    bar.AddItem(kDetailItem, "E.L_Detail");
    bar.AddItem(kHelpItem, "Help");
    bar.AddItem(kResultsItem, texts::Say(texts::Txt::MenuResults));
    bar.AddItem(kCharacteriseItem, texts::Say(texts::Txt::MenuCharacterise));
    SetMenuBar(std::move(bar));
    AddShortcut('K', kCharacteriseItem);
    OnMenu(kCharacteriseItem, [this] { OnCharacterise(); });
    OnMenu(kSingleShotItem, [this] { OnSingleShot(); });
    OnMenu(kBurstItem, [this] { OnBurst(); });
    OnMenu(kDetailItem, [this] { OnShowDetail(); });
    OnMenu(kHelpItem, [this] { OnShowHelp(); });
    OnMenu(kResultsItem, [this] { OnShowResults(); });
    OnMenu(kWorkbookItem, [this] { OnWorkbookOption(); });
    OnMenu(kTimingItem, [this] { OnTiming(); });
    OnMenu(kBenchItem, [this] { OnBench(); });
}

template <class Run>
void MainWindow::AsTheRun(Run&& run) {
    if (running_) return;
    running_ = true;
    stopAsked_ = false;
    closeAsked_ = false;
    setupWarned_ = false;  // the run writes the status line from here on
    const rtl::ScopeExit running([this] {
        running_ = false;
        // Asked to close during the run: the finished rows are saved, so close without a question.
        if (closeAsked_) ::PostMessageW(Handle(), WM_CLOSE, 0, 0);
    });
    try {
        run();
    } catch (const SweepStopped& stopped) {
        if (!closeAsked_) winui::ShowPlainMessage(texts::StoppedText(stopped.Place()));
    }
}

void MainWindow::OnStart() {
    AsTheRun([this] {
        RunCaptureOnDesktop(sweep_, writes_, {Handle(), stopAsked_, captureView, statusLabel, *record_, WorkbookForRun()});
    });
}

void MainWindow::OnCharacterise() {
    if (running_ || !characterise_) return;
    if (!sweep_.writePointSet) {
        winui::ShowPlainMessage(texts::Say(texts::Txt::CharacteriseNoSetup, {"設定"}));
        return;
    }
    characterise_->Open();
}

void MainWindow::RunCharacterise(const CharacteriseOptions& options, const BenchFacts& bench) {
    AsTheRun([&] {
        const CharacterisePlan plan =
            RunCharacteriseOnDesktop(sweep_, options, bench, {Handle(), stopAsked_, captureView, statusLabel, *record_, WorkbookForRun()});
        if (plan.end != CharacteriseEnd::Finished || record_->ResultsPath().empty() || !results_) return;
        const std::string report = ReportPathFor(record_->ResultsPath());
        std::string said;
        try {
            results_->SaveReport(winui::Widen(report));
            said = texts::Say(texts::Txt::CharacteriseReport, {report});
        } catch (const std::exception& e) {
            said = texts::Say(texts::Txt::CharacteriseNoReport, {e.what()});
        }
        statusLabel.SetText(statusLabel.Text() + "   " + said);
        results_->Show();
    });
}

void MainWindow::OnTiming() {
    if (timing_ && !running_) timing_->Open();
}

void MainWindow::OnBench() {
    if (bench_ && !running_) bench_->Open();
}

void MainWindow::OnSetup() {
    WindowSetupPorts ports(*this);
    // The lists follow the model even when set-up fails half-way.
    const rtl::ScopeExit mirror([this] { MirrorWriteList(); });
    try {
        RunSetupCommand(sweep_, writes_, ports);
    } catch (const rtl::EPlanRangeError& e) {
        throw rtl::Exception(texts::PlanRangeText(e));  // the error box in the operator's language
    }
}

void MainWindow::OnClear() {
    writes_.Clear();
    MirrorWriteList();
    if (detail_) detail_->valueList.Clear();
}

void MainWindow::MirrorWriteList() {
    const std::int32_t shown = registerList.Count();
    if (writes_.Count() < shown || valueList.Count() != shown) {
        registerList.Clear();
        valueList.Clear();
    }
    const std::int32_t from = registerList.Count();
    const std::int32_t rows = writes_.Count();
    if (from >= rows) return;
    std::vector<std::wstring> regs;
    std::vector<std::wstring> vals;
    regs.reserve(static_cast<std::size_t>(rows - from));
    vals.reserve(static_cast<std::size_t>(rows - from));
    for (std::int32_t j = from; j < rows; ++j) {
        const PlannedWrite row = writes_.At(j);
        regs.push_back(winui::Widen(row.RegisterText()));
        vals.push_back(winui::Widen(row.ValueText()));
    }
    valueList.AddMany(vals);
    registerList.AddMany(regs);
}

void MainWindow::ChooseShotMode(ShotMode mode) {
    sweep_.shotMode = mode;
    MenuBar().SetChecked(kSingleShotItem, mode == ShotMode::SingleShot);
    MenuBar().SetChecked(kBurstItem, mode == ShotMode::BurstOfTwo);
}

void MainWindow::OnSingleShot() { ChooseShotMode(ShotMode::SingleShot); }

void MainWindow::OnBurst() { ChooseShotMode(ShotMode::BurstOfTwo); }

void MainWindow::OnShowHelp() {
    if (help_) help_->Show();
}

void MainWindow::OnShowResults() {
    if (results_) results_->Show();
}

void MainWindow::OnWorkbookOption() { MenuBar().SetChecked(kWorkbookItem, !MenuBar().Checked(kWorkbookItem)); }

void MainWindow::OnShowDetail() {
    if (detail_) detail_->Show();
}

void MainWindow::ShowStatus(const std::string& text) {
    statusLabel.SetText(text);
    setupWarned_ = false;
}

void MainWindow::ShowSetupWarning(const std::string& text) {
    // A good set-up takes back an earlier one's warning, and leaves any other status as it is.
    if (text.empty() && !setupWarned_) return;
    ShowStatus(text);
    setupWarned_ = !text.empty();
}

LRESULT MainWindow::AnswerProbe(WPARAM query) {
    const SweepState& s = sweep_;
    switch (query) {
    case probe::kShotMode: return static_cast<LRESULT>(s.shotMode);
    case probe::kSingleShotChecked: return MenuBar().Checked(kSingleShotItem) ? 1 : 0;
    case probe::kBurstChecked: return MenuBar().Checked(kBurstItem) ? 1 : 0;
    case probe::kDivisionCount: return s.divisionCount;
    case probe::kWritePointX: return s.writePoint.x;
    case probe::kWritePointY: return s.writePoint.y;
    case probe::kEditCount: return s.editCount;
    case probe::kCapturePointX: return s.capturePoint.x;
    case probe::kCapturePointY: return s.capturePoint.y;
    case probe::kRunning: return running_ ? 1 : 0;
    case probe::kWorkbookChecked: return MenuBar().Checked(kWorkbookItem) ? 1 : 0;
    default:
        if (query >= probe::kEditHandle0 && query < probe::kEditHandle0 + SweepState::kEditSlots)
            return static_cast<LRESULT>(s.editHandles[static_cast<std::size_t>(query - probe::kEditHandle0)]);
        return probe::kUnknownQuery;
    }
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (probeMessage_ && msg == probeMessage_) return AnswerProbe(wp);
    // Esc while a run's box is up (the box's own loop hands the run's hot key here): the run
    // stops, and the box goes as Cancel would take it.
    if (running_ && msg == WM_HOTKEY && wp == static_cast<WPARAM>(RunPump::kStopHotKey)) {
        stopAsked_ = true;
        const HWND popup = ::GetLastActivePopup(Handle());
        wchar_t cls[16] = {};
        if (popup && popup != Handle() && ::GetClassNameW(popup, cls, 16) && std::wstring(cls) == L"#32770")
            ::PostMessageW(popup, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    if (running_ && msg == WM_CLOSE) {
        stopAsked_ = true;
        closeAsked_ = true;
        return 0;
    }
    return Form::HandleMessage(msg, wp, lp);
}

}  // namespace veltrane
