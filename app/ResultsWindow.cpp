/*
 * Keeps a window level with a sweep record it listens to: a run's start empties the view, each new
 * row is appended, and a run's end rebuilds the list from the record. These events lead to the
 * same sequence, which refreshes the file line, analyses all rows afresh and repaints at once. The
 * analysis falls back to plain measured steps when no fit is possible. The frame stacks' figures
 * are held here rather than in the record, and go both under the sweep's figures and into the
 * report. Copying and reporting take their rows from the record, never from the list control.
 */
#include "app/ResultsWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>
#include <vector>

#include "report/NonUniformitySection.h"
#include "report/PeopleFigures.h"
#include "results/RecordTable.h"
#include "analysis/SweepAnalysis.h"
#include "report/ReportInput.h"
#include "report/SweepReport.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"
#include "rtl/WholeFile.h"
#include "texts/AnalysisTexts.h"
#include "texts/Catalogue.h"
#include "texts/ReportTexts.h"
#include "winui/Handles.h"
#include "rtl/ScopeExit.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane {

namespace {

using texts::Say;
using texts::Txt;
using winui::FontKind;

// These sizes are in 96-DPI design units, not pixels; Arrange works in the same units.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 90, kReportButtonWidth = 104, kButtonHeight = 25;
constexpr int kFiguresWidth = 400;

// Turns each tab and line break into one space, so that a field cannot split a cell or a row of
// the copied table; "a\r\nb" becomes "a", two spaces, "b".
std::wstring NoTabs(std::wstring s) {
    std::replace_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\t' || c == L'\r' || c == L'\n'; }, L' ');
    return s;
}

// Accepts both kinds of slash and drops the last one: "C:\runs\a.csv" gives "C:\runs". A bare file
// name or an empty path gives an empty string, which the callers take as "no folder".
std::wstring FolderOf(const std::string& path) {
    const std::wstring w = winui::Widen(path);
    const auto slash = w.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : w.substr(0, slash);
}

// Whether the font draws every character of the UTF-8 text (no font fallback is counted on).
bool FontHas(HWND window, HFONT font, const std::string& utf8) {
    const std::wstring text = winui::Widen(utf8);
    winui::WindowDc dc(window);
    winui::Selected use(dc.get(), font);
    std::vector<WORD> glyphs(text.size());
    // With this flag a character the font lacks is reported as 0xFFFF, the value tested below;
    // without it the font's default glyph would come back and look like a hit. A failed call
    // counts as "not drawn", so the caller falls back to plain symbols.
    if (::GetGlyphIndicesW(dc.get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) ==
        GDI_ERROR)
        return false;
    return std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
}

}  // namespace

// Closing only hides the window, so it goes on listening and is up to date when shown again. The
// rectangles given here are provisional, since Arrange places the controls at the end of
// construction.
ResultsWindow::ResultsWindow(SweepRecord& record)
    : Form(winui::Widen(Say(Txt::ResultsTitle)), {120, 80, 900, 680}, CloseAction::Hide),
      whereLabel(*this, nullptr, "", kMargin, 14, FontKind::Regular),
      reportButton(*this, nullptr, Say(Txt::SaveReport), {0, kMargin, kReportButtonWidth, kButtonHeight}, FontKind::Regular),
      copyButton(*this, nullptr, Say(Txt::CopyRows), {0, kMargin, kButtonWidth, kButtonHeight}, FontKind::Regular),
      folderButton(*this, nullptr, Say(Txt::OpenFolder), {0, kMargin, kButtonWidth, kButtonHeight}, FontKind::Regular),
      rowList(*this, nullptr, {kMargin, 40, 400, 200}, FontKind::Regular),
      chart(*this, {kMargin, 248, 400, 300}),
      figureList(*this, nullptr, {420, 248, kFiguresWidth, 200}, FontKind::Regular),
      notes(*this, nullptr, {420, 456, kFiguresWidth, 90}, FontKind::Regular),
      record_(record) {
    std::vector<winui::ListView::Column> columns;
    for (const std::string& name : ResultsColumns()) {
        // These four columns hold text; the others are flagged as numbers by the last value of the
        // column. Widths follow the name: "exposure_line_hex", 17 characters long, gets 104, while
        // "phase" gets 62. A renamed column must be renamed here too, or it silently becomes a
        // numeric one.
        const bool text = name == "exposure_line_hex" || name == "file" || name == "time" || name == "phase";
        const int width = name == "file" ? 170 : name == "time" ? 130 : name.size() > 10 ? 104 : 62;
        columns.push_back({winui::Widen(name), width, !text});
    }
    rowList.SetColumns(std::move(columns));
    figureList.SetColumns({{winui::Widen(Say(Txt::FigureColumn)), 185, false}, {winui::Widen(Say(Txt::ValueColumn)), 191, true}});
    // The row list comes first although the buttons stand above it, so the keyboard starts where
    // Ctrl+C works.
    SetTabOrder({&rowList, &reportButton, &copyButton, &folderButton, &figureList});
    OnClick(reportButton, [this] { AskAndSaveReport(); });
    OnClick(copyButton, [this] { CopyRows(); });
    OnClick(folderButton, [this] { OpenFolder(); });
    // Registered only once the controls and their columns exist, because each notification writes
    // to them.
    record_.AddListener(*this);
    RunEnded(record_);  // shows whatever the record already holds
    Arrange();
}

