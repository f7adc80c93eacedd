#pragma once
// The simulated bench around veltrane.exe: the register-write stand-in, the capture stand-in
// and the spreadsheet stand-in, started from the driver's folder, and their logs read back.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/ChildProcess.h"

namespace bench {

struct PanelWrite {
    std::uint64_t ms = 0;
    std::string reg, value, status;
};

struct CamClick {
    std::uint64_t ms = 0;
    int count = 0;
    std::string file;  // bare name, or "error"
    std::int32_t exposureLine = 0;
    std::string mean;
};

struct SheetCall {
    std::uint64_t ms = 0;
    std::string pid, object, call, member, lcid, flags, args, named, result;
};

class Rig {
public:
    // work: a Windows folder for logs and info files (made, emptied of our files).
    explicit Rig(std::wstring work);
    ~Rig();

    // Starts the register-write stand-in at `pos`; its Write button's centre is then known.
    bool StartPanel(POINT pos = {990, 20}, const std::wstring& extraOptions = L"");
    void StopPanel();
    bool StartCamera(const std::wstring& extraOptions = L"");
    // dump: the stand-in also writes the last written sheet's cells to DumpPath(); maximised:
    // its windows open over the whole screen when made visible.
    bool RegisterSpreadsheet(bool dump = false, bool maximised = false);
    void UnregisterSpreadsheet();
    // Closes the spreadsheet stand-in's windows (the application stays open after each run).
    void CloseSpreadsheets();

    POINT WriteCenter() const { return writeCenter_; }
    std::vector<PanelWrite> PanelLog() const;
    std::vector<CamClick> CameraLog() const;
    std::vector<SheetCall> SheetLog() const;
    // Times of every button press the capture stand-in's click log saw.
    std::vector<std::uint64_t> Presses() const;
    std::wstring ClickLogPath() const { return work_ + L"\\clicks.log"; }
    std::wstring CameraInfoPath() const { return work_ + L"\\camera.info"; }
    std::wstring DumpPath() const { return work_ + L"\\sheet.csv"; }
    std::vector<SheetCall> SheetInvokes() const;  // the Invoke lines only

    // The capture folder, as the programs see it.
    static std::wstring CaptureFolder() { return L"C:\\SYNC 48Mhz\\CaptureImage"; }
    // Removes every file in the capture folder.
    static void EmptyCaptureFolder();
    static std::vector<std::wstring> CaptureFiles();

    // `veltrane-cli.exe mean FILE`: the mean text, or "" when it failed.
    static std::string CliMean(const std::wstring& file);
    // `veltrane-cli.exe measure FILE`'s tab-separated fields, or none when it failed.
    static std::vector<std::string> CliMeasure(const std::wstring& file);
    // `veltrane-cli.exe pair A B`'s tab-separated fields, or none when it failed.
    static std::vector<std::string> CliPair(const std::wstring& a, const std::wstring& b);

    // Where veltrane writes a results file per run, and the results files (*.csv but the
    // characterisations' defect lists) in it.
    static std::wstring ResultsFolder() { return L"C:\\SYNC 48Mhz\\Results"; }
    static std::vector<std::wstring> ResultsFiles();

    // Veltrane's per-user settings (%APPDATA%\Veltrane\settings.ini, the driver's APPDATA being
    // veltrane's): written for a test, removed before and after each one.
    static std::wstring SettingsFile();
    static bool WriteSettings(const std::string& text);
    static void RemoveSettings();

private:
    std::wstring work_;
    e2e::ChildProcess panel_, camera_;
    POINT writeCenter_{};
    bool registered_ = false;
};

using e2e::BesideDriver;
// Runs a command line to its end (bounded); its exit code and standard output.
DWORD RunAndCapture(const std::wstring& commandLine, std::string* out, DWORD timeoutMs = 30000);
std::vector<std::vector<std::string>> ReadTabLines(const std::wstring& path);
// key=value info file, once it exists (bounded wait).
bool ReadInfo(const std::wstring& path, const char* key, std::string* value, DWORD timeoutMs = 15000);

}  // namespace bench
