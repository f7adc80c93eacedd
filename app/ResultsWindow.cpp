#include "app/ResultsWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "analysis/AnalysisFigures.h"
#include "analysis/SweepAnalysis.h"
#include "rtl/Errors.h"
#include "winui/Handles.h"
#include "winui/ScopeExit.h"
#include "winui/Strings.h"
#include "winui/SystemError.h"

namespace veltrane {

namespace {

using winui::FontKind;

constexpr int kMargin = 8;
constexpr int kButtonWidth = 90, kButtonHeight = 25;
constexpr int kFiguresWidth = 270;

std::wstring NoTabs(std::wstring s) {
    std::replace_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\t' || c == L'\r' || c == L'\n'; }, L' ');
    return s;
}

std::wstring FolderOf(const std::string& path) {
    const std::wstring w = winui::Widen(path);
    const auto slash = w.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : w.substr(0, slash);
}

}  // namespace

ResultsWindow::ResultsWindow(SweepRecord& record)
    : Form(L"Results", {120, 80, 900, 680}, CloseAction::Hide),
      whereLabel(*this, nullptr, "", kMargin, 14, FontKind::Regular),
      copyButton(*this, nullptr, "Copy rows", {0, kMargin, kButtonWidth, kButtonHeight}, FontKind::Regular),
      folderButton(*this, nullptr, "Open folder", {0, kMargin, kButtonWidth, kButtonHeight}, FontKind::Regular),
      rowList(*this, nullptr, {kMargin, 40, 400, 200}, FontKind::Regular),
      chart(*this, {kMargin, 248, 400, 300}),
      figureList(*this, nullptr, {420, 248, kFiguresWidth, 300}, FontKind::Regular),
      record_(record) {
    std::vector<winui::ListView::Column> columns;
    for (const std::string& name : ResultsColumns()) {
        const bool text = name == "exposure_line_hex" || name == "file" || name == "time";
        const int width = name == "file" ? 170 : name == "time" ? 130 : name.size() > 10 ? 104 : 62;
        columns.push_back({winui::Widen(name), width, !text});
    }
    rowList.SetColumns(std::move(columns));
    figureList.SetColumns({{L"figure", 160, false}, {L"value", 90, true}});
    SetTabOrder({&rowList, &copyButton, &folderButton, &figureList});
    OnClick(copyButton, [this] { CopyRows(); });
    OnClick(folderButton, [this] { OpenFolder(); });
    record_.AddListener(*this);
    RunEnded(record_);  // shows whatever the record already holds
    Arrange();
}

ResultsWindow::~ResultsWindow() { record_.RemoveListener(*this); }

void ResultsWindow::Arrange() {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    // Laid out in 96-DPI units, as every design rectangle is.
    const int cw = std::max(::MulDiv(client.right, 96, Dpi()), 300);
    const int ch = std::max(::MulDiv(client.bottom, 96, Dpi()), 300);
    folderButton.MoveTo({cw - kMargin - kButtonWidth, kMargin, kButtonWidth, kButtonHeight});
    copyButton.MoveTo({cw - 2 * (kMargin + kButtonWidth), kMargin, kButtonWidth, kButtonHeight});
    const int top = kMargin + kButtonHeight + kMargin;
    const int listHeight = std::max(90, (ch - top) * 35 / 100);
    rowList.MoveTo({kMargin, top, cw - 2 * kMargin, listHeight});
    const int lower = top + listHeight + kMargin;
    const int lowerHeight = std::max(60, ch - lower - kMargin);
    chart.MoveTo({kMargin, lower, cw - 3 * kMargin - kFiguresWidth, lowerHeight});
    figureList.MoveTo({cw - kMargin - kFiguresWidth, lower, kFiguresWidth, lowerHeight});
}

void ResultsWindow::ShowWhere() {
    const std::string& path = record_.ResultsPath();
    const std::string& problem = record_.SavingProblem();
    std::string text;
    if (!problem.empty())
        text = path.empty() ? "Not saved: " + problem : "Saving stopped (" + path + "): " + problem;
    else if (!path.empty())
        text = "Results file: " + path;
    else
        text = record_.Rows().empty() && !record_.Running() ? "No run yet" : "Not saved";
    whereLabel.SetText(text);
    ::EnableWindow(folderButton.Handle(), path.empty() ? FALSE : TRUE);
}

void ResultsWindow::AddRowToList(const ResultRow& row) {
    std::vector<std::wstring> cells;
    for (const std::string& f : ResultFields(row)) cells.push_back(winui::Widen(f));
    rowList.AddRow(cells);
}

void ResultsWindow::Analyse() {
    figureList.Clear();
    const auto& rows = record_.Rows();
    try {
        const SweepAnalysis a = AnalyzeSweep(rows);
        chart.ShowAnalysis(a);
        for (const FigureLine& f : AnalysisFigures(a)) {
            const std::wstring cells[] = {winui::Widen(f.name), winui::Widen(f.value)};
            figureList.AddRow(cells);
        }
        return;
    } catch (const std::exception& e) {
        // Too few steps for a fit yet, or rows that contradict one another: say so, and still
        // show what has been measured.
        const std::wstring cells[] = {L"no analysis", winui::Widen(e.what())};
        figureList.AddRow(cells);
    }
    try {
        std::vector<SweepStep> steps = SweepStepsOf(rows);
        if (steps.empty())
            chart.ShowNothing(rows.empty() ? "No steps yet" : "No step has a picture yet");
        else
            chart.ShowSteps(std::move(steps));
    } catch (const std::exception& e) {
        chart.ShowNothing(e.what());
    }
}

void ResultsWindow::PaintNow() {
    // A run keeps the message loop from turning; paint now so the window follows each step.
    if (Visible()) ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void ResultsWindow::RunStarted(const SweepRecord&) {
    rowList.Clear();
    ShowWhere();
    Analyse();
    PaintNow();
}

void ResultsWindow::RowAdded(const SweepRecord& record, std::size_t index) {
    AddRowToList(record.Rows()[index]);
    rowList.Reveal(static_cast<std::int32_t>(index));
    ShowWhere();
    Analyse();
    PaintNow();
}

void ResultsWindow::RunEnded(const SweepRecord& record) {
    rowList.Clear();
    for (const ResultRow& row : record.Rows()) AddRowToList(row);
    ShowWhere();
    Analyse();
    PaintNow();
}

std::wstring ResultsWindow::RowsAsText() const {
    std::wstring text;
    const std::vector<std::string> header = ResultsColumns();
    for (std::size_t c = 0; c < header.size(); ++c) text += (c ? L"\t" : L"") + winui::Widen(header[c]);
    text += L"\r\n";
    for (const ResultRow& row : record_.Rows()) {
        const std::vector<std::string> fields = ResultFields(row);
        for (std::size_t c = 0; c < fields.size(); ++c) text += (c ? L"\t" : L"") + NoTabs(winui::Widen(fields[c]));
        text += L"\r\n";
    }
    return text;
}

void ResultsWindow::CopyRows() {
    const std::wstring text = RowsAsText();
    winui::UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
    if (!memory) winui::ThrowLastError("GlobalAlloc");
    void* p = ::GlobalLock(memory.get());
    if (!p) winui::ThrowLastError("GlobalLock");
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(p));
    ::GlobalUnlock(memory.get());
    if (!::OpenClipboard(Handle())) winui::ThrowLastError("OpenClipboard");
    const winui::ScopeExit close([] { ::CloseClipboard(); });
    if (!::EmptyClipboard()) winui::ThrowLastError("EmptyClipboard");
    if (!::SetClipboardData(CF_UNICODETEXT, memory.get())) winui::ThrowLastError("SetClipboardData");
    (void)memory.release();  // the clipboard owns it now
}

void ResultsWindow::OpenFolder() {
    const std::wstring folder = FolderOf(record_.ResultsPath());
    if (folder.empty()) return;
    // The folder is the file to open, never part of a command line.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(Handle(), L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) throw rtl::Exception("Cannot open the folder " + winui::Narrow(folder));
}

LRESULT ResultsWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE: {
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
        if (hdr->hwndFrom == rowList.Handle() && hdr->code == LVN_KEYDOWN) {
            const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lp);
            if (key->wVKey == 'C' && ::GetKeyState(VK_CONTROL) < 0) CopyRows();
            return 0;
        }
        return Form::HandleMessage(msg, wp, lp);
    }
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        mm->ptMinTrackSize = {Scale(520), Scale(420)};
        return 0;
    }
    default:
        return Form::HandleMessage(msg, wp, lp);
    }
}

}  // namespace veltrane
