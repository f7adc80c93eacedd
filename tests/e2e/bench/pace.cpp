// bench-driver pace [folder]: the benchmark of a step's cost (run by perf/sweep-pace, never by
// ctest). A 10-step burst sweep on the capture stand-in's physical sensor model, once with the
// default timings and once with a fast profile (every wait 100 ms, after_capture_ms 0): seconds
// per step for each, and whether the two runs' rows agree (same steps and exposure lines, each
// row naming its own capture in click order, the figures within noise).
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "../ui/Driver.h"
#include "../ui/MainWindow.h"
#include "BurstFigures.h"
#include "CsvText.h"
#include "Rig.h"
#include "Session.h"

using namespace uitest;
using bench::BurstFigures;
using bench::Rig;
using bench::Session;
using bench::Shots;

namespace {

constexpr int kSteps = 10;
constexpr const wchar_t* kMaxEl = L"800";  // 80 to 800 in steps of 80; the model saturates at 789
constexpr const wchar_t* kCount = L"10";

struct PaceRun {
    double seconds = 0;        // from the Start key to the run's end
    double steadyPerStep = 0;  // between the first writes of step 2 and step 10, per step
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, std::string> figures;
    bool good = false;
};

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

PaceRun RunProfile(const char* profile, const std::string& settings, const std::wstring& folder) {
    PaceRun run;
    Rig rig(L"C:\\veltrane-bench");
    if (!settings.empty() && !Rig::WriteSettings(settings)) return run;
    if (!rig.StartPanel() || !rig.StartCamera(BurstFigures::CameraOptions()) || !rig.RegisterSpreadsheet()) return run;
    Session s;
    const auto before = BurstFigures::ResultsFiles();
    if (!s.Open() || !s.StartSweep(Shots::Burst, kMaxEl, kCount, rig.WriteCenter())) return run;
    const ULONGLONG started = GetTickCount64();
    if (!s.WaitRunEnd(400000) || s.Box()) return run;
    run.seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    const auto writes = rig.PanelLog();
    if (writes.size() == 3 * kSteps)
        run.steadyPerStep = static_cast<double>(writes[3 * (kSteps - 1)].ms - writes[3].ms) / 1000.0 / (kSteps - 2);

    const std::wstring csv = BurstFigures::NewResultsFile(before, BurstFigures::ResultsFiles());
    std::string text;
    if (csv.empty() || !bench::ReadWholeFile(csv, &text)) return run;
    CopyFileW(csv.c_str(), (folder + L"\\pace-" + Wide(profile) + L".csv").c_str(), FALSE);
    std::size_t from = text.find("\r\n");
    for (std::size_t at; from != std::string::npos && (at = text.find("\r\n", from + 2)) != std::string::npos; from = at)
        run.rows.push_back(Split(text.substr(from + 2, at - from - 2), ','));
    // Each row names its own capture, in click order.
    const auto clicks = rig.CameraLog();
    bool inOrder = clicks.size() == run.rows.size();
    for (std::size_t i = 0; inOrder && i < clicks.size(); ++i) inOrder = run.rows[i].size() > 4 && run.rows[i][4] == clicks[i].file;
    std::string analysis;
    if (BurstFigures::Analyze(csv, L"", &analysis) == 0) run.figures = BurstFigures::Fields(analysis);
    run.good = inOrder && run.rows.size() == 2 * kSteps;
    std::printf("%s: %zu rows, captures in click order: %s\n", profile, run.rows.size(), inOrder ? "yes" : "no");
    return run;
}

double Figure(const PaceRun& r, const char* name) {
    const auto it = r.figures.find(name);
    return it == r.figures.end() || it->second == "-" ? std::nan("") : std::atof(it->second.c_str());
}

}  // namespace

int Pace(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    SetArtifacts(argc > 2 ? argv[2] : L"artifacts");
    const PaceRun slow = RunProfile("default", "", g_artifacts);
    const PaceRun fast = RunProfile("fast",
                                    "[timing]\r\nafter_text_ms=100\r\nafter_write_click_ms=100\r\nbefore_capture_ms=100\r\n"
                                    "between_burst_clicks_ms=100\r\nafter_capture_ms=0\r\n",
                                    g_artifacts);
    std::printf("\n%-8s %10s %14s %16s\n", "profile", "run s", "s/step (all)", "s/step (steady)");
    for (const auto* r : {&slow, &fast}) {
        // The run's first 5 s wait for the spreadsheet, whatever the timings.
        std::printf("%-8s %10.2f %14.3f %16.3f\n", r == &slow ? "default" : "fast", r->seconds,
                    (r->seconds - 5.0) / kSteps, r->steadyPerStep);
    }
    bool agree = slow.good && fast.good;
    for (std::size_t i = 0; agree && i < slow.rows.size(); ++i)
        agree = slow.rows[i][0] == fast.rows[i][0] && slow.rows[i][1] == fast.rows[i][1] && slow.rows[i][3] == fast.rows[i][3];
    std::printf("\nsteps, exposure lines and shot order agree: %s\n", agree ? "yes" : "no");
    std::printf("%-28s %12s %12s\n", "figure", "default", "fast");
    struct Check {
        const char* name;
        double tolerance;  // relative; 0: must be equal
    };
    for (const Check& c : {Check{"system_gain_dn_per_e", 0.10}, Check{"dark_noise_e", 0.25}, Check{"dark_noise_dn", 0.25},
                           Check{"saturation_exposure_line", 0.0}}) {
        const double a = Figure(slow, c.name), b = Figure(fast, c.name);
        const bool same = c.tolerance == 0 ? a == b : std::fabs(a - b) <= c.tolerance * std::fabs(a);
        std::printf("%-28s %12.4g %12.4g %s\n", c.name, a, b, same ? "" : "  DIFFERS");
        agree = agree && same;
    }
    const bool goal = fast.good && (fast.seconds - 5.0) / kSteps <= 1.0;
    std::printf("\nfast profile within 1 s per step: %s\n", goal ? "yes" : "no");
    return agree && goal ? 0 : 1;
}
