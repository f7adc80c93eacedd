// End-to-end runs of veltrane.exe on the simulated bench under Wine: the register-write,
// capture and spreadsheet stand-ins, the real waits, the real pointer.
// Usage: bench-driver <test> [artifacts-folder]
//        bench-driver demo [--max N] [--count N] [--mode single|burst|none] [artifacts-folder]
//        bench-driver pace [artifacts-folder]   (the benchmark behind perf/sweep-pace)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../ui/Driver.h"
#include "../ui/MainWindow.h"
#include "BurstFigures.h"
#include "CsvText.h"
#include "Rig.h"
#include "Session.h"
#include "texts/BenchTexts.h"
#include "texts/Catalogue.h"
#include "texts/RunTexts.h"

using namespace uitest;
using bench::BurstFigures;
using bench::Rig;
using bench::Session;
using bench::Shots;
using veltrane::ClickKind;
using veltrane::FaultKind;
using veltrane::PointKind;
using veltrane::RunFault;
namespace texts = veltrane::texts;

int Demo(int argc, wchar_t** argv);  // demo.cpp
int Pace(int argc, wchar_t** argv);  // pace.cpp
int CharacterisePace(int argc, wchar_t** argv);  // charpace.cpp

namespace {

const std::wstring kWork = L"C:\\veltrane-bench";
constexpr long kSlack = 600;  // ms of scheduling slack allowed on each measured wait

bool Near(long long actual, long long expected) { return std::llabs(actual - expected) <= kSlack; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::wstring& text, const std::wstring& end) { return text.size() >= end.size() && text.ends_with(end); }

struct Row {
    const char* reg;
    const char* value;
};

// The panel's log holds exactly these writes, in order (its own lines, reg "-", aside).
void CheckWrites(const Rig& rig, const std::vector<Row>& rows, const char* what) {
    auto log = rig.PanelLog();
    std::erase_if(log, [](const bench::PanelWrite& w) { return w.reg == "-"; });
    if (!ok(log.size() == rows.size(), "%s: %zu writes logged, expected %zu", what, log.size(), rows.size())) return;
    for (size_t i = 0; i < rows.size(); ++i)
        ok(log[i].reg == rows[i].reg && log[i].value == rows[i].value, "%s: write %zu is %s=%s, expected %s=%s", what, i,
           log[i].reg.c_str(), log[i].value.c_str(), rows[i].reg, rows[i].value);
}

// Write clicks `rowGap` apart within a step; `stepGap` between the "20" row and the next step.
void CheckWriteTimes(const Rig& rig, long long stepGap, const char* what, long long rowGap = 2500) {
    const auto log = rig.PanelLog();
    for (size_t i = 1; i < log.size(); ++i) {
        const long long gap = static_cast<long long>(log[i].ms - log[i - 1].ms);
        const long long expected = log[i - 1].reg == "20" ? stepGap : rowGap;
        ok(Near(gap, expected), "%s: write %zu came %lld ms after the one before, expected %lld", what, i, gap, expected);
    }
}

// A burst's two capture clicks per step: the first `afterWrite` after the step's "20" Write, the
// second `apart` after the first. Needs three writes and two clicks per step.
void CheckBurstPace(const std::vector<bench::PanelWrite>& writes, const std::vector<bench::CamClick>& clicks,
                    long long afterWrite, long long apart, const char* what) {
    for (size_t step = 0; 3 * step + 2 < writes.size() && 2 * step + 1 < clicks.size(); ++step) {
        const auto& w20 = writes[3 * step + 2];
        const auto& a = clicks[2 * step];
        const auto& b = clicks[2 * step + 1];
        ok(Near(static_cast<long long>(a.ms - w20.ms), afterWrite), "%s step %zu: first capture %llu ms after Write",
           what, step + 1, a.ms - w20.ms);
        ok(Near(static_cast<long long>(b.ms - a.ms), apart), "%s step %zu: captures %llu ms apart", what, step + 1,
           b.ms - a.ms);
    }
}

// The five automation calls of one run, per spreadsheet started.
void CheckSpreadsheetCalls(const Rig& rig, int runs, const char* what) {
    const auto inv = rig.SheetInvokes();
    if (!ok(inv.size() == static_cast<size_t>(5 * runs), "%s: %zu automation calls, expected %d", what, inv.size(), 5 * runs))
        return;
    for (int r = 0; r < runs; ++r) {
        const auto* c = &inv[static_cast<size_t>(5 * r)];
        ok(c[0].member == "Visible" && c[0].flags == "PROPERTYPUT" && c[0].args == "VT_BOOL:-1" && c[0].named == "-3",
           "%s run %d: Visible put as %s %s %s", what, r + 1, c[0].flags.c_str(), c[0].args.c_str(), c[0].named.c_str());
        ok(c[1].member == "Workbooks" && c[1].flags == "PROPERTYGET", "%s run %d: Workbooks", what, r + 1);
        ok(c[2].member == "Add" && c[2].flags == "METHOD", "%s run %d: Add as %s", what, r + 1, c[2].flags.c_str());
        ok(c[3].member == "Worksheets" && c[3].flags == "PROPERTYGET", "%s run %d: Worksheets", what, r + 1);
        ok(c[4].member == "Item" && c[4].flags == "PROPERTYGET" && c[4].args == "VT_I4:1", "%s run %d: Item as %s", what,
           r + 1, c[4].args.c_str());
        for (int k = 0; k < 5; ++k)
            ok(c[k].lcid == "0x0800" && c[k].result == "0x00000000", "%s run %d call %d: lcid %s result %s", what, r + 1,
               k, c[k].lcid.c_str(), c[k].result.c_str());
    }
}

bool NoBox(Session& s, const char* what) {
    const HWND box = s.Box();
    if (box) {
        const BoxContents c = ReadBox(box);
        ok(false, "%s: unexpected message box \"%s\"", what, Utf8(c.text).c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

// Burst of two over 1000 in 2 parts: every row in order, Write clicks 2.5 s apart, two capture
// clicks 3 s apart per step, no intake (the captures stay in the folder).
void TestBurst() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera() && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Burst, L"1000", L"2", rig.WriteCenter(), 60000)) return;
    NoBox(s, "burst");
    CheckWrites(rig, {{"10", "F4"}, {"11", "01"}, {"20", "01"}, {"10", "E8"}, {"11", "03"}, {"20", "01"}}, "burst");
    CheckWriteTimes(rig, 2500 + 5000 + 3000 + 1500, "burst");
    const auto writes = rig.PanelLog();
    const auto clicks = rig.CameraLog();
    if (ok(clicks.size() == 4 && writes.size() == 6, "burst: %zu capture clicks, expected 4", clicks.size())) {
        CheckBurstPace(writes, clicks, 1500 + 5000, 3000, "burst");
        for (int step = 0; step < 2; ++step) {
            const auto& a = clicks[static_cast<size_t>(2 * step)];
            const auto& b = clicks[static_cast<size_t>(2 * step + 1)];
            ok(a.exposureLine == (step ? 1000 : 500) && b.exposureLine == a.exposureLine,
               "burst step %d: captured at exposure line %d", step + 1, a.exposureLine);
        }
    }
    ok(Rig::CaptureFiles().size() == 4, "burst: %zu files in the capture folder, expected 4 untaken",
       Rig::CaptureFiles().size());
    ok(s.Probe(probe::kCapturePointX) == 220 && s.Probe(probe::kCapturePointY) == 42, "burst: CapturePoint");
    CheckSpreadsheetCalls(rig, 1, "burst");
    ok(EndsWith(s.Status(), Wide(texts::FinishedText({2, 2}))), "burst: the status line says \"%s\"", Utf8(s.Status()).c_str());
}

// No shot mode chosen, then a second run: rows written, no capture click; the second run
// stores its edit fields after the first run's, and writes through the first run's.
void TestModeZeroTwice() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera() && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::None, L"1000", L"1", rig.WriteCenter(), 40000)) return;
    NoBox(s, "mode 0");
    CheckWrites(rig, {{"10", "E8"}, {"11", "03"}, {"20", "01"}}, "mode 0");
    CheckWriteTimes(rig, 2500, "mode 0");
    ok(rig.CameraLog().empty(), "mode 0: %zu capture clicks", rig.CameraLog().size());
    ok(s.Probe(probe::kCapturePointX) == 220 && s.Probe(probe::kCapturePointY) == 42, "mode 0: CapturePoint not set");
    ok(s.Probe(probe::kEditCount) == 3, "first run: EditCount %ld", static_cast<long>(s.Probe(probe::kEditCount)));
    const LRESULT slot1 = s.Probe(probe::kEditHandle0 + 1), slot2 = s.Probe(probe::kEditHandle0 + 2);
    ok(slot1 && slot2 && slot1 != slot2, "first run: slots 1 and 2 not filled");

    s.PressStart();
    if (!s.WaitRunEnd(40000)) return;
    NoBox(s, "second run");
    ok(s.Probe(probe::kEditCount) == 6, "second run: EditCount %ld, expected 6",
       static_cast<long>(s.Probe(probe::kEditCount)));
    ok(s.Probe(probe::kEditHandle0 + 1) == slot1 && s.Probe(probe::kEditHandle0 + 2) == slot2,
       "second run changed slots 1 and 2");
    ok(s.Probe(probe::kEditHandle0 + 4) == slot1 && s.Probe(probe::kEditHandle0 + 5) == slot2,
       "second run: slots 4 and 5");
    CheckWrites(rig, {{"10", "E8"}, {"11", "03"}, {"20", "01"}, {"10", "E8"}, {"11", "03"}, {"20", "01"}}, "two runs");
    CheckSpreadsheetCalls(rig, 2, "two runs");
}

// No register-write window: the spreadsheet starts, the run ends silently after 5 s.
void TestNoPanel() {
    Rig rig(kWork);
    if (!ok(rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open()) return;
    if (!s.Setup(L"1000", L"4", POINT{700, 100})) return;
    ok(s.Status() == Wide(texts::WritePointOutsideText({700, 100})),
       "no panel: after set-up the status line says \"%s\"", Utf8(s.Status()).c_str());
    const ULONGLONG pressed = s.PressStart();
    if (!s.WaitRunEnd(30000)) return;
    const ULONGLONG took = GetTickCount64() - pressed;
    ok(took >= 4900 && took < 12000, "no panel: the run took %llu ms, expected about 5000", took);
    NoBox(s, "no panel");
    ok(s.Probe(probe::kEditCount) == 0, "no panel: EditCount %ld", static_cast<long>(s.Probe(probe::kEditCount)));
    ok(s.Status() == Wide(texts::NoPanelText()), "no panel: the status line says \"%s\"",
       Utf8(s.Status()).c_str());
    CheckSpreadsheetCalls(rig, 1, "no panel");
    ok(WaitUntil([] { return FindWindowW(L"VeltraneSheetStandin", nullptr) != nullptr; }), "no panel: spreadsheet not shown");
}

// A set-up whose Write point lies outside the panel is warned of on the status line; a later
// set-up with the point on the panel's Write button takes the warning back.
void TestSetupWarning() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel(), "bench not ready")) return;
    Session s;
    if (!s.Open()) return;
    const RECT own = WindowRect(s.Main().form);
    const POINT outside{own.left + 400, own.top + 150};  // on Veltrane's own picture
    if (!s.Setup(L"1000", L"2", outside)) return;
    ok(s.Status() == Wide(texts::WritePointOutsideText({outside.x, outside.y})), "setup warning: after the bad set-up the status line says \"%s\"",
       Utf8(s.Status()).c_str());
    if (!s.Setup(L"1000", L"2", rig.WriteCenter())) return;
    ok(s.Status().empty(), "setup warning: after the good set-up the status line says \"%s\"", Utf8(s.Status()).c_str());
}

// Spreadsheet not registered: the automation error at once; nothing written.
void TestNoSpreadsheet() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel(), "bench not ready")) return;
    rig.UnregisterSpreadsheet();
    Session s;
    if (!s.Open()) return;
    if (!s.Setup(L"1000", L"4", rig.WriteCenter())) return;
    const ULONGLONG pressed = s.PressStart();
    const BoxContents box = TakeBox(s.App(), "missing spreadsheet", L"error-no-spreadsheet", 10000);
    const ULONGLONG took = GetTickCount64() - pressed;
    // Wine's message table has no text for CO_E_CLASSSTRING; Windows says "Invalid class string".
    ok(box.text == L"OLE error 800401F3." || box.text == L"Invalid class string.", "error box says \"%s\"",
       Utf8(box.text).c_str());
    ok(box.icon && box.caption == L"veltrane", "error box icon/caption");
    ok(took < 4500, "the error came after %llu ms, expected before the first wait", took);
    ok(rig.PanelLog().empty(), "missing spreadsheet: %zu writes", rig.PanelLog().size());
}

