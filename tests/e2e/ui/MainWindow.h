#pragma once
// Veltrane's main window as the end-to-end drivers see it: its controls found by class, text
// and position, the test probe, and the operator's keyboard moves (TAB focus, set-up, menu).
#include <windows.h>

#include <initializer_list>
#include <span>
#include <string>

#include "Driver.h"
#include "app/TestProbe.h"

namespace uitest {

namespace probe = veltrane::probe;

// Where screenshots go.
extern std::wstring g_artifacts;
// Sets g_artifacts from a command-line folder (a host path becomes a Z: path) and makes it.
void SetArtifacts(const std::wstring& folder);

struct NamedTest {
    const char* name;
    void (*run)();
};
// `<program> <test> [artifacts-folder]`: runs the named test, prints its tally, returns the
// exit status (0 passed, 1 failed, 2 usage).
int RunNamedTest(const char* program, int argc, wchar_t** argv, std::span<const NamedTest> tests);

struct MainWindow {
    HWND form{}, registerList{}, valueList{}, entryGroup{}, commandGroup{}, maxExposureEdit{}, partsEdit{},
        writePointLabel{}, meanLabel{}, image{}, setup{}, start{}, clear{}, statusLabel{};

    bool Find(HWND f);
};

// Starts the program, dismisses the start-up message and finds the main window's controls.
bool Start(App& app, MainWindow& mw);
// Moves the focus with TAB until it rests on `target` (at most one round).
bool FocusByTab(HWND form, HWND target);
// Sets the inputs, places the pointer and presses "設定" with ENTER.
void PressSetup(MainWindow& mw, const wchar_t* maxEl, const wchar_t* count, POINT at);

// Waits for a message box of the app, reads it and dismisses it.
BoxContents TakeBox(App& app, const char* what, const wchar_t* screenshot = nullptr, DWORD timeoutMs = 5000);
void CheckErrorBox(const BoxContents& c, const wchar_t* text, const char* what);

// Opens the menu from the keyboard and walks it: keys after ALT.
void Menu(HWND form, std::initializer_list<WORD> keys);
void MenuSingleShot(HWND f);
void MenuBurst(HWND f);
// Toggles "Write results to workbook" (after 拍攝次數 in 設定).
void MenuWorkbook(HWND f);
void MenuDetail(HWND f);
void MenuHelp(HWND f);

}  // namespace uitest
