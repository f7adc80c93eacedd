#include "standins/common/StandinWindow.h"

#include <cstdint>
#include <cstdio>
#include <exception>

#include "standins/common/Standin.h"

namespace veltrane::standins {

void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, int colour, const std::string& what,
                         bool allowExisting) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1));
    wc.lpszClassName = name;
    if (!::RegisterClassExW(&wc) && !(allowExisting && ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS))
        ThrowLastError(what);
}

void StandinWindow::RegisterStandinClass(const wchar_t* name, int colour, const std::string& what) {
    if (!RegisterClassOnce(name, colour)) ThrowLastError(what);
}

void StandinWindow::CreateTopLevel(HINSTANCE instance, DWORD exStyle, const wchar_t* className, const wchar_t* title,
                                   DWORD style, POINT pos, SIZE size, const std::string& what) {
    instance_ = instance;
    if (!TryCreateHandle(className, exStyle, style, title, pos.x, pos.y, size.cx, size.cy, nullptr, nullptr))
        ThrowLastError("CreateWindowEx " + what);
}

KeyValues StandinWindow::InfoAbout(HWND button, const char* buttonKey, const char* centreKey) const {
    RECT window, box;
    ::GetWindowRect(Handle(), &window);
    ::GetWindowRect(button, &box);
    return {
        {"pid", std::to_string(::GetCurrentProcessId())},
        {"hwnd", std::to_string(reinterpret_cast<std::uintptr_t>(Handle()))},
        {"window", RectText(window)},
        {buttonKey, RectText(box)},
        {centreKey, std::to_string((box.left + box.right) / 2) + "," + std::to_string((box.top + box.bottom) / 2)},
    };
}

LRESULT StandinWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    }
    return OnMessage(msg, wp, lp);
}

LRESULT StandinWindow::OnHandlerFailure(UINT msg) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program_, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", program_);
    }
    // A failure while building the window fails its creation; later ones only lose that message.
    return msg == WM_CREATE ? -1 : 0;
}

}  // namespace veltrane::standins