// "Clear" after set-up, then "Start": the run fails at row 0 after its first wait.
void TestClearThenStart() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open()) return;
    if (!s.Setup(L"1000", L"4", rig.WriteCenter()) || !s.Clear()) return;
    s.PressStart();
    if (!s.WaitRunEnd(30000)) return;
    const BoxContents box = TakeBox(s.App(), "Clear then Start");
    ok(box.text == L"List index out of bounds (0)", "error box says \"%s\"", Utf8(box.text).c_str());
    ok(rig.PanelLog().empty(), "Clear then Start: %zu writes", rig.PanelLog().size());
    ok(s.Probe(probe::kEditCount) == 3, "Clear then Start: fields not collected");
    CheckSpreadsheetCalls(rig, 1, "Clear then Start");
}

// 1000 in 6 parts gives 5 values: 15 rows are written, then row 15 is missing.
void TestShortList() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::None, L"1000", L"6", rig.WriteCenter(), 90000)) return;
    const BoxContents box = TakeBox(s.App(), "1000/6");
    ok(box.text == L"List index out of bounds (15)", "error box says \"%s\"", Utf8(box.text).c_str());
    const auto log = rig.PanelLog();
    ok(log.size() == 15, "1000/6: %zu writes, expected 15", log.size());
    if (log.size() == 15) ok(log[12].value == "41" && log[13].value == "03", "1000/6: last value is not 833");
}

// Single shot over 1000 in 2 parts: each capture shown, renamed to .bak, and the mean label shows what
// veltrane-cli gives for the last one; the picture area takes the capture's size.
void TestSingleShot() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(L"--size 80x60") && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Single, L"1000", L"2", rig.WriteCenter(), 60000)) return;
    NoBox(s, "single shot");
    CheckWriteTimes(rig, 2500 + 5000 + 1500, "single shot");
    const auto clicks = rig.CameraLog();
    if (!ok(clicks.size() == 2, "single shot: %zu capture clicks, expected 2", clicks.size())) return;
    std::string lastMean;
    for (const auto& c : clicks) {
        const std::wstring path = Rig::CaptureFolder() + L"\\" + Wide(c.file);
        ok(GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES, "capture %s was not taken", c.file.c_str());
        ok(GetFileAttributesW((path + L".bak").c_str()) != INVALID_FILE_ATTRIBUTES, "capture %s not renamed to .bak",
           c.file.c_str());
        lastMean = Rig::CliMean(path + L".bak");
        ok(!lastMean.empty(), "veltrane-cli mean failed on %s.bak", c.file.c_str());
    }
    ok(Text(s.Main().meanLabel) == Wide(lastMean), "the mean label shows \"%s\", veltrane-cli gives \"%s\"",
       Utf8(Text(s.Main().meanLabel)).c_str(), lastMean.c_str());
    const RECT r = RectInParent(s.Main().image);
    ok(r.right - r.left == 80 && r.bottom - r.top == 60, "picture area %ldx%ld, expected 80x60", r.right - r.left,
       r.bottom - r.top);
    Screenshot(g_artifacts, L"single-shot-run");
}

// A leftover that is not a bitmap, first in line: it was there before the click, so it is
// left exactly as it is; each step takes its own capture.
void TestNotABitmap() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera() && rig.RegisterSpreadsheet(), "bench not ready")) return;
    const std::wstring junk = Rig::CaptureFolder() + L"\\00000000000000_RG-R.bmp";  // sorts first
    HANDLE h = CreateFileW(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::string text(200, 'x');
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Single, L"1000", L"2", rig.WriteCenter(), 60000)) return;
    NoBox(s, "leftover");
    ok(rig.PanelLog().size() == 6, "leftover: %zu writes, expected 6", rig.PanelLog().size());
    std::vector<std::wstring> expected = {L"00000000000000_RG-R.bmp"};
    for (const auto& c : rig.CameraLog()) expected.push_back(Wide(c.file) + L".bak");
    auto files = Rig::CaptureFiles();
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    ok(files == expected && expected.size() == 3, "leftover: the folder holds %zu files", files.size());
    std::ifstream in(junk.c_str(), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok(kept == text, "leftover: the file was changed");
    ok(Text(s.Main().meanLabel) != L"Label5", "leftover: no mean shown");
}

// ---------------------------------------------------------------------------------------------
// Faults on the bench. Each ends as stated, with no press anywhere after the fault and every
// file in the capture folder accounted for.

// The panel's own lines ("closing ...", "hanging ...") aside.
std::vector<bench::PanelWrite> Writes(const Rig& rig) {
    std::vector<bench::PanelWrite> out;
    for (auto& w : rig.PanelLog())
        if (w.reg != "-") out.push_back(w);
    return out;
}

std::uint64_t FaultTime(const Rig& rig, const char* prefix) {
    for (auto& w : rig.PanelLog())
        if (w.reg == "-" && w.status.rfind(prefix, 0) == 0) return w.ms;
    return 0;
}

void NoPressAfter(const Rig& rig, std::uint64_t t, const char* what) {
    std::size_t after = 0;
    for (auto ms : rig.Presses()) after += ms > t;
    ok(t != 0 && after == 0, "%s: %zu presses after the fault at %llu", what, after, static_cast<unsigned long long>(t));
}

// The names in the capture folder, sorted.
std::vector<std::string> Folder() {
    std::vector<std::string> names;
    for (auto& n : Rig::CaptureFiles()) names.push_back(Utf8(n));
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring Options(const std::wstring& extra) { return L"--click-log \"C:\\veltrane-bench\\clicks.log\" " + extra; }

// The panel closes after its 2nd Write click (mid step 1) or 3rd (the "20" row, so the capture
// click would come next): the error box names it and the step, and nothing is clicked after.
void PanelFault(const wchar_t* option, const char* line, FaultKind expect, const char* what) {
    Rig rig(kWork);
    if (!ok(rig.StartPanel({990, 20}, option) && rig.StartCamera(Options(L"")) && rig.RegisterSpreadsheet(), "bench not ready"))
        return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Single, L"1000", L"2", rig.WriteCenter(), 60000)) return;
    const BoxContents box = TakeBox(s.App(), what, nullptr, 20000);
    ok(box.text == Wide(texts::FaultText({.kind = expect, .at = {1, 2}})) + L".",
       "%s: error box says \"%s\"", what, Utf8(box.text).c_str());
    ok(Writes(rig).size() == 3, "%s: %zu writes, expected 3", what, Writes(rig).size());
    NoPressAfter(rig, FaultTime(rig, line), what);
    ok(rig.CameraLog().empty() && Rig::CaptureFiles().empty(), "%s: a capture was made", what);
}

void TestPanelCloses() { PanelFault(L"--close-after 3", "closing", FaultKind::PanelGone, "panel closes"); }
void TestPanelHangs() { PanelFault(L"--hang-after 3", "hanging", FaultKind::PanelNotAnswering, "panel hangs"); }

// Single shot over 1000 in 2 parts with a camera fault; returns the camera's log.
bool FaultySingleShot(Rig& rig, Session& s, const std::wstring& cameraFault, DWORD timeoutMs = 90000) {
    if (!ok(rig.StartPanel() && rig.StartCamera(Options(cameraFault)) && rig.RegisterSpreadsheet(), "bench not ready"))
        return false;
    return s.Open() && s.RunSweep(Shots::Single, L"1000", L"2", rig.WriteCenter(), timeoutMs);
}

// Landed files of the camera log, in click order.
std::vector<std::string> Landed(const Rig& rig) {
    std::vector<std::string> out;
    for (auto& c : rig.CameraLog())
        if (c.file != "queued" && c.file != "error") out.push_back(c.file);
    return out;
}

// Saves 3 s late (past the fixed 1.5 s): each capture is still taken for its own step.
void TestCameraLate() {
    Rig rig(kWork);
    Session s;
    if (!FaultySingleShot(rig, s, L"--late 3")) return;
    NoBox(s, "late camera");
    const auto landed = Landed(rig);
    ok(landed.size() == 2, "late camera: %zu captures landed", landed.size());
    std::vector<std::string> expected;
    for (auto& f : landed) expected.push_back(f + ".bak");
    std::sort(expected.begin(), expected.end());
    ok(Folder() == expected, "late camera: the folder does not hold exactly the two taken captures");
}

// The camera reuses one name: step 1's capture is taken; step 2's lands under the same name,
// its ".bak" name is taken, so the run ends naming both; neither file is overwritten.
void TestCameraFixedName() {
    Rig rig(kWork);
    Session s;
    const std::string name = "20260101120000_RG-R.bmp";
    if (!FaultySingleShot(rig, s, L"--fixed-name " + Wide(name))) return;
    const BoxContents box = TakeBox(s.App(), "fixed name", nullptr, 20000);
    ok(box.text.find(Wide(name) + L" could not be renamed to ") != std::wstring::npos &&
           box.text.find(Wide(name) + L".bak:") != std::wstring::npos && box.text.find(L"step 2 of 2") != std::wstring::npos,
       "fixed name: error box says \"%s\"", Utf8(box.text).c_str());
    ok(Folder() == (std::vector<std::string>{name, name + ".bak"}), "fixed name: the folder holds something else");
    const auto cam = rig.CameraLog();
    if (ok(cam.size() == 2, "fixed name: %zu camera lines", cam.size())) {
        const std::wstring folder = Rig::CaptureFolder() + L"\\";
        ok(Rig::CliMean(folder + Wide(name) + L".bak").substr(0, 2) == cam[0].mean.substr(0, 2) &&
               Rig::CliMean(folder + Wide(name)).substr(0, 2) == cam[1].mean.substr(0, 2),
           "fixed name: a capture was overwritten");
    }
}

// The first capture is not a bitmap: the run ends naming it, and it is set aside as .bad.
void TestCameraNotBmp() {
    Rig rig(kWork);
    Session s;
    if (!FaultySingleShot(rig, s, L"--not-bmp 1")) return;
    const BoxContents box = TakeBox(s.App(), "not bmp", nullptr, 20000);
    const auto landed = Landed(rig);
    if (!ok(landed.size() == 1, "not bmp: %zu captures", landed.size())) return;
    ok(box.text.find(L"(Bitmap image is not valid)") != std::wstring::npos &&
           box.text.find(Wide(landed[0]) + L".bad") != std::wstring::npos,
       "not bmp: error box says \"%s\"", Utf8(box.text).c_str());
    ok(Folder() == (std::vector<std::string>{landed[0] + ".bad"}), "not bmp: the folder holds something else");
    ok(Writes(rig).size() == 3, "not bmp: %zu writes", Writes(rig).size());
}

// The first capture is cut short: read as far as it goes it would give a wrong mean, so it is
// set aside too.
void TestCameraTruncated() {
    Rig rig(kWork);
    Session s;
    if (!FaultySingleShot(rig, s, L"--truncate 1")) return;
    const BoxContents box = TakeBox(s.App(), "truncated", nullptr, 20000);
    ok(box.text.find(L"(its pixel data ends early)") != std::wstring::npos, "truncated: error box says \"%s\"",
       Utf8(box.text).c_str());
    const auto landed = Landed(rig);
    ok(landed.size() == 1 && Folder() == (std::vector<std::string>{landed[0] + ".bad"}),
       "truncated: the folder holds something else");
}

// Esc pressed for real during a run: a plain message says where it stopped, nothing is
// clicked after the key, and the results file keeps the finished rows.
void TestEscStops() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(Options(L"")) && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    if (!s.Open() || !s.StartSweep(Shots::Single, L"1000", L"3", rig.WriteCenter())) return;
    // Once the first capture has been taken, during step 2's writes.
    if (!ok(WaitUntil([&] { return rig.PanelLog().size() >= 4; }, 60000), "esc: step 2 never began")) return;
    // ENTER meanwhile must not start a second run, wherever it lands.
    Key(VK_RETURN);
    const ULONGLONG pressed = GetTickCount64();
    Key(VK_ESCAPE);
    const BoxContents box = TakeBox(s.App(), "esc", nullptr, 5000);
    ok(box.text == Wide(texts::StoppedText({2, 3})), "esc: the message says \"%s\"", Utf8(box.text).c_str());
    ok(EndsWith(s.Status(), Wide(texts::StoppedText({2, 3}))), "esc: the status line says \"%s\"", Utf8(s.Status()).c_str());
    ok(!box.icon, "esc: the message has an error icon");
    NoPressAfter(rig, pressed + 250, "esc");
    Sleep(3000);
    ok(Writes(rig).size() <= 6 && !s.Box() && s.Probe(probe::kRunning) == 0, "esc: the run went on or a second one began");
    const auto files = Folder();
    ok(files.size() == 1 && files[0].ends_with(".bak"), "esc: the folder holds %zu files", files.size());
}

