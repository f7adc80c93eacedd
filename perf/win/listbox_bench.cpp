// Times filling list boxes the sizes of the largest sweeps: set-up of Max E.L 65535 in 40000
// parts (two columns of 120,051 rows, kept under a group box) and "Exposure Line" for the same
// (160,068 rows in a visible list). Compares our bulk append with the bare floor (redraw off,
// storage reserved, LB_ADDSTRING) and with plain adds, hidden and visible.
// Usage: listbox_bench [output-file]   (figures go to stdout, and to the file when given)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "planning/ExposureSteps.h"
#include "planning/WriteList.h"
#include "winui/Form.h"
#include "winui/GroupBox.h"
#include "winui/ListBox.h"
#include "winui/Strings.h"

using namespace veltrane;
using Clock = std::chrono::steady_clock;

namespace {

FILE* g_out = nullptr;

void Report(const char* fmt, double a, double b = 0) {
    char line[256];
    std::snprintf(line, sizeof line, fmt, a, b);
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (g_out) {
        std::fputs(line, g_out);
        std::fflush(g_out);
    }
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The bench window: a visible list the size of the detail list and two lists under a group box.
class BenchForm final : public winui::Form {
public:
    BenchForm()
        : Form(L"listbox bench", {100, 100, 420, 360}, CloseAction::Hide),
          Under1(*this, nullptr, {8, 8, 57, 65}, winui::FontKind::Regular),
          Under2(*this, nullptr, {64, 8, 41, 57}, winui::FontKind::Regular),
          Group(*this, nullptr, "group", {8, 0, 105, 161}, winui::FontKind::Bold),
          Visible(*this, nullptr, {200, 48, 169, 265}, winui::FontKind::Regular) {}
    winui::ListBox Under1;
    winui::ListBox Under2;
    winui::GroupBox Group;
    winui::ListBox Visible;
};

// The bare floor: storage reserved, drawing off, one LB_ADDSTRING per row, then one repaint.
double Floor(HWND list, const std::vector<std::wstring>& rows) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    Pump();
    const auto t = Clock::now();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_INITSTORAGE, rows.size(), static_cast<LPARAM>(rows.size() * 16));
    for (const auto& r : rows) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    return Seconds(t);
}

// Plain adds with drawing on, per row.
double PlainPerRow(HWND list, const std::vector<std::wstring>& rows, std::size_t n) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    Pump();
    const auto t = Clock::now();
    for (std::size_t i = 0; i < n && i < rows.size(); ++i) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows[i].c_str()));
        Pump();  // a window that paints as it goes
    }
    return Seconds(t) / static_cast<double>(n);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (__argc > 1 && __wargv) g_out = _wfopen(__wargv[1], L"w");

    // The rows of the largest sweep, as set-up and "Exposure Line" make them.
    const ExposureSteps steps(65535, 40000);
    WriteList writes;
    writes.Append(steps.values());
    std::vector<std::wstring> regs, vals, detail;
    for (std::int32_t j = 0; j < writes.Count(); ++j) {
        const PlannedWrite r = writes.At(j);
        regs.push_back(winui::Widen(r.RegisterText()));
        vals.push_back(winui::Widen(r.ValueText()));
    }
    steps.forEach([&](std::int32_t v) {
        detail.push_back(std::to_wstring(v));
        detail.emplace_back();
        const std::string hex = StepHexText(v);
        detail.emplace_back(hex.begin(), hex.end());
        detail.emplace_back(L"------------");
    });
    Report("values: %.0f, write-list rows per column: %.0f", static_cast<double>(steps.size()),
           static_cast<double>(regs.size()));
    Report(", detail rows: %.0f\n", static_cast<double>(detail.size()));

    BenchForm form;
    form.Show();
    Pump();

    // Set-up: both columns under the group box (covered, as in the main window).
    for (int round = 0; round < 2; ++round) {
        form.Under1.Clear();
        form.Under2.Clear();
        Pump();
        const auto t = Clock::now();
        form.Under2.AddMany(vals);
        form.Under1.AddMany(regs);
        UpdateWindow(form.Handle());
        Report("set-up, ours (two covered lists, %.0f rows each): %.3f s\n", static_cast<double>(regs.size()), Seconds(t));
    }
    Report("set-up, floor (two covered lists): %.3f s\n", Floor(form.Under2.Handle(), vals) + Floor(form.Under1.Handle(), regs));

    // "Exposure Line": one visible list.
    for (int round = 0; round < 2; ++round) {
        form.Visible.Clear();
        Pump();
        const auto t = Clock::now();
        form.Visible.AddMany(detail);
        UpdateWindow(form.Visible.Handle());
        Report("detail, ours (visible list, %.0f rows): %.3f s\n", static_cast<double>(detail.size()), Seconds(t));
    }
    Report("detail, floor (visible list): %.3f s\n", Floor(form.Visible.Handle(), detail));

    // The same in a hidden window.
    ShowWindow(form.Handle(), SW_HIDE);
    Pump();
    {
        form.Visible.Clear();
        const auto t = Clock::now();
        form.Visible.AddMany(detail);
        Report("detail, ours (hidden window): %.3f s\n", Seconds(t));
    }
    Report("detail, floor (hidden window): %.3f s\n", Floor(form.Visible.Handle(), detail));
    ShowWindow(form.Handle(), SW_SHOW);
    Pump();

    // Plain adds, painting as they go, on a sample; extrapolated to the full list.
    const std::size_t sample = 1000;
    const double perRow = PlainPerRow(form.Visible.Handle(), detail, sample);
    Report("plain adds (visible, painting): %.3f ms per row, %.0f s for the detail list\n", perRow * 1000,
           perRow * static_cast<double>(detail.size()));

    if (g_out) std::fclose(g_out);
    return 0;
}
