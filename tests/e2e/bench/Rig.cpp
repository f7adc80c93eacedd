#include "Rig.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "../ui/Driver.h"

namespace bench {

using uitest::Utf8;
using uitest::WaitUntil;
using uitest::Wide;

namespace {

// Starts a program of the driver's folder in `slot`, ending the one it held.
bool Launch(e2e::ChildProcess& slot, const wchar_t* exe, const std::wstring& args) {
    // Stopped before the new process is made, so that the old one does not run beside it; after a
    // failed start the slot holds no running program.
    slot.Stop();
    try {
        slot = e2e::ChildProcess(BesideDriver(exe), args);
        return true;
    } catch (const std::system_error& e) {
        std::printf("cannot start %s: %s\n", Utf8(exe).c_str(), e.what());
        return false;
    }
}

}  // namespace

// The child's standard output goes into a pipe that is read here, while its standard error stays
// the driver's own. The result is -1 as a DWORD when the pipe or the process cannot be made or the
// wait runs out, so a caller testing for 0 treats these like a failed command.
DWORD RunAndCapture(const std::wstring& commandLine, std::string* out, DWORD timeoutMs) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return static_cast<DWORD>(-1);
    // The pipe was made inheritable for the child's sake; the child needs the write end alone, so
    // the read end is taken out of the inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command-line buffer, so it gets a modifiable copy.
    std::wstring cmd = commandLine;
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (!started) std::printf("cannot start %s: error %lu\n", Utf8(commandLine).c_str(), GetLastError());
    // The driver's copy of the write end must go before the reading starts: while it is open the
    // pipe never reports its end, and the loop below would hang after the child has exited.
    CloseHandle(writeEnd);
    DWORD code = static_cast<DWORD>(-1);
    if (started) {
        char buf[4096];
        DWORD n = 0;
        // Read before waiting for the exit, since a child that fills the pipe blocks until someone
        // empties it. The loop drains the pipe even when the caller passes no `out`.
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
            if (out) out->append(buf, n);
        if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
        else TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return code;
}

// A missing file gives no rows, and blank lines are skipped. An empty field between two tabs is
// kept, but nothing is added after a final tab: "a, tab, tab, b" gives three fields, "a, tab"
// gives one. Callers therefore check the field count before indexing.
std::vector<std::vector<std::string>> ReadTabLines(const std::wstring& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path.c_str(), std::ios::binary);  // mingw's libstdc++ takes wide paths
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, '\t')) fields.push_back(f);
        rows.push_back(std::move(fields));
    }
    return rows;
}

// The wait is for the file, not for the key: once the file exists it is read through once, and a
// key that is not in it gives false at once. The first matching line wins, and `value` is left
// untouched on failure.
bool ReadInfo(const std::wstring& path, const char* key, std::string* value, DWORD timeoutMs) {
    if (!WaitUntil([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs)) return false;
    std::ifstream in(path.c_str());
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) {
            *value = line.substr(prefix.size());
            if (!value->empty() && value->back() == '\r') value->pop_back();
            return true;
        }
    return false;
}

Rig::Rig(std::wstring work) : work_(std::move(work)) {
    CreateDirectoryW(work_.c_str(), nullptr);
    for (const wchar_t* f : {L"panel.log", L"panel.info", L"camera.log", L"camera.info", L"sheet.log", L"clicks.log", L"sheet.csv"})
        DeleteFileW((work_ + L"\\" + f).c_str());
    // CreateDirectoryW makes one level at a time, so the parent comes before the capture folder. A
    // folder that already exists makes the call fail, which does no harm here.
    CreateDirectoryW(L"C:\\SYNC 48Mhz", nullptr);
    CreateDirectoryW(CaptureFolder().c_str(), nullptr);
    EmptyCaptureFolder();
    RemoveSettings();
}