// The record keeps a reference to this window, so it must be taken back before the window goes.
// This also means that the record has to outlive the window.
ResultsWindow::~ResultsWindow() { record_.RemoveListener(*this); }

// Places the controls from the client size: buttons from the right edge, the row list across the
// full width, then the chart beside the figures and notes. For a client of 880 by 640, top is 41,
// the list is 209 high and lower is 258. That leaves lowerHeight 374, of which the notes take 112
// and the figures 258, with 4 between them.
void ResultsWindow::Arrange() {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    // Laid out in 96-DPI units, as every design rectangle is.
    const int cw = std::max(::MulDiv(client.right, 96, Dpi()), 300);
    const int ch = std::max(::MulDiv(client.bottom, 96, Dpi()), 300);
    folderButton.MoveTo({cw - kMargin - kButtonWidth, kMargin, kButtonWidth, kButtonHeight});
    copyButton.MoveTo({cw - 2 * (kMargin + kButtonWidth), kMargin, kButtonWidth, kButtonHeight});
    reportButton.MoveTo({cw - 2 * (kMargin + kButtonWidth) - kMargin - kReportButtonWidth, kMargin, kReportButtonWidth, kButtonHeight});
    const int top = kMargin + kButtonHeight + kMargin;
    const int listHeight = std::max(90, (ch - top) * 35 / 100);
    rowList.MoveTo({kMargin, top, cw - 2 * kMargin, listHeight});
    const int lower = top + listHeight + kMargin;
    const int lowerHeight = std::max(60, ch - lower - kMargin);
    // The figures keep their fixed width and the chart takes what remains: at 880 wide it gets 880
    // - 24 - 400 = 456, ending 8 short of the figures.
    chart.MoveTo({kMargin, lower, cw - 3 * kMargin - kFiguresWidth, lowerHeight});
    const int notesHeight = std::max(30, lowerHeight * 30 / 100);
    figureList.MoveTo({cw - kMargin - kFiguresWidth, lower, kFiguresWidth, lowerHeight - notesHeight - kMargin / 2});
    notes.MoveTo({cw - kMargin - kFiguresWidth, lower + lowerHeight - notesHeight, kFiguresWidth, notesHeight});
}

// A saving problem takes precedence over the path: with a path it means saving stopped midway,
// without one that nothing was saved. With neither, the text tells "no run yet" from "a run whose
// rows are not saved yet". The folder button follows the path alone, so it stays usable after
// saving has stopped.
void ResultsWindow::ShowWhere() {
    const std::string& path = record_.ResultsPath();
    const std::string& problem = record_.SavingProblem();
    std::string text;
    if (!problem.empty())
        text = path.empty() ? Say(Txt::NotSaved, {problem}) : Say(Txt::SavingStopped, {path, problem});
    else if (!path.empty())
        text = Say(Txt::ResultsFile, {path});
    else
        text = Say(record_.Rows().empty() && !record_.Running() ? Txt::NoRunYet : Txt::NotSavedYet);
    whereLabel.SetText(text);
    ::EnableWindow(folderButton.Handle(), path.empty() ? FALSE : TRUE);
}

void ResultsWindow::AddRowToList(const ResultRow& row) {
    std::vector<std::wstring> cells;
    for (const std::string& f : ResultFields(row)) cells.push_back(winui::Widen(f));
    rowList.AddRow(cells);
}

