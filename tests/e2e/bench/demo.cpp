// The demo: a whole sweep on the simulated bench, operated as the help window tells an
// operator, with a progress line per step and a table at the end; or a whole characterisation,
// its boxes answered with the capture stand-in's lens cap.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "texts/Catalogue.h"
#include "../ui/Driver.h"
#include "../ui/MainWindow.h"
#include "BurstFigures.h"
#include "Characterise.h"
#include "Rig.h"
#include "Session.h"
#include "planning/ExposureSteps.h"
#include "rtl/Errors.h"
#include "rtl/Text.h"

using namespace uitest;
using bench::BurstFigures;
using bench::Rig;
using bench::Session;

namespace {

struct Options {
    std::wstring maxEl = L"3000";  // the last step short of saturation: a grey picture, not a white one
    std::wstring count = L"8";
    std::wstring mode = L"single";
    std::wstring size = L"320x240";
    std::wstring artifacts = L"artifacts";
    bool sweepGiven = false, sizeGiven = false;
};

bool Parse(int argc, wchar_t** argv, Options& o) {
    for (int i = 2; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto value = [&](std::wstring& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (a == L"--max" ? !value(o.maxEl) : a == L"--count" ? !value(o.count) : a == L"--mode" ? !value(o.mode)
            : a == L"--size" ? !value(o.size) : false)
            return false;
        if (a == L"--max" || a == L"--count") o.sweepGiven = true;
        if (a == L"--size") o.sizeGiven = true;
        if (a != L"--max" && a != L"--count" && a != L"--mode" && a != L"--size") {
            if (a.starts_with(L"--")) return false;
            o.artifacts = a;
        }
    }
    if (o.mode == L"burst" || o.mode == L"characterise") {
        // The burst sweep measures the physical model's figures; its sweep and frame size are
        // chosen with the model unless asked otherwise.
        if (!o.sweepGiven) o.maxEl = BurstFigures::kMaxEl, o.count = BurstFigures::kCount;
        if (!o.sizeGiven) o.size = BurstFigures::kSize;
    }
    return o.mode == L"single" || o.mode == L"burst" || o.mode == L"none" || o.mode == L"characterise";
}

std::string Hex(std::int32_t v) { return veltrane::StepHexText(v); }

// The Results window with the run's chart and figures, as the "Results" menu item opens it,
// set beside the main window so that the last screenshot shows both; a screenshot of the screen
// and the Results window's place in it (WxH+X+Y, for cropping).
void ShowResultsWindow(HWND form) {
    PostMessageW(form, WM_COMMAND, MAKEWPARAM(112, 0), 0);  // the "Results" item
    HWND results = nullptr;
    if (!WaitUntil([&] {
            results = FindWindowW(nullptr, Wide(veltrane::texts::Say(veltrane::texts::Txt::ResultsTitle)).c_str());
            return results != nullptr && IsWindowVisible(results);
        })) {
        std::printf("The Results window did not open.\n");
        return;
    }
    // Moved as an operator would: Veltrane below the capture stand-in, the Results window to
    // its right, over the lower part of the register-write stand-in.
    SetWindowPos(form, nullptr, 0, 140, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(results, nullptr, 660, 320, 930, 670, SWP_NOZORDER);
    BringToForeground(results);
    Sleep(1500);  // let it paint the chart
    Screenshot(g_artifacts, L"results-window");
    Screenshot(g_artifacts, L"demo-screen");
    const RECT r = WindowRect(results);
    if (FILE* f = _wfopen((g_artifacts + L"\\results-window.geometry").c_str(), L"w")) {
        std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
        std::fclose(f);
    }
    std::printf("Results window: %s\\results-window.bmp\n", Utf8(g_artifacts).c_str());
}

// Every line compare printed agrees or is only shown: none says DISAGREES, so the demo's verdict
// agrees with each line it prints.
bool NoneDisagrees(const std::string& table) {
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(at, end - at);
        at = end + 1;
        if (line.find('\t') == std::string::npos) continue;
        if (line.find("\tok") == std::string::npos && line.find("\tnot judged") == std::string::npos) return false;
    }
    return true;
}

// The burst sweep's figures beside the camera model's true ones, the chart of the run and its
// report (the HTML data sheet) beside the chart: written by veltrane-cli, or copied from
// `written` (the report Veltrane wrote beside the results file) when given. compare holds the
// saturation capacity against the stand-in's and only shows the saturation's step; a
// characterisation (`dense`) must also have its dark current judged.
bool Figures(const Rig& rig, const std::wstring& results, const std::wstring& written = L"", bool dense = false) {
    if (results.empty()) {
        std::printf("\nThe run left no new results file.\n");
        return false;
    }
    std::printf("\nResults file: %s\n", Utf8(results).c_str());
    std::string analysis, table;
    const std::wstring svg = g_artifacts + L"\\figures.svg";
    if (BurstFigures::Analyze(results, svg, &analysis) != 0) {
        std::printf("veltrane-cli analyze failed on it.\n");
        return false;
    }
    std::printf("\nveltrane-cli analyze:\n%s", analysis.c_str());
    const DWORD code = BurstFigures::Compare(results, rig.CameraInfoPath(), &table);
    std::printf("\nveltrane-cli compare (figure, recovered, true, tolerance, verdict):\n%s", table.c_str());
    // compare's status 1 is also a file that did not read: the judged lines must all be there.
    bool agree = code == 0 && NoneDisagrees(table);
    for (const char* judged : {"system_gain_dn_per_e\t", "dark_noise_e\t", "saturation_capacity_e\t"})
        agree = agree && table.find(judged) != std::string::npos;
    if (dense) agree = agree && table.find("dark_current_e_per_line\t") != std::string::npos;
    if (table.find("\tnot judged") != std::string::npos)
        std::printf("(saturation_exposure_line: the step of the variance maximum, shown and not judged; the saturation "
                    "capacity found there is judged against the model's)\n");
    std::printf("Chart: %s\n", Utf8(svg).c_str());
    const std::wstring report = g_artifacts + L"\\report.html";
    std::string said;
    bool reported;
    if (written.empty()) {
        reported = BurstFigures::Report(results, report, &said) == 0;
        if (!reported) std::printf("veltrane-cli report failed on it: %s\n", said.c_str());
    } else {
        reported = CopyFileW(written.c_str(), report.c_str(), FALSE) != 0;
        if (!reported) std::printf("No report beside the results file (%s).\n", Utf8(written).c_str());
    }
    if (reported) std::printf("Report: %s\n", Utf8(report).c_str());
    std::printf("%s\n", agree ? "The recovered figures agree with the true ones."
                              : "The recovered figures DISAGREE with the true ones.");
    return agree && reported;
}

const char* PhaseName(bench::CharPhase p) {
    return p == bench::CharPhase::Range ? "range" : p == bench::CharPhase::Dark ? "dark" : "sweep";
}

// "Characterise…" on the physical model with a dark current, the dialog's defaults (50 points,
// up to line 65535, dark frames, 16 frames in each stack for the non-uniformity), every wait 100 ms; a line per capture, the time of each phase,
// the figures beside the model's, the report Veltrane wrote, the Results window it opened.
int DemoCharacterise(const Options& o) {
    std::printf("Characterisation: the dialog's defaults (50 points, largest line 65535, dark frames, 16 frames for "
                "non-uniformity), every bench wait 100 ms, physical sensor %s with a dark current of 0.5 e-/line; about 90 s.\n",
                Utf8(o.size).c_str());
    Rig rig(L"C:\\veltrane-bench");
    if (!Rig::WriteSettings(bench::kFastWaits) || !rig.StartPanel() || !rig.StartCamera(bench::CharacteriseCameraOptions(o.size)) ||
        !rig.RegisterSpreadsheet()) {
        std::printf("demo: the simulated bench did not start\n");
        return 1;
    }
    std::printf("Bench: \"IIC Control Panel\" Write button at (%ld, %ld); capture button at (220, 42) with its "
                "\"Lens cap\" box; \"Excel.Application\" registered.\n",
                rig.WriteCenter().x, rig.WriteCenter().y);
    Session s;
    if (!s.Open()) return 1;
    std::printf("Veltrane: start-up message confirmed.\n");
    // The set-up gives the Write point; its sweep is not run.
    if (!s.Setup(o.maxEl, o.count, rig.WriteCenter())) return 1;
    std::printf("Set-up: %s.\n", Utf8(Text(s.Main().writePointLabel)).c_str());

    const auto resultsBefore = BurstFigures::ResultsFiles();
    std::printf("Ctrl+K, ENTER on the dialog: the spreadsheet opens, then the run (hands off the mouse).\n");
    const ULONGLONG begin = GetTickCount64();
    size_t seen = 0;
    bench::CharPhase said = bench::CharPhase::Range;
    bool first = true;
    auto progress = [&](bench::CharPhase phase) {
        if (first || phase != said) {
            static const char* const kWhat[] = {"range: lit single shots, doubling then narrowing, until saturation",
                                                "dark: burst pairs with the lens cap on, then the dark stack's frames",
                                                "sweep: the lit stack's frames, then burst pairs from near 0 to 1.2 x the saturation onset"};
            std::printf("  [%3llu s] %s\n", (GetTickCount64() - begin) / 1000, kWhat[static_cast<int>(phase)]);
            said = phase;
            first = false;
        }
        const auto clicks = rig.CameraLog();
        for (; seen < clicks.size(); ++seen)
            std::printf("  [%3llu s] %-5s capture %2zu  exposure line %5d  mean %s\n", (GetTickCount64() - begin) / 1000,
                        PhaseName(phase), seen + 1, clicks[seen].exposureLine, clicks[seen].mean.c_str());
    };
    bench::Characterisation run(rig, s);
    const bool ended = run.Run(nullptr, 600000, progress);
    progress(said);
    if (!ended) {
        std::printf("demo: the characterisation did not come to its end\n");
        return 1;
    }
    if (HWND box = s.Box()) {
        std::printf("Veltrane reported: %s\n", Utf8(ReadBox(box).text).c_str());
        Screenshot(g_artifacts, L"demo-screen");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 1;
    }
    const bench::CharTimes& t = run.Times();
    std::printf("\n%-8s %8s\n", "phase", "seconds");
    std::printf("%-8s %8.1f\n%-8s %8.1f\n%-8s %8.1f\n%-8s %8.1f\n%-8s %8.1f\n", "range", t.range, "dark", t.dark, "sweep",
                t.sweep, "boxes", t.boxes, "total", t.total);
    std::printf("\nStatus line: %s\n", Utf8(s.Status()).c_str());

    const std::wstring results = BurstFigures::NewResultsFile(resultsBefore, BurstFigures::ResultsFiles());
    const std::wstring written = results.empty() ? L"" : results.substr(0, results.size() - 4) + L".html";
    bool good = Figures(rig, results, written, true);
    if (!written.empty() && !s.Status().ends_with(written)) {
        std::printf("The status line does not say where the report is.\n");
        good = false;
    }
    ShowResultsWindow(s.Main().form);
    std::printf("Screenshot: %s\\demo-screen.bmp\n", Utf8(g_artifacts).c_str());
    std::printf("%s\n", good ? "Demo: characterisation complete." : "Demo: the characterisation did NOT come out right.");
    return good ? 0 : 1;
}

}  // namespace

int Demo(int argc, wchar_t** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::printf("usage: bench-driver demo [--max N] [--count N] [--mode single|burst|none|characterise] [--size WxH] [artifacts]\n");
        return 2;
    }
    SetArtifacts(o.artifacts);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (o.mode == L"characterise") return DemoCharacterise(o);