std::wstring Rig::SettingsFile() {
    wchar_t appData[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    // With a buffer too small the call returns the size it needs, so a result of MAX_PATH or more
    // means that no path was stored; 0 means the variable is unset or empty.
    return n && n < MAX_PATH ? std::wstring(appData) + L"\\Veltrane\\settings.ini" : std::wstring();
}

bool Rig::WriteSettings(const std::string& text) {
    const std::wstring file = SettingsFile();
    if (file.empty()) return false;
    CreateDirectoryW(file.substr(0, file.rfind(L'\\')).c_str(), nullptr);
    // Binary mode keeps the text's line ends as given, and truncation drops earlier settings. The
    // flush below brings a write error to light before the result is returned.
    std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

void Rig::RemoveSettings() { DeleteFileW(SettingsFile().c_str()); }

Rig::~Rig() {
    RemoveSettings();
    panel_.Stop();
    camera_.Stop();
    CloseSpreadsheets();
    // Left out when registration failed or was already undone by UnregisterSpreadsheet.
    if (registered_) UnregisterSpreadsheet();
}

bool Rig::StartPanel(POINT pos, const std::wstring& extraOptions) {
    const std::wstring info = work_ + L"\\panel.info";
    // A file left by an earlier start would satisfy ReadInfo at once and pass off the old button
    // position as the new one.
    DeleteFileW(info.c_str());
    const std::wstring args = L"--pos " + std::to_wstring(pos.x) + L"," + std::to_wstring(pos.y) + L" --log \"" +
                              work_ + L"\\panel.log\" --info \"" + info + L"\" " + extraOptions;
    // Under Wine the first windowed program after a fresh prefix now and then has a child window
    // refused while the desktop is still coming up: one more try after a pause, as for the camera.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt) {
            Sleep(3000);
            DeleteFileW(info.c_str());
        }
        if (!Launch(panel_, L"iic-panel.exe", args)) continue;
        std::string center, error;
        if (ReadInfo(info, "write_center", &center))
            return std::sscanf(center.c_str(), "%ld,%ld", &writeCenter_.x, &writeCenter_.y) == 2;
        // No further wait (0 ms): ReadInfo above has already waited for the file, so the reason
        // for the failure is either in it now or not given.
        if (ReadInfo(info, "error", &error, 0)) std::printf("iic-panel.exe did not start: %s\n", error.c_str());
    }
    return false;
}

void Rig::StopPanel() { panel_.Stop(); }

// Works like StartPanel, but the reported centre has to be exactly 220,42; another value counts as
// a failed start and leads to the second attempt.
bool Rig::StartCamera(const std::wstring& extraOptions) {
    const std::wstring info = work_ + L"\\camera.info";
    DeleteFileW(info.c_str());
    const std::wstring args = L"--log \"" + work_ + L"\\camera.log\" --info \"" + info + L"\" " + extraOptions;
    // The camera refuses to start while another one still runs (the clicks would reach only one):
    // one left by the test before may still be on its way out, so it gets a second chance.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt) {
            Sleep(3000);
            DeleteFileW(info.c_str());
        }
        if (!Launch(camera_, L"capture-cam.exe", args)) continue;
        std::string center, error;
        if (ReadInfo(info, "capture_center", &center) && center == "220,42") return true;
        if (ReadInfo(info, "error", &error, 0)) std::printf("capture-cam.exe did not start: %s\n", error.c_str());
    }
    return false;
}

// The server process runs to its end here; exit code 0 means registered. The log, dump and
// maximised options are handed over on this same command line, so changing them takes a new
// registration.
bool Rig::RegisterSpreadsheet(bool dump, bool maximised) {
    std::string out;
    const std::wstring dumpOption =
        (dump ? L" --dump \"" + DumpPath() + L"\"" : L"") + std::wstring(maximised ? L" --maximised" : L"");
    // Under Wine a process start now and then fails while the last test's programs are ending:
    // one more try after a pause.
    DWORD code = static_cast<DWORD>(-1);
    for (int attempt = 0; attempt < 2 && code != 0; ++attempt) {
        if (attempt) Sleep(2000);
        // RunAndCapture appends, so without this the message below would mix the output of both
        // attempts.
        out.clear();
        code = RunAndCapture(L"\"" + BesideDriver(L"sheet-server.exe") + L"\" /regserver --log \"" + work_ +
                                 L"\\sheet.log\"" + dumpOption,
                             &out);
    }
    registered_ = code == 0;
    if (!registered_) std::printf("sheet-server.exe /regserver failed (%lu): %s\n", static_cast<unsigned long>(code), out.c_str());
    return registered_;
}

void Rig::UnregisterSpreadsheet() {
    RunAndCapture(L"\"" + BesideDriver(L"sheet-server.exe") + L"\" /unregserver", nullptr);
    registered_ = false;
}