// ---------------------------------------------------------------------------------------------
// The results file: one CSV per run in C:\SYNC 48Mhz\Results, a row per shot as it lands, and
// the same rows in the workbook when the operator asks for it.

constexpr const char* kResultsHeader =
    "step,exposure_line,exposure_line_hex,shot,file,width,height,mean,mean_blue,mean_green,mean_red,"
    "saturated_percent,temporal_variance,time,zero_percent,temporal_variance_blue,temporal_variance_green,"
    "temporal_variance_red,spatial_variance,difference_neighbour_correlation,phase";

enum Column { kStep, kLine, kHex, kShot, kFile, kWidth, kHeight, kMean, kBlue, kGreen, kRed, kSaturated, kVariance, kTime,
              kZero, kVarianceBlue, kVarianceGreen, kVarianceRed, kSpatial, kCorrelation, kPhase, kColumns };
// The columns of a burst pair's shot-2 row, in the order `veltrane-cli pair` prints them after the mean.
const int kPairColumns[] = {kVariance, kVarianceBlue, kVarianceGreen, kVarianceRed, kSpatial, kCorrelation};

std::vector<std::string> SplitAt(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::string ColumnName(int c) { return SplitAt(kResultsHeader, ',')[static_cast<size_t>(c)]; }

// The one results file the run added to the folder, read whole.
bool NewResultsFile(const std::vector<std::wstring>& before, const char* what, std::string* text) {
    std::vector<std::wstring> added;
    for (auto& name : Rig::ResultsFiles())
        if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    if (!ok(added.size() == 1, "%s: %zu new results files, expected 1", what, added.size())) return false;
    ok(added[0].starts_with(L"sweep-") && added[0].ends_with(L".csv"), "%s: results file named %s", what,
       Utf8(added[0]).c_str());
    return ok(bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + added[0], text), "%s: results file unreadable", what);
}

// The header exactly, then `rows` rows of every column, each line ended by CR LF, the last one
// too (a stopped run leaves no part line). Returns the rows' fields.
std::vector<std::vector<std::string>> ResultRows(const std::string& text, size_t rows, const char* what) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    ok(from == text.size(), "%s: the results file ends in a part line \"%s\"", what, text.substr(from).c_str());
    std::vector<std::vector<std::string>> out;
    if (!ok(!lines.empty() && lines[0] == kResultsHeader, "%s: results header \"%s\"", what,
            lines.empty() ? "" : lines[0].c_str()))
        return out;
    ok(lines.size() == rows + 1, "%s: %zu result rows, expected %zu", what, lines.size() - 1, rows);
    for (size_t i = 1; i < lines.size(); ++i) {
        // Bare file names and numbers: nothing here needs quoting.
        auto fields = SplitAt(lines[i], ',');
        if (ok(fields.size() == kColumns && lines[i].find_first_of("\r\n\"") == std::string::npos,
               "%s: row %zu is \"%s\"", what, i, lines[i].c_str()))
            out.push_back(std::move(fields));
    }
    return out;
}

// The prologue of the results tests: veltrane opened if it is not yet, the sweep run to its
// end with no message box, and the one results file it added read whole.
bool SweepForResults(Session& s, Shots shots, const wchar_t* maxEl, const wchar_t* count, POINT writePoint,
                     DWORD timeoutMs, const char* what, std::string* text) {
    const auto before = Rig::ResultsFiles();
    if (!s.Main().form && !s.Open()) return false;
    if (!s.RunSweep(shots, maxEl, count, writePoint, timeoutMs)) return false;
    NoBox(s, what);
    return NewResultsFile(before, what, text);
}

// Step, exposure line (and its hex text), shot, and a local time to the second.
void CheckStepFields(const std::vector<std::string>& row, int step, int line, int shot, const std::string& what) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(line));
    ok(row[kStep] == std::to_string(step) && row[kLine] == std::to_string(line) && row[kHex] == hex &&
           row[kShot] == std::to_string(shot),
       "%s: step/exposure_line/hex/shot are %s/%s/%s/%s, expected %d/%d/%s/%d", what.c_str(), row[kStep].c_str(),
       row[kLine].c_str(), row[kHex].c_str(), row[kShot].c_str(), step, line, hex, shot);
    int y, mo, d, h, mi, sec, n = 0;
    ok(std::sscanf(row[kTime].c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &n) == 6 &&
           n == 19 && row[kTime].size() == 19,
       "%s: time \"%s\"", what.c_str(), row[kTime].c_str());
}

// The row names a file in the capture folder that exists, and its numbers are what
// `veltrane-cli measure` prints for that file, field by field.
void CheckMeasures(const std::vector<std::string>& row, const std::string& what) {
    const std::wstring path = Rig::CaptureFolder() + L"\\" + Wide(row[kFile]);
    if (!ok(!row[kFile].empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES,
            "%s: file \"%s\" is not in the capture folder", what.c_str(), row[kFile].c_str()))
        return;
    const auto m = Rig::CliMeasure(path);
    if (!ok(m.size() == 8, "%s: veltrane-cli measure failed on %s", what.c_str(), row[kFile].c_str())) return;
    const int columns[] = {kMean, kBlue, kGreen, kRed, kSaturated, kZero};
    for (int k = 0; k < 6; ++k)
        ok(row[columns[k]] == m[k], "%s: %s is %s, measure gives %s", what.c_str(), ColumnName(columns[k]).c_str(),
           row[columns[k]].c_str(), m[k].c_str());
    ok(row[kWidth] + "x" + row[kHeight] == m[6], "%s: size %sx%s, measure gives %s", what.c_str(), row[kWidth].c_str(),
       row[kHeight].c_str(), m[6].c_str());
}

// Single shot: one row per step, naming the step's capture as taken (".bak").
void CheckSingleShotRows(const Rig& rig, const std::vector<std::vector<std::string>>& rows, const char* what) {
    const auto clicks = rig.CameraLog();
    if (!ok(clicks.size() >= rows.size(), "%s: %zu capture clicks for %zu rows", what, clicks.size(), rows.size())) return;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string row = std::string(what) + " row " + std::to_string(i + 1);
        CheckStepFields(rows[i], static_cast<int>(i + 1), clicks[i].exposureLine, 1, row);
        ok(rows[i][kFile] == clicks[i].file + ".bak", "%s: file %s, the capture was %s", row.c_str(),
           rows[i][kFile].c_str(), clicks[i].file.c_str());
        for (int c : kPairColumns)
            ok(rows[i][c].empty(), "%s: %s %s on a single shot", row.c_str(), ColumnName(c).c_str(), rows[i][c].c_str());
        CheckMeasures(rows[i], row);
    }
}

// Colour bytes that differ by channel (a swapped column shows), an odd width (padded rows), and
// bright enough that the last steps have saturated pixels.
const wchar_t* const kResultsCamera = L"--model physical --size 81x61 --k 0.23";

// Single shot over 1000 in 4 parts: the header and a row per step, each naming its capture
// and measuring it as veltrane-cli does.
void TestResultsSingle() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(kResultsCamera) && rig.RegisterSpreadsheet(), "bench not ready")) return;
    Session s;
    std::string text;
    if (!SweepForResults(s, Shots::Single, L"1000", L"4", rig.WriteCenter(), 120000, "results single", &text)) return;
    const auto rows = ResultRows(text, 4, "results single");
    if (!ok(rows.size() == 4, "results single: %zu rows", rows.size())) return;
    CheckSingleShotRows(rig, rows, "results single");
    const int lines[] = {250, 500, 750, 1000};
    for (size_t i = 0; i < 4; ++i)
        ok(rows[i][kLine] == std::to_string(lines[i]), "results single row %zu: exposure line %s, expected %d", i + 1,
           rows[i][kLine].c_str(), lines[i]);
    ok(rows[3][kSaturated] != "0.0000", "results single: no saturated pixels at the last step (camera too dark)");
}

// Burst of two over 1000 in 3 parts: shots 1 and 2 per step, the captures left as they came,
// and the second shot's row carries the pair's temporal variance as veltrane-cli gives it.
void TestResultsBurst() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(L"--model physical --size 81x61") && rig.RegisterSpreadsheet(),
            "bench not ready"))
        return;
    Session s;
    std::string text;
    if (!SweepForResults(s, Shots::Burst, L"1000", L"3", rig.WriteCenter(), 150000, "results burst", &text)) return;
    const auto rows = ResultRows(text, 6, "results burst");
    const auto clicks = rig.CameraLog();
    if (!ok(rows.size() == 6 && clicks.size() == 6, "results burst: %zu rows, %zu capture clicks", rows.size(),
            clicks.size()))
        return;
    for (size_t i = 0; i < 6; ++i) {
        const std::string row = "results burst row " + std::to_string(i + 1);
        CheckStepFields(rows[i], static_cast<int>(i / 2 + 1), clicks[i].exposureLine, static_cast<int>(i % 2 + 1), row);
        ok(clicks[i].exposureLine == clicks[i - i % 2].exposureLine, "%s: the pair was taken at two exposure lines",
           row.c_str());
        ok(rows[i][kFile] == clicks[i].file, "%s: file %s, the capture was %s", row.c_str(), rows[i][kFile].c_str(),
           clicks[i].file.c_str());
        CheckMeasures(rows[i], row);
        if (i % 2 == 0) {
            for (int c : kPairColumns)
                ok(rows[i][c].empty(), "%s: %s %s on shot 1", row.c_str(), ColumnName(c).c_str(), rows[i][c].c_str());
            continue;
        }
        // The pair's figures, formed as the intake read shot 2, are what veltrane-cli pair gives
        // reading both files again.
        const std::wstring folder = Rig::CaptureFolder() + L"\\";
        const auto pair = Rig::CliPair(folder + Wide(rows[i - 1][kFile]), folder + Wide(rows[i][kFile]));
        if (ok(pair.size() == 8, "%s: veltrane-cli pair failed", row.c_str()))
            for (std::size_t k = 0; k < std::size(kPairColumns); ++k) {
                const int c = kPairColumns[k];
                ok(rows[i][c] == pair[k + 1] && pair[k + 1] != "-", "%s: %s %s, pair gives %s", row.c_str(),
                   ColumnName(c).c_str(), rows[i][c].c_str(), pair[k + 1].c_str());
            }
    }
    auto files = Folder();
    std::vector<std::string> taken;
    for (auto& c : clicks) taken.push_back(c.file);
    std::sort(taken.begin(), taken.end());
    ok(files == taken, "results burst: the capture folder holds %zu files, not the 6 captures as they came", files.size());
}

// Esc during step 2 of 3: the file keeps the finished step's row and ends with a whole line.
void TestResultsStopped() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(kResultsCamera) && rig.RegisterSpreadsheet(), "bench not ready")) return;
    const auto before = Rig::ResultsFiles();
    Session s;
    if (!s.Open() || !s.StartSweep(Shots::Single, L"1000", L"3", rig.WriteCenter())) return;
    if (!ok(WaitUntil([&] { return rig.PanelLog().size() >= 4; }, 60000), "results stopped: step 2 never began")) return;
    Key(VK_ESCAPE);
    const BoxContents box = TakeBox(s.App(), "results stopped", nullptr, 5000);
    int at = 0, of = 0;
    if (!ok(std::swscanf(box.text.c_str(), L"Sweep stopped at step %d of %d", &at, &of) == 2 && of == 3 && at >= 2,
            "results stopped: the message says \"%s\"", Utf8(box.text).c_str()))
        return;
    ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }), "results stopped: the run goes on");
    std::string text;
    if (!NewResultsFile(before, "results stopped", &text)) return;
    const auto rows = ResultRows(text, static_cast<size_t>(at - 1), "results stopped");
    CheckSingleShotRows(rig, rows, "results stopped");
}

