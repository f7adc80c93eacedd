#pragma once
// The program's window base (winui::Window) as the stand-ins use it: a failure that escapes a
// handler is printed on stderr with the program's name instead of the error box, and one in
// WM_CREATE fails the creation. Also the messages every stand-in window takes apart.
#include <windows.h>

#include <string>

#include "standins/common/Standin.h"
#include "winui/Window.h"

namespace veltrane::standins {

// Registers a window class with the arrow cursor and the system colour `colour` (COLOR_*)
// behind it. A failure raises EOSError "<what>: <reason>"; with allowExisting, a class of
// that name this process registered already is none.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int colour, const std::string& what,
                         bool allowExisting = false);

class StandinWindow : public winui::Window {
protected:
    // program: the prefix of the failures a handler reports on stderr.
    explicit StandinWindow(const char* program) : program_(program) {}

    // Registers a class whose windows this base serves. Raises EOSError "<what>: <reason>".
    static void RegisterStandinClass(const wchar_t* name, int colour, const std::string& what);
    // Creates the top-level window; Handle() is set from WM_NCCREATE on, so OnCreate may build
    // the children, and a failure there fails the creation. Raises EOSError
    // "CreateWindowEx <what>: <reason>".
    void CreateTopLevel(HINSTANCE instance, DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                        POINT pos, SIZE size, const std::string& what);

    // WM_CREATE, WM_COMMAND and WM_DESTROY go to these; every other message to OnMessage, and
    // what a handler leaves to Default.
    virtual void OnCreate() {}
    virtual void OnCommand(WORD /*id*/, WORD /*code*/) {}
    virtual void OnDestroy() {}
    virtual LRESULT OnMessage(UINT msg, WPARAM wp, LPARAM lp) { return Default(msg, wp, lp); }

    HINSTANCE instance() const { return instance_; }
    // The info-file lines a windowed stand-in starts with: pid, hwnd, window, and the rectangle
    // and centre of its one button under the keys given.
    KeyValues InfoAbout(HWND button, const char* buttonKey, const char* centreKey) const;

private:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) final;
    LRESULT OnHandlerFailure(UINT msg) noexcept final;

    const char* program_;
    HINSTANCE instance_ = nullptr;
};

}  // namespace veltrane::standins
