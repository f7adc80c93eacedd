// bench-driver characterise-pace [folder]: the benchmark of a whole characterisation (run by
// perf/characterise-pace, never by ctest). "Characterise…" with 50 points, up to line 65535, dark
// frames, every bench wait 100 ms, on the capture stand-in's physical model with a dark current;
// the boxes answered at once with the stand-in's lens cap. Seconds per phase and in all, the rows
// of each phase, the figures against the model's (shown: the demo judges them); the goal, and the
// exit status, is the whole run within 3 minutes.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include "../ui/Driver.h"
#include "BurstFigures.h"
#include "Characterise.h"
#include "CsvText.h"
#include "Rig.h"
#include "Session.h"

using namespace uitest;
using bench::BurstFigures;
using bench::Rig;
using bench::Session;

namespace {

constexpr double kGoalSeconds = 180;

// Rows of the results file per value of its `phase` column.
std::map<std::string, int> RowsPerPhase(const std::wstring& csv) {
    std::map<std::string, int> out;
    std::string text, problem;
    std::vector<bench::CsvRecord> records;
    if (!bench::ReadWholeFile(csv, &text) || !bench::SplitCsv(text, &records, &problem) || records.empty()) return out;
    std::size_t column = records[0].size();
    for (std::size_t k = 0; k < records[0].size(); ++k)
        if (records[0][k].text == "phase") column = k;
    for (std::size_t r = 1; r < records.size(); ++r)
        if (column < records[r].size()) ++out[records[r][column].text];
    return out;
}

}  // namespace

int CharacterisePace(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    SetArtifacts(argc > 2 ? argv[2] : L"artifacts");
    Rig rig(L"C:\\veltrane-bench");
    if (!Rig::WriteSettings(bench::kFastWaits) || !rig.StartPanel() ||
        !rig.StartCamera(bench::CharacteriseCameraOptions(BurstFigures::kSize)) || !rig.RegisterSpreadsheet()) {
        std::printf("the simulated bench did not start\n");
        return 1;
    }
    Session s;
    if (!s.Open() || !s.Setup(BurstFigures::kMaxEl, BurstFigures::kCount, rig.WriteCenter())) return 1;
    const auto before = BurstFigures::ResultsFiles();
    bench::Characterisation run(rig, s);
    std::printf("50-point characterisation, every bench wait 100 ms, physical model %s with a dark current...\n",
                Utf8(BurstFigures::kSize).c_str());
    if (!run.Run(L"50", 900000)) {
        std::printf("the characterisation did not come to its end\n");
        return 1;
    }
    if (HWND box = s.Box()) {
        std::printf("Veltrane reported: %s\n", Utf8(ReadBox(box).text).c_str());
        return 1;
    }
    const std::wstring csv = BurstFigures::NewResultsFile(before, BurstFigures::ResultsFiles());
    if (csv.empty()) {
        std::printf("the run left no new results file\n");
        return 1;
    }
    const std::wstring stem = csv.substr(0, csv.size() - 4);
    for (const wchar_t* ext : {L".csv", L".json", L".html"})
        CopyFileW((stem + ext).c_str(), (g_artifacts + L"\\characterise-pace" + ext).c_str(), FALSE);

    auto rows = RowsPerPhase(csv);
    const bench::CharTimes& t = run.Times();
    const int darkRows = rows["dark"] + rows["rejected"];
    std::printf("\n%-8s %9s %6s %11s\n", "phase", "seconds", "rows", "s per row");
    const auto line = [](const char* name, double seconds, int n) {
        if (n > 0) std::printf("%-8s %9.1f %6d %11.3f\n", name, seconds, n, seconds / n);
        else std::printf("%-8s %9.1f %6s %11s\n", name, seconds, "-", "-");
    };
    line("range", t.range, rows["range"]);  // with the spreadsheet's start (about 5 s)
    line("dark", t.dark, darkRows);
    line("sweep", t.sweep, rows["sweep"]);   // with the report and the Results window
    line("boxes", t.boxes, 0);
    line("total", t.total, rows["range"] + darkRows + rows["sweep"]);
    std::printf("(%d boxes answered; dark rows include %d rejected)\n", t.boxesAnswered, rows["rejected"]);

    std::string table;
    BurstFigures::Compare(csv, rig.CameraInfoPath(), &table);
    std::printf("\nveltrane-cli compare (figure, recovered, true, tolerance, verdict; the dense sweep's variance maximum "
                "lies some steps below the model's saturation line):\n%s",
                table.c_str());
    const bool goal = t.total <= kGoalSeconds;
    std::printf("\nwhole characterisation within %.0f s: %s (%.1f s)\n", kGoalSeconds, goal ? "yes" : "no", t.total);
    std::printf("results, record and report: %s\\characterise-pace.*\n", Utf8(g_artifacts).c_str());
    return goal ? 0 : 1;
}