// Appends to the figure list, so it must run after the sweep's own rows are in. The note is added
// to the caller's text instead of being shown here, because the caller sets the notes in one go
// afterwards.
template <class Shown>
void ResultsWindow::AddSpatialFigures(const Shown& shown, std::string& text) {
    if (!spatial_) return;
    const texts::Language language = texts::CurrentLanguage();
    // The heading is an ordinary row with an empty value cell.
    const std::wstring heading[] = {
        shown(Say(Txt::SpatialHeading, {std::to_string(spatial_->framesDark), std::to_string(spatial_->framesLit)})), L""};
    figureList.AddRow(heading);
    const std::vector<SpatialFigureText> figures = SpatialFigureTexts(*spatial_);
    for (const SpatialFigureText& f : figures) {
        const std::wstring cells[] = {shown(texts::SpatialLabel(f, language)), shown(f.all)};
        figureList.AddRow(cells);
    }
    // Channel rows are added only when the channels differ, grouped by channel: the figures of
    // channel 0, then those of 1, then 2. Figures that have no values per channel are skipped.
    if (spatial_->channelsDiffer)
        for (std::size_t c = 0; c < 3; ++c)
            for (const SpatialFigureText& f : figures) {
                if (!f.channels) continue;
                const std::string label = Say(Txt::SpatialChannel, {texts::SpatialLabel(f, language), texts::SpatialChannelText(c, language)});
                const std::wstring cells[] = {shown(label), shown((*f.channels)[c])};
                figureList.AddRow(cells);
            }
    if (SpatialUpperLimits(*spatial_)) text += texts::SpatialLimitNote(language) + "\r\n";
}

// Rebuilds the figures, notes and chart from nothing, so it can be called at any time and in any
// state of the record. The first block returns when the analysis succeeds; the second block is
// reached only after it has failed.
void ResultsWindow::Analyse() {
    figureList.Clear();
    notes.SetText("");
    const auto& rows = record_.Rows();
    // Decided once for the whole pass: if the font lacks even one of the symbols, all labels,
    // values and notes go through PlainSymbols, so the two spellings are never mixed.
    const bool symbols = FontHas(figureList.Handle(), Font(FontKind::Regular), kFigureSymbols);
    const auto shown = [&](const std::string& text) { return winui::Widen(symbols ? text : PlainSymbols(text)); };
    try {
        const SweepAnalysis a = AnalyzeSweep(rows);
        chart.ShowAnalysis(a);
        const FigureTable table = texts::InLanguage(PeopleFigures(a), texts::CurrentLanguage());
        for (const PeopleFigure& f : table.figures) {
            const std::wstring cells[] = {shown(f.label), shown(f.Text())};
            figureList.AddRow(cells);
        }
        std::string text;
        for (const std::string& n : table.notes) text += n + "\r\n";
        for (const AnalysisWarning& w : table.warnings) text += Say(Txt::WarningNote, {w.text}) + "\r\n";
        AddSpatialFigures(shown, text);
        notes.SetTextW(shown(text));
        return;
    } catch (const std::exception& e) {
        // Too few steps for a fit yet, or rows that contradict one another: say so, and still
        // show what has been measured.
        const std::wstring cells[] = {winui::Widen(Say(Txt::NoAnalysis)),
                                      winui::Widen(texts::NoAnalysisText(e, texts::CurrentLanguage()))};
        figureList.AddRow(cells);
        std::string text;
        // The stacks' figures do not depend on the sweep's fit, so they are shown here as well.
        AddSpatialFigures(shown, text);
        notes.SetTextW(shown(text));
    }
    // A separate block, because rows that defeated the analysis may also fail to form steps; the
    // chart then shows the reason and the exception does not leave a notification of the record.
    try {
        std::vector<SweepStep> steps = SweepStepsOf(rows);
        // One phase at a time on the chart, each numbering its own steps: the sweep once it has
        // begun, before it the range shots, and the dark pairs only when nothing else is there.
        for (const RowPhase phase : {RowPhase::Sweep, RowPhase::Range, RowPhase::Dark}) {
            // The first phase with at least one step wins and the steps of the others are erased.
            // With 3 range steps and 2 dark ones but no sweep yet, the chart gets the 3 range
            // steps; the first sweep step then replaces them.
            const auto of = [phase](const SweepStep& s) { return s.phase == phase; };
            if (std::none_of(steps.begin(), steps.end(), of)) continue;
            steps.erase(std::remove_if(steps.begin(), steps.end(), [&](const SweepStep& s) { return !of(s); }), steps.end());
            break;
        }
        // No steps can mean no rows at all, or rows from which no step could be made; the message
        // tells the two apart.
        if (steps.empty())
            chart.ShowNothing(Say(rows.empty() ? Txt::NoStepsYet : Txt::NoPictureYet));
        else
            chart.ShowSteps(std::move(steps));
    } catch (const std::exception& e) {
        chart.ShowNothing(e.what());
    }
}