void Rig::CloseSpreadsheets() {
    EnumWindows(
        [](HWND h, LPARAM) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(h, cls, 64);
            // Windows are recognised by class name, whichever process owns them. The message is
            // posted, so this returns without waiting for them to close.
            if (std::wstring(cls) == L"VeltraneSheetStandin") PostMessageW(h, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

// Lines with fewer than four fields are skipped; a first field that is not a number makes
// std::stoull throw.
std::vector<PanelWrite> Rig::PanelLog() const {
    std::vector<PanelWrite> out;
    for (const auto& f : ReadTabLines(work_ + L"\\panel.log"))
        if (f.size() >= 4) out.push_back({std::stoull(f[0]), f[1], f[2], f[3]});
    return out;
}

std::vector<CamClick> Rig::CameraLog() const {
    std::vector<CamClick> out;
    for (const auto& f : ReadTabLines(work_ + L"\\camera.log")) {
        if (f.size() < 3) continue;
        CamClick c;
        c.ms = std::stoull(f[0]);
        c.count = std::stoi(f[1]);
        c.file = f[2];
        // Three fields are enough for a click; the exposure line and the mean are taken from lines
        // with six or more, and otherwise stay 0 and empty.
        if (f.size() >= 6) {
            c.exposureLine = std::stoi(f[3]);
            c.mean = f[5];
        }
        out.push_back(c);
    }
    return out;
}

std::vector<std::uint64_t> Rig::Presses() const {
    std::vector<std::uint64_t> out;
    for (const auto& f : ReadTabLines(ClickLogPath()))
        if (f.size() >= 2) out.push_back(std::stoull(f[0]));
    return out;
}

std::vector<SheetCall> Rig::SheetLog() const {
    std::vector<SheetCall> out;
    for (const auto& f : ReadTabLines(work_ + L"\\sheet.log"))
        if (f.size() >= 10) out.push_back({std::stoull(f[0]), f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
    return out;
}

std::vector<SheetCall> Rig::SheetInvokes() const {
    std::vector<SheetCall> out;
    for (auto& c : SheetLog())
        if (c.call == "Invoke") out.push_back(c);
    return out;
}

void Rig::EmptyCaptureFolder() {
    // The names are collected before the first deletion, so the folder is not changed while it is
    // being listed. Subfolders stay.
    for (const auto& name : CaptureFiles()) DeleteFileW((CaptureFolder() + L"\\" + name).c_str());
}

namespace {

// Bare names without the folder, in the order the file system gives them; a missing folder gives
// an empty list.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// A command's standard output split at tabs (line end dropped); none when it failed.
std::vector<std::string> CliFields(const std::wstring& args) {
    std::string out;
    if (RunAndCapture(L"\"" + BesideDriver(L"veltrane-cli.exe") + L"\" " + args, &out) != 0) return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    std::vector<std::string> fields;
    std::stringstream ss(out);
    std::string f;
    while (std::getline(ss, f, '\t')) fields.push_back(f);
    return fields;
}

}  // namespace

std::vector<std::wstring> Rig::CaptureFiles() { return FilesIn(CaptureFolder()); }

std::vector<std::wstring> Rig::ResultsFiles() {
    // The run's record (.json) lies beside each results file, and a characterisation's stacks'
    // figures (-spatial.tsv) and defect list (-defects.csv, a CSV of its own).
    auto names = FilesIn(ResultsFolder());
    // Of run.csv, run.json, run-spatial.tsv and run-defects.csv, run.csv alone remains.
    std::erase_if(names, [](const std::wstring& n) { return !n.ends_with(L".csv") || n.ends_with(L"-defects.csv"); });
    return names;
}

std::vector<std::string> Rig::CliMeasure(const std::wstring& file) { return CliFields(L"measure \"" + file + L"\""); }

std::vector<std::string> Rig::CliPair(const std::wstring& a, const std::wstring& b) {
    return CliFields(L"pair \"" + a + L"\" \"" + b + L"\"");
}

std::string Rig::CliMean(const std::wstring& file) {
    std::string out;
    if (RunAndCapture(L"\"" + BesideDriver(L"veltrane-cli.exe") + L"\" mean \"" + file + L"\"", &out) != 0) return "";
    // The mean is the text before the first tab; without a tab, find gives npos and the whole
    // output is returned.
    return out.substr(0, out.find('\t'));
}

}  // namespace bench
