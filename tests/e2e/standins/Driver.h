#pragma once
// What the stand-in smoke tests share: starting a stand-in and waiting for its info file,
// bounded polling, real clicks, reading logs and key=value files.
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standins/common/Standin.h"

namespace standins_test {

using veltrane::standins::Narrow;
using veltrane::standins::Widen;

// A Windows path for a path of the build machine ("/work/x" -> "Z:\work\x" under Wine).
std::wstring HostPath(const std::string& path);
std::wstring StandinExe(const char* name);
// A fresh, empty folder for one test.
std::wstring FreshWorkDir(const std::string& name);

// Polls until the condition holds or the time is up; never blocks longer.
// One argument of a command line, quoted so that a trailing backslash stays a backslash.
std::wstring Quote(const std::wstring& arg);

// Polls until the condition holds or the time is up; never blocks longer.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

using KeyValues = std::map<std::string, std::string>;
KeyValues ReadKeyValues(const std::wstring& path);  // empty when missing
std::vector<std::string> ReadLines(const std::wstring& path);
std::vector<std::string> SplitTabs(const std::string& line);
std::vector<int> ParseInts(const std::string& commaList);
bool FileExists(const std::wstring& path);
std::vector<std::uint8_t> ReadBytes(const std::wstring& path);

// A left click where an operator's would land: pointer moved there, press, release.
void ClickAt(int x, int y);

// A started program; on destruction it is asked to close (WM_CLOSE to its windows) and, if it
// will not, terminated, so no test leaves one behind.
class Process {
public:
    Process() = default;
    Process(const std::wstring& exe, const std::wstring& args);
    Process(Process&&) noexcept;
    Process& operator=(Process&&) noexcept;
    ~Process();

    DWORD Pid() const { return pid_; }
    HANDLE Handle() const { return process_.get(); }
    bool Exited(std::chrono::milliseconds wait) const;
    DWORD ExitCode() const;
    // Sends WM_CLOSE to each of its top-level windows.
    void CloseWindows() const;
    void Stop();

private:
    veltrane::standins::UniqueHandle process_;
    DWORD pid_ = 0;
};

// Runs a command to its end (bounded) and gives its exit code.
DWORD RunToEnd(const std::wstring& exe, const std::wstring& args, std::chrono::milliseconds timeout);

// Starts a stand-in with --info and waits for the info file; fails the test when it reports
// an error or never appears.
struct Started {
    Process process;
    KeyValues info;
};
Started StartWithInfo(const char* exeName, const std::wstring& args, const std::wstring& infoPath);

std::vector<HWND> TopLevelWindowsOf(DWORD pid);

}  // namespace standins_test
