#pragma once
// What the stand-in smoke tests share: starting a stand-in and waiting for its info file,
// bounded polling, real clicks, reading logs and key=value files.
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Pointer.h"
#include "common/Waiting.h"
#include "standins/common/Standin.h"

namespace standins_test {

using veltrane::standins::Narrow;
using veltrane::standins::Widen;

// A Windows path for a path of the build machine ("/work/x" -> "Z:\work\x" under Wine).
std::wstring HostPath(const std::string& path);
std::wstring StandinExe(const char* name);
// A fresh, empty folder for one test.
std::wstring FreshWorkDir(const std::string& name);

// One argument of a command line, quoted so that a trailing backslash stays a backslash.
std::wstring Quote(const std::wstring& arg);

using e2e::ChildProcess;
using e2e::ClickAt;
using e2e::WaitUntil;

using KeyValues = std::map<std::string, std::string>;
KeyValues ReadKeyValues(const std::wstring& path);  // empty when missing
std::vector<std::string> ReadLines(const std::wstring& path);
std::vector<std::string> SplitTabs(const std::string& line);
std::vector<int> ParseInts(const std::string& commaList);
bool FileExists(const std::wstring& path);
std::vector<std::uint8_t> ReadBytes(const std::wstring& path);

// Runs a command to its end (bounded) and gives its exit code.
DWORD RunToEnd(const std::wstring& exe, const std::wstring& args, std::chrono::milliseconds timeout);

// Starts a stand-in with --info and waits for the info file; fails the test when it reports
// an error or never appears.
struct Started {
    ChildProcess process;
    KeyValues info;
};
Started StartWithInfo(const char* exeName, const std::wstring& args, const std::wstring& infoPath);

}  // namespace standins_test