// "Write results to workbook" checked: the sheet holds the header and rows of the results file,
// texts as texts and numbers as numbers.
void TestResultsWorkbook() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(kResultsCamera) && rig.RegisterSpreadsheet(true), "bench not ready"))
        return;
    Session s;
    if (!s.Open()) return;
    ok(s.Probe(probe::kWorkbookChecked) == 0, "workbook: checked before it was chosen");
    MenuWorkbook(s.Main().form);
    if (!ok(WaitUntil([&] { return s.Probe(probe::kWorkbookChecked) == 1; }), "workbook: not checked")) return;
    std::string text;
    if (!SweepForResults(s, Shots::Single, L"1000", L"2", rig.WriteCenter(), 90000, "results workbook", &text)) return;
    const auto rows = ResultRows(text, 2, "results workbook");
    if (!ok(rows.size() == 2, "results workbook: %zu rows", rows.size())) return;
    CheckSingleShotRows(rig, rows, "results workbook");

    std::string dump, problem;
    std::vector<bench::CsvRecord> cells;
    ok(WaitUntil([&] {
           return bench::ReadWholeFile(rig.DumpPath(), &dump) && bench::SplitCsv(dump, &cells, &problem) &&
                  cells.size() >= 3;
       }),
       "results workbook: the sheet holds %zu rows (%s)", cells.size(), problem.c_str());
    if (!ok(cells.size() == 3, "results workbook: the sheet holds %zu rows, expected 3", cells.size())) return;
    const auto header = SplitAt(kResultsHeader, ',');
    for (size_t r = 0; r < 3; ++r) {
        const auto& expected = r == 0 ? header : rows[r - 1];
        if (!ok(cells[r].size() == kColumns, "results workbook: sheet row %zu has %zu cells", r + 1, cells[r].size()))
            continue;
        for (int c = 0; c < kColumns; ++c) {
            const bench::CsvField& cell = cells[r][static_cast<size_t>(c)];
            const std::string& want = expected[static_cast<size_t>(c)];
            const bool text = r == 0 || c == kHex || c == kFile || c == kTime || c == kPhase;
            bool same;
            if (want.empty()) {
                same = cell.text.empty() && !cell.quoted;
            } else if (text) {
                same = cell.quoted && cell.text == want;
            } else {
                // The sheet keeps the number as sent (up to 15 digits); the file has it to four decimals.
                char* end = nullptr;
                const double v = std::strtod(cell.text.c_str(), &end);
                same = !cell.quoted && !cell.text.empty() && *end == '\0' && std::fabs(v - std::stod(want)) <= 0.00005;
            }
            ok(same, "results workbook: sheet row %zu %s is %s%s%s, the file has %s", r + 1, ColumnName(c).c_str(),
               cell.quoted ? "\"" : "", cell.text.c_str(), cell.quoted ? "\"" : "", want.c_str());
        }
    }
}

// ---------------------------------------------------------------------------------------------

double Number(const std::map<std::string, std::string>& fields, const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() || it->second == "-" ? std::nan("") : std::atof(it->second.c_str());
}

// A burst sweep on the physical sensor model recovers its figures: system gain within 5 %, dark
// noise within 15 %, saturation at the last step below the true line; every step has a pair.
void TestFigures() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(BurstFigures::CameraOptions()) && rig.RegisterSpreadsheet(),
            "bench not ready"))
        return;
    std::string text;
    if (!ok(bench::ReadInfo(rig.CameraInfoPath(), "model", &text) && text == "physical", "figures: camera model %s",
            text.c_str()))
        return;
    std::ifstream infoFile(rig.CameraInfoPath().c_str());
    std::map<std::string, std::string> info;
    for (std::string line; std::getline(infoFile, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    Session s;
    const auto before = BurstFigures::ResultsFiles();
    if (!s.Open() || !s.RunSweep(Shots::Burst, BurstFigures::kMaxEl, BurstFigures::kCount, rig.WriteCenter(), 200000)) return;
    if (!NoBox(s, "figures")) return;
    ok(rig.CameraLog().size() == 16, "figures: %zu capture clicks, expected 16", rig.CameraLog().size());
    const std::wstring results = BurstFigures::NewResultsFile(before, BurstFigures::ResultsFiles());
    if (!ok(!results.empty(), "figures: no new results file")) return;

    std::string analysis;
    if (!ok(BurstFigures::Analyze(results, L"", &analysis) == 0, "figures: analyze failed")) return;
    const auto got = BurstFigures::Fields(analysis);
    ok(Number(got, "points") == 8 && Number(got, "ptc_points") >= 3 && Number(got, "fit_points") >= 3,
       "figures: %s points, %s in the linear fit, %s in the photon transfer", got.count("points") ? got.at("points").c_str() : "-",
       got.count("fit_points") ? got.at("fit_points").c_str() : "-",
       got.count("ptc_points") ? got.at("ptc_points").c_str() : "-");
    struct Check {
        const char* figure;
        const char* truth;
        double tolerance;
    };
    for (const Check& c : {Check{"system_gain_dn_per_e", "true_k_dn_per_e", 0.05}, Check{"dark_noise_e", "true_dark_noise_e", 0.15},
                           Check{"dark_noise_dn", "true_dark_noise_dn", 0.15}}) {
        const double value = Number(got, c.figure), truth = Number(info, c.truth);
        ok(std::fabs(value - truth) <= c.tolerance * truth, "figures: %s %g, true %g (tolerance %g %%)", c.figure, value,
           truth, 100 * c.tolerance);
    }
    const double line = Number(info, "true_saturation_line");
    const double step = Number(got, "saturation_exposure_line");
    ok(step == BurstFigures::kSaturationStepLine && step <= line && line < step + 100,
       "figures: saturation at step %g, expected %d (true line %g)", step, BurstFigures::kSaturationStepLine, line);

    std::string table;
    ok(BurstFigures::Compare(results, rig.CameraInfoPath(), &table) == 0, "figures: compare disagrees:\n%s", table.c_str());
    std::printf("%s%s", analysis.c_str(), table.c_str());
}


// ---------------------------------------------------------------------------------------------
// Clicks land where they are aimed, texts are read back, the bench's own timings, the run's
// record, closing during a run.

// The run's record beside a results file (sweep-<stamp>.json), read whole.
std::string RecordBeside(const std::wstring& csvName) {
    std::string text;
    bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csvName.substr(0, csvName.size() - 4) + L".json", &text);
    return text;
}

// The one results file a run added, by name.
std::wstring AddedResultsFile(const std::vector<std::wstring>& before) {
    for (auto& name : Rig::ResultsFiles())
        if (std::find(before.begin(), before.end(), name) == before.end()) return name;
    return {};
}


// Lines of the panel's log for presses that landed on its cover.
std::size_t CoverPresses(const Rig& rig) {
    std::size_t n = 0;
    for (auto& w : rig.PanelLog()) n += w.reg == "-" && w.status.rfind("cover-press", 0) == 0;
    return n;
}

// A window over the whole screen after the panel's 2nd Write press: the run brings the panel
// and the capture program to the front in turn and goes on, every write and capture where it
// belongs, no press on the cover.
void TestCovered() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel({990, 20}, L"--cover-after 2") && rig.StartCamera(Options(L"")) && rig.RegisterSpreadsheet(),
            "bench not ready"))
        return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Single, L"1000", L"2", rig.WriteCenter(), 90000)) return;
    NoBox(s, "covered");
    CheckWrites(rig, {{"10", "F4"}, {"11", "01"}, {"20", "01"}, {"10", "E8"}, {"11", "03"}, {"20", "01"}}, "covered");
    ok(FaultTime(rig, "covering") != 0, "covered: the cover never opened");
    ok(CoverPresses(rig) == 0, "covered: %zu presses landed on the cover", CoverPresses(rig));
    const auto clicks = rig.CameraLog();
    ok(clicks.size() == 2 && Landed(rig).size() == 2, "covered: %zu capture clicks, expected 2", clicks.size());
    for (size_t i = 0; i < clicks.size(); ++i)
        ok(clicks[i].exposureLine == (i ? 1000 : 500), "covered: capture %zu at exposure line %d", i + 1,
           clicks[i].exposureLine);
    ok(EndsWith(s.Status(), Wide(texts::FinishedText({2, 2}))), "covered: the status line says \"%s\"", Utf8(s.Status()).c_str());
}

// The same window kept above every other: the run ends before its next click with a box naming
// the window, the point and the step; nothing lands on the cover.
void TestCoveredOnTop() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel({990, 20}, L"--cover-after 2 --cover-topmost") && rig.StartCamera(Options(L"")) &&
                rig.RegisterSpreadsheet(),
            "bench not ready"))
        return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Single, L"1000", L"2", rig.WriteCenter(), 60000)) return;
    const POINT w = rig.WriteCenter();
    const std::wstring expected =
        Wide(texts::FaultText({.kind = FaultKind::WindowOver, .at = {1, 2}, .point = PointKind::Write, .where = {w.x, w.y}, .title = "Cover"}));
    const BoxContents box = TakeBox(s.App(), "covered on top", L"covered-on-top", 20000);
    ok(box.text == expected + L".", "covered on top: the box says \"%s\"", Utf8(box.text).c_str());
    ok(box.icon, "covered on top: no error icon");
    ok(Writes(rig).size() == 2 && CoverPresses(rig) == 0, "covered on top: %zu writes, %zu presses on the cover",
       Writes(rig).size(), CoverPresses(rig));
    ok(rig.CameraLog().empty(), "covered on top: a capture click was made");
    // The place said once: the status line says what the box says.
    ok(WaitUntil([&] { return EndsWith(s.Status(), expected); }),
       "covered on top: the status line says \"%s\"", Utf8(s.Status()).c_str());
}

// The spreadsheet that the run itself makes visible opens maximised, over both points.
void TestSpreadsheetMaximised() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera() && rig.RegisterSpreadsheet(false, true), "bench not ready")) return;
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Burst, L"1000", L"2", rig.WriteCenter(), 90000)) return;
    NoBox(s, "maximised spreadsheet");
    const HWND sheet = FindWindowW(L"VeltraneSheetStandin", nullptr);
    ok(sheet && IsZoomed(sheet), "maximised spreadsheet: the sheet window is not maximised");
    CheckWrites(rig, {{"10", "F4"}, {"11", "01"}, {"20", "01"}, {"10", "E8"}, {"11", "03"}, {"20", "01"}},
                "maximised spreadsheet");
    const auto clicks = rig.CameraLog();
    if (ok(clicks.size() == 4, "maximised spreadsheet: %zu capture clicks, expected 4", clicks.size()))
        for (size_t i = 0; i < 4; ++i)
            ok(clicks[i].exposureLine == (i < 2 ? 500 : 1000), "maximised spreadsheet: capture %zu at exposure line %d",
               i + 1, clicks[i].exposureLine);
}

// A field that does not take its text ends the run before the Write click.
void TestTextNotLanding() {
    struct Case {
        const wchar_t* option;
        RunFault says;
        size_t writes;
    } cases[] = {
        {L"--refuse-text 3", {.kind = FaultKind::RegisterFieldHolds, .at = {1, 2}, .held = "10", .written = "11"}, 1},
        {L"--alter-text 2", {.kind = FaultKind::ValueFieldHolds, .at = {1, 2}, .held = "F40", .written = "F4"}, 0},
    };
    for (const Case& c : cases) {
        const std::string what = Utf8(c.option);
        Rig rig(kWork);
        if (!ok(rig.StartPanel({990, 20}, c.option) && rig.RegisterSpreadsheet(), "bench not ready")) return;
        Session s;
        if (!s.Open() || !s.RunSweep(Shots::None, L"1000", L"2", rig.WriteCenter(), 60000)) return;
        const BoxContents box = TakeBox(s.App(), what.c_str(), nullptr, 20000);
        ok(box.text == Wide(texts::FaultText(c.says)) + L".",
           "%s: the box says \"%s\"", what.c_str(), Utf8(box.text).c_str());
        ok(Writes(rig).size() == c.writes, "%s: %zu writes, expected %zu", what.c_str(), Writes(rig).size(), c.writes);
    }
}