// The update flag makes Windows paint before the call returns, and the children flag includes the
// list, chart and notes. A hidden window is skipped.
void ResultsWindow::PaintNow() {
    // A run keeps the message loop from turning; paint now so the window follows each step.
    if (Visible()) ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Replaces the figures held so far; an empty value removes them from the window. Analyse has to
// follow, as it is what puts them in the list and the notes.
void ResultsWindow::ShowSpatial(std::optional<SpatialResult> spatial) {
    spatial_ = std::move(spatial);
    Analyse();
    PaintNow();
}

// The old run's stack figures are dropped before Analyse runs, or they would appear under the new
// run.
void ResultsWindow::RunStarted(const SweepRecord&) {
    rowList.Clear();
    spatial_.reset();
    ShowWhere();
    Analyse();
    PaintNow();
}

// The row must already be in the record at this index. The same number serves for the list because
// the list was emptied at the start and grows in the record's order.
void ResultsWindow::RowAdded(const SweepRecord& record, std::size_t index) {
    AddRowToList(record.Rows()[index]);
    rowList.Reveal(static_cast<std::int32_t>(index));
    ShowWhere();
    Analyse();
    PaintNow();
}

// Refills the list from the record instead of trusting the rows added along the way, which also
// lets the constructor use it for a record that is already filled.
void ResultsWindow::RunEnded(const SweepRecord& record) {
    rowList.Clear();
    for (const ResultRow& row : record.Rows()) AddRowToList(row);
    // A characterisation's stacks leave their figures beside the results file; a file that
    // cannot be read shows nothing here (its report says why).
    if (!record.ResultsPath().empty()) {
        try {
            // What is read here replaces figures given through ShowSpatial. Without a results path
            // nothing is read and those given earlier stay.
            spatial_ = ReadSpatialBeside(winui::Widen(record.ResultsPath())).result;
        } catch (const std::exception&) {
            spatial_.reset();
        }
    }
    ShowWhere();
    Analyse();
    PaintNow();
}

std::wstring ResultsWindow::RowsAsText() const {
    std::wstring text;
    const std::vector<std::string> header = ResultsColumns();
    // The tab goes before each cell except the first, so that no line ends in a stray tab.
    for (std::size_t c = 0; c < header.size(); ++c) text += (c ? L"\t" : L"") + winui::Widen(header[c]);
    text += L"\r\n";
    for (const ResultRow& row : record_.Rows()) {
        const std::vector<std::string> fields = ResultFields(row);
        for (std::size_t c = 0; c < fields.size(); ++c) text += (c ? L"\t" : L"") + NoTabs(winui::Widen(fields[c]));
        text += L"\r\n";
    }
    return text;
}

// The memory belongs to this function until the clipboard accepts it; a failure at an earlier step
// throws and the holder frees it.
void ResultsWindow::CopyRows() {
    const std::wstring text = RowsAsText();
    // The clipboard requires movable memory for its data, and the extra character is the
    // terminating null that the text format needs.
    winui::UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
    if (!memory) winui::ThrowLastError("GlobalAlloc");
    void* p = ::GlobalLock(memory.get());
    if (!p) winui::ThrowLastError("GlobalLock");
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(p));
    ::GlobalUnlock(memory.get());
    if (!::OpenClipboard(Handle())) winui::ThrowLastError("OpenClipboard");
    // Set up only after the clipboard has been opened, so that it is closed on each way out,
    // including the throws below. Left open, it would be blocked for other programs.
    const rtl::ScopeExit close([] { ::CloseClipboard(); });
    // Emptying makes this window the clipboard's owner and must come before the data is set.
    if (!::EmptyClipboard()) winui::ThrowLastError("EmptyClipboard");
    if (!::SetClipboardData(CF_UNICODETEXT, memory.get())) winui::ThrowLastError("SetClipboardData");
    (void)memory.release();  // the clipboard owns it now
}

void ResultsWindow::OpenFolder() {
    // Empty while no results file is known or when its path has no folder part; there is then
    // nothing to open.
    const std::wstring folder = FolderOf(record_.ResultsPath());
    if (folder.empty()) return;
    // The folder is the file to open, never part of a command line.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(Handle(), L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success by a value above 32; smaller values are error codes.
    if (result <= 32) throw rtl::Exception(Say(Txt::CannotOpenFolder, {winui::Narrow(folder)}));
}

