#pragma once
// A program a test driver starts: a veltrane.exe, a stand-in, a command-line tool. On
// destruction it is asked to close (WM_CLOSE to its top-level windows) and, if it will not
// within a few seconds, terminated, so no test leaves one behind.
#include <windows.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

namespace e2e {

// The folder of the running driver, where the build puts every program it starts.
std::wstring BesideDriver(const wchar_t* fileName);

// Top-level windows of a process, in z-order from the top.
std::vector<HWND> TopWindowsOf(DWORD pid, bool visibleOnly = false);

class ChildProcess {
public:
    // The exit code of a process this wrapper had to end.
    static constexpr UINT kTerminatedCode = 99;

    ChildProcess() = default;
    // Starts `exe` with `args` (if any) after its quoted name; throws std::system_error naming it.
    ChildProcess(const std::wstring& exe, const std::wstring& args);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    explicit operator bool() const { return process_ != nullptr; }
    DWORD Pid() const { return pid_; }
    HANDLE Handle() const { return process_; }
    bool Running() const;
    // Waits up to `wait` for the end; true when it has ended (or none was started).
    bool Exited(std::chrono::milliseconds wait) const;
    DWORD ExitCode() const;  // STILL_ACTIVE while it runs

    std::vector<HWND> TopWindows(bool visibleOnly = false) const { return TopWindowsOf(pid_, visibleOnly); }
    // Posts WM_CLOSE to each of its top-level windows.
    void CloseWindows() const;
    // Asks it to close, terminates it when it will not, and lets go of it.
    void Stop();
    // Ends it at once, without asking, and lets go of it.
    void Terminate();

private:
    void Release();

    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

}  // namespace e2e
