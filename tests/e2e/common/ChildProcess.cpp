#include "ChildProcess.h"

#include <utility>

namespace e2e {

namespace {

constexpr DWORD kCloseWaitMs = 5000;

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace

std::wstring BesideDriver(const wchar_t* fileName) {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self(path, n);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + fileName;
}

std::vector<HWND> TopWindowsOf(DWORD pid, bool visibleOnly) {
    struct Search {
        DWORD pid;
        bool visibleOnly;
        std::vector<HWND> found;
    } search{pid, visibleOnly, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && (!s->visibleOnly || ::IsWindowVisible(hwnd))) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

ChildProcess::ChildProcess(const std::wstring& exe, const std::wstring& args) {
    std::wstring commandLine = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "CreateProcess " + Narrow(exe));
    ::CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), pid_(std::exchange(other.pid_, 0)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        process_ = std::exchange(other.process_, nullptr);
        pid_ = std::exchange(other.pid_, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() const { return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool ChildProcess::Exited(std::chrono::milliseconds wait) const {
    return !process_ || ::WaitForSingleObject(process_, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
}

DWORD ChildProcess::ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (process_) ::GetExitCodeProcess(process_, &code);
    return code;
}

void ChildProcess::CloseWindows() const {
    for (HWND hwnd : TopWindows()) ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void ChildProcess::Stop() {
    if (!process_) return;
    if (Running()) {
        CloseWindows();
        if (::WaitForSingleObject(process_, kCloseWaitMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process_, kTerminatedCode);
            ::WaitForSingleObject(process_, kCloseWaitMs);
        }
    }
    Release();
}

void ChildProcess::Terminate() {
    if (!process_) return;
    if (Running()) {
        ::TerminateProcess(process_, kTerminatedCode);
        ::WaitForSingleObject(process_, kCloseWaitMs);
    }
    Release();
}

void ChildProcess::Release() {
    ::CloseHandle(process_);
    process_ = nullptr;
    pid_ = 0;
}

}  // namespace e2e