    // The values set-up will plan, and the steps the run will take (rows 0 .. 3 x count - 1).
    std::vector<std::int32_t> plan;
    int steps = 0;
    try {
        const std::int32_t maxEl = veltrane::rtl::StrToInt(Utf8(o.maxEl));
        const std::int32_t count = veltrane::rtl::StrToInt(Utf8(o.count));
        plan = veltrane::ExposureSteps(maxEl, count).values();
        steps = static_cast<int>(std::min<std::size_t>(plan.size(), static_cast<std::size_t>(std::max(count, 0))));
    } catch (const veltrane::rtl::Exception& e) {
        std::printf("demo: %s\n", veltrane::rtl::ErrorBoxText(e.what()).c_str());
        return 2;
    }
    const bool single = o.mode == L"single";
    const bool burst = o.mode == L"burst";
    const int perStepMs = single ? 14000 : o.mode == L"burst" ? 17000 : 7500;
    std::printf("Sweep: Max E.L %s in %s parts, %s mode: %zu values planned, %d steps, about %d s.\n",
                Utf8(o.maxEl).c_str(), Utf8(o.count).c_str(), Utf8(o.mode).c_str(), plan.size(), steps,
                (5000 + steps * perStepMs) / 1000);

    Rig rig(L"C:\\veltrane-bench");
    const std::wstring camera = burst ? BurstFigures::CameraOptions(o.size) : L"--size " + o.size;
    if (!rig.StartPanel() || !rig.StartCamera(camera) || !rig.RegisterSpreadsheet()) {
        std::printf("demo: the simulated bench did not start\n");
        return 1;
    }
    std::printf("Bench: \"IIC Control Panel\" Write button at (%ld, %ld); capture button at (220, 42); "
                "\"Excel.Application\" registered.\n",
                rig.WriteCenter().x, rig.WriteCenter().y);

