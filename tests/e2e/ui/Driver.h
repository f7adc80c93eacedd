#pragma once
// A small harness in the manner of Wine's conformance tests: ok() checks that count failures,
// bounded polling, and helpers that read another process's windows through standard messages
// and drive it with synthetic keyboard input.
#include <windows.h>

#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Pointer.h"
#include "common/Waiting.h"

namespace uitest {

extern int g_failures;
extern int g_checks;

// Records one check; prints the message when it fails.
bool ok_(bool cond, const char* file, int line, const char* fmt, ...);
#define ok(cond, ...) ::uitest::ok_((cond), __FILE__, __LINE__, __VA_ARGS__)

std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& s);

using e2e::ClickAt;
using e2e::WaitUntil;

// One run of veltrane.exe (next to the driver), with the test probe enabled.
class App {
public:
    App();
    ~App() { process_.Terminate(); }  // ends the process if it still runs
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    DWORD Pid() const { return process_.Pid(); }
    bool Running() const { return process_.Running(); }
    // Waits for the process to end; returns its exit code, or -1 on timeout.
    long WaitExit(DWORD timeoutMs = 10000);

    // Top-level windows of this process.
    std::vector<HWND> TopWindows(bool visibleOnly) const { return process_.TopWindows(visibleOnly); }
    HWND FindTop(const wchar_t* className, const wchar_t* title, bool visibleOnly) const;
    // A visible message box (#32770) of this process, or null.
    HWND MessageBox() const;

    // Dismisses the start-up message and waits for the main window; null on failure.
    HWND StartMainWindow();

    // The probe message answered by the main window (ShotMode, check marks, sweep values).
    LRESULT Probe(HWND mainWindow, WPARAM query) const;

private:
    e2e::ChildProcess process_;
};

// Reading windows (all sends bounded).
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* sent = nullptr);
std::wstring Text(HWND hwnd);
bool SetText(HWND hwnd, const std::wstring& text);
std::wstring ClassOf(HWND hwnd);
std::vector<std::wstring> ListItems(HWND listBox);
int ListCount(HWND listBox);
// Children of parent, direct ones only, in z-order from the top.
std::vector<HWND> Children(HWND parent);
// A direct child of this class whose top-left lies at (x, y) in the parent's client area.
HWND ChildAt(HWND parent, const wchar_t* className, int x, int y);
HWND ChildByText(HWND parent, const wchar_t* className, const std::wstring& text);
RECT WindowRect(HWND hwnd);
RECT RectInParent(HWND hwnd);

// Message box contents: its text, whether it shows an icon, and its buttons' captions.
struct BoxContents {
    std::wstring caption;
    std::wstring text;
    bool icon = false;
    std::vector<std::wstring> buttons;
};
BoxContents ReadBox(HWND box);

// Keyboard focus of the thread that owns hwnd.
HWND FocusOf(HWND hwnd);
// Makes the window the foreground window; true when the system agrees.
bool BringToForeground(HWND hwnd);
// Presses and releases one key, with SHIFT held when asked.
void Key(WORD vk, bool shift = false);
// Presses a key and waits until the focus of hwnd's thread has left `from`.
bool TabAndWait(HWND anyInApp, bool shift = false);

// Saves the whole screen as a 24-bit BMP in the artifacts folder.
bool Screenshot(const std::wstring& artifacts, const std::wstring& name);

}  // namespace uitest