// settings.ini with every wait changed and one bad value: the run keeps the set pace (the bad
// one at its default), the status line names the ignored key, the record gives the timings.
void TestSettings() {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(L"--model physical --size 81x61") && rig.RegisterSpreadsheet(),
            "bench not ready"))
        return;
    ok(Rig::WriteSettings("; bench B\r\n[timing]\r\nafter_text_ms = 300\r\nafter_write_click_ms=400\r\n"
                          "before_capture_ms=700\r\nbetween_burst_clicks_ms=900\r\nafter_capture_ms=1.5s\r\n"
                          "[bench]\r\nwavelength_nm=550\r\npixel_pitch_um=-2\r\ndevice_model=IMX T1\r\n"),
       "settings: cannot write %s", Utf8(Rig::SettingsFile()).c_str());
    const auto before = Rig::ResultsFiles();
    Session s;
    if (!s.Open() || !s.RunSweep(Shots::Burst, L"1000", L"2", rig.WriteCenter(), 60000)) return;
    NoBox(s, "settings");
    const auto writes = rig.PanelLog();
    const auto clicks = rig.CameraLog();
    if (!ok(writes.size() == 6 && clicks.size() == 4, "settings: %zu writes, %zu capture clicks", writes.size(),
            clicks.size()))
        return;
    CheckWriteTimes(rig, 400 + 700 + 900 + 1500 + 300, "settings", 300 + 400);
    CheckBurstPace(writes, clicks, 400 + 700, 900, "settings");
    ok(Has(Utf8(s.Status()), texts::IgnoredTimingsText({"after_capture_ms"})) && EndsWith(s.Status(), Wide(texts::FinishedText({2, 2}))),
       "settings: the status line says \"%s\"", Utf8(s.Status()).c_str());
    const std::string record = RecordBeside(AddedResultsFile(before));
    ok(Has(record, "\"timings\": {\"after_text_ms\": 300, \"after_write_click_ms\": 400, \"before_capture_ms\": 700, "
                   "\"between_burst_clicks_ms\": 900, \"after_capture_ms\": 1500}") &&
           Has(record, "\"steps_done\": 2") && Has(record, "\"end\": {\"how\": \"finished\"}") &&
           Has(record, "\"shot_mode\": \"burst\""),
       "settings: the run's record is\n%s", record.c_str());
    // The bench's facts as saved, the one that cannot be left out.
    ok(Has(record, "\"bench\": {\n    \"irradiance_w_per_m2\": null,\n    \"wavelength_nm\": 550,\n    \"pixel_pitch_um\": null,") &&
           Has(record, "\"device_model\": \"IMX T1\",\n    \"device_serial\": null,\n    \"operator\": null\n  }"),
       "settings: the run's record has no bench facts as saved:\n%s", record.c_str());
}

// The Timing dialog under 設定: the saved waits (the bad one at its default, named), "Reset to
// defaults", a field that is not a whole number keeps it open, OK saves the file.
void TestTimingDialog() {
    Rig rig(kWork);
    Rig::WriteSettings("[timing]\r\nafter_text_ms=250\r\nbefore_capture_ms=oops\r\n");
    Session s;
    if (!s.Open()) return;
    PostMessageW(s.Main().form, WM_COMMAND, 107, 0);  // 設定 > Timing…
    HWND dialog = nullptr;
    if (!ok(WaitUntil([&] { return (dialog = s.App().FindTop(nullptr, Wide(texts::Say(texts::Txt::TimingTitle)).c_str(), true)) != nullptr; }), "no Timing dialog"))
        return;
    std::vector<HWND> fields;
    for (HWND c : Children(dialog))
        if (ClassOf(c) == L"Edit") fields.push_back(c);
    // Top to bottom, as the dialog lists them.
    std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) { return WindowRect(a).top < WindowRect(b).top; });
    if (!ok(fields.size() == 5, "timing: %zu fields", fields.size())) return;
    auto texts = [&] {
        std::vector<std::wstring> out;
        for (HWND f : fields) out.push_back(Text(f));
        return out;
    };
    using Texts = std::vector<std::wstring>;
    ok((texts() == Texts{L"250", L"1500", L"5000", L"3000", L"1500"}), "timing: the fields show the saved waits");
    const HWND reset = ChildByText(dialog, L"Button", Wide(texts::Say(texts::Txt::ResetToDefaults)).c_str());
    const HWND okButton = ChildByText(dialog, L"Button", Wide(texts::Say(texts::Txt::Ok)).c_str());
    if (!ok(reset && okButton, "timing: buttons not found")) return;
    bool named = false;
    for (HWND c : Children(dialog)) named = named || Utf8(Text(c)) == texts::IgnoredTimingsText({"before_capture_ms"});
    ok(named, "timing: the ignored key is not named");
    Send(reset, BM_CLICK, 0, 0);
    ok(WaitUntil([&] { return (texts() == Texts{L"1000", L"1500", L"5000", L"3000", L"1500"}); }), "timing: not reset");
    SetText(fields[4], L"600001");
    Send(okButton, BM_CLICK, 0, 0);
    Sleep(300);
    ok(IsWindowVisible(dialog), "timing: an out-of-range wait was accepted");
    SetText(fields[0], L"100");
    SetText(fields[4], L"0");
    Send(okButton, BM_CLICK, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(dialog); }), "timing: OK did not close the dialog");
    std::string saved;
    bench::ReadWholeFile(Rig::SettingsFile(), &saved);
    ok(saved == "[timing]\r\nafter_text_ms=100\r\nafter_write_click_ms=1500\r\nbefore_capture_ms=5000\r\n"
                "between_burst_clicks_ms=3000\r\nafter_capture_ms=0\r\n",
       "timing: settings.ini holds \"%s\"", saved.c_str());
}

// The "Bench" group's fields of a dialog (a Bench window or the Characterise dialog), top to
// bottom as the record lists the facts.
std::vector<HWND> BenchFieldsOf(HWND dialog) {
    const HWND group = ChildByText(dialog, L"Button", Wide(texts::Say(texts::Txt::BenchGroup)));
    std::vector<HWND> fields;
    if (!group) return fields;
    for (HWND c : Children(group))
        if (ClassOf(c) == L"Edit") fields.push_back(c);
    std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) { return WindowRect(a).top < WindowRect(b).top; });
    return fields;
}

std::vector<std::wstring> TextsOf(const std::vector<HWND>& fields) {
    std::vector<std::wstring> out;
    for (HWND f : fields) out.push_back(Text(f));
    return out;
}

// 設定 > "Bench…" opened; its fields (eight, or the test fails).
HWND OpenBenchDialog(Session& s, std::vector<HWND>& fields, const char* what) {
    PostMessageW(s.Main().form, WM_COMMAND, 114, 0);  // 設定 > Bench…
    HWND dialog = nullptr;
    if (!ok(WaitUntil([&] { return (dialog = s.App().FindTop(nullptr, Wide(texts::Say(texts::Txt::BenchTitle)).c_str(), true)) != nullptr; }),
            "%s: no Bench dialog", what))
        return nullptr;
    fields = BenchFieldsOf(dialog);
    return ok(fields.size() == 8, "%s: %zu bench fields", what, fields.size()) ? dialog : nullptr;
}

// The Bench dialog under 設定: the saved facts offered (one that cannot be left empty); a fact
// that cannot be refused in a box naming its field, the dialog kept open with the focus on the
// field and nothing saved; OK saves [bench] beside [timing]; after a restart the facts are
// offered again, by this dialog and by the Characterise dialog's "Bench" group.
void TestBenchDialog() {
    using Texts = std::vector<std::wstring>;
    Rig rig(kWork);
    const std::string timing = "[timing]\r\nafter_text_ms=250\r\n";
    Rig::WriteSettings(timing + "[bench]\r\nwavelength_nm=550\r\nline_time_us=-4\r\noperator=Lin\r\n");
    const Texts typed = {L"0.25", L"1500", L"3.45", L"14.8", L"-10", L"IMX T1", L"SN 0042", L"Lin Wu"};
    {
        Session s;
        if (!s.Open()) return;
        std::vector<HWND> fields;
        const HWND dialog = OpenBenchDialog(s, fields, "bench");
        if (!dialog) return;
        ok((TextsOf(fields) == Texts{L"", L"550", L"", L"", L"", L"", L"", L"Lin"}), "bench: the fields do not show the saved facts");
        BringToForeground(dialog);
        Screenshot(g_artifacts, L"bench-dialog");
        const HWND okButton = ChildByText(dialog, L"Button", Wide(texts::Say(texts::Txt::Ok)));
        if (!ok(okButton != nullptr, "bench: no OK button")) return;
        for (size_t i = 0; i < fields.size(); ++i) SetText(fields[i], typed[i]);
        std::string saved;
        bench::ReadWholeFile(Rig::SettingsFile(), &saved);
        PostMessageW(okButton, BM_CLICK, 0, 0);  // the box is modal: a send would wait on it
        HWND box = nullptr;
        if (!ok(WaitUntil([&] { return (box = s.Box()) != nullptr; }), "bench: a wavelength of 1500 nm was not refused")) return;
        const BoxContents c = ReadBox(box);
        const std::string says = texts::BenchRefusedText(veltrane::BenchFact::Wavelength, "1500", veltrane::BenchProblem::WavelengthOutside);
        ok(c.text == Wide(says), "bench: the box says \"%s\", not \"%s\"", Utf8(c.text).c_str(), says.c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ok(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }), "bench: the box stays");
        ok(IsWindowVisible(dialog), "bench: the dialog closed on a refused fact");
        ok(WaitUntil([&] { return FocusOf(dialog) == fields[1]; }), "bench: the focus is not on the wavelength");
        std::string after;
        bench::ReadWholeFile(Rig::SettingsFile(), &after);
        ok(after == saved, "bench: a refused fact changed settings.ini to \"%s\"", after.c_str());
        SetText(fields[1], L"633");
        PostMessageW(okButton, BM_CLICK, 0, 0);
        ok(WaitUntil([&] { return !IsWindowVisible(dialog); }), "bench: OK did not close the dialog");
        NoBox(s, "bench");
        bench::ReadWholeFile(Rig::SettingsFile(), &after);
        ok(after == timing + "[bench]\r\nirradiance_w_per_m2=0.25\r\nwavelength_nm=633\r\npixel_pitch_um=3.45\r\n"
                             "line_time_us=14.8\r\ntemperature_c=-10\r\ndevice_model=IMX T1\r\ndevice_serial=SN 0042\r\n"
                             "operator=Lin Wu\r\n",
           "bench: settings.ini holds \"%s\"", after.c_str());
    }
    if (!ok(rig.StartPanel(), "bench: no panel")) return;
    Session s;
    if (!s.Open()) return;
    std::vector<HWND> fields;
    const HWND dialog = OpenBenchDialog(s, fields, "bench after a restart");
    if (!dialog) return;
    Texts offered = typed;
    offered[1] = L"633";
    ok(TextsOf(fields) == offered, "bench: after a restart the fields show \"%s\"", Utf8(TextsOf(fields)[1]).c_str());
    Send(ChildByText(dialog, L"Button", Wide(texts::Say(texts::Txt::Cancel))), BM_CLICK, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(dialog); }), "bench: Cancel did not close the dialog");
    // The Characterise dialog's "Bench" group offers the same.
    if (!s.Setup(L"1000", L"2", rig.WriteCenter())) return;
    PostMessageW(s.Main().form, WM_COMMAND, 113, 0);  // Characterise…
    HWND characterise = nullptr;
    if (!ok(WaitUntil([&] { return (characterise = s.App().FindTop(nullptr, Wide(texts::Say(texts::Txt::CharacteriseTitle)).c_str(), true)) != nullptr; }),
            "bench: no Characterise dialog"))
        return;
    ok(TextsOf(BenchFieldsOf(characterise)) == offered, "bench: the Characterise dialog does not offer the saved facts");
    BringToForeground(characterise);
    Screenshot(g_artifacts, L"characterise-dialog");
    Send(ChildByText(characterise, L"Button", Wide(texts::Say(texts::Txt::Cancel))), BM_CLICK, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(characterise); }), "bench: Cancel did not close the Characterise dialog");
}