    Session s;
    if (!s.Open()) return 1;
    std::printf("Veltrane: start-up message confirmed.\n");
    if (single) MenuSingleShot(s.Main().form);
    else if (o.mode == L"burst") MenuBurst(s.Main().form);
    if (!s.Setup(o.maxEl, o.count, rig.WriteCenter())) return 1;
    std::printf("Set-up: %s, %d rows in the write list.\n", Utf8(Text(s.Main().writePointLabel)).c_str(),
                ListCount(s.Main().registerList));

    const auto resultsBefore = BurstFigures::ResultsFiles();
    s.PressStart();
    std::printf("Start pressed: the spreadsheet opens, then the sweep runs (hands off the mouse).\n");
    size_t seenLatch = 0, seenClicks = 0;
    const DWORD budget = static_cast<DWORD>(5000 + steps * perStepMs + 60000);
    const ULONGLONG begin = GetTickCount64();
    auto report = [&] {
        const auto writes = rig.PanelLog();
        size_t latches = 0;
        for (const auto& w : writes)
            if (w.status.rfind("latched", 0) == 0 && ++latches > seenLatch) {
                const auto at = w.status.find("exposure_line=");
                const int el = at == std::string::npos ? -1 : std::atoi(w.status.c_str() + at + 14);
                std::printf("  step %zu/%d  exposure line %d (0x%s) written  [%3llu s]\n", latches, steps, el,
                            Hex(el).c_str(), (GetTickCount64() - begin) / 1000);
                seenLatch = latches;
            }
        const auto clicks = rig.CameraLog();
        for (; seenClicks < clicks.size(); ++seenClicks)
            std::printf("  step %zu/%d  captured %s\n", seenLatch, steps, clicks[seenClicks].file.c_str());
    };
    if (!s.WaitRunEnd(budget, report)) {
        std::printf("demo: the run did not end in time\n");
        return 1;
    }
    report();
    if (HWND box = s.Box()) {
        const BoxContents c = ReadBox(box);
        std::printf("Veltrane reported: %s\n", Utf8(c.text).c_str());
        Screenshot(g_artifacts, L"demo-screen");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 1;
    }
    Sleep(500);  // let the window repaint the last picture
    BringToForeground(s.Main().form);
    Sleep(500);
    Screenshot(g_artifacts, L"demo-screen");

