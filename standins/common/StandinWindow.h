#pragma once
// The plumbing every stand-in window shares: the class registration, the creation that hands
// `this` to the window procedure, and the procedure that routes messages to the window's own
// handler and keeps exceptions from unwinding into the system.
#include <windows.h>

#include <string>

namespace veltrane::standins {

// Registers a window class with the arrow cursor and the system colour `colour` (COLOR_*)
// behind it. A failure raises EOSError "<what>: <reason>"; with allowExisting, a class of
// that name this process registered already is none.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int colour, const std::string& what,
                         bool allowExisting = false);

class StandinWindow {
public:
    StandinWindow(const StandinWindow&) = delete;
    StandinWindow& operator=(const StandinWindow&) = delete;

protected:
    // program: the prefix of the failures a handler reports on stderr.
    explicit StandinWindow(const char* program) : program_(program) {}
    // Destroys a window still open without calling Handle: a derived window that wants its
    // handlers to see its end destroys it in its own destructor (Destroy()).
    ~StandinWindow();

    // Registers a class whose windows this procedure serves.
    static void RegisterStandinClass(HINSTANCE instance, const wchar_t* name, int colour, const std::string& what);
    // Creates the top-level window; hwnd() is set from WM_NCCREATE on, so WM_CREATE's handler
    // may build the children, and a failure there fails the creation. Raises EOSError
    // "CreateWindowEx <what>: <reason>".
    void CreateTopLevel(HINSTANCE instance, DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                        POINT pos, SIZE size, const std::string& what);
    void Destroy();

    // Every message but WM_NCDESTROY (this base ends the link there); what a handler leaves
    // goes to Default.
    virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) = 0;
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(hwnd_, msg, wp, lp); }

    HWND hwnd() const { return hwnd_; }
    HINSTANCE instance() const { return instance_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;

    const char* program_;
    HINSTANCE instance_ = nullptr;
    HWND hwnd_ = nullptr;
};

}  // namespace veltrane::standins