// Closing during step 2's wait before its capture (Alt+F4, or the taskbar's close): the run
// stops, the finished step's row is kept, and the program exits with status 0, no question.
void CloseMidRun(bool altF4, const char* what) {
    Rig rig(kWork);
    if (!ok(rig.StartPanel() && rig.StartCamera(Options(kResultsCamera)) && rig.RegisterSpreadsheet(), "bench not ready"))
        return;
    const auto before = Rig::ResultsFiles();
    Session s;
    if (!s.Open() || !s.StartSweep(Shots::Single, L"1000", L"3", rig.WriteCenter())) return;
    // Step 2's last Write click: the run then waits 5 s before the capture, with no click.
    if (!ok(WaitUntil([&] { return rig.PanelLog().size() >= 6; }, 60000), "%s: step 2 never got its writes", what)) return;
    Sleep(300);
    const HWND form = s.Main().form;
    if (altF4) {
        if (!ok(BringToForeground(form), "%s: veltrane cannot be brought to the front", what)) return;
        INPUT keys[4] = {};
        const WORD vks[4] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
        for (int i = 0; i < 4; ++i) {
            keys[i].type = INPUT_KEYBOARD;
            keys[i].ki.wVk = vks[i];
            keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
        }
        SendInput(4, keys, sizeof(INPUT));
    } else {
        PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    const ULONGLONG closed = GetTickCount64();
    bool boxSeen = false;
    ok(WaitUntil([&] {
           boxSeen = boxSeen || s.Box();
           return !s.App().Running();
       },
       10000),
       "%s: veltrane still runs", what);
    ok(!boxSeen, "%s: a message box came up", what);
    ok(s.App().WaitExit(1000) == 0, "%s: exit status %ld", what, s.App().WaitExit(1000));
    NoPressAfter(rig, closed + 250, what);
    const std::wstring name = AddedResultsFile(before);
    std::string text;
    if (!ok(!name.empty() && bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + name, &text), "%s: no results file", what))
        return;
    CheckSingleShotRows(rig, ResultRows(text, 1, what), what);
    const std::string record = RecordBeside(name);
    ok(Has(record, "\"end\": {\"how\": \"stopped\", \"step\": 2}") && Has(record, "\"steps_done\": 1") &&
           !Has(record, "\"ended\": null"),
       "%s: the run's record is\n%s", what, record.c_str());
}

void TestCloseAltF4() { CloseMidRun(true, "Alt+F4"); }
void TestCloseTaskbar() { CloseMidRun(false, "taskbar close"); }

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// "Characterise…": a set-up for its Write point, Ctrl+K, ENTER on the dialog's defaults; short
// waits so the range's single shots come quickly.

constexpr const char* kShortWaits = "[timing]\r\nafter_text_ms=100\r\nafter_write_click_ms=100\r\nbefore_capture_ms=100\r\n"
                                    "between_burst_clicks_ms=100\r\nafter_capture_ms=100\r\n";

bool StartCharacterise(Rig& rig, Session& s, const char* what, const wchar_t* points = nullptr,
                       const wchar_t* camera = L"--model physical --size 16x12", const std::string& moreSettings = {}) {
    if (!ok(rig.StartPanel() && rig.StartCamera(camera) && rig.RegisterSpreadsheet(), "%s: bench not ready", what))
        return false;
    if (!ok(Rig::WriteSettings(kShortWaits + moreSettings), "%s: cannot write settings", what)) return false;
    if (!s.Open() || !s.Setup(L"1000", L"2", rig.WriteCenter())) return false;
    return ok(s.StartCharacterise(points), "%s: the characterisation did not start", what);
}

// The capture stand-in's info file as key -> value.
std::map<std::string, std::string> CameraInfo(const Rig& rig) {
    std::map<std::string, std::string> info;
    std::ifstream in(rig.CameraInfoPath().c_str());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return info;
}

// The stand-in's expected mean at an exposure line with the lens capped (black level and dark
// current) and lit (clipped at 255).
struct ExpectedMeans {
    double dark = 0, lit = 0;
};
ExpectedMeans Expected(const std::map<std::string, std::string>& info, int line) {
    const double black = Number(info, "true_black_dn"), k = Number(info, "true_k_dn_per_e");
    const double dark = Number(info, "true_dark_current_e_per_line"), light = Number(info, "electrons_per_line");
    return {black + k * dark * line, std::min(255.0, black + k * (light + dark) * line)};
}

// The stand-in's "Lens cap" box left as asked, as the operator's hand leaves it.
bool LensCap(bool on) {
    const HWND camera = FindWindowW(L"VeltraneCaptureCam", nullptr);
    const HWND box = camera ? GetDlgItem(camera, 101) : nullptr;
    DWORD_PTR state = 0;
    return box && SendMessageTimeoutW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG, 5000, &state) &&
           SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state) &&
           state == static_cast<DWORD_PTR>(on ? BST_CHECKED : BST_UNCHECKED);
}

// The operator at a box: waits for it, reads it, puts the cap on or takes it off, presses OK.
bool AnswerWithCap(Session& s, texts::Txt expected, bool capOn, const char* what) {
    HWND box = nullptr;
    if (!ok(WaitUntil([&] { return (box = s.Box()) != nullptr; }, 180000), "%s: no box \"%s\"", what, texts::Say(expected).c_str()))
        return false;
    const BoxContents c = ReadBox(box);
    if (!ok(c.text == Wide(texts::Say(expected)), "%s: the box says \"%s\"", what, Utf8(c.text).c_str())) return false;
    if (!ok(LensCap(capOn), "%s: the lens cap box not set", what)) return false;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return ok(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }), "%s: the box stays", what);
}

// Rows of each phase.
std::map<std::string, size_t> Phases(const std::vector<std::vector<std::string>>& rows) {
    std::map<std::string, size_t> n;
    for (const auto& row : rows) ++n[row[kPhase]];
    return n;
}

// Rows of one phase in a results file as it stands while the run writes it.
size_t RowsNow(const std::wstring& csv, const std::string& phase) {
    std::string text;
    if (csv.empty() || !bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csv, &text)) return 0;
    size_t n = 0;
    for (size_t at = 0; (at = text.find("," + phase + "\r\n", at)) != std::string::npos; ++at) ++n;
    return n;
}

// Cancel at the first box: the range's rows kept (one single shot each), no pair taken, the
// status line says so.
void TestCharacteriseCancel() {
    Rig rig(kWork);
    Session s;
    const auto before = Rig::ResultsFiles();
    // The bench's facts saved: the dialog offers them, ENTER takes them into the run's record.
    const std::string facts = "[bench]\r\nirradiance_w_per_m2=0.125\r\nwavelength_nm=\r\npixel_pitch_um=\r\nline_time_us=\r\n"
                              "temperature_c=\r\ndevice_model=\r\ndevice_serial=SN 7\r\noperator=\r\n";
    if (!StartCharacterise(rig, s, "cancel", nullptr, L"--model physical --size 16x12", facts)) return;
    HWND box = nullptr;
    if (!ok(WaitUntil([&] { return (box = s.Box()) != nullptr; }, 180000), "cancel: no box after the range")) return;
    const BoxContents c = ReadBox(box);
    ok(c.text == Wide(texts::Say(texts::Txt::BoxCapOn)), "cancel: the box says \"%s\"", Utf8(c.text).c_str());
    // OK and Cancel, in the system's words.
    ok(c.buttons.size() == 2 && !c.icon, "cancel: the box has %zu buttons", c.buttons.size());
    const size_t shots = rig.CameraLog().size();
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    if (!ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }, 20000), "cancel: the run goes on")) return;
    NoBox(s, "cancel");
    ok(rig.CameraLog().size() == shots, "cancel: %zu captures after the box", rig.CameraLog().size() - shots);
    ok(shots >= 5 && shots <= 20, "cancel: %zu range shots", shots);
    const std::wstring csv = AddedResultsFile(before);
    std::string text;
    if (!ok(!csv.empty() && bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csv, &text), "cancel: no results file")) return;
    ResultRows(text, shots, "cancel");
    // The run's record of this end is held to its text natively (RunBooks.EveryEndOfACharacterisationIsRecorded).
    ok(EndsWith(s.Status(), Wide(texts::Say(texts::Txt::CharacteriseCancelled, {std::to_string(shots)}))),
       "cancel: the status line says \"%s\"", Utf8(s.Status()).c_str());
    const std::string record = RecordBeside(csv);
    ok(Has(record, "\"bench\": {\n    \"irradiance_w_per_m2\": 0.125,\n") && Has(record, "\"device_serial\": \"SN 7\","),
       "cancel: the run's record has not the dialog's bench facts:\n%s", record.c_str());
    std::string settings;
    bench::ReadWholeFile(Rig::SettingsFile(), &settings);
    ok(settings == std::string(kShortWaits) + facts, "cancel: settings.ini holds \"%s\"", settings.c_str());
}

// Esc during the range: stopped as a sweep is, the message says so.
void TestCharacteriseEsc() {
    Rig rig(kWork);
    Session s;
    const auto before = Rig::ResultsFiles();
    if (!StartCharacterise(rig, s, "esc")) return;
    if (!ok(WaitUntil([&] { return rig.CameraLog().size() >= 2; }, 60000), "esc: the range never began")) return;
    Key(VK_ESCAPE);
    const BoxContents box = TakeBox(s.App(), "esc in the range", nullptr, 10000);
    ok(Utf8(box.text).rfind("Sweep stopped at step", 0) == 0, "esc: the message says \"%s\"", Utf8(box.text).c_str());
    ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }), "esc: the run goes on");
    ok(!AddedResultsFile(before).empty(), "esc: no results file");
    // The run's record of this end is held to its text natively (RunBooks.EveryEndOfACharacterisationIsRecorded).
}

// Esc while the first box is up: the box goes, the run stops as a sweep does, no pair taken.
void TestCharacteriseEscAtBox() {
    Rig rig(kWork);
    Session s;
    const auto before = Rig::ResultsFiles();
    if (!StartCharacterise(rig, s, "esc at box")) return;
    HWND box = nullptr;
    if (!ok(WaitUntil([&] { return (box = s.Box()) != nullptr; }, 180000), "esc at box: no box after the range")) return;
    const size_t shots = rig.CameraLog().size();
    BringToForeground(box);
    Key(VK_ESCAPE);
    if (!ok(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10000), "esc at box: the box stays")) return;
    const BoxContents stopped = TakeBox(s.App(), "esc at box", nullptr, 10000);
    ok(stopped.text.find(L"" + std::to_wstring(shots)) != std::wstring::npos, "esc at box: the message says \"%s\"",
       Utf8(stopped.text).c_str());
    ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }), "esc at box: the run goes on");
    ok(rig.CameraLog().size() == shots, "esc at box: %zu captures after the box", rig.CameraLog().size() - shots);
    ok(!AddedResultsFile(before).empty(), "esc at box: no results file");
    // The run's record of this end is held to its text natively (RunBooks.EveryEndOfACharacterisationIsRecorded).
}

// An operator who never puts the cap on: each dark attempt ends at its first pair, lit, asked
// again once, then the run goes on without dark frames; the sweep's pairs, the report beside
// the results file, the Results window and the status line at the end.
void TestCharacteriseNoCap() {
    Rig rig(kWork);
    Session s;
    const auto before = Rig::ResultsFiles();
    if (!StartCharacterise(rig, s, "no cap", L"5")) return;
    const texts::Txt expected[] = {texts::Txt::BoxCapOn, texts::Txt::BoxCapOnAgain, texts::Txt::BoxCapOff};
    size_t rangeShots = 0;
    for (const texts::Txt t : expected) {
        HWND box = nullptr;
        if (!ok(WaitUntil([&] { return (box = s.Box()) != nullptr; }, 180000), "no cap: no box \"%s\"", texts::Say(t).c_str())) return;
        if (!rangeShots) rangeShots = rig.CameraLog().size();
        const BoxContents c = ReadBox(box);
        ok(c.text == Wide(texts::Say(t)), "no cap: the box says \"%s\"", Utf8(c.text).c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ok(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }), "no cap: the box stays");
    }
    if (!ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }, 120000), "no cap: the run never ended")) return;
    NoBox(s, "no cap");
    // Two lit pairs, then five sweep pairs.
    ok(rig.CameraLog().size() == rangeShots + 2 * 2 + 5 * 2, "no cap: %zu captures after %zu range shots", rig.CameraLog().size(), rangeShots);
    const std::wstring csv = AddedResultsFile(before);
    std::string text;
    if (!ok(!csv.empty() && bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csv, &text), "no cap: no results file")) return;
    // No lit frame is ever marked dark: the lit pairs are there as rejected, nearer the lit mean
    // at their line than the capped one.
    const auto rows = ResultRows(text, rangeShots + 14, "no cap");
    auto phases = Phases(rows);
    ok(phases["dark"] == 0 && phases["rejected"] == 2 * 2 && phases["sweep"] == 5 * 2, "no cap: %zu dark, %zu rejected, %zu sweep rows",
       phases["dark"], phases["rejected"], phases["sweep"]);
    const auto info = CameraInfo(rig);
    for (const auto& row : rows)
        if (row[kPhase] == "rejected") {
            const ExpectedMeans e = Expected(info, std::atoi(row[kLine].c_str()));
            ok(std::atof(row[kMean].c_str()) > (e.dark + e.lit) / 2, "no cap: rejected row at line %s has mean %s (capped %.1f, lit %.1f)",
               row[kLine].c_str(), row[kMean].c_str(), e.dark, e.lit);
        }
    // The run's record of this end is held to its text natively (RunBooks.EveryEndOfACharacterisationIsRecorded).
    const std::wstring report = Rig::ResultsFolder() + L"\\" + csv.substr(0, csv.size() - 4) + L".html";
    std::string page;
    ok(bench::ReadWholeFile(report, &page) && Has(page, "<html"), "no cap: no report beside the results file");
    ok(Has(Utf8(s.Status()), texts::Say(texts::Txt::CharacteriseNoDark)) &&
           EndsWith(s.Status(), Wide(texts::Say(texts::Txt::CharacteriseReport, {Utf8(report)}))),
       "no cap: the status line says \"%s\"", Utf8(s.Status()).c_str());
    ok(s.App().FindTop(nullptr, Wide(texts::Say(texts::Txt::ResultsTitle)).c_str(), true) != nullptr, "no cap: the Results window is not open");
}