void ResultsWindow::AskAndSaveReport() {
    const std::string& results = record_.ResultsPath();
    const std::wstring name = winui::Widen(results.empty() ? "sweep-report.html" : rtl::BareFileName(ReportPathFor(results)));
    // The dialog uses one buffer both ways: it reads the suggested name from it and writes the
    // chosen full path back, hence the size far beyond the name.
    std::wstring buffer(32768, L'\0');
    std::copy(name.begin(), name.end(), buffer.begin());
    const std::wstring folder = FolderOf(results);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Handle();
    // The dialog expects pairs of label and pattern, each ended by a null, with one more null
    // after the last. That final one is the string's own terminator. The nulls are added as single
    // characters because a literal would be cut at the first.
    const std::wstring filter = winui::Widen(Say(Txt::WebPageFilter)) + L'\0' + L"*.html" + L'\0' +
                                winui::Widen(Say(Txt::AllFilesFilter)) + L'\0' + L"*.*" + L'\0';
    // The structure holds bare pointers, so the title, like the filter, folder and buffer, needs a
    // named variable that lives until the dialog returns.
    const std::wstring title = winui::Widen(Say(Txt::SaveReportTitle));
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = L"html";
    // The no-change flag keeps browsing in the dialog from moving the process's current directory,
    // on which relative paths depend.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&ofn)) {
        // The dialog returns false for a cancel as well as for a failure; only a failure leaves a
        // non-zero code.
        if (const DWORD code = ::CommDlgExtendedError()) throw rtl::Exception(Say(Txt::CannotAskWhere, {std::to_string(code)}));
        return;  // cancelled
    }
    // Passed as a C string so that the path ends at its first null and does not carry the rest of
    // the 32768 characters.
    SaveReport(buffer.c_str());
}

// Builds the report's input first, then checks the target, then writes, so a run that cannot be
// reported or a refused path leaves an existing file untouched. Failures caught here are rethrown
// with a text meant for the operator.
void ResultsWindow::SaveReport(const std::wstring& path) {
    const std::string& results = record_.ResultsPath();
    ReportSweep sweep;
    try {
        // The run's record as the run holds it, never read back from its file.
        // The stacks' figures are read from beside the results file, where the run wrote them.
        sweep = ReportInput(results.empty() ? Say(Txt::ThisRun) : results, record_.Rows(), {}, HeldRecord(record_.Run()),
                            results.empty() ? SpatialBeside{} : ReadSpatialBeside(winui::Widen(results)));
    } catch (const std::exception& e) {
        throw rtl::Exception(Say(Txt::NoReport, {e.what()}));
    }
    if (!results.empty()) {
        const std::filesystem::path resultsFile = winui::Widen(results);
        // Compared as files rather than as text, since one file can be spelled in several ways.
        // The check is made here because agreeing to overwrite in the dialog must not cost the run
        // its measured data.
        if (rtl::SameFile(path, resultsFile) || rtl::SameFile(path, RecordFileFor(resultsFile)))
            throw rtl::Exception(Say(Txt::ReportOverRunFile, {winui::Narrow(path)}));
    }
    // Figures read from beside the results file take precedence; the ones held by the window fill
    // in when there were none, as for a run without a results file.
    if (!sweep.spatial) sweep.spatial = spatial_;
    std::vector<ReportSweep> sweeps{std::move(sweep)};
    LabelSweeps(sweeps);
    try {
        // In the user interface's language, as the window itself.
        rtl::WriteWholeFile(path, SweepReportHtml(sweeps, texts::ReportIn(texts::CurrentLanguage())));
    } catch (const rtl::FileError& e) {
        throw rtl::Exception(Say(Txt::CannotSaveReport, {e.name(), e.reason()}));
    }
}

LRESULT ResultsWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE: {
        // The form handles the new size first, then the controls are placed for it.
        const LRESULT r = Form::HandleMessage(msg, wp, lp);
        Arrange();
        return r;
    }
    case WM_DPICHANGED: {
        const LRESULT r = Form::HandleMessage(msg, wp, lp);
        Arrange();  // the form put every control back at its design place
        return r;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        // Only key presses in the row list are taken here; other notifications go on to the form.
        // A negative key state means that Ctrl is held down.
        if (hdr->hwndFrom == rowList.Handle() && hdr->code == LVN_KEYDOWN) {
            const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lp);
            if (key->wVKey == 'C' && ::GetKeyState(VK_CONTROL) < 0) CopyRows();
            return 0;
        }
        return Form::HandleMessage(msg, wp, lp);
    }
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // Windows wants pixels here, so the design units are scaled. At 520 wide, the figures' 400
        // and three margins of 8 leave the chart just under 100 units, less the window's frame.
        mm->ptMinTrackSize = {Scale(520), Scale(420)};
        return 0;
    }
    default:
        return Form::HandleMessage(msg, wp, lp);
    }
}

}  // namespace veltrane
