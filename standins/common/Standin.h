#pragma once
// Plumbing shared by the stand-ins and their smoke tests: text conversion (winui's), strict option
// parsing, line logs, key=value info files and the platform's error text.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Errors.h"
#include "winui/Strings.h"
#include "winui/Handles.h"

namespace veltrane::standins {

using winui::UniqueHandle;
// Files hold null when CreateFile failed, so one invalid value serves every handle.
using UniqueFile = UniqueHandle;
inline HANDLE FileOrNull(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : h; }

using winui::Narrow;
using winui::Widen;

// The system's text for a Win32 error code, without the trailing line break.
std::string SystemMessage(DWORD code);
// Raises EOSError "<what>: <system text>" for the calling thread's last error.
[[noreturn]] void ThrowLastError(const std::string& what);
[[noreturn]] void ThrowWin32(const std::string& what, DWORD code);

// A command-line option that does not parse.
class UsageError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A number as printf's %g writes it with this many significant digits ("%.<digits>g").
std::string NumberText(double v, int digits);

// The program's arguments without the program name.
std::vector<std::wstring> CommandLineArgs();

// Strict number parsing for options: the whole text must be the number.
std::int32_t ParseInt(std::wstring_view text, std::wstring_view option);
double ParseDouble(std::wstring_view text, std::wstring_view option);
// A count of 1 or more.
std::uint32_t ParseCount(std::wstring_view text, std::wstring_view option);
// "A<sep>B" with two integers, e.g. "120,0" or "64x48".
std::pair<std::int32_t, std::int32_t> ParseIntPair(std::wstring_view text, wchar_t sep, std::wstring_view option);

// Walks the arguments: each option is looked up in the caller's handler, which takes its value
// with Value() when it has one. Unknown options raise UsageError.
class OptionReader {
public:
    explicit OptionReader(std::vector<std::wstring> args) : args_(std::move(args)) {}
    bool Next();                   // moves to the next argument; false at the end
    const std::wstring& Name() const { return args_[i_]; }
    const std::wstring& Value();   // the argument after the current one
    [[noreturn]] void Unknown() const;

private:
    std::vector<std::wstring> args_;
    std::size_t i_ = static_cast<std::size_t>(-1);
};

// Options that each set one count (1 or more) of the program's options, by name and member;
// true when `name` was one of them.
template <class Options>
bool TakeCount(Options& o, const std::wstring& name, OptionReader& args,
               std::initializer_list<std::pair<const wchar_t*, std::uint32_t Options::*>> counts) {
    for (const auto& [option, member] : counts)
        if (name == option) {
            o.*member = ParseCount(args.Value(), name);
            return true;
        }
    return false;
}

// Milliseconds of the system-wide monotonic clock, comparable between processes.
inline std::uint64_t NowMs() { return ::GetTickCount64(); }

// Makes every folder of the path that is missing (the path names a folder).
void CreateFolders(const std::wstring& folder);
// The folder part of a path ("" when it has none).
std::wstring FolderOf(const std::wstring& path);

// An append-only text log: each line goes to the file in one write, so it is complete on
// disk when Write returns, and several processes may share one log.
class LineLog {
public:
    LineLog() = default;
    explicit LineLog(const std::wstring& path);
    bool IsOpen() const { return static_cast<bool>(file_); }
    void Write(std::string_view line);  // adds the line break

private:
    UniqueFile file_;
};

// Writes the whole file under a temporary name and then puts it in place, so that a reader
// polling for it never sees half of it.
void WriteFileAtomically(const std::wstring& path, std::string_view content);
using KeyValues = std::vector<std::pair<std::string, std::string>>;
void WriteKeyValueFile(const std::wstring& path, const KeyValues& values);
// An info file's rectangle: "left,top,right,bottom".
std::string RectText(const RECT& r);

// Log and info texts keep their columns: tabs and line breaks inside a field become '?'.
std::string FieldText(std::string_view text);

// Per-monitor DPI aware, so every coordinate we report is in physical pixels.
void BecomePerMonitorDpiAware();

// Runs a stand-in's body; a failure is reported on stderr (and in the info file when one is
// named) and turned into exit status 2.
int RunGuarded(const std::wstring& infoPath, const std::function<int()>& body);

// Standard message loop; returns the WM_QUIT code.
int RunMessageLoop();

}  // namespace veltrane::standins