// A whole characterisation, the operator putting the cap on and taking it off when asked: every
// capture a row in its phase, the dark pairs at the capped level, the figures those of the
// stand-in's sensor; the report beside the results file, named on the status line. 50 points at
// 100 ms waits; a dark current large enough to measure over the sweep's lines, a faint pattern
// so the variance maximum lies near where the mean meets 255.
void TestCharacteriseFull() {
    const char* what = "full";
    Rig rig(kWork);
    Session s;
    const auto before = Rig::ResultsFiles();
    if (!StartCharacterise(rig, s, what, nullptr, L"--model physical --size 64x48 --dark-current 0.5 --pattern 0.01")) return;
    const ULONGLONG started = GetTickCount64();
    const auto info = CameraInfo(rig);
    if (!ok(Number(info, "true_dark_current_e_per_line") == 0.5, "full: the stand-in's dark current is %s",
            info.count("true_dark_current_e_per_line") ? info.at("true_dark_current_e_per_line").c_str() : "-"))
        return;
    if (!AnswerWithCap(s, texts::Txt::BoxCapOn, true, what)) return;
    const size_t rangeShots = RowsNow(AddedResultsFile(before), "range");
    if (!AnswerWithCap(s, texts::Txt::BoxCapOff, false, what)) return;
    if (!ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }, 200000), "full: the run never ended")) return;
    const double took = (GetTickCount64() - started) / 1000.0;
    NoBox(s, what);

    const std::wstring csv = AddedResultsFile(before);
    std::string text;
    if (!ok(!csv.empty() && bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csv, &text), "full: no results file")) return;
    const auto rows = ResultRows(text, rig.CameraLog().size(), what);
    auto phases = Phases(rows);
    ok(phases["range"] == rangeShots && rangeShots >= 5 && rangeShots <= 20 && phases["dark"] == 3 * 2 &&
           phases["rejected"] == 0 && phases["sweep"] == 50 * 2 && phases["stack_dark"] == 16 && phases["stack_lit"] == 16 &&
           phases.size() == 6,
       "full: %zu range, %zu dark, %zu rejected, %zu sweep, %zu stack_dark, %zu stack_lit rows", phases["range"],
       phases["dark"], phases["rejected"], phases["sweep"], phases["stack_dark"], phases["stack_lit"]);
    for (const auto& row : rows)
        if (row[kPhase] == "dark") {
            const double dark = Expected(info, std::atoi(row[kLine].c_str())).dark;
            ok(std::fabs(std::atof(row[kMean].c_str()) - dark) <= 1.0, "full: dark row at line %s has mean %s, capped %.2f",
               row[kLine].c_str(), row[kMean].c_str(), dark);
        }
    std::printf("characterise-full: %zu range shots, 3 dark pairs, 16 + 16 stack frames, 50 sweep pairs in %.1f s\n",
                rangeShots, took);

    std::string analysis;
    if (!ok(BurstFigures::Analyze(Rig::ResultsFolder() + L"\\" + csv, L"", &analysis) == 0, "full: analyze failed")) return;
    const auto got = BurstFigures::Fields(analysis);
    struct Check {
        const char* figure;
        const char* error;
        double truth;
        double tolerance;
    };
    // Each within its tolerance and within three of its own standard errors: an error bar too
    // small is as wrong as the figure.
    const Check checks[] = {
        {"system_gain_dn_per_e", "system_gain_stderr_dn_per_e", Number(info, "true_k_dn_per_e"), 0.03},
        {"dark_noise_e", "dark_noise_stderr_e", Number(info, "true_dark_noise_e"), 0.10},
        {"dark_noise_dn", "dark_noise_stderr_dn", Number(info, "true_dark_noise_dn"), 0.10},
        {"dark_current_e_per_line", "dark_current_stderr_e_per_line", Number(info, "true_dark_current_e_per_line"), 0.30},
        {"dark_current_dn_per_line", "dark_current_stderr_dn_per_line", Number(info, "true_dark_current_dn_per_line"), 0.30},
        // Where the frame's expected temporal variance peaks, below the line where the mean meets
        // 255: the brightest, noisiest pixels clip first.
        {"saturation_capacity_e", "saturation_capacity_stderr_e", Number(info, "true_saturation_capacity_e"), 0.05},
    };
    for (const Check& c : checks) {
        const double value = Number(got, c.figure), error = Number(got, c.error);
        std::printf("  %-26s %-10g +- %-10g true %-10g (%+.1f %%, %+.1f standard errors)\n", c.figure, value, error, c.truth,
                    100 * (value - c.truth) / c.truth, (value - c.truth) / error);
        ok(std::fabs(value - c.truth) <= c.tolerance * c.truth && std::fabs(value - c.truth) <= 3 * error,
           "full: %s %g +- %g, true %g (tolerance %g %%)", c.figure, value, error, c.truth, 100 * c.tolerance);
    }

    const std::string record = RecordBeside(csv);
    ok(Has(record, "\"end\": {\"how\": \"finished\"}") && Has(record, "\"found\": \"bracketed\"") &&
           Has(record, "\"lit_attempts\": 0") && Has(record, "\"dark_skipped\": false") && Has(record, "\"dark_pairs\": 3") &&
           Has(record, "\"sweep_pairs\": 50") && Has(record, "\"dark_stack_frames\": 16,") &&
           Has(record, "\"lit_stack_frames\": 16,") &&
           Has(record, "\"spatial\": \"" + Utf8(csv.substr(0, csv.size() - 4)) + "-spatial.tsv\"") &&
           Has(record, "\"boxes\": [{\"box\": \"cap on\", \"ok\": true}, {\"box\": \"cap off\", \"ok\": true}]"),
       "full: the run's record is\n%s", record.c_str());
    const std::wstring report = Rig::ResultsFolder() + L"\\" + csv.substr(0, csv.size() - 4) + L".html";
    std::string page;
    ok(bench::ReadWholeFile(report, &page) && Has(page, "<html"), "full: no report beside the results file");
    ok(Has(Utf8(s.Status()), texts::Say(texts::Txt::CharacteriseFinished, {std::to_string(rangeShots + 3 + 32 + 50)})) &&
           !Has(Utf8(s.Status()), texts::Say(texts::Txt::CharacteriseNoDark)) &&
           EndsWith(s.Status(), Wide(texts::Say(texts::Txt::CharacteriseReport, {Utf8(report)}))),
       "full: the status line says \"%s\"", Utf8(s.Status()).c_str());
}

// Esc in the dark phase (after its first pair) and in the sweep (after its third pair): the run
// ends as a sweep does, the message on the status line too, the rows of the finished pairs kept
// in their phases, the record's end and phase, no capture after.
void TestCharacteriseEscPhases() {
    struct Case {
        const char* phase;
        size_t darkPairs, sweepPairs;
    };
    for (const Case& c : {Case{"dark", 1, 0}, Case{"sweep", 3, 3}}) {
        const std::string what = std::string("esc in ") + c.phase;
        Rig rig(kWork);
        Session s;
        const auto before = Rig::ResultsFiles();
        if (!StartCharacterise(rig, s, what.c_str(), L"5")) return;
        if (!AnswerWithCap(s, texts::Txt::BoxCapOn, true, what.c_str())) return;
        if (c.sweepPairs && !AnswerWithCap(s, texts::Txt::BoxCapOff, false, what.c_str())) return;
        const std::wstring csv = AddedResultsFile(before);
        const size_t range = RowsNow(csv, "range");
        if (!ok(WaitUntil([&] { return RowsNow(csv, c.phase) >= 2 * (c.sweepPairs ? c.sweepPairs : c.darkPairs); }, 60000),
                "%s: the pairs never came", what.c_str()))
            return;
        Key(VK_ESCAPE);
        const BoxContents box = TakeBox(s.App(), what.c_str(), nullptr, 10000);
        const size_t shots = rig.CameraLog().size();
        // Stopped in the step after the last kept, of the range's shots, three dark pairs, the stacks'
        // 16 + 16 frames (taken before the sweep) and five sweep pairs.
        const size_t stackFrames = c.sweepPairs ? 32 : 0;
        const std::int64_t done = static_cast<std::int64_t>(range + c.darkPairs + stackFrames + c.sweepPairs);
        const std::wstring stopped = Wide(texts::StoppedText({done + 1, static_cast<std::int64_t>(range) + 3 + 32 + 5}));
        ok(box.text == stopped && EndsWith(s.Status(), stopped), "%s: the message says \"%s\", the status line \"%s\"",
           what.c_str(), Utf8(box.text).c_str(), Utf8(s.Status()).c_str());
        if (!ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }), "%s: the run goes on", what.c_str())) return;
        Sleep(500);
        ok(rig.CameraLog().size() == shots, "%s: %zu captures after the message", what.c_str(), rig.CameraLog().size() - shots);
        std::string text;
        if (!ok(bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csv, &text), "%s: no results file", what.c_str())) return;
        const size_t kept = range + 2 * c.darkPairs + stackFrames + 2 * c.sweepPairs;
        auto phases = Phases(ResultRows(text, kept, what.c_str()));
        ok(phases["range"] == range && phases["dark"] == 2 * c.darkPairs && phases["sweep"] == 2 * c.sweepPairs &&
               phases["rejected"] == 0 && phases["stack_dark"] + phases["stack_lit"] == stackFrames,
           "%s: %zu range, %zu dark, %zu sweep, %zu rejected, %zu stack rows", what.c_str(), phases["range"], phases["dark"],
           phases["sweep"], phases["rejected"], phases["stack_dark"] + phases["stack_lit"]);
        const std::string record = RecordBeside(csv);
        ok(Has(record, "\"how\": \"stopped\"") && Has(record, "\"phase\": \"" + std::string(c.phase) + "\"") &&
               Has(record, "\"end\": \"stopped\"") && Has(record, "\"dark_pairs\": " + std::to_string(c.darkPairs) + ",") &&
               Has(record, "\"sweep_pairs\": " + std::to_string(c.sweepPairs) + ",") && !Has(record, "\"ended\": null") &&
               Has(record, "\"steps_done\": " + std::to_string(done) + ",") &&
               Has(record, "\"end\": {\"how\": \"stopped\", \"step\": " + std::to_string(done + 1) + "}"),
           "%s: the run's record is\n%s", what.c_str(), record.c_str());
    }
}


