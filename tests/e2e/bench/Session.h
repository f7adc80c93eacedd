#pragma once
// One veltrane.exe on the simulated bench, operated from the keyboard as the help window says.
#include <windows.h>

#include <functional>
#include <string>

#include "../ui/Driver.h"
#include "../ui/MainWindow.h"

namespace bench {

enum class Shots { None, Single, Burst };

class Session {
public:
    // Starts veltrane.exe, dismisses the start-up message, finds the main window.
    bool Open();

    // Types the inputs (TAB to each field, keys), leaves the pointer at `writePoint`, TAB to
    // "設定", ENTER; waits until the set-up is done.
    bool Setup(const std::wstring& maxEl, const std::wstring& count, POINT writePoint);
    bool Clear();
    // The start of every sweep test: the shot mode chosen (None: left as it is), set up over
    // `maxEl` in `count` parts with the pointer on `writePoint`, "Start" pressed.
    bool StartSweep(Shots shots, const std::wstring& maxEl, const std::wstring& count, POINT writePoint);
    // The same, then waits up to `timeoutMs` for the run's end.
    bool RunSweep(Shots shots, const std::wstring& maxEl, const std::wstring& count, POINT writePoint, DWORD timeoutMs) {
        return StartSweep(shots, maxEl, count, writePoint) && WaitRunEnd(timeoutMs);
    }
    // The status line under the picture.
    std::wstring Status() const { return uitest::Text(mw_.statusLabel); }
    // TAB to "Start", ENTER; returns the tick of the key press.
    ULONGLONG PressStart();
    // "Characterise…" as an operator starts it after a set-up: Ctrl+K, the points typed when
    // given, ENTER on the dialog; true once the run has begun. `entered`: the tick of the ENTER.
    bool StartCharacterise(const wchar_t* points = nullptr, ULONGLONG* entered = nullptr);
    // Ctrl+K: the Characterise dialog once it is up; null (said) when none came.
    HWND OpenCharacterise();
    // Waits until the run has ended (the window answers again, or shows a message box);
    // `between` runs between polls (progress reports).
    bool WaitRunEnd(DWORD timeoutMs, const std::function<void()>& between = {});
    bool Responsive() const;

    LRESULT Probe(WPARAM q) const { return app_.Probe(mw_.form, q); }
    uitest::App& App() { return app_; }
    const uitest::MainWindow& Main() const { return mw_; }
    // A message box of veltrane, if one is up.
    HWND Box() const { return app_.MessageBox(); }

private:
    void Type(const std::wstring& text);
    uitest::App app_;
    uitest::MainWindow mw_;
};

}  // namespace bench