    // The table: one row per step, from the panel's and the camera's logs and the files.
    const auto writes = rig.PanelLog();
    std::vector<int> els;
    for (const auto& w : writes)
        if (w.status.rfind("latched", 0) == 0) els.push_back(std::atoi(w.status.c_str() + w.status.find('=') + 1));
    const auto clicks = rig.CameraLog();
    const int perStep = single ? 1 : o.mode == L"burst" ? 2 : 0;
    bool good = static_cast<int>(els.size()) == steps && static_cast<int>(clicks.size()) == steps * perStep;
    std::printf("\n%-5s %-13s %-8s %-28s %s\n", "step", "exposure line", "hex", "capture file", "mean");
    std::vector<double> means;
    std::string lastMean;
    for (int k = 0; k < steps; ++k) {
        const int el = k < static_cast<int>(els.size()) ? els[static_cast<size_t>(k)] : -1;
        std::string file = "-", mean = "-";
        if (perStep && k * perStep < static_cast<int>(clicks.size())) {
            const auto& c = clicks[static_cast<size_t>(k * perStep)];
            file = c.file;
            if (burst && k * perStep + 1 < static_cast<int>(clicks.size()))
                mean = c.mean + " / " + clicks[static_cast<size_t>(k * perStep + 1)].mean;  // the camera's own
            if (single) {
                const std::wstring path = Rig::CaptureFolder() + L"\\" + Wide(c.file);
                const bool renamed = GetFileAttributesW((path + L".bak").c_str()) != INVALID_FILE_ATTRIBUTES &&
                                     GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
                if (renamed) {
                    file += ".bak";
                    mean = Rig::CliMean(path + L".bak");
                    lastMean = mean;
                    means.push_back(std::atof(mean.c_str()));
                } else {
                    file += " (not taken)";
                    good = false;
                }
            }
        }
        std::printf("%-5d %-13d %-8s %-28s %s\n", k + 1, el, Hex(el).c_str(), file.c_str(), mean.c_str());
    }
    if (single) {
        const std::string meanLabel = Utf8(Text(s.Main().meanLabel));
        const bool same = meanLabel == lastMean;
        std::printf("\nThe mean label shows %s; veltrane-cli mean of the last capture gives %s: %s.\n", meanLabel.c_str(),
                    lastMean.c_str(), same ? "the same" : "DIFFERENT");
        good = good && same && static_cast<int>(means.size()) == steps;
        bool rising = true;
        for (size_t k = 1; k < means.size(); ++k) {
            const bool sameLine = els[k] == els[k - 1];
            const bool saturated = means[k - 1] >= 250.0 && means[k] >= 250.0;
            if (!sameLine && !saturated && !(means[k] > means[k - 1])) rising = false;
        }
        std::printf("The means %s with the exposure line until they saturate.\n", rising ? "rise" : "do NOT rise");
        good = good && rising;
    }
    const auto files = Rig::CaptureFiles();
    const int leftover = static_cast<int>(
        std::count_if(files.begin(), files.end(), [](const std::wstring& n) { return n.ends_with(L".bmp"); }));
    if (single && leftover) {
        std::printf("%d capture(s) left untaken in the capture folder.\n", leftover);
        good = false;
    }
    if (burst && !Figures(rig, BurstFigures::NewResultsFile(resultsBefore, BurstFigures::ResultsFiles()))) good = false;
    // The demo ends on the run's results: the chart, and in burst mode the figures.
    if (single || burst) ShowResultsWindow(s.Main().form);
    std::printf("Screenshot: %s\\demo-screen.bmp\n", Utf8(g_artifacts).c_str());
    std::printf("%s\n", good ? "Demo: sweep complete." : "Demo: the sweep did NOT come out right.");
    return good ? 0 : 1;
}