// The stand-in's hot and dead pixels as "x,y" places from its info file ("x,y;x,y;...").
std::vector<std::pair<int, int>> Places(const std::map<std::string, std::string>& info, const char* key) {
    std::vector<std::pair<int, int>> out;
    const auto it = info.find(key);
    if (it == info.end()) return out;
    for (const std::string& place : SplitAt(it->second, ';')) {
        const size_t comma = place.find(',');
        if (comma != std::string::npos) out.push_back({std::atoi(place.c_str()), std::atoi(place.c_str() + comma + 1)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A whole characterisation of a sensor with row, column and pixel offsets, a column pattern of
// period 8, hot and dead pixels (320 x 240, 10 points, the dialog's 16 frames in each stack):
// the stacks' rows at one line, half the saturation in the light; beside the results file the
// figures and the defect list, found by analyze after its other keys; DSNU and PRNU within 10 %
// of the stand-in's truth; exactly its hot pixels as dark defects and its dead pixels as lit ones.
void TestCharacteriseSpatial() {
    const char* what = "spatial";
    Rig rig(kWork);
    Session s;
    const auto before = Rig::ResultsFiles();
    if (!StartCharacterise(rig, s, what, L"10",
                           L"--model physical --size 320x240 --row-offset 0.5 --column-offset 0.5 --pixel-offset 1.5 "
                           L"--column-period 8 --column-amplitude 1 --hot-pixels 6 --dead-pixels 4"))
        return;
    const ULONGLONG started = GetTickCount64();
    const auto info = CameraInfo(rig);
    if (!ok(info.count("true_dsnu_dn") && info.count("true_prnu_percent") && info.count("true_hot_pixels"),
            "spatial: the stand-in does not say its truth"))
        return;
    if (!AnswerWithCap(s, texts::Txt::BoxCapOn, true, what)) return;
    if (!AnswerWithCap(s, texts::Txt::BoxCapOff, false, what)) return;
    if (!ok(WaitUntil([&] { return s.Probe(probe::kRunning) == 0; }, 300000), "spatial: the run never ended")) return;
    const double took = (GetTickCount64() - started) / 1000.0;
    NoBox(s, what);

    const std::wstring csv = AddedResultsFile(before);
    std::string text;
    if (!ok(!csv.empty() && bench::ReadWholeFile(Rig::ResultsFolder() + L"\\" + csv, &text), "spatial: no results file")) return;
    const auto rows = ResultRows(text, rig.CameraLog().size(), what);
    auto phases = Phases(rows);
    ok(phases["stack_dark"] == 16 && phases["stack_lit"] == 16 && phases["rejected"] == 0,
       "spatial: %zu stack_dark, %zu stack_lit, %zu rejected rows", phases["stack_dark"], phases["stack_lit"], phases["rejected"]);
    std::string line;
    double litMean = 0;
    for (const auto& row : rows)
        if (row[kPhase] == "stack_dark" || row[kPhase] == "stack_lit") {
            if (line.empty()) line = row[kLine];
            ok(row[kLine] == line && row[kShot] == "1", "spatial: a stack frame at line %s shot %s (the first at %s)",
               row[kLine].c_str(), row[kShot].c_str(), line.c_str());
            if (row[kPhase] == "stack_lit") litMean += std::atof(row[kMean].c_str()) / 16;
        }
    // About half the saturation: the line nearest half the onset of 10 points.
    ok(litMean > 90 && litMean < 175, "spatial: the lit stack's mean is %.1f DN", litMean);

    const std::wstring stem = Rig::ResultsFolder() + L"\\" + csv.substr(0, csv.size() - 4);
    std::string analysis;
    if (!ok(BurstFigures::Analyze(Rig::ResultsFolder() + L"\\" + csv, L"", &analysis) == 0, "spatial: analyze failed")) return;
    // The stacks' figures come after every other key.
    const size_t first = analysis.find("stack_frames_dark\t");
    ok(first != std::string::npos && analysis.find('\n', first) != std::string::npos &&
           analysis.rfind("\nstack_defects_lit\t") != std::string::npos &&
           analysis.find("\nsaturation_exposure_line\t") < first,
       "spatial: analyze printed\n%s", analysis.c_str());
    const auto got = BurstFigures::Fields(analysis);
    ok(Number(got, "stack_frames_dark") == 16 && Number(got, "stack_frames_lit") == 16 && Number(got, "stack_width") == 320 &&
           Number(got, "stack_height") == 240,
       "spatial: stacks of %s and %s frames, %s x %s", got.count("stack_frames_dark") ? got.at("stack_frames_dark").c_str() : "-",
       got.count("stack_frames_lit") ? got.at("stack_frames_lit").c_str() : "-",
       got.count("stack_width") ? got.at("stack_width").c_str() : "-", got.count("stack_height") ? got.at("stack_height").c_str() : "-");
    const struct {
        const char* figure;
        const char* truth;
    } checks[] = {{"stack_dsnu_dn", "true_dsnu_dn"}, {"stack_prnu_percent", "true_prnu_percent"}};
    for (const auto& c : checks) {
        const double value = Number(got, c.figure), truth = Number(info, c.truth);
        std::printf("  %-20s %-10g true %-10g (%+.1f %%)\n", c.figure, value, truth, 100 * (value - truth) / truth);
        ok(std::fabs(value - truth) <= 0.10 * truth, "spatial: %s %g, true %g (tolerance 10 %%)", c.figure, value, truth);
    }

    // The defect list against the stand-in's places: each hot pixel in the dark only, each dead
    // one in the light only, nothing else.
    std::string list;
    if (!ok(bench::ReadWholeFile(stem + L"-defects.csv", &list), "spatial: no defects file beside the results file")) return;
    std::vector<std::pair<int, int>> dark, lit;
    std::vector<std::string> lines = SplitAt(list, '\n');
    ok(!lines.empty() && lines[0] == "x,y,stack,mean_dn,deviation_dn", "spatial: the defects file starts \"%s\"",
       lines.empty() ? "" : lines[0].c_str());
    for (size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].empty()) continue;
        const auto f = SplitAt(lines[k], ',');
        if (!ok(f.size() == 5 && (f[2] == "dark" || f[2] == "lit"), "spatial: defects row \"%s\"", lines[k].c_str())) continue;
        (f[2] == "dark" ? dark : lit).push_back({std::atoi(f[0].c_str()), std::atoi(f[1].c_str())});
    }
    std::sort(dark.begin(), dark.end());
    std::sort(lit.begin(), lit.end());
    const auto hot = Places(info, "true_hot_pixels"), dead = Places(info, "true_dead_pixels");
    ok(hot.size() == 6 && dead.size() == 4, "spatial: the stand-in has %zu hot and %zu dead pixels", hot.size(), dead.size());
    ok(dark == hot && lit == dead, "spatial: %zu dark and %zu lit defects found; the stand-in's are %s and %s\n%s", dark.size(),
       lit.size(), info.at("true_hot_pixels").c_str(), info.count("true_dead_pixels") ? info.at("true_dead_pixels").c_str() : "",
       list.c_str());
    ok(Number(got, "stack_defects_dark") == static_cast<double>(hot.size()) &&
           Number(got, "stack_defects_lit") == static_cast<double>(dead.size()),
       "spatial: analyze counts %s dark and %s lit defects", got.count("stack_defects_dark") ? got.at("stack_defects_dark").c_str() : "-",
       got.count("stack_defects_lit") ? got.at("stack_defects_lit").c_str() : "-");

    const std::string record = RecordBeside(csv);
    ok(Has(record, "\"stack_frames\": 16,") && Has(record, "\"dark_stack_frames\": 16,") &&
           Has(record, "\"lit_stack_frames\": 16,") && Has(record, "\"stack_line\": " + line + ",") &&
           Has(record, "\"spatial\": \"" + Utf8(csv.substr(0, csv.size() - 4)) + "-spatial.tsv\""),
       "spatial: the run's record is\n%s", record.c_str());
    // The report Veltrane wrote at the end holds the stacks' section with their figures.
    std::string page;
    const size_t section = bench::ReadWholeFile(stem + L".html", &page) ? page.find("<section id=\"non-uniformity\">") : std::string::npos;
    ok(section != std::string::npos && page.find("<td class=\"key\">prnu_pixel_percent</td>", section) != std::string::npos &&
           page.find("<section id=\"rows\">", section) != std::string::npos,
       "spatial: the report beside the results file has no non-uniformity section with its figures");
    std::printf("characterise-spatial: %zu captures in %.1f s\n", rows.size(), took);
}


// The dialog's field "frames for non-uniformity": below the others, 16 at first; a number beyond
// what a stack takes is refused, naming the field and its range, and nothing starts.
void TestCharacteriseStackField() {
    Rig rig(kWork);
    Session s;
    if (!ok(rig.StartPanel() && rig.StartCamera(L"--model physical --size 16x12") && rig.RegisterSpreadsheet(),
            "stack field: bench not ready"))
        return;
    if (!s.Open() || !s.Setup(L"1000", L"2", rig.WriteCenter())) return;
    const HWND dialog = s.OpenCharacterise();
    if (!dialog) return;
    std::vector<HWND> fields;
    for (HWND c : Children(dialog))
        if (ClassOf(c) == L"Edit") fields.push_back(c);
    std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) { return WindowRect(a).top < WindowRect(b).top; });
    if (!ok(fields.size() == 3 && Text(fields[2]) == L"16", "stack field: %zu fields, the last says \"%s\"", fields.size(),
            fields.empty() ? "" : Utf8(Text(fields.back())).c_str()))
        return;
    bool captioned = false;
    for (HWND c : Children(dialog))
        captioned = captioned || (Text(c) == Wide(texts::Say(texts::Txt::CharacteriseStackFrames)) &&
                                  std::abs(WindowRect(c).top - WindowRect(fields[2]).top) < 12);
    ok(captioned, "stack field: no caption beside it");
    SetText(fields[2], L"258");
    BringToForeground(dialog);
    Key(VK_RETURN);
    const std::wstring refused = Wide(texts::Say(
        texts::Txt::CharacteriseNotWhole,
        {texts::Say(texts::Txt::CharacteriseStackFrames), texts::Say(texts::Txt::QuotedText, {"258"}), "0", "257"}));
    const auto said = [&] {
        for (HWND c : Children(dialog))
            if (Text(c) == refused) return true;
        return false;
    };
    ok(WaitUntil(said, 5000), "stack field: 258 is not refused with \"%s\"", Utf8(refused).c_str());
    ok(IsWindowVisible(dialog) && s.Probe(probe::kRunning) == 0, "stack field: a run started on 258");
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    ok(WaitUntil([&] { return !IsWindowVisible(dialog); }), "stack field: the dialog stays");
}

const NamedTest kTests[] = {
    {"burst", TestBurst},          {"mode0-twice", TestModeZeroTwice}, {"no-panel", TestNoPanel},
    {"no-spreadsheet", TestNoSpreadsheet}, {"clear-start", TestClearThenStart}, {"short-list", TestShortList},
    {"single-shot", TestSingleShot}, {"not-a-bitmap", TestNotABitmap},
    {"panel-closes", TestPanelCloses}, {"panel-hangs", TestPanelHangs}, {"camera-late", TestCameraLate},
    {"camera-fixed-name", TestCameraFixedName}, {"camera-not-bmp", TestCameraNotBmp},
    {"camera-truncated", TestCameraTruncated}, {"esc-stops", TestEscStops}, {"figures", TestFigures},
    {"results-single", TestResultsSingle}, {"results-burst", TestResultsBurst},
    {"results-stopped", TestResultsStopped}, {"results-workbook", TestResultsWorkbook},
    {"covered", TestCovered}, {"covered-on-top", TestCoveredOnTop}, {"sheet-maximised", TestSpreadsheetMaximised},
    {"text-not-landing", TestTextNotLanding}, {"settings", TestSettings}, {"timing-dialog", TestTimingDialog},
    {"bench-dialog", TestBenchDialog},
    {"characterise-cancel", TestCharacteriseCancel}, {"characterise-esc", TestCharacteriseEsc},
    {"characterise-no-cap", TestCharacteriseNoCap}, {"characterise-esc-box", TestCharacteriseEscAtBox},
    {"characterise-full", TestCharacteriseFull}, {"characterise-esc-phases", TestCharacteriseEscPhases},
    {"characterise-spatial", TestCharacteriseSpatial}, {"characterise-stack-field", TestCharacteriseStackField},
    {"close-alt-f4", TestCloseAltF4}, {"close-taskbar", TestCloseTaskbar}, {"setup-warning", TestSetupWarning},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The texts expected are Veltrane's in the display language it finds too; a run meant for
    // Chinese (VELTRANE_TEST_LANGUAGE=zh) fails unless Windows says Chinese.
    texts::UseLanguage(texts::LanguageOfId(GetUserDefaultUILanguage()));
    if (const char* want = std::getenv("VELTRANE_TEST_LANGUAGE");
        want && (std::string(want) == "zh") != (texts::CurrentLanguage() == texts::Language::Chinese)) {
        std::fprintf(stderr, "bench-driver: the display language is %04x, not the one asked for (%s)\n",
                     static_cast<unsigned>(GetUserDefaultUILanguage()), want);
        return 1;
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"demo") return Demo(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"pace") return Pace(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"characterise-pace") return CharacterisePace(argc, argv);
    return RunNamedTest("bench-driver", argc, argv, kTests);
}
