#include "standins/common/Standin.h"

#include <shellapi.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <new>

namespace veltrane::standins {

std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) {
        char fallback[32];
        std::snprintf(fallback, sizeof fallback, "system error %lu", static_cast<unsigned long>(code));
        return fallback;
    }
    return Narrow(text);
}

void ThrowWin32(const std::string& what, DWORD code) {
    throw rtl::EOSError(what + ": " + SystemMessage(code), code);
}

void ThrowLastError(const std::string& what) { ThrowWin32(what, ::GetLastError()); }

std::vector<std::wstring> CommandLineArgs() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv) ThrowLastError("CommandLineToArgvW");
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    ::LocalFree(argv);
    return args;
}

namespace {

[[noreturn]] void BadValue(std::wstring_view text, std::wstring_view option) {
    throw UsageError("bad value '" + Narrow(text) + "' for " + Narrow(option));
}

}  // namespace

std::int32_t ParseInt(std::wstring_view text, std::wstring_view option) {
    const std::wstring s(text);
    if (s.empty()) BadValue(text, option);
    wchar_t* end = nullptr;
    errno = 0;
    const long long v = std::wcstoll(s.c_str(), &end, 10);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX || s.front() == L' ') BadValue(text, option);
    return static_cast<std::int32_t>(v);
}

double ParseDouble(std::wstring_view text, std::wstring_view option) {
    const std::wstring s(text);
    if (s.empty()) BadValue(text, option);
    wchar_t* end = nullptr;
    errno = 0;
    const double v = std::wcstod(s.c_str(), &end);
    if (errno || *end || s.front() == L' ' || !(v == v)) BadValue(text, option);
    return v;
}

std::uint32_t ParseCount(std::wstring_view text, std::wstring_view option) {
    const std::int32_t v = ParseInt(text, option);
    if (v < 1) throw UsageError(Narrow(std::wstring(option)) + " takes a count of 1 or more");
    return static_cast<std::uint32_t>(v);
}

std::string NumberText(double v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

std::pair<std::int32_t, std::int32_t> ParseIntPair(std::wstring_view text, wchar_t sep, std::wstring_view option) {
    const auto at = text.find(sep);
    if (at == std::wstring_view::npos) BadValue(text, option);
    return {ParseInt(text.substr(0, at), option), ParseInt(text.substr(at + 1), option)};
}

bool OptionReader::Next() {
    ++i_;
    return i_ < args_.size();
}

const std::wstring& OptionReader::Value() {
    if (i_ + 1 >= args_.size()) throw UsageError("missing value for " + Narrow(args_[i_]));
    return args_[++i_];
}

void OptionReader::Unknown() const { throw UsageError("unknown option " + Narrow(args_[i_])); }

std::wstring FolderOf(const std::wstring& path) {
    const auto at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

void CreateFolders(const std::wstring& folder) {
    std::wstring path = folder;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty() || (path.size() == 2 && path[1] == L':')) return;
    const DWORD attrs = ::GetFileAttributesW(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) return;
        ThrowWin32("not a folder: " + Narrow(path), ERROR_DIRECTORY);
    }
    CreateFolders(FolderOf(path));
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        ThrowLastError("CreateDirectory " + Narrow(path));
}

LineLog::LineLog(const std::wstring& path) {
    CreateFolders(FolderOf(path));
    file_.reset(FileOrNull(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!file_) ThrowLastError("open log " + Narrow(path));
}

void LineLog::Write(std::string_view line) {
    if (!file_) return;
    std::string text(line);
    text += '\n';
    DWORD written = 0;
    // Unbuffered: the line is in the file when WriteFile returns, whatever happens later.
    ::WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void WriteFileAtomically(const std::wstring& path, std::string_view content) {
    CreateFolders(FolderOf(path));
    const std::wstring temp = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    {
        UniqueFile f(FileOrNull(
            ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
        if (!f) ThrowLastError("create " + Narrow(temp));
        DWORD written = 0;
        if (!::WriteFile(f.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
            written != content.size())
            ThrowLastError("write " + Narrow(temp));
    }
    if (!::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD code = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        ThrowWin32("replace " + Narrow(path), code);
    }
}

void WriteKeyValueFile(const std::wstring& path, const KeyValues& values) {
    std::string text;
    for (const auto& [k, v] : values) text += k + "=" + FieldText(v) + "\n";
    WriteFileAtomically(path, text);
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string FieldText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = '?';
    return out;
}

void BecomePerMonitorDpiAware() {
    if (!::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) &&
        ::GetLastError() != ERROR_ACCESS_DENIED)  // already set, e.g. by a manifest
        ::SetProcessDPIAware();
}

int RunGuarded(const std::wstring& infoPath, const std::function<int()>& body) {
    std::string message;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unexpected failure";
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    ::OutputDebugStringW(Widen(message).c_str());
    if (!infoPath.empty()) {
        try {
            WriteKeyValueFile(infoPath, {{"pid", std::to_string(::GetCurrentProcessId())}, {"error", message}});
        } catch (...) {
            // Nowhere left to report to; the exit status still tells.
        }
    }
    return 2;
}

int RunMessageLoop() {
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) ThrowLastError("GetMessage");
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace veltrane::standins
